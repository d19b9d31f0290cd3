/*
 * Implements an infinite plane as a unit of geometry that can be hit, tested for inside,
 * transformed, copied and parsed. Everything rests on the equation N.P + Distance = 0: the
 * transformations rewrite N and Distance directly, so no matrix is kept. Hits go through the
 * inline tests of the header, and the method table hands these functions to the code that works on
 * any shape. The texture is moved along with the plane, where there is one.
 */
#include "shapes/plane.h"

#include <cmath>

#include "driver/globals.h"
#include "language/parse.h"
#include "scene/arena.h"
#include "scene/bounds.h"
#include "scene/matrices.h"
#include "scene/objects.h"
#include "scene/prioq.h"
#include "scene/vector.h"
#include "shapes/shape_block.h"
#include "shapes/shape_hits.h"
#include "textures/texture.h"

namespace {

void Prime_Plane(Item *item, Ray *primary) { Cache_Flat_Numerator(static_cast<Plane *>(item), primary); }

// A plane is bounded on one side when its normal lies along an axis: its
// inside is then a half-space with one finite face.
Bounds Plane_Bounds(Item *item)
{
    const Plane *p = static_cast<Plane *>(item);
    const double n[3] = {p->Normal_Vector.x, p->Normal_Vector.y, p->Normal_Vector.z};
    int axis = -1;
    for (int a = 0; a < 3; a++) {
        // The comparison is exact: a normal tilted by the least amount has two nonzero components
        // and leaves the plane unbounded.
        if (n[a] == 0.0)
            continue;
        if (axis >= 0)
            return Everywhere();
        axis = a;
    }
    if (axis < 0)
        return Everywhere();
    // Inside: n x + Distance <= DEPTH_TOLERANCE.
    double limit = (DEPTH_TOLERANCE - p->Distance) / n[axis];
    // Widens the box a little, in proportion to the limit, so that rounding cannot cut off part of
    // the inside. For N = <0 1 0> and Distance = -5 the limit is just over 5 and the margin about
    // 6e-7.
    double margin = 1e-7 * (1.0 + std::fabs(limit));
    Bounds b = Everywhere();
    double *lower[3] = {&b.Lower.x, &b.Lower.y, &b.Lower.z};
    double *upper[3] = {&b.Upper.x, &b.Upper.y, &b.Upper.z};
    // Dividing by a negative component turns the inequality round, so the limit is then the lowest
    // coordinate inside instead of the highest.
    if (n[axis] > 0.0)
        *upper[axis] = limit + margin;
    else
        *lower[axis] = limit - margin;
    return b;
}

} // namespace

const Method_Table Plane_Methods = {
    .Intersection_Method = Object_Intersect,
    .All_Intersections_Method = All_Plane_Intersections,
    .Inside_Method = Inside_Plane,
    .Normal_Method = Plane_Normal,
    .Copy_Method = Copy_Plane,
    .Translate_Method = Translate_Plane,
    .Rotate_Method = Rotate_Plane,
    .Scale_Method = Scale_Plane,
    .Invert_Method = Invert_Plane,
    .Bounds_Method = Plane_Bounds,
    .Depths_Method = Plane_Depths,
    .Prime_Method = Prime_Plane,
};

bool Intersect_Plane(Ray *ray, Plane *plane, double &depth) { return Plane_Test(ray, plane, depth); }

int Plane_Depths(Item *item, Ray *ray, double depths[1])
{
    return Plane_Test_Depths(ray, static_cast<Plane *>(item), depths);
}

bool All_Plane_Intersections(Item *item, Ray *ray, Priority_Queue *queue)
{
    double depth[1];
    if (Plane_Depths(item, ray, depth) == 0)
        return false;
    Push_Shape_Hit(queue, static_cast<Plane *>(item), ray, depth[0]);
    return true;
}

// Inside is the side away from the normal.
bool Inside_Plane(const Vector &point, Item *item)
{
    Plane *plane = static_cast<Plane *>(item);
    return VDot(plane->Normal_Vector, point) + plane->Distance <= DEPTH_TOLERANCE;
}

void Plane_Normal(Vector &result, Item *item, const Vector &)
{
    result = static_cast<Plane *>(item)->Normal_Vector;
}

Item *Copy_Plane(Item *item)
{
    Plane *copy = Get_Plane_Shape();
    *copy = *static_cast<Plane *>(item);
    // The assignment copied the source's link too; cleared, the copy does not drag the source's
    // list along.
    copy->Next_Object = nullptr;
    if (copy->Shape_Texture != nullptr)
        copy->Shape_Texture = Copy_Texture(copy->Shape_Texture);
    return copy;
}

void Translate_Plane(Item *item, const Vector &v)
{
    Plane *plane = static_cast<Plane *>(item);
    // A moved point P satisfies N.(P - v) + Distance = 0. The plane y = 5 has Distance -5; moved
    // by 2 along y it gets -7, which is y = 7.
    plane->Distance -= VDot(plane->Normal_Vector, v);
    if (plane->Shape_Texture != nullptr)
        Translate_Texture(&plane->Shape_Texture, v);
}

void Rotate_Plane(Item *item, const Vector &v)
{
    Plane *plane = static_cast<Plane *>(item);
    Transformation t;
    Get_Rotation_Transformation(t, v);
    // A rotation about the origin keeps the plane's distance from it, so only the normal changes.
    MTransformVector(plane->Normal_Vector, plane->Normal_Vector, t);
    if (plane->Shape_Texture != nullptr)
        Rotate_Texture(&plane->Shape_Texture, v);
}

void Scale_Plane(Item *item, const Vector &v)
{
    Plane *plane = static_cast<Plane *>(item);
    Vector n = plane->Normal_Vector;
    // Normals scale by the inverse factors, so v must have no zero component. Dividing N and
    // Distance by the same length keeps the equation and makes N a unit vector again: y = 5 scaled
    // by 2 gives n = <0 0.5 0>, length 0.5 and Distance -10.
    n = {n.x / v.x, n.y / v.y, n.z / v.z};
    double length = VLength(n);
    plane->Normal_Vector = VScale(n, 1.0 / length);
    plane->Distance = plane->Distance / length;
    if (plane->Shape_Texture != nullptr)
        Scale_Texture(&plane->Shape_Texture, v);
}

// Flips the inside and the normal together.
void Invert_Plane(Item *item)
{
    Plane *plane = static_cast<Plane *>(item);
    plane->Normal_Vector = VScale(plane->Normal_Vector, -1.0);
    plane->Distance *= -1.0;
}

Plane *Get_Plane_Shape()
{
    Plane *plane = New_Shape<Plane>();
    plane->Methods = &Plane_Methods;
    plane->Type = PLANE_TYPE;
    plane->Normal_Vector = {0.0, 1.0, 0.0};
    return plane;
}

Shape *Parse_Plane()
{
    Get_Token();
    Shape *shape = Copy_Declared_Shape(PLANE_CONSTANT);
    if (shape == nullptr) {
        if (Token.Token_Id != LEFT_ANGLE_TOKEN)
            Parse_Error(LEFT_ANGLE_TOKEN);
        // Parse_Vector reads the opening angle bracket itself, so the token goes back first.
        Unget_Token();
        Plane *plane = Get_Plane_Shape();
        Parse_Vector(plane->Normal_Vector);
        plane->Distance = -Parse_Float();
        shape = plane;
    }
    Parse_Shape_Modifiers(shape, END_PLANE_TOKEN);
    return shape;
}
