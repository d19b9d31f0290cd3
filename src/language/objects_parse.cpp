// The blocks that build the object structure: OBJECT, COMPOSITE, the CSG
// blocks, BOUNDED_BY and CLIPPED_BY, light sources, VIEW_POINT with
// LOOK_AT, FOG, and the dispatch from shape keywords to the shape blocks.
//
// The shape table (Shape_Blocks, just below) is the one place that names
// the shape blocks: the object block, the CSG members and DECLARE all go
// through it. A new shape is one line in it.
#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "driver/error.h"
#include "language/additions_parse.h"
#include "language/expression.h"
#include "language/parse.h"
#include "scene/csg.h"
#include "scene/objects.h"
#include "scene/render_thread.h"
#include "scene/vector.h"
#include "scene/viewpoint.h"
#include "shapes/bezier.h"
#include "shapes/box.h"
#include "shapes/cone.h"
#include "shapes/disc.h"
#include "shapes/hfield.h"
#include "shapes/mesh.h"
#include "shapes/plane.h"
#include "shapes/poly.h"
#include "shapes/polygon.h"
#include "shapes/quadric.h"
#include "shapes/sphere.h"
#include "shapes/torus.h"
#include "shapes/triangle.h"
#include "textures/texture.h"

// The core's shapes first, with their kind numbers; then the table kinds,
// numbered by their order here (language/parse.h).
static constexpr Shape_Block Shape_Blocks[] = {
    {SPHERE_TOKEN, Parse_Sphere, SPHERE_CONSTANT},
    {PLANE_TOKEN, Parse_Plane, PLANE_CONSTANT},
    {QUADRIC_TOKEN, Parse_Quadric, QUADRIC_CONSTANT},
    {TRIANGLE_TOKEN, Parse_Triangle, TRIANGLE_CONSTANT},
    {SMOOTH_TRIANGLE_TOKEN, Parse_Smooth_Triangle, SMOOTH_TRIANGLE_CONSTANT},
    {POLY_TOKEN, [] { return Parse_Poly(0); }, POLY_CONSTANT},
    {CUBIC_TOKEN, [] { return Parse_Poly(3); }, POLY_CONSTANT},
    {QUARTIC_TOKEN, [] { return Parse_Poly(4); }, POLY_CONSTANT},
    {BICUBIC_PATCH_TOKEN, Parse_Bicubic_Patch, BICUBIC_PATCH_CONSTANT},
    {HEIGHT_FIELD_TOKEN, Parse_Height_Field, HEIGHT_FIELD_CONSTANT},
    {IDENTIFIER_TOKEN, Parse_Box, TABLE_KIND, "BOX", "Box"},
    {IDENTIFIER_TOKEN, Parse_Cylinder, TABLE_KIND, "CYLINDER", "Cylinder"},
    {IDENTIFIER_TOKEN, Parse_Cone, TABLE_KIND, "CONE", "Cone"},
    {IDENTIFIER_TOKEN, Parse_Torus, TABLE_KIND, "TORUS", "Torus"},
    {IDENTIFIER_TOKEN, Parse_Disc, TABLE_KIND, "DISC", "Disc"},
    {POLYGON_TOKEN, Parse_Polygon, TABLE_KIND, nullptr, "Polygon"},
    {IDENTIFIER_TOKEN, Parse_Mesh, TABLE_KIND, "MESH", "Mesh"},
};

static_assert(std::ranges::count(Shape_Blocks, TABLE_KIND, &Shape_Block::Constant_Kind) <= MAX_TABLE_KINDS,
              "more table kinds than their counters have room for (MAX_TABLE_KINDS)");

const Shape_Block *Find_Shape_Block(int token_id)
{
    for (const Shape_Block &b : Shape_Blocks)
        if (b.Token_Id == token_id && (b.Word == nullptr || Addition_Word(b.Word)))
            return &b;
    return nullptr;
}

std::span<const Shape_Block> All_Shape_Blocks() { return Shape_Blocks; }

int Table_Kind_Place(const Shape_Block &block)
{
    if (block.Constant_Kind != TABLE_KIND)
        return -1;
    int place = 0;
    for (const Shape_Block *b = Shape_Blocks; b != &block; b++)
        place += b->Constant_Kind == TABLE_KIND;
    return place;
}

int Declared_Kind(const Shape_Block &block)
{
    int place = Table_Kind_Place(block);
    return place < 0 ? block.Constant_Kind : FIRST_TABLE_CONSTANT + place;
}

const Shape_Block &Shape_Block_Of(Shape *(*parse)())
{
    for (const Shape_Block &b : Shape_Blocks)
        if (b.Parse == parse)
            return b;
    throw std::logic_error("a shape block without a row in the shape table");
}

int Table_Kind_Type(Shape *(*parse)())
{
    int place = Table_Kind_Place(Shape_Block_Of(parse));
    if (place < 0)
        throw std::logic_error("a core shape asked for a table kind's number");
    return FIRST_TABLE_TYPE + place;
}

namespace {

struct CSG_Block {
    int Token_Id;
    int Type;
    int End_Token_Id; // named when a statement of the block is wrong
};

const CSG_Block CSG_Blocks[] = {
    {UNION_TOKEN, CSG_UNION_TYPE, END_UNION_TOKEN},
    {INTERSECTION_TOKEN, CSG_INTERSECTION_TYPE, END_INTERSECTION_TOKEN},
    {DIFFERENCE_TOKEN, CSG_DIFFERENCE_TYPE, END_DIFFERENCE_TOKEN},
};

const CSG_Block *Find_CSG_Block(int token_id)
{
    for (const CSG_Block &b : CSG_Blocks)
        if (b.Token_Id == token_id)
            return &b;
    return nullptr;
}

const CSG_Block &CSG_Block_Of_Type(int type)
{
    for (const CSG_Block &b : CSG_Blocks)
        if (b.Type == type)
            return b;
    return CSG_Blocks[0];
}

template <class T> T *Copy_Of(T *item) { return static_cast<T *>(item->Methods->Copy_Method(item)); }

// TRANSLATE, ROTATE and SCALE with their vector (and INVERSE where the
// block has it), applied at once to the item through its methods. False
// when the current token is none of them.
bool Parse_Transformation(Item *item, bool inverse_allowed)
{
    Vector v;
    switch (Token.Token_Id) {
    case TRANSLATE_TOKEN:
        Parse_Vector(v);
        item->Methods->Translate_Method(item, v);
        return true;
    case ROTATE_TOKEN:
        Parse_Vector(v);
        item->Methods->Rotate_Method(item, v);
        return true;
    case SCALE_TOKEN:
        Parse_Vector(v);
        item->Methods->Scale_Method(item, v);
        return true;
    case INVERSE_TOKEN:
        if (!inverse_allowed)
            return false;
        item->Methods->Invert_Method(item);
        return true;
    default:
        return false;
    }
}

// Shapes up to end_token_id, each put in front of *list.
void Parse_Shape_List(Object *owner, Shape **list, int end_token_id)
{
    for (;;) {
        Get_Token();
        if (Token.Token_Id == end_token_id)
            return;
        Unget_Token();
        Shape *shape = Parse_Shape(owner);
        Link(shape, &shape->Next_Object, list);
    }
}

} // namespace

// Composites, CSG blocks and the textures inside textures nest by
// recursion; a hostile file nesting them without end would otherwise run
// the stack out. No scene needs anywhere near this depth.
static constexpr int MAX_NESTING = 1000;
static int Nesting_Depth = 0;

Nesting_Guard::Nesting_Guard()
{
    if (++Nesting_Depth > MAX_NESTING) {
        Nesting_Depth = 0;
        Error("Too many nested blocks\n");
    }
}

Nesting_Guard::~Nesting_Guard()
{
    if (Nesting_Depth > 0)
        --Nesting_Depth;
}

// ------------------------------------------------------------- shapes

Shape *Copy_Declared_Shape(int constant_kind)
{
    if (Token.Token_Id != IDENTIFIER_TOKEN)
        return nullptr;
    return Copy_Of(static_cast<Shape *>(Declared_Value(constant_kind)));
}

bool Parse_Shape_Modifier(Shape *shape, bool (*colour_stops)())
{
    if (Parse_Transformation(shape, true))
        return true;
    if (Token.Token_Id == TEXTURE_TOKEN) {
        // The texture written last comes first.
        shape->Shape_Texture = Read_Texture_Layer(shape->Shape_Texture);
        return true;
    }
    if (Token.Token_Id == COLOR_TOKEN) {
        shape->Shape_Colour = Get_Colour();
        Parse_Colour(*shape->Shape_Colour, colour_stops);
        return true;
    }
    return false;
}

void Parse_Shape_Modifiers(Shape *shape, int end_token_id)
{
    for (;;) {
        Get_Token();
        if (Token.Token_Id == end_token_id)
            return;
        if (!Parse_Shape_Modifier(shape))
            Parse_Error(end_token_id);
    }
}

Shape *Parse_Shape(Object *owner)
{
    Get_Token();
    if (const Shape_Block *block = Find_Shape_Block(Token.Token_Id)) {
        Shape *shape = block->Parse();
        shape->Parent_Object = owner;
        return shape;
    }
    if (const CSG_Block *block = Find_CSG_Block(Token.Token_Id))
        return Parse_CSG(block->Type, owner);
    Parse_Error(QUADRIC_TOKEN);
}

CSG *Parse_CSG(int csg_type, Object *owner)
{
    Nesting_Guard guard;
    const CSG_Block &kind = CSG_Block_Of_Type(csg_type);
    CSG *csg = csg_type == CSG_UNION_TYPE ? Get_CSG_Union() : Get_CSG_Intersection();
    csg->Parent_Object = owner;

    // A difference inverts every member after its first shape or nested
    // block; a leading identifier does not count as that first member.
    bool first_member_read = false;
    for (;;) {
        Get_Token();
        Shape *member;
        if (const Shape_Block *block = Find_Shape_Block(Token.Token_Id)) {
            member = block->Parse();
            member->Parent_Object = owner;
        } else if (const CSG_Block *nested = Find_CSG_Block(Token.Token_Id)) {
            member = Parse_CSG(nested->Type, owner);
        } else if (Token.Token_Id == IDENTIFIER_TOKEN) {
            int index = Find_Constant();
            if (index == NOT_FOUND)
                Undeclared();
            int declared_kind = Constants[index].Kind;
            if (declared_kind != CSG_INTERSECTION_CONSTANT && declared_kind != CSG_UNION_CONSTANT &&
                declared_kind != CSG_DIFFERENCE_CONSTANT)
                Type_Error();
            // Whatever was read so far is dropped; the copy keeps its own kind.
            csg = Copy_Of(static_cast<CSG *>(Constants[index].Data));
            csg->Parent_Object = owner;
            Set_CSG_Parents(csg, owner);
            continue;
        } else {
            Unget_Token();
            break;
        }
        if (csg_type == CSG_DIFFERENCE_TYPE && first_member_read)
            member->Methods->Invert_Method(member);
        first_member_read = true;
        Link(member, &member->Next_Object, &csg->Shapes);
    }

    for (;;) {
        Get_Token();
        // Any of the three closing words closes any CSG block.
        if (Token.Token_Id == END_UNION_TOKEN || Token.Token_Id == END_INTERSECTION_TOKEN ||
            Token.Token_Id == END_DIFFERENCE_TOKEN)
            return csg;
        if (!Parse_Transformation(csg, true))
            Parse_Error(kind.End_Token_Id);
    }
}

// ------------------------------------------------------------- objects

Object_Core *Parse_Object()
{
    // Read into a full record of its own, and kept at the end in a record
    // of the size the object needs (Keep_Object).
    Object object{};
    Get_Token();
    if (Find_Shape_Block(Token.Token_Id) || Find_CSG_Block(Token.Token_Id)) {
        Unget_Token();
        object = New_Object();
        Shape *shape = Parse_Shape(&object);
        Link(shape, &shape->Next_Object, &object.Shape);
    } else if (Token.Token_Id == IDENTIFIER_TOKEN) {
        Copy_Object_Into(object, static_cast<Object_Core *>(Declared_Value(OBJECT_CONSTANT)));
    } else {
        Parse_Error(QUADRIC_TOKEN);
    }

    for (;;) {
        Get_Token();
        if (Parse_Transformation(&object, true))
            continue;
        switch (Token.Token_Id) {
        case END_OBJECT_TOKEN:
            return Keep_Object(object);
        case BOUNDED_BY_TOKEN:
            Parse_Shape_List(&object, &object.Bounding_Shapes, END_BOUND_TOKEN);
            break;
        case CLIPPED_BY_TOKEN:
            Parse_Shape_List(&object, &object.Clipping_Shapes, END_CLIP_TOKEN);
            break;
        case COLOR_TOKEN:
            object.Object_Colour = Get_Colour();
            Parse_Colour(*object.Object_Colour, Light_Statement_Word);
            break;
        case TEXTURE_TOKEN: {
            // The shared default is dropped the first time a texture is given.
            object.Object_Texture =
                Read_Texture_Layer(object.Object_Texture == Default_Texture ? nullptr : object.Object_Texture);
            break;
        }
        case LIGHT_SOURCE_TOKEN:
            object.Light_Source_Flag = 1;
            break;
        default:
            if (!Parse_Light_Statement(&object))
                Parse_Error(END_OBJECT_TOKEN);
        }
    }
}

Composite_Object *Parse_Composite()
{
    Nesting_Guard guard;
    Composite_Object *composite = nullptr;
    for (;;) {
        Get_Token();
        Object_Header *member;
        if (Token.Token_Id == OBJECT_TOKEN) {
            if (!composite)
                composite = Get_Composite_Object();
            member = Parse_Object();
        } else if (Token.Token_Id == COMPOSITE_TOKEN) {
            if (!composite)
                composite = Get_Composite_Object();
            member = Parse_Composite();
        } else if (Token.Token_Id == IDENTIFIER_TOKEN) {
            // Replaces the composite built so far; later members join the copy.
            composite = Copy_Of(static_cast<Composite_Object *>(Declared_Value(COMPOSITE_CONSTANT)));
            continue;
        } else {
            Unget_Token();
            break;
        }
        Link(member, &member->Next_Object, &composite->Objects);
    }
    if (!composite)
        composite = Get_Composite_Object();

    // The composite owns its bounding and clipping shapes. Parent_Object is
    // typed for basic objects, but these shapes only decide whether the
    // members are tested and never give a hit to shade, so nothing reads an
    // Object through it.
    Object *owner = reinterpret_cast<Object *>(composite);
    for (;;) {
        Get_Token();
        if (Parse_Transformation(composite, true))
            continue;
        switch (Token.Token_Id) {
        case END_COMPOSITE_TOKEN:
            return composite;
        case BOUNDED_BY_TOKEN:
            Parse_Shape_List(owner, &composite->Bounding_Shapes, END_BOUND_TOKEN);
            break;
        case CLIPPED_BY_TOKEN:
            Parse_Shape_List(owner, &composite->Clipping_Shapes, END_CLIP_TOKEN);
            break;
        default:
            Parse_Error(END_COMPOSITE_TOKEN);
        }
    }
}

void Add_Composite_Light_Source(Composite_Object *composite)
{
    for (Item *m = composite->Objects; m; m = m->Next_Object) {
        if (m->Type == OBJECT_TYPE) {
            if (m->Form != 0)
                continue;
            Object *object = static_cast<Object *>(m);
            if (object->Light_Source_Flag)
                Link(object, &object->Next_Light_Source, &Parsing_Frame_Ptr->Light_Sources);
        } else if (m->Type == COMPOSITE_TYPE) {
            Add_Composite_Light_Source(static_cast<Composite_Object *>(m));
        }
    }
}

// ------------------------------------------------------------- camera

// Aims the camera at a point from Location, with Sky as the up direction,
// keeping the lengths of the three camera vectors (field of view, aspect)
// and their handedness.
static void Parse_Look_At(Viewpoint *viewpoint)
{
    double direction_length = VLength(viewpoint->Direction);
    double up_length = VLength(viewpoint->Up);
    double right_length = VLength(viewpoint->Right);
    double handedness = VDot(VCross(viewpoint->Direction, viewpoint->Up), viewpoint->Right);

    Vector point;
    Parse_Vector(point);
    Vector direction = VSub(point, viewpoint->Location);
    if (VLength(direction) == 0.0)
        Error("LOOK_AT point is the LOCATION of the viewpoint\n");
    direction = VNormalize(direction);
    Vector right = VCross(direction, viewpoint->Sky);
    if (VLength(right) == 0.0)
        Error("LOOK_AT direction is parallel to SKY\n");
    right = VNormalize(right);
    Vector up = VCross(right, direction);

    viewpoint->Direction = VScale(direction, direction_length);
    viewpoint->Up = VScale(up, up_length);
    viewpoint->Right = VScale(right, handedness < 0.0 ? -right_length : right_length);
}

void Parse_Viewpoint(Viewpoint *viewpoint)
{
    Init_Viewpoint(viewpoint);
    for (;;) {
        Get_Token();
        if (Parse_Transformation(viewpoint, false) || Parse_Camera_Statement(viewpoint))
            continue;
        switch (Token.Token_Id) {
        case END_VIEW_POINT_TOKEN:
            Finish_Viewpoint(viewpoint);
            return;
        case LOCATION_TOKEN:
            Parse_Vector(viewpoint->Location);
            break;
        case DIRECTION_TOKEN:
            Parse_Vector(viewpoint->Direction);
            break;
        case UP_TOKEN:
            Parse_Vector(viewpoint->Up);
            break;
        case RIGHT_TOKEN:
            Parse_Vector(viewpoint->Right);
            break;
        case SKY_TOKEN:
            Parse_Vector(viewpoint->Sky);
            break;
        case LOOK_AT_TOKEN:
            Parse_Look_At(viewpoint);
            break;
        case IDENTIFIER_TOKEN:
            *viewpoint = *static_cast<Viewpoint *>(Declared_Value(VIEW_POINT_CONSTANT));
            break;
        default:
            Parse_Error(END_VIEW_POINT_TOKEN);
        }
    }
}

// ------------------------------------------------------------- fog

void Parse_Fog()
{
    for (;;) {
        Get_Token();
        switch (Token.Token_Id) {
        case END_FOG_TOKEN:
            return;
        case COLOR_TOKEN:
            Parse_Colour(Parsing_Frame_Ptr->Fog_Colour);
            break;
        case FLOAT_TOKEN:
            Parsing_Frame_Ptr->Fog_Distance = Token.Value;
            break;
        case LEFT_PAREN_TOKEN:
            Parsing_Frame_Ptr->Fog_Distance = Parse_Parenthesised_Expression();
            break;
        default:
            Parse_Error(END_FOG_TOKEN);
        }
    }
}
