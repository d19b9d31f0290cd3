// Shapes that keep their geometry in a space of their own (a box between
// its corners, a torus around the y axis, a mesh as its file gives it) and
// are placed in the scene by one accumulated transformation. No
// transformation is made until a change needs one: a shape without it is
// where its own numbers say.
//
// A ray is carried into the shape's space with its direction left
// unnormalised, so a depth found there is the depth along the scene ray.
#pragma once

#include "scene/bounds.h"
#include "scene/frame.h"
#include "shapes/shape_block.h"
#include "textures/texture.h"

// Composes change after what t holds, making t (identity) first when there
// is none.
void Add_Space_Change(Transformation *&t, const Transformation &change);
// A new record holding the same transformation; none for none.
Transformation *Copy_Space(const Transformation *t);

void Ray_Into_Space(const Transformation *t, const Ray *ray, Vector &origin, Vector &direction);
Vector Point_Into_Space(const Transformation *t, const Vector &point);
Vector Point_Out_Of_Space(const Transformation *t, const Vector &point);
// A normal of the shape's space as a unit normal in the scene (by the
// transposed inverse, so it stays square to the surface under uneven
// scaling).
Vector Normal_Out_Of_Space(const Transformation *t, const Vector &normal);

// DEPTH_TOLERANCE as a length of the shape's space: the inside tests of
// the solids take points within it of the surface, so that it stays a
// length of the scene (by the mean of the transformation's scalings)
// however the shape was scaled.
double Space_Tolerance(const Transformation *t);

// The scene box (padded) of the box between lower and upper in the shape's
// space: the box around its eight corners carried into the scene; every
// place when the space is flattened (its inverse is not finite).
Bounds Space_Bounds(const Transformation *t, const Vector &lower, const Vector &upper);

// The three changes a block or an object applies to a shape.
enum Space_Change { SPACE_TRANSLATE, SPACE_ROTATE, SPACE_SCALE };

// The transformation of a change (a rotation's angles in degrees).
Transformation Change_Of(Space_Change change, const Vector &v);
// The shape's texture goes along with it.
void Change_Texture(Texture *&texture, Space_Change change, const Vector &v);

// The Translate_, Rotate_ and Scale_Method of a kind T with a field Space
// that takes every change into it.
template <class T, Space_Change C> void Change_In_Space(Item *item, const Vector &v)
{
    T *shape = static_cast<T *>(item);
    Add_Space_Change(shape->Space, Change_Of(C, v));
    Change_Texture(shape->Shape_Texture, C, v);
}

// The Copy_Method of such a kind: the record, with a transformation and a
// texture of its own.
template <class T> Item *Copy_With_Space(Item *item)
{
    T *copy = New_Shape<T>();
    *copy = *static_cast<T *>(item);
    copy->Next_Object = nullptr;
    copy->Space = Copy_Space(copy->Space);
    if (copy->Shape_Texture != nullptr)
        copy->Shape_Texture = Copy_Texture(copy->Shape_Texture);
    return copy;
}
