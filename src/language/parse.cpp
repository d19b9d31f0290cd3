// The parser core: the top-level statement loop, the value readers,
// DECLARE with its table of constants, the small allocators and the parse
// error routines.
#include "language/parse.h"

#include <climits>
#include <cstdio>

#include "driver/console.h"
#include "driver/error.h"
#include "driver/globals.h"
#include "language/additions_parse.h"
#include "language/expression.h"
#include "scene/arena.h"
#include "scene/matrices.h"
#include "scene/viewpoint.h"
#include "textures/texture.h"

Constant_Struct Constants[MAX_CONSTANTS];
int Number_Of_Constants;
Frame_Record *Parsing_Frame_Ptr;
bool Degenerate_Triangles;

// ---------------------------------------------------------------- errors

const char *Get_Token_String(int token_id)
{
    for (const Reserved_Word_Type &w : Reserved_Words)
        if (w.Token_Number == token_id)
            return w.Token_Name;
    return "";
}

static void Print_Place()
{
    Error_Print("Error in file %s line %d\n", Token.File_Name ? Token.File_Name : "", Token.Line_Number);
}

void Parse_Error(int expected_token_id)
{
    Print_Place();
    Console_Print(stderr, "%s expected but %s found instead\n", Get_Token_String(expected_token_id),
                  Get_Token_String(Token.Token_Id));
    Fatal(1);
}

void Parse_Error_Word(const char *expected_word)
{
    Print_Place();
    Console_Print(stderr, "%s expected but %s found instead\n", expected_word, Get_Token_String(Token.Token_Id));
    Fatal(1);
}

void Type_Error()
{
    Print_Place();
    Console_Print(stderr, "Identifier %s is the wrong type\n", Token.Text ? Token.Text : "");
    Fatal(1);
}

void Undeclared()
{
    Print_Place();
    Console_Print(stderr, "Undeclared identifier %s\n", Token.Text ? Token.Text : "");
    Fatal(1);
}

// Error is also raised after parsing, while rendering (a patch of an
// unknown method fails at its first ray), when the output file is open and
// the display started: like every fatal path of that time it asks for
// close_all. While the scene is read close_all has nothing to close yet.
void Error(const char *message)
{
    Print_Place();
    Error_Print("%s", message);
    Fatal(1, true);
}

bool Word_Is(const char *word)
{
    if (Token.Token_Id != IDENTIFIER_TOKEN || Token.Text == nullptr)
        return false;
    const char *text = Token.Text;
    // Case mode 0 matches reserved words exactly, as the table writes them.
    auto fold = [](char c) { return Case_Sensitive_Flag != 0 && c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; };
    for (; *word != '\0'; word++, text++)
        if (fold(*text) != fold(*word))
            return false;
    return *text == '\0';
}

bool Addition_Word(const char *word) { return Word_Is(word) && Find_Constant() == NOT_FOUND; }

// ------------------------------------------------------------ allocators

int Truncate(double value)
{
    if (!(value == value))
        return 0;
    if (value >= 2147483647.0)
        return INT_MAX;
    if (value <= -2147483648.0)
        return INT_MIN;
    return static_cast<int>(value);
}

Colour *Get_Colour() { return Allocate_Record<Colour>("Cannot allocate colour"); }
Vector *Get_Vector() { return Allocate_Record<Vector>("Cannot allocate vector"); }
double *Get_Float() { return Allocate_Record<double>("Cannot allocate float"); }

Transformation *Get_Transformation()
{
    Transformation *t = Allocate_Record<Transformation>("Cannot allocate transformation");
    MIdentity(t->Forward);
    MIdentity(t->Inverse);
    return t;
}

// --------------------------------------------------------- value readers

// An entry whose value is still being read (a texture declaration before
// its first block is stored) holds no value, and counts as undeclared.
int Find_Constant()
{
    for (int i = 1; i <= Number_Of_Constants; ++i)
        if (Constants[i].Symbol_Number == Token.Symbol_Number)
            return Constants[i].Data ? i : NOT_FOUND;
    return NOT_FOUND;
}

void *Declared_Value(int kind)
{
    int index = Find_Constant();
    if (index == NOT_FOUND)
        Undeclared();
    if (Constants[index].Kind != kind)
        Type_Error();
    return Constants[index].Data;
}

bool Starts_Float(int token_id)
{
    return token_id == FLOAT_TOKEN || token_id == DASH_TOKEN || token_id == PLUS_TOKEN ||
           token_id == LEFT_PAREN_TOKEN;
}

namespace {

// The value of the current token, the sign read: a number, a declared
// float, CLOCK or an expression in parentheses.
double Unsigned_Float()
{
    switch (Token.Token_Id) {
    case FLOAT_TOKEN:
        return Token.Value;
    case IDENTIFIER_TOKEN:
        if (Addition_Word("CLOCK"))
            return Clock_Value;
        return *static_cast<double *>(Declared_Value(FLOAT_CONSTANT));
    case LEFT_PAREN_TOKEN:
        return Parse_Parenthesised_Expression();
    default:
        Parse_Error(FLOAT_TOKEN);
    }
}

// Reads the sign, if any, leaving the value's first token current.
bool Read_Sign()
{
    if (Token.Token_Id != DASH_TOKEN && Token.Token_Id != PLUS_TOKEN)
        return false;
    bool negate = Token.Token_Id == DASH_TOKEN;
    Get_Token();
    return negate;
}

} // namespace

double Parse_Float()
{
    Get_Token();
    bool negate = Read_Sign();
    double value = Unsigned_Float();
    return negate ? value * -1.0 : value;
}

void Parse_Vector(Vector &v)
{
    Get_Token();
    if (Token.Token_Id == IDENTIFIER_TOKEN) {
        v = *static_cast<Vector *>(Declared_Value(VECTOR_CONSTANT));
        return;
    }
    if (Token.Token_Id != LEFT_ANGLE_TOKEN)
        Parse_Error(LEFT_ANGLE_TOKEN);
    v.x = Parse_Float();
    v.y = Parse_Float();
    v.z = Parse_Float();
    Get_Token();
    if (Token.Token_Id != RIGHT_ANGLE_TOKEN)
        Parse_Error(RIGHT_ANGLE_TOKEN);
}

void Parse_Colour(Colour &c) { Parse_Colour(c, nullptr); }

void Parse_Colour(Colour &c, bool (*stops)())
{
    c = Colour{0.0, 0.0, 0.0, 0.0};
    for (;;) {
        Get_Token();
        switch (Token.Token_Id) {
        case RED_TOKEN:
            c.Red = Parse_Float();
            break;
        case GREEN_TOKEN:
            c.Green = Parse_Float();
            break;
        case BLUE_TOKEN:
            c.Blue = Parse_Float();
            break;
        case ALPHA_TOKEN:
            c.Alpha = Parse_Float();
            break;
        case IDENTIFIER_TOKEN:
            if (stops != nullptr && Find_Constant() == NOT_FOUND && stops()) {
                Unget_Token();
                return;
            }
            c = *static_cast<Colour *>(Declared_Value(COLOUR_CONSTANT));
            break;
        default:
            Unget_Token();
            return;
        }
    }
}

// Terms of a polynomial in x, y, z of each order: C(order + 3, 3).
static const int Term_Counts[8] = {1, 4, 10, 20, 35, 56, 84, 120};

void Parse_Coeffs(int order, double *coeffs)
{
    Get_Token();
    if (Token.Token_Id != LEFT_ANGLE_TOKEN)
        Parse_Error(LEFT_ANGLE_TOKEN);
    int count = (order >= 0 && order <= 7) ? Term_Counts[order] : 0;
    for (int i = 0; i < count; ++i)
        coeffs[i] = Parse_Float();
    Get_Token();
    if (Token.Token_Id != RIGHT_ANGLE_TOKEN)
        Parse_Error(RIGHT_ANGLE_TOKEN);
}

// ----------------------------------------------------------- declarations

void Token_Init() { Number_Of_Constants = 0; }

namespace {

// Blocks (objects, composites, CSG, shapes) are read first and stored
// after, so a redefinition can use the identifier's previous value.
template <auto Parse_Block> void Declare_Block(Constant_Struct &entry, int kind)
{
    void *value = Parse_Block();
    entry.Data = value;
    entry.Kind = kind;
}

// The kind and the new, still empty value are stored before the value is
// read, so it cannot use the identifier's previous value.
template <class T> T *Store_Empty(Constant_Struct &entry, int kind, T *value)
{
    entry.Kind = kind;
    entry.Data = value;
    return value;
}

void Declare_Viewpoint(Constant_Struct &entry, int kind) { Parse_Viewpoint(Store_Empty(entry, kind, Get_Viewpoint())); }

// A declared colour is followed by the next top-level item.
void Declare_Colour(Constant_Struct &entry, int kind)
{
    Parse_Colour(*Store_Empty(entry, kind, Get_Colour()), Top_Level_Word);
}

// A vector or a number is read from its first token again.
void Declare_Vector(Constant_Struct &entry, int kind)
{
    Unget_Token();
    Parse_Vector(*Store_Empty(entry, kind, Get_Vector()));
}

// A value in parentheses is read before it is stored, so that it can use
// the identifier's previous value (DECLARE Angle = (Angle + 10)); any other
// float is stored empty first, as the other values are.
void Declare_Float(Constant_Struct &entry, int kind)
{
    double *stored = Get_Float();
    bool negate = Read_Sign();
    double value;
    if (Token.Token_Id == LEFT_PAREN_TOKEN) {
        value = Parse_Parenthesised_Expression();
        Store_Empty(entry, kind, stored);
    } else {
        Store_Empty(entry, kind, stored);
        value = Unsigned_Float();
    }
    *stored = negate ? value * -1.0 : value;
}

// Consecutive TEXTURE blocks are layers: each new chain goes in front of
// the chain declared so far.
void Declare_Texture(Constant_Struct &entry, int kind)
{
    entry.Kind = kind;
    entry.Data = nullptr;
    Unget_Token();
    for (;;) {
        Get_Token();
        if (Token.Token_Id != TEXTURE_TOKEN)
            break;
        // Private to the declaration, and shared by every use of it.
        Texture *chain = Read_Texture_Chain();
        chain->Constant_Flag = 1;
        entry.Data = Layer_In_Front(chain, static_cast<Texture *>(entry.Data));
    }
    Unget_Token();
}

Object_Core *Read_Object() { return Parse_Object(); }
Composite_Object *Read_Composite() { return Parse_Composite(); }
CSG *Read_Union() { return Parse_CSG(CSG_UNION_TYPE, nullptr); }
CSG *Read_Intersection() { return Parse_CSG(CSG_INTERSECTION_TYPE, nullptr); }
CSG *Read_Difference() { return Parse_CSG(CSG_DIFFERENCE_TYPE, nullptr); }

struct Value_Reader {
    int Token_Id;
    int Kind;
    void (*Read)(Constant_Struct &entry, int kind);
};

// The values DECLARE accepts, by their first token. The primitive shapes
// come from the shape table (Find_Shape_Block).
const Value_Reader Value_Readers[] = {
    {OBJECT_TOKEN, OBJECT_CONSTANT, Declare_Block<Read_Object>},
    {COMPOSITE_TOKEN, COMPOSITE_CONSTANT, Declare_Block<Read_Composite>},
    {UNION_TOKEN, CSG_UNION_CONSTANT, Declare_Block<Read_Union>},
    {INTERSECTION_TOKEN, CSG_INTERSECTION_CONSTANT, Declare_Block<Read_Intersection>},
    {DIFFERENCE_TOKEN, CSG_DIFFERENCE_CONSTANT, Declare_Block<Read_Difference>},
    {VIEW_POINT_TOKEN, VIEW_POINT_CONSTANT, Declare_Viewpoint},
    {COLOR_TOKEN, COLOUR_CONSTANT, Declare_Colour},
    {LEFT_ANGLE_TOKEN, VECTOR_CONSTANT, Declare_Vector},
    {FLOAT_TOKEN, FLOAT_CONSTANT, Declare_Float},
    {DASH_TOKEN, FLOAT_CONSTANT, Declare_Float},
    {PLUS_TOKEN, FLOAT_CONSTANT, Declare_Float},
    {LEFT_PAREN_TOKEN, FLOAT_CONSTANT, Declare_Float},
    {TEXTURE_TOKEN, TEXTURE_CONSTANT, Declare_Texture},
};

} // namespace

void Parse_Declare()
{
    Get_Token();
    if (Token.Token_Id != IDENTIFIER_TOKEN)
        Parse_Error(IDENTIFIER_TOKEN);
    int symbol = Token.Symbol_Number;
    int index = Find_Constant();
    if (index == NOT_FOUND) {
        if (++Number_Of_Constants >= MAX_CONSTANTS)
            Error("Too many constants \"DECLARED\"");
        index = Number_Of_Constants;
        // Symbol 0 belongs to no identifier: a new entry cannot be found
        // (so a use inside its own value is undeclared) until it holds its
        // value.
        Constants[index] = Constant_Struct{0, 0, nullptr};
    }

    Get_Token();
    if (Token.Token_Id != EQUALS_TOKEN)
        Parse_Error(EQUALS_TOKEN);

    Get_Token();
    Constant_Struct &entry = Constants[index];
    if (const Shape_Block *shape = Find_Shape_Block(Token.Token_Id)) {
        Shape *value = shape->Parse();
        entry.Data = value;
        entry.Kind = Declared_Kind(*shape);
    } else {
        const Value_Reader *reader = nullptr;
        for (const Value_Reader &r : Value_Readers)
            if (r.Token_Id == Token.Token_Id)
                reader = &r;
        // DECLARE T = CLOCK declares a float too.
        static const Value_Reader Clock_Reader = {IDENTIFIER_TOKEN, FLOAT_CONSTANT, Declare_Float};
        if (!reader && Addition_Word("CLOCK"))
            reader = &Clock_Reader;
        if (!reader)
            Parse_Error(OBJECT_TOKEN);
        reader->Read(entry, reader->Kind);
    }
    entry.Symbol_Number = symbol;
}

// ------------------------------------------------------------- top level

void Frame_Init()
{
    Default_Texture = Get_Texture();
    Frame_Record *frame = Parsing_Frame_Ptr;
    Init_Viewpoint(&frame->View_Point);
    frame->Light_Sources = nullptr;
    frame->Objects = nullptr;
    frame->Atmosphere_IOR = 1.0;
    frame->Antialias_Threshold = Antialias_Threshold;
    frame->Fog_Distance = 0.0;
    frame->Fog_Colour = Colour{0.0, 0.0, 0.0, 0.0};
    frame->Background_Colour = Colour{0.0, 0.0, 0.0, 0.0};
}

namespace {

void Statement_Object()
{
    Object_Core *object = Parse_Object();
    Link(object, &object->Next_Object, &Parsing_Frame_Ptr->Objects);
    if (object->Form == 0 && static_cast<Object *>(object)->Light_Source_Flag) {
        Object *light = static_cast<Object *>(object);
        Link(light, &light->Next_Light_Source, &Parsing_Frame_Ptr->Light_Sources);
    }
}

void Statement_Composite()
{
    Composite_Object *composite = Parse_Composite();
    Link(composite, &composite->Next_Object, &Parsing_Frame_Ptr->Objects);
    Add_Composite_Light_Source(composite);
}

void Statement_Viewpoint() { Parse_Viewpoint(&Parsing_Frame_Ptr->View_Point); }

struct Statement {
    int Token_Id;
    void (*Parse)();
};

const Statement Top_Level_Statements[] = {
    {OBJECT_TOKEN, Statement_Object},       {COMPOSITE_TOKEN, Statement_Composite},
    {VIEW_POINT_TOKEN, Statement_Viewpoint}, {FOG_TOKEN, Parse_Fog},
    {DECLARE_TOKEN, Parse_Declare},
};

} // namespace

void Parse_Frame()
{
    for (;;) {
        Get_Token();
        if (Token.Token_Id == END_OF_FILE_TOKEN)
            return;
        const Statement *statement = nullptr;
        for (const Statement &s : Top_Level_Statements)
            if (s.Token_Id == Token.Token_Id)
                statement = &s;
        if (statement)
            statement->Parse();
        else if (Top_Level_Word())
            Parse_Background();
        else
            Parse_Error(OBJECT_TOKEN);
    }
}

void Parse(Frame_Record *frame)
{
    Parsing_Frame_Ptr = frame;
    Degenerate_Triangles = false;
    Token_Init();
    try {
        Frame_Init();
        Parse_Frame();
    } catch (const Record_Allocation_Failure &failure) {
        // Nothing read the scene further after the failure: the token is
        // still the one where it came.
        Error(failure.Message);
    }
    if (Degenerate_Triangles) {
        Console_Print(stderr, "Cannot continue due to degenerate triangles.\n");
        Fatal(1);
    }
}
