/*
 * Supplies a sphere's operations to the renderer through one method table and reads spheres from
 * the scene text. Rays go through Sphere_Test in the header; Sphere_Depths and
 * All_Sphere_Intersections pass its depths on as an array or as queue entries. Reading and scaling
 * must keep Radius_Squared and Inverse_Radius in step with Radius, because the tests and the
 * normal use those two and not Radius itself. Inversion is a flag that the ray test ignores and
 * that the inside test and the bounds obey.
 */
#include "shapes/sphere.h"

#include <cmath>
#include <cstdio>

#include "driver/console.h"
#include "driver/error.h"
#include "driver/globals.h"
#include "language/parse.h"
#include "scene/arena.h"
#include "scene/bounds.h"
#include "scene/matrices.h"
#include "scene/objects.h"
#include "scene/prioq.h"
#include "scene/vector.h"
#include "shapes/shape_block.h"
#include "textures/texture.h"

namespace {

Bounds Sphere_Bounds(Item *item)
{
    const Sphere *s = static_cast<Sphere *>(item);
    // An inverted sphere is everything outside the ball, so no finite box holds it.
    if (s->Inverted)
        return Everywhere();
    // The inside test accepts points a little beyond the surface.
    double r = std::sqrt(s->Radius_Squared + DEPTH_TOLERANCE);
    return Padded(
        {{s->Center.x - r, s->Center.y - r, s->Center.z - r}, {s->Center.x + r, s->Center.y + r, s->Center.z + r}});
}

} // namespace

const Method_Table Sphere_Methods = {
    .Intersection_Method = Object_Intersect,
    .All_Intersections_Method = All_Sphere_Intersections,
    .Inside_Method = Inside_Sphere,
    .Normal_Method = Sphere_Normal,
    .Copy_Method = Copy_Sphere,
    .Translate_Method = Translate_Sphere,
    .Rotate_Method = Rotate_Sphere,
    .Scale_Method = Scale_Sphere,
    .Invert_Method = Invert_Sphere,
    .Bounds_Method = Sphere_Bounds,
    .Depths_Method = Sphere_Depths,
};

bool Intersect_Sphere(Ray *ray, Sphere *sphere, double &depth1, double &depth2)
{
    return Sphere_Test(ray, sphere, depth1, depth2);
}

int Sphere_Depths(Item *item, Ray *ray, double depths[2])
{
    return Sphere_Test_Depths(ray, static_cast<Sphere *>(item), depths);
}

bool All_Sphere_Intersections(Item *item, Ray *ray, Priority_Queue *queue)
{
    double depths[2];
    int count = Sphere_Depths(item, ray, depths);
    // The far hit goes in first: the order in which entries enter a queue
    // decides between hits of other shapes at equal depths.
    for (int k = count - 1; k >= 0; k--)
        Push_Shape_Hit(queue, static_cast<Sphere *>(item), ray, depths[k]);
    return count > 0;
}

bool Inside_Sphere(const Vector &point, Item *item)
{
    Sphere *sphere = static_cast<Sphere *>(item);
    Vector offset = VSub(point, sphere->Center);
    double distance_squared = VDot(offset, offset);
    // A point exactly on the surface gives a difference of 0, which counts as inside the plain
    // sphere but outside the inverted one.
    if (sphere->Inverted)
        return distance_squared - sphere->Radius_Squared > DEPTH_TOLERANCE;
    return distance_squared - sphere->Radius_Squared < DEPTH_TOLERANCE;
}

// A negative radius gives an inward normal; inversion leaves it alone.
void Sphere_Normal(Vector &result, Item *item, const Vector &point)
{
    Sphere *sphere = static_cast<Sphere *>(item);
    result = VScale(VSub(point, sphere->Center), sphere->Inverse_Radius);
}

Item *Copy_Sphere(Item *item)
{
    Sphere *copy = Get_Sphere_Shape();
    *copy = *static_cast<Sphere *>(item);
    // The assignment brought the original's link and texture pointer along. The copy starts
    // unlinked, and gets its texture from Copy_Texture because later transformations act on
    // whatever Shape_Texture points to.
    copy->Next_Object = nullptr;
    if (copy->Shape_Texture != nullptr)
        copy->Shape_Texture = Copy_Texture(copy->Shape_Texture);
    return copy;
}

void Translate_Sphere(Item *item, const Vector &v)
{
    Sphere *sphere = static_cast<Sphere *>(item);
    sphere->Center = VAdd(sphere->Center, v);
    if (sphere->Shape_Texture != nullptr)
        Translate_Texture(&sphere->Shape_Texture, v);
}

void Rotate_Sphere(Item *item, const Vector &v)
{
    Sphere *sphere = static_cast<Sphere *>(item);
    Transformation t;
    Get_Rotation_Transformation(t, v);
    MTransformVector(sphere->Center, sphere->Center, t);
    if (sphere->Shape_Texture != nullptr)
        Rotate_Texture(&sphere->Shape_Texture, v);
}

void Scale_Sphere(Item *item, const Vector &v)
{
    Sphere *sphere = static_cast<Sphere *>(item);
    // Tested before any field changes, since a single radius cannot describe an ellipsoid. Past
    // this point v.x stands for all three factors.
    if (v.x != v.y || v.x != v.z) {
        Console_Print(stderr, "Error - you cannot scale a sphere unevenly\n");
        Fatal(1);
    }
    sphere->Center = VScale(sphere->Center, v.x);
    // Radius has to change first, as the next two values derive from it: radius 2 scaled by 3
    // gives 6, then 36 and 1/6.
    sphere->Radius *= v.x;
    sphere->Radius_Squared = sphere->Radius * sphere->Radius;
    sphere->Inverse_Radius = 1.0 / sphere->Radius;
    if (sphere->Shape_Texture != nullptr)
        Scale_Texture(&sphere->Shape_Texture, v);
}

void Invert_Sphere(Item *item)
{
    Sphere *sphere = static_cast<Sphere *>(item);
    sphere->Inverted = !sphere->Inverted;
}

Sphere *Get_Sphere_Shape()
{
    Sphere *sphere = New_Shape<Sphere>();
    // Center and Inverted are not set here; they stay as New_Shape leaves them.
    sphere->Methods = &Sphere_Methods;
    sphere->Type = SPHERE_TYPE;
    sphere->Radius = 1.0;
    sphere->Radius_Squared = 1.0;
    sphere->Inverse_Radius = 1.0;
    return sphere;
}

Shape *Parse_Sphere()
{
    Get_Token();
    Shape *shape = Copy_Declared_Shape(SPHERE_CONSTANT);
    if (shape == nullptr) {
        if (Token.Token_Id != LEFT_ANGLE_TOKEN)
            Parse_Error(LEFT_ANGLE_TOKEN);
        // The bracket was only looked at to tell a written centre from a declared sphere;
        // Parse_Vector has to read it again.
        Unget_Token();
        Sphere *sphere = Get_Sphere_Shape();
        Parse_Vector(sphere->Center);
        sphere->Radius = Parse_Float();
        // The square loses the sign and the inverse keeps it: a radius of -2 gives 4 and -0.5, so
        // the hits match those of radius 2 while the normal is reversed.
        sphere->Radius_Squared = sphere->Radius * sphere->Radius;
        sphere->Inverse_Radius = 1.0 / sphere->Radius;
        shape = sphere;
    }
    Parse_Shape_Modifiers(shape, END_SPHERE_TOKEN);
    return shape;
}
