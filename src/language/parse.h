// The parser framework every scene block uses: the current token, value
// readers, declarations and the error routines.
#pragma once

#include <span>

#include "language/tokens.h"
#include "scene/frame.h"

struct Token_Struct {
    int Token_Id;
    int Line_Number;
    const char *Text;
    double Value;
    int Symbol_Number;
    bool Pushed_Back;
    bool At_End;
    const char *File_Name;
};

extern Token_Struct Token;

void Initialize_Tokenizer(const char *file_name);
void Get_Token();
void Unget_Token();
void Terminate_Tokenizer();

// Kinds of declared values.
enum Constant_Kind {
    OBJECT_CONSTANT = 0,
    VIEW_POINT_CONSTANT = 1,
    VECTOR_CONSTANT = 2,
    FLOAT_CONSTANT = 3,
    COLOUR_CONSTANT = 4,
    QUADRIC_CONSTANT = 5,
    POLY_CONSTANT = 6,
    BICUBIC_PATCH_CONSTANT = 7,
    SPHERE_CONSTANT = 8,
    PLANE_CONSTANT = 9,
    TRIANGLE_CONSTANT = 10,
    SMOOTH_TRIANGLE_CONSTANT = 11,
    CSG_INTERSECTION_CONSTANT = 12,
    CSG_UNION_CONSTANT = 13,
    CSG_DIFFERENCE_CONSTANT = 14,
    COMPOSITE_CONSTANT = 15,
    TEXTURE_CONSTANT = 16,
    HEIGHT_FIELD_CONSTANT = 17,
    // The declared kinds of the shapes numbered from the shape table
    // follow, in the order of their rows (Declared_Kind).
    FIRST_TABLE_CONSTANT = 18,
};

struct Constant_Struct {
    int Symbol_Number;
    int Kind;
    void *Data;
};

constexpr int MAX_CONSTANTS = 250;
extern Constant_Struct Constants[MAX_CONSTANTS];
extern int Number_Of_Constants;
constexpr int NOT_FOUND = -1;

extern Frame_Record *Parsing_Frame_Ptr;
extern bool Degenerate_Triangles;

void Parse(Frame_Record *frame);
// A number: an optional sign, then a number, a declared float, CLOCK or an
// expression in parentheses.
double Parse_Float();
// A number the blocks take whole (a method, a step count, a map type): toward
// zero, held at the ends of int beyond them; not a number gives 0.
int Truncate(double value);
// Whether a token can begin what Parse_Float reads (a number, a sign or
// "("), for the blocks that look at a token to see whether a number comes.
bool Starts_Float(int token_id);
void Parse_Vector(Vector &v);
void Parse_Colour(Colour &c);
// The same, ending also before an undeclared identifier for which stops()
// is true: a word of the additions that may follow the colour where it
// stands (elsewhere an undeclared identifier stays the core's error).
void Parse_Colour(Colour &c, bool (*stops)());
void Parse_Coeffs(int order, double *coeffs);
// The entry of the current identifier token, or NOT_FOUND (also while the
// identifier's first value is still being read).
int Find_Constant();
// The declared value of the current identifier token: Undeclared when
// there is none, Type_Error when it is of another kind.
void *Declared_Value(int constant_kind);
Colour *Get_Colour();
Vector *Get_Vector();
double *Get_Float();
Transformation *Get_Transformation();

const char *Get_Token_String(int token_id);

[[noreturn]] void Parse_Error(int expected_token_id);
[[noreturn]] void Type_Error();
[[noreturn]] void Undeclared();
[[noreturn]] void Error(const char *message);

// Words of the language that are not reserved words (BACKGROUND,
// AREA_LIGHT, ...) reach the parser as identifiers. Word_Is: the current
// token is an identifier whose text is word as reserved words compare in
// the current case mode (exactly in mode 0, so the functions of
// expressions, written in lower case, match only in lower case there).
// Addition_Word: that, and the identifier is not declared (a declared one
// keeps its meaning).
bool Word_Is(const char *word);
bool Addition_Word(const char *word);
// Parse_Error for an expected word that is not a reserved word.
[[noreturn]] void Parse_Error_Word(const char *expected_word);

// One level of nested blocks while it lives (composites, CSG blocks, and
// textures inside checker textures and material maps): past 1000 levels,
// Error "Too many nested blocks\n".
struct Nesting_Guard {
    Nesting_Guard();
    ~Nesting_Guard();
    Nesting_Guard(const Nesting_Guard &) = delete;
    Nesting_Guard &operator=(const Nesting_Guard &) = delete;
};

// Shape blocks. After the shape keyword: when the current token is an
// identifier, the copy (through its Copy_Method) of the declared shape of
// that kind (Undeclared / Type_Error otherwise); nullptr for any other
// token, which is left for the caller to read.
Shape *Copy_Declared_Shape(int constant_kind);

// The modifier loop shared by the shape blocks: TRANSLATE, ROTATE, SCALE,
// INVERSE, TEXTURE and COLOUR until end_token_id (read and consumed);
// anything else is Parse_Error(end_token_id).
void Parse_Shape_Modifiers(Shape *shape, int end_token_id);
// One step of that loop, the current token being the modifier's first
// word; false (nothing read) for any other word. For the blocks that end at
// more than one word or take words of their own; a COLOUR also ends before
// an undeclared word for which colour_stops is true (Parse_Colour).
bool Parse_Shape_Modifier(Shape *shape, bool (*colour_stops)() = nullptr);

// Put item at the front of the list headed by *list, through its link field
// (the field may be declared as a base of the list's element type, as
// Next_Object is for shapes and objects).
template <class T, class F, class L> inline void Link(T *item, F **link_field, L **list)
{
    *link_field = *list;
    *list = item;
}

// The shape blocks, one entry per shape keyword: Parse_Shape, the CSG
// members and DECLARE all dispatch through this one table (it stands at the
// top of objects_parse.cpp; a new shape is one line there).
//
// The core's shapes name their kind numbers. Every other shape is a table
// kind (Constant_Kind TABLE_KIND): the k-th such row, counting from 0, gives
// its shape the kind number FIRST_TABLE_TYPE + k, its DECLARE the kind
// FIRST_TABLE_CONSTANT + k, and its counters Stats.Table_Kinds[k]
// (scene/render_thread.h), so that a new shape needs no number of its own.
constexpr int TABLE_KIND = -1;
struct Shape_Block {
    int Token_Id;
    Shape *(*Parse)(); // called after the keyword; reads up to its end word
    int Constant_Kind; // the kind a DECLARE of this shape gets, or TABLE_KIND
    // A keyword that is not a reserved word (Token_Id IDENTIFIER_TOKEN): an
    // undeclared identifier of this text (Addition_Word).
    const char *Word = nullptr;
    // A table kind that counts its tests (Count_Table_Kind_Test): the name
    // of its line in the statistics, printed after the core's shapes in the
    // order of the rows when its count is not zero.
    const char *Statistics_Name = nullptr;
};
// The entry of a primitive shape keyword (token_id being the current
// token's), or nullptr.
const Shape_Block *Find_Shape_Block(int token_id);
// Every entry of the table (for tests that cover every shape); the keyword
// of an entry is its Word, or else its token's reserved word.
std::span<const Shape_Block> All_Shape_Blocks();
// The place k of a table kind's row among the table kinds' rows; -1 for a
// core shape's row.
int Table_Kind_Place(const Shape_Block &block);
// The kind a DECLARE of the row's shape gets.
int Declared_Kind(const Shape_Block &block);
// The row whose block is parse (the table kind's own Parse_ function); a
// table kind without a row is a fault of the program (std::logic_error).
const Shape_Block &Shape_Block_Of(Shape *(*parse)());
// The kind number of the shapes of that row: for a table kind's Get_
// function.
int Table_Kind_Type(Shape *(*parse)());

// Top-level and block parsers.
void Token_Init();
void Frame_Init();
void Parse_Frame();
void Parse_Declare();
Object_Core *Parse_Object();
Composite_Object *Parse_Composite();
// A primitive or CSG shape owned by owner; anything else is
// Parse_Error(QUADRIC).
Shape *Parse_Shape(Object *owner);
// csg_type: CSG_UNION_TYPE, CSG_INTERSECTION_TYPE or CSG_DIFFERENCE_TYPE;
// owner is nullptr inside DECLARE.
CSG *Parse_CSG(int csg_type, Object *owner);
void Add_Composite_Light_Source(Composite_Object *composite);
void Parse_Viewpoint(Viewpoint *viewpoint);
void Parse_Fog();
