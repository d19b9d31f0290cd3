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
// space: the box around its eight corners carried into the scene.
Bounds Space_Bounds(const Transformation *t, const Vector &lower, const Vector &upper);
