/*
 * Answers ray, normal and bounds questions for a flat round disc or ring, and reads its scene
 * block. Disc_Depth does the ray work: it carries the ray into the disc's space, meets the plane
 * there, then checks the distance from the centre; the two intersection methods only pass its
 * answer on. Moves, turns and even scalings rewrite Centre, Normal, Radius and Hole directly. Once
 * an uneven scaling has brought a Space, later changes go there instead, and the numbers stay as
 * they were.
 */
#include "shapes/disc.h"

#include <algorithm>
#include <cmath>

#include "driver/globals.h"
#include "language/parse.h"
#include "scene/matrices.h"
#include "scene/objects.h"
#include "scene/vector.h"
#include "shapes/addition_block.h"
#include "shapes/shape_block.h"
#include "shapes/shape_hits.h"
#include "shapes/shape_space.h"
#include "textures/texture.h"

namespace {

int Disc_Depths(Item *item, Ray *ray, double depths[2])
{
    return Disc_Depth(static_cast<Disc *>(item), ray, depths[0]) ? 1 : 0;
}

bool All_Disc_Intersections(Item *item, Ray *ray, Priority_Queue *queue)
{
    double depths[2];
    if (Disc_Depths(item, ray, depths) == 0)
        return false;
    Push_Shape_Hit(queue, static_cast<Disc *>(item), ray, depths[0]);
    return true;
}

// The box around the round edge in the disc's space; an inverted disc is
// the rest of its endless plane.
Bounds Disc_Bounds(Item *item)
{
    Disc *disc = static_cast<Disc *>(item);
    if (disc->Inverted)
        return Everywhere();
    const Vector &n = disc->Normal;
    double r = disc->Radius;
    // A circle reaches r * sqrt(1 - n.x * n.x) along x, and likewise along y and z: radius 2 with
    // normal (0, 1, 0) gives (2, 0, 2). The max keeps a component rounded to just over 1 from
    // giving the root of a negative number.
    Vector reach = {r * std::sqrt(std::max(0.0, 1.0 - n.x * n.x)), r * std::sqrt(std::max(0.0, 1.0 - n.y * n.y)),
                    r * std::sqrt(std::max(0.0, 1.0 - n.z * n.z))};
    return Space_Bounds(disc->Space, VSub(disc->Centre, reach), VAdd(disc->Centre, reach));
}

bool Inside_Disc(const Vector &, Item *) { return false; }

void Disc_Normal(Vector &result, Item *item, const Vector &)
{
    Disc *disc = static_cast<Disc *>(item);
    result = Normal_Out_Of_Space(disc->Space, disc->Normal);
}

void Translate_Disc(Item *item, const Vector &v)
{
    Disc *disc = static_cast<Disc *>(item);
    if (disc->Space != nullptr)
        return Change_In_Space<Disc, SPACE_TRANSLATE>(item, v);
    disc->Centre = VAdd(disc->Centre, v);
    Change_Texture(disc->Shape_Texture, SPACE_TRANSLATE, v);
}

void Rotate_Disc(Item *item, const Vector &v)
{
    Disc *disc = static_cast<Disc *>(item);
    if (disc->Space != nullptr)
        return Change_In_Space<Disc, SPACE_ROTATE>(item, v);
    Transformation t = Change_Of(SPACE_ROTATE, v);
    MTransformVector(disc->Centre, disc->Centre, t);
    // A turn about the origin has no shift, so the normal can go through the same call as a point
    // and keeps its unit length.
    MTransformVector(disc->Normal, disc->Normal, t);
    Change_Texture(disc->Shape_Texture, SPACE_ROTATE, v);
}

// An even scaling keeps it round: only an uneven one needs the space.
void Scale_Disc(Item *item, const Vector &v)
{
    Disc *disc = static_cast<Disc *>(item);
    if (disc->Space != nullptr || v.x != v.y || v.x != v.z)
        return Change_In_Space<Disc, SPACE_SCALE>(item, v);
    disc->Centre = VScale(disc->Centre, v.x);
    // A factor of -2 mirrors the centre through the origin, but the sizes must stay positive:
    // radius 3 becomes 6. A negative radius would swap the two corners in Disc_Bounds.
    disc->Radius *= std::fabs(v.x);
    disc->Hole *= std::fabs(v.x);
    Change_Texture(disc->Shape_Texture, SPACE_SCALE, v);
}

void Invert_Disc(Item *item)
{
    Disc *disc = static_cast<Disc *>(item);
    disc->Inverted = !disc->Inverted;
}

} // namespace

const Method_Table Disc_Methods = {
    .Intersection_Method = Object_Intersect,
    .All_Intersections_Method = All_Disc_Intersections,
    .Inside_Method = Inside_Disc,
    .Normal_Method = Disc_Normal,
    .Copy_Method = Copy_With_Space<Disc>,
    .Translate_Method = Translate_Disc,
    .Rotate_Method = Rotate_Disc,
    .Scale_Method = Scale_Disc,
    .Invert_Method = Invert_Disc,
    .Bounds_Method = Disc_Bounds,
    .Depths_Method = Disc_Depths,
};

// A ray nearly parallel to the plane misses it, as it misses a plane.
bool Disc_Depth(const Disc *disc, const Ray *ray, double &depth)
{
    Count_Table_Kind_Test(disc);
    Vector o, d;
    Ray_Into_Space(disc->Space, ray, o, d);
    double denominator = VDot(disc->Normal, d);
    // Space can change the direction's length, so it is divided out before the comparison: the
    // tolerance then limits the angle to the plane, not the scale.
    if (disc->Space != nullptr)
        denominator /= VLength(d);
    if (denominator > -DEPTH_TOLERANCE && denominator < DEPTH_TOLERANCE)
        return false;
    // The undivided product is used here, so depth counts in lengths of the ray's own direction
    // and holds in the scene too. It is written before the remaining tests, so it means something
    // only when the result is true.
    depth = VDot(disc->Normal, VSub(disc->Centre, o)) / VDot(disc->Normal, d);
    if (Outside_Depth_Window(depth))
        return false;
    Vector offset = VSub(VAdd(o, VScale(d, depth)), disc->Centre);
    double distance_squared = VDot(offset, offset);
    // Both edges belong to the disc. With Hole 0 the second test passes for every distance, the
    // centre included.
    bool on_disc = distance_squared <= disc->Radius * disc->Radius && distance_squared >= disc->Hole * disc->Hole;
    // An inverted disc is hit where the plain one is missed, so its hole is solid.
    if (on_disc == disc->Inverted)
        return false;
    Count_Table_Kind_Hit(disc);
    return true;
}

Disc *Get_Disc_Shape()
{
    Disc *disc = New_Shape<Disc>();
    disc->Methods = &Disc_Methods;
    disc->Type = Table_Kind_Type(Parse_Disc);
    // A unit disc facing up; the fields not set here stay as New_Shape leaves them.
    disc->Normal = {0.0, 1.0, 0.0};
    disc->Radius = 1.0;
    return disc;
}

Shape *Parse_Disc()
{
    Shape *shape = Copy_Declared_Addition(Parse_Disc);
    if (shape == nullptr) {
        Disc *disc = Get_Disc_Shape();
        Parse_Vector(disc->Centre);
        Parse_Vector(disc->Normal);
        disc->Radius = Parse_Float();
        if (Number_Follows())
            disc->Hole = Parse_Float();
        double length = VLength(disc->Normal);
        // Written as a negated comparison so that a length that is not a number is refused as
        // well.
        if (!(length > 0.0))
            Error("DISC normal has no length\n");
        // Disc_Bounds and the parallel test in Disc_Depth both count on a unit normal.
        disc->Normal = VScale(disc->Normal, 1.0 / length);
        if (!(disc->Radius > 0.0))
            Error("DISC radius must be above 0\n");
        if (!(disc->Hole >= 0.0 && disc->Hole < disc->Radius))
            Error("DISC hole must be at least 0 and below the radius\n");
        shape = disc;
    }
    Parse_Addition_Modifiers(shape, "END_DISC");
    return shape;
}
