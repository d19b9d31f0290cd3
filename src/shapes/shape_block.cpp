/*
 * Applies one modifier of a shape block, chosen by the current token, to the shape at once, so
 * modifiers act in the order written. False means the token was none of them, and the shape is
 * untouched.
 */
#include "shapes/shape_block.h"

#include "textures/texture.h"

bool Parse_Shape_Modifier(Shape *shape)
{
    Vector v;
    switch (Token.Token_Id) {
    case TRANSLATE_TOKEN:
        Parse_Vector(v);
        shape->Methods->Translate_Method(shape, v);
        return true;
    case ROTATE_TOKEN:
        Parse_Vector(v);
        shape->Methods->Rotate_Method(shape, v);
        return true;
    case SCALE_TOKEN:
        Parse_Vector(v);
        shape->Methods->Scale_Method(shape, v);
        return true;
    case INVERSE_TOKEN:
        shape->Methods->Invert_Method(shape);
        return true;
    case TEXTURE_TOKEN: {
        // A declared texture is shared: this shape gets its own copy. The
        // texture written last ends up first.
        Texture *chain = Parse_Texture();
        if (chain->Constant_Flag == 1)
            chain = Copy_Texture(chain);
        Texture *last = chain;
        // The parsed texture may be several linked layers, so the old list goes behind the last
        // one. With X in place, a new A, B gives A, B, X.
        while (last->Next_Texture != nullptr)
            last = last->Next_Texture;
        last->Next_Texture = shape->Shape_Texture;
        shape->Shape_Texture = chain;
        return true;
    }
    case COLOR_TOKEN:
        shape->Shape_Colour = Get_Colour();
        Parse_Colour(*shape->Shape_Colour);
        return true;
    default:
        return false;
    }
}
