// The parser framework every scene block uses: the current token, value
// readers, declarations and the error routines.
#pragma once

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
double Parse_Float();
void Parse_Vector(Vector &v);
void Parse_Colour(Colour &c);
void Parse_Coeffs(int order, double *coeffs);
int Find_Constant(); // entry index, or NOT_FOUND

Colour *Get_Colour();
Vector *Get_Vector();
double *Get_Float();
Transformation *Get_Transformation();

const char *Get_Token_String(int token_id);

[[noreturn]] void Parse_Error(int expected_token_id);
[[noreturn]] void Type_Error();
[[noreturn]] void Undeclared();
[[noreturn]] void Error(const char *message);

// Shape blocks. After the shape keyword: when the current token is an
// identifier, the copy (through its Copy_Method) of the declared shape of
// that kind (Undeclared / Type_Error otherwise); nullptr for any other
// token, which is left for the caller to read.
Shape *Copy_Declared_Shape(int constant_kind);

// The modifier loop shared by the shape blocks: TRANSLATE, ROTATE, SCALE,
// INVERSE, TEXTURE and COLOUR until end_token_id (read and consumed);
// anything else is Parse_Error(end_token_id).
void Parse_Shape_Modifiers(Shape *shape, int end_token_id);

// Put item at the front of the list headed by *list, through its link field.
template <class T, class L> inline void Link(T *item, L **link_field, L **list)
{
    *link_field = *list;
    *list = item;
}
