#include "shapes/polygon.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "driver/globals.h"
#include "language/parse.h"
#include "scene/bounds.h"
#include "scene/matrices.h"
#include "scene/objects.h"
#include "scene/vector.h"
#include "shapes/addition_block.h"
#include "shapes/shape_block.h"
#include "shapes/shape_hits.h"
#include "shapes/shape_space.h"
#include "textures/texture.h"

namespace {

// The two coordinates kept when axis is dropped.
void Project(const Vector &v, int axis, double &a, double &b)
{
    a = axis == 0 ? v.y : v.x;
    b = axis == 2 ? v.y : v.z;
}

int Polygon_Depths(Item *item, Ray *ray, double depths[2])
{
    return Polygon_Depth(static_cast<Polygon *>(item), ray, depths[0]) ? 1 : 0;
}

bool All_Polygon_Intersections(Item *item, Ray *ray, Priority_Queue *queue)
{
    double depths[2];
    if (Polygon_Depths(item, ray, depths) == 0)
        return false;
    Push_Shape_Hit(queue, static_cast<Polygon *>(item), ray, depths[0]);
    return true;
}

// An inverted polygon is the rest of its endless plane.
Bounds Polygon_Bounds(Item *item)
{
    Polygon *polygon = static_cast<Polygon *>(item);
    if (polygon->Inverted)
        return Everywhere();
    Bounds b = Nowhere();
    for (const Vector &p : polygon->Points)
        Extend(b, p);
    return Padded(b);
}

bool Inside_Polygon(const Vector &, Item *) { return false; }

void Polygon_Normal(Vector &result, Item *item, const Vector &)
{
    result = static_cast<Polygon *>(item)->Normal_Vector;
}

Item *Copy_Polygon(Item *item)
{
    Polygon *copy = Get_Polygon_Shape();
    try {
        *copy = *static_cast<Polygon *>(item);
    } catch (const std::bad_alloc &) {
        Error("Cannot allocate shape");
    }
    copy->Next_Object = nullptr;
    if (copy->Shape_Texture != nullptr)
        copy->Shape_Texture = Copy_Texture(copy->Shape_Texture);
    return copy;
}

// The points move; the plane is made afresh (an uneven scaling turns it).
template <Space_Change C> void Change_Polygon(Item *item, const Vector &v)
{
    Polygon *polygon = static_cast<Polygon *>(item);
    Transformation t = Change_Of(C, v);
    for (Vector &p : polygon->Points)
        MTransformVector(p, p, t);
    Compute_Polygon(polygon);
    Change_Texture(polygon->Shape_Texture, C, v);
}

void Invert_Polygon(Item *item)
{
    Polygon *polygon = static_cast<Polygon *>(item);
    polygon->Inverted = !polygon->Inverted;
}

} // namespace

const Method_Table Polygon_Methods = {
    .Intersection_Method = Object_Intersect,
    .All_Intersections_Method = All_Polygon_Intersections,
    .Inside_Method = Inside_Polygon,
    .Normal_Method = Polygon_Normal,
    .Copy_Method = Copy_Polygon,
    .Translate_Method = Change_Polygon<SPACE_TRANSLATE>,
    .Rotate_Method = Change_Polygon<SPACE_ROTATE>,
    .Scale_Method = Change_Polygon<SPACE_SCALE>,
    .Invert_Method = Invert_Polygon,
    .Bounds_Method = Polygon_Bounds,
    .Depths_Method = Polygon_Depths,
};

// The normal by the sum of the edges' cross terms, which gives the plane of
// a bent or concave outline as well as of a convex one.
bool Compute_Polygon(Polygon *polygon)
{
    const std::vector<Vector> &p = polygon->Points;
    Vector normal = {0.0, 0.0, 0.0}, centre = {0.0, 0.0, 0.0};
    for (size_t i = 0; i < p.size(); i++) {
        const Vector &a = p[i], &b = p[(i + 1) % p.size()];
        normal.x += (a.y - b.y) * (a.z + b.z);
        normal.y += (a.z - b.z) * (a.x + b.x);
        normal.z += (a.x - b.x) * (a.y + b.y);
        centre = VAdd(centre, a);
    }
    double length = VLength(normal);
    if (!(length > 0.0))
        return false;
    polygon->Normal_Vector = VScale(normal, 1.0 / length);
    centre = VScale(centre, 1.0 / double(p.size()));
    polygon->Distance = -VDot(polygon->Normal_Vector, centre);
    const Vector &n = polygon->Normal_Vector;
    double x = std::fabs(n.x), y = std::fabs(n.y), z = std::fabs(n.z);
    polygon->Dominant_Axis = x > y ? (x > z ? 0 : 2) : (y > z ? 1 : 2);
    return true;
}

bool Polygon_Is_Flat(const Polygon *polygon)
{
    // The size: the farthest point from the first (at least half the
    // largest distance between two).
    double size = 0.0;
    for (const Vector &a : polygon->Points)
        size = std::max(size, VLength(VSub(a, polygon->Points.front())));
    for (const Vector &a : polygon->Points)
        if (std::fabs(VDot(polygon->Normal_Vector, a) + polygon->Distance) > 1e-3 * size)
            return false;
    return true;
}

// The plane hit of a plane, then the crossings of a line from the point
// along the first kept coordinate with the projected outline; an edge
// counts when its ends lie on either side of that line (one end on it
// counts as above), so a vertex on the line is crossed once.
bool Polygon_Depth(const Polygon *polygon, const Ray *ray, double &depth)
{
    Count_Table_Kind_Test(polygon);
    double denominator = VDot(polygon->Normal_Vector, ray->Direction);
    if (denominator > -DEPTH_TOLERANCE && denominator < DEPTH_TOLERANCE)
        return false;
    depth = -(VDot(polygon->Normal_Vector, ray->Initial) + polygon->Distance) / denominator;
    if (Outside_Depth_Window(depth))
        return false;

    double qa, qb;
    Project(VAdd(ray->Initial, VScale(ray->Direction, depth)), polygon->Dominant_Axis, qa, qb);
    const std::vector<Vector> &p = polygon->Points;
    bool inside = false;
    double aa, ab;
    Project(p.back(), polygon->Dominant_Axis, aa, ab);
    for (const Vector &point : p) {
        double ba, bb;
        Project(point, polygon->Dominant_Axis, ba, bb);
        if ((ab >= qb) != (bb >= qb)) {
            // Where the edge crosses the line b = qb.
            double a = aa + (qb - ab) * (ba - aa) / (bb - ab);
            if (a > qa)
                inside = !inside;
        }
        aa = ba;
        ab = bb;
    }
    if (inside == polygon->Inverted)
        return false;
    Count_Table_Kind_Hit(polygon);
    return true;
}

Polygon *Get_Polygon_Shape()
{
    Polygon *polygon = New_Shape<Polygon>();
    polygon->Methods = &Polygon_Methods;
    polygon->Type = Table_Kind_Type(Parse_Polygon);
    polygon->Normal_Vector = {0.0, 1.0, 0.0};
    return polygon;
}

Shape *Parse_Polygon()
{
    Shape *shape = Copy_Declared_Addition(Parse_Polygon);
    if (shape == nullptr) {
        Polygon *polygon = Get_Polygon_Shape();
        double count = Parse_Float();
        if (!(count >= 3.0 && count == std::floor(count)))
            Error("POLYGON needs a whole number of points, 3 or more\n");
        // The points are kept as they are read: a count the file does not
        // hold reaches its end first, without the room being taken.
        for (double i = 0; i < count; i++) {
            Vector point;
            Parse_Vector(point);
            try {
                polygon->Points.push_back(point);
            } catch (const std::bad_alloc &) {
                Error("Cannot allocate shape");
            }
        }
        if (!Compute_Polygon(polygon))
            Error("POLYGON points span no area\n");
        if (!Polygon_Is_Flat(polygon))
            Error("POLYGON points are not in one plane\n");
        shape = polygon;
    }
    Parse_Shape_Modifiers(shape, END_POLYGON_TOKEN);
    return shape;
}
