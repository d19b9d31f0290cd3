/*
 * Intersects, bounds, transforms and parses a solid held as two opposite corners. Rays and points
 * are carried into the shape's own space and compared with the corners there, and normals are
 * carried back out. While Space is null, translations and scalings move the corners themselves;
 * once it is set, they go into it instead. Lower must stay at or below Upper on every axis, since
 * the bounds, the inside test and the slab test rely on it, so code that may upset the order calls
 * Order_Corners afterwards.
 */
#include "shapes/box.h"

#include <algorithm>
#include <cmath>

#include "driver/globals.h"
#include "scene/matrices.h"
#include "scene/objects.h"
#include "scene/vector.h"
#include "shapes/addition_block.h"
#include "shapes/shape_block.h"
#include "shapes/shape_hits.h"
#include "shapes/shape_space.h"
#include "textures/texture.h"

namespace {

double Axis(const Vector &v, int a) { return a == 0 ? v.x : a == 1 ? v.y : v.z; }

// Sorts each axis on its own, so any two opposite corners will do: <1, 0, 5> and <0, 2, 3> become
// <0, 0, 3> and <1, 2, 5>.
void Order_Corners(Box *box)
{
    // Copies, because Upper is worked out from both old corners after Lower has been overwritten.
    Vector a = box->Lower, b = box->Upper;
    box->Lower = {std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z)};
    box->Upper = {std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z)};
}

int Box_Depths_Method(Item *item, Ray *ray, double depths[2])
{
    return Box_Depths(static_cast<Box *>(item), ray, depths);
}

bool All_Box_Intersections(Item *item, Ray *ray, Priority_Queue *queue)
{
    double depths[2];
    int count = Box_Depths_Method(item, ray, depths);
    for (int i = 0; i < count; i++)
        Push_Shape_Hit(queue, static_cast<Box *>(item), ray, depths[i]);
    return count > 0;
}

// The inside test takes points within the tolerance of the faces.
Bounds Box_Bounds(Item *item)
{
    Box *box = static_cast<Box *>(item);
    // The inverse reaches out without end, so no finite bounds would hold it.
    if (box->Inverted)
        return Everywhere();
    double e = Space_Tolerance(box->Space);
    const Vector margin = {e, e, e};
    return Space_Bounds(box->Space, VSub(box->Lower, margin), VAdd(box->Upper, margin));
}

// How far outside the box the point lies along the axis it is farthest out
// on; below 0 inside (minus the distance to the nearest face).
double Box_Excess(const Box *box, const Vector &p)
{
    // With x from 0 to 1 and the other axes well inside, x = 1.5 gives 0.5 and x = 0.2 gives -0.2.
    return std::max({box->Lower.x - p.x, p.x - box->Upper.x, box->Lower.y - p.y, p.y - box->Upper.y,
                     box->Lower.z - p.z, p.z - box->Upper.z});
}

// Points on the surface (within the tolerance) are inside the box and
// inside its inverse alike, as they are for a plane.
bool Inside_Box(const Vector &point, Item *item)
{
    Box *box = static_cast<Box *>(item);
    double excess = Box_Excess(box, Point_Into_Space(box->Space, point));
    double tolerance = Space_Tolerance(box->Space);
    return box->Inverted ? excess >= -tolerance : excess <= tolerance;
}

// The normal of the face nearest the point.
void Box_Normal(Vector &result, Item *item, const Vector &point)
{
    Box *box = static_cast<Box *>(item);
    Vector p = Point_Into_Space(box->Space, point);
    double nearest = HUGE_VAL;
    Vector normal = {0.0, 1.0, 0.0};
    for (int a = 0; a < 3; a++) {
        double below = std::fabs(Axis(p, a) - Axis(box->Lower, a));
        double above = std::fabs(Axis(box->Upper, a) - Axis(p, a));
        Vector axis = {a == 0 ? 1.0 : 0.0, a == 1 ? 1.0 : 0.0, a == 2 ? 1.0 : 0.0};
        // Strict comparisons let the first face found win a tie: at the corner <0, 0, 0> of a unit
        // box the result is <-1, 0, 0>.
        if (below < nearest) {
            nearest = below;
            normal = VScale(axis, -1.0);
        }
        if (above < nearest) {
            nearest = above;
            normal = axis;
        }
    }
    result = Normal_Out_Of_Space(box->Space, normal);
}

void Translate_Box(Item *item, const Vector &v)
{
    Box *box = static_cast<Box *>(item);
    // With a space the corners are no longer in scene coordinates, so the offset can't simply be
    // added to them.
    if (box->Space != nullptr)
        return Change_In_Space<Box, SPACE_TRANSLATE>(item, v);
    box->Lower = VAdd(box->Lower, v);
    box->Upper = VAdd(box->Upper, v);
    Change_Texture(box->Shape_Texture, SPACE_TRANSLATE, v);
}

void Scale_Box(Item *item, const Vector &v)
{
    Box *box = static_cast<Box *>(item);
    if (box->Space != nullptr)
        return Change_In_Space<Box, SPACE_SCALE>(item, v);
    box->Lower = VEvaluate(box->Lower, v);
    box->Upper = VEvaluate(box->Upper, v);
    // A negative factor turns the corners round: 1 and 2 scaled by -1 give -1 and -2, stored as -2
    // and -1.
    Order_Corners(box);
    Change_Texture(box->Shape_Texture, SPACE_SCALE, v);
}

// The surface stays the same, so the ray depths ignore this flag; the inside test and the bounds
// read it.
void Invert_Box(Item *item)
{
    Box *box = static_cast<Box *>(item);
    box->Inverted = !box->Inverted;
}

} // namespace

// Rotation has no corner version, because two corners can only describe faces square to the axes.
const Method_Table Box_Methods = {
    .Intersection_Method = Object_Intersect,
    .All_Intersections_Method = All_Box_Intersections,
    .Inside_Method = Inside_Box,
    .Normal_Method = Box_Normal,
    .Copy_Method = Copy_With_Space<Box>,
    .Translate_Method = Translate_Box,
    .Rotate_Method = Change_In_Space<Box, SPACE_ROTATE>,
    .Scale_Method = Scale_Box,
    .Invert_Method = Invert_Box,
    .Bounds_Method = Box_Bounds,
    .Depths_Method = Box_Depths_Method,
};

// The slabs between the pairs of faces, in the box's space. A ray parallel
// to a pair meets the box only if it runs between them.
int Box_Depths(const Box *box, const Ray *ray, double depths[2])
{
    Count_Table_Kind_Test(box);
    Vector o, d;
    Ray_Into_Space(box->Space, ray, o, d);
    // The stretch of the ray inside all slabs so far, narrowed by each axis. For a unit box,
    // origin <0.5, 0.5, -2> and direction <0, 0, 1>, x and y leave it alone and z makes it 2 to 3.
    double entry = -HUGE_VAL, exit = HUGE_VAL;
    for (int a = 0; a < 3; a++) {
        double origin = Axis(o, a), direction = Axis(d, a);
        double lower = Axis(box->Lower, a), upper = Axis(box->Upper, a);
        // Handled apart to avoid dividing by zero; an origin exactly on a face counts as between
        // the pair.
        if (direction == 0.0) {
            if (origin < lower || origin > upper)
                return 0;
            continue;
        }
        double t1 = (lower - origin) / direction, t2 = (upper - origin) / direction;
        // A ray running down the axis meets the upper face first.
        if (t1 > t2)
            std::swap(t1, t2);
        entry = std::max(entry, t1);
        exit = std::min(exit, t2);
    }
    // Entering one slab after leaving another is a miss.
    if (!(entry <= exit))
        return 0;
    int count = 0;
    if (!Outside_Depth_Window(entry))
        depths[count++] = entry;
    // Equal depths, as where the ray touches an edge, count as one hit.
    if (exit != entry && !Outside_Depth_Window(exit))
        depths[count++] = exit;
    // Counted once per ray, whether it has one depth or two.
    if (count > 0)
        Count_Table_Kind_Hit(box);
    return count;
}

Box *Get_Box_Shape()
{
    Box *box = New_Shape<Box>();
    box->Methods = &Box_Methods;
    box->Type = Table_Kind_Type(Parse_Box);
    box->Upper = {1.0, 1.0, 1.0};
    return box;
}

// A copy of a declared box brings its corners with it, so they are read only for a new one;
// modifiers follow in both cases.
Shape *Parse_Box()
{
    Shape *shape = Copy_Declared_Addition(Parse_Box);
    if (shape == nullptr) {
        Box *box = Get_Box_Shape();
        Parse_Vector(box->Lower);
        Parse_Vector(box->Upper);
        Order_Corners(box);
        shape = box;
    }
    Parse_Addition_Modifiers(shape, "END_BOX");
    return shape;
}
