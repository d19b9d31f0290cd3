#include "render/bounds.h"

#include <algorithm>
#include <cmath>

#include "scene/csg.h"
#include "scene/matrices.h"
#include "scene/objects.h"
#include "shapes/bezier.h"
#include "shapes/hfield.h"
#include "shapes/plane.h"
#include "shapes/poly.h"
#include "shapes/quadric.h"
#include "shapes/sphere.h"
#include "shapes/triangle.h"

namespace {

constexpr double INF = HUGE_VAL;

Bounds Box_Of_Point(const Vector &p) { return {p, p}; }

void Extend(Bounds &b, const Vector &p)
{
    b.Lower = {std::min(b.Lower.x, p.x), std::min(b.Lower.y, p.y), std::min(b.Lower.z, p.z)};
    b.Upper = {std::max(b.Upper.x, p.x), std::max(b.Upper.y, p.y), std::max(b.Upper.z, p.z)};
}

Shape *Next_Shape(Shape *s) { return static_cast<Shape *>(s->Next_Object); }

Bounds Sphere_Bounds(Item *item)
{
    const Sphere *s = static_cast<Sphere *>(item);
    if (s->Inverted)
        return Everywhere();
    // The inside test accepts points a little beyond the surface.
    double r = std::sqrt(s->Radius_Squared + DEPTH_TOLERANCE);
    return Padded({{s->Center.x - r, s->Center.y - r, s->Center.z - r}, {s->Center.x + r, s->Center.y + r, s->Center.z + r}});
}

// A plane is bounded on one side when its normal lies along an axis: its
// inside is then a half-space with one finite face.
Bounds Plane_Bounds(Item *item)
{
    const Plane *p = static_cast<Plane *>(item);
    const double n[3] = {p->Normal_Vector.x, p->Normal_Vector.y, p->Normal_Vector.z};
    int axis = -1;
    for (int a = 0; a < 3; a++) {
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
    double margin = 1e-7 * (1.0 + std::fabs(limit));
    Bounds b = Everywhere();
    double *lower[3] = {&b.Lower.x, &b.Lower.y, &b.Lower.z};
    double *upper[3] = {&b.Upper.x, &b.Upper.y, &b.Upper.z};
    if (n[axis] > 0.0)
        *upper[axis] = limit + margin;
    else
        *lower[axis] = limit - margin;
    return b;
}

Bounds Triangle_Bounds(Item *item)
{
    const Triangle *t = static_cast<Triangle *>(item);
    if (t->Inverted)
        return Everywhere();
    Bounds b = Box_Of_Point(t->P1);
    Extend(b, t->P2);
    Extend(b, t->P3);
    return Padded(b);
}

// A patch lies within the hull of its control points, and so do the
// triangles it is rendered with (their corners are points of the surface).
Bounds Patch_Bounds(Item *item)
{
    const Bicubic_Patch *p = static_cast<Bicubic_Patch *>(item);
    Bounds b = Box_Of_Point(p->Control_Points[0][0]);
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++)
            Extend(b, p->Control_Points[i][j]);
    return Padded(b);
}

// The height field's box in its grid space, grown by a cell on every side,
// carried into the scene by its transformation.
Bounds Height_Field_Bounds(Item *item)
{
    const Height_Field *f = static_cast<Height_Field *>(item);
    double w = std::max(-f->Box_Distances[0], double(f->Grid_Width));
    double top = std::max(-f->Box_Distances[2], 256.0);
    double low = std::min(f->Box_Distances[3], 0.0);
    double h = std::max(-f->Box_Distances[4], double(f->Grid_Height));
    const double xs[2] = {-1.0, w + 1.0}, ys[2] = {low - 1.0, top + 1.0}, zs[2] = {-1.0, h + 1.0};
    Bounds b = Nowhere();
    for (double x : xs)
        for (double y : ys)
            for (double z : zs) {
                Vector corner{x, y, z};
                if (f->Height_Field_Transformation != nullptr)
                    MTransformVector(corner, corner, *f->Height_Field_Transformation);
                Extend(b, corner);
            }
    return Padded(b);
}

Bounds Unbounded(Item *) { return Everywhere(); }

// Hits of an object are hits of its shape that lie inside every clipping
// shape. Bounding shapes only turn rays away: a shape may stick out of them,
// so they say nothing about where hits lie.
Bounds Clipped(Bounds b, Shape *clips)
{
    for (Shape *c = clips; c != nullptr; c = Next_Shape(c))
        b = Bounds_Intersection(b, Item_Bounds(c));
    return b;
}

Bounds Object_Bounds(Item *item)
{
    Object *o = static_cast<Object *>(item);
    if (o->Shape == nullptr)
        return Nowhere();
    return Clipped(Item_Bounds(o->Shape), o->Clipping_Shapes);
}

Bounds Composite_Bounds(Item *item)
{
    Composite_Object *c = static_cast<Composite_Object *>(item);
    Bounds b = Nowhere();
    for (Object_Header *m = c->Objects; m != nullptr; m = static_cast<Object_Header *>(m->Next_Object))
        b = Bounds_Union(b, Item_Bounds(m));
    return Clipped(b, c->Clipping_Shapes);
}

Bounds Union_Bounds(Item *item)
{
    Bounds b = Nowhere();
    for (Shape *m = static_cast<CSG *>(item)->Shapes; m != nullptr; m = Next_Shape(m))
        b = Bounds_Union(b, Item_Bounds(m));
    return b;
}

// A hit on one member lies inside all the others, and an inside point is
// inside all of them: both are in every member's box.
Bounds Intersection_Bounds(Item *item)
{
    Bounds b = Everywhere();
    for (Shape *m = static_cast<CSG *>(item)->Shapes; m != nullptr; m = Next_Shape(m))
        b = Bounds_Intersection(b, Item_Bounds(m));
    return b;
}

struct Kind_Bounds {
    const Method_Table *Methods;
    Bounds (*Function)(Item *);
};

// Indexed by the kind number. Quadrics and polys are left unbounded: their
// surfaces are bounded only in special cases, and users bound them with
// clipping shapes, which the object's box takes in.
const Kind_Bounds Bounds_Table[] = {
    {&Sphere_Methods, Sphere_Bounds},               // SPHERE_TYPE
    {&Triangle_Methods, Triangle_Bounds},           // TRIANGLE_TYPE
    {&Smooth_Triangle_Methods, Triangle_Bounds},    // SMOOTH_TRIANGLE_TYPE
    {&Plane_Methods, Plane_Bounds},                 // PLANE_TYPE
    {&Quadric_Methods, Unbounded},                  // QUADRIC_TYPE
    {&Poly_Methods, Unbounded},                     // POLY_TYPE
    {&Bicubic_Patch_Methods, Patch_Bounds},         // BICUBIC_PATCH_TYPE
    {&Composite_Methods, Composite_Bounds},         // COMPOSITE_TYPE
    {&Basic_Object_Methods, Object_Bounds},         // OBJECT_TYPE
    {&CSG_Union_Methods, Union_Bounds},             // CSG_UNION_TYPE
    {&CSG_Intersection_Methods, Intersection_Bounds}, // CSG_INTERSECTION_TYPE
    {nullptr, Unbounded},                           // CSG_DIFFERENCE_TYPE (never in a record)
    {nullptr, Unbounded},                           // VIEWPOINT_TYPE
    {&Height_Field_Methods, Height_Field_Bounds},   // HEIGHT_FIELD_TYPE
};

constexpr int KINDS = int(sizeof Bounds_Table / sizeof Bounds_Table[0]);
static_assert(KINDS == HEIGHT_FIELD_TYPE + 1);

bool Known(const Item *item, int type)
{
    return item->Type == type && item->Methods == Bounds_Table[type].Methods;
}

} // namespace

Bounds Everywhere() { return {{-INF, -INF, -INF}, {INF, INF, INF}}; }
Bounds Nowhere() { return {{INF, INF, INF}, {-INF, -INF, -INF}}; }

bool Is_Empty(const Bounds &b)
{
    return !(b.Lower.x <= b.Upper.x && b.Lower.y <= b.Upper.y && b.Lower.z <= b.Upper.z);
}

bool Is_Finite(const Bounds &b)
{
    return std::isfinite(b.Lower.x) && std::isfinite(b.Lower.y) && std::isfinite(b.Lower.z) &&
           std::isfinite(b.Upper.x) && std::isfinite(b.Upper.y) && std::isfinite(b.Upper.z);
}

Bounds Bounds_Union(const Bounds &a, const Bounds &b)
{
    if (Is_Empty(a))
        return b;
    if (Is_Empty(b))
        return a;
    return {{std::min(a.Lower.x, b.Lower.x), std::min(a.Lower.y, b.Lower.y), std::min(a.Lower.z, b.Lower.z)},
            {std::max(a.Upper.x, b.Upper.x), std::max(a.Upper.y, b.Upper.y), std::max(a.Upper.z, b.Upper.z)}};
}

Bounds Bounds_Intersection(const Bounds &a, const Bounds &b)
{
    return {{std::max(a.Lower.x, b.Lower.x), std::max(a.Lower.y, b.Lower.y), std::max(a.Lower.z, b.Lower.z)},
            {std::min(a.Upper.x, b.Upper.x), std::min(a.Upper.y, b.Upper.y), std::min(a.Upper.z, b.Upper.z)}};
}

Bounds Padded(const Bounds &b)
{
    if (Is_Empty(b))
        return b;
    double largest = 0.0;
    for (double v : {b.Lower.x, b.Lower.y, b.Lower.z, b.Upper.x, b.Upper.y, b.Upper.z})
        if (std::isfinite(v))
            largest = std::max(largest, std::fabs(v));
    double m = 1e-7 * (1.0 + largest);
    return {{b.Lower.x - m, b.Lower.y - m, b.Lower.z - m}, {b.Upper.x + m, b.Upper.y + m, b.Upper.z + m}};
}

Bounds Item_Bounds(Item *item)
{
    if (item == nullptr)
        return Nowhere();
    int type = item->Type;
    if (type < 0 || type >= KINDS || item->Methods != Bounds_Table[type].Methods)
        return Everywhere();
    return Bounds_Table[type].Function(item);
}

Bounds Patch_Reach(Item *item)
{
    if (item == nullptr)
        return Nowhere();
    if (Known(item, BICUBIC_PATCH_TYPE))
        return Item_Bounds(item);
    auto shapes = [](Shape *list) {
        Bounds b = Nowhere();
        for (Shape *s = list; s != nullptr; s = Next_Shape(s))
            b = Bounds_Union(b, Patch_Reach(s));
        return b;
    };
    if (Known(item, OBJECT_TYPE)) {
        Object *o = static_cast<Object *>(item);
        return Bounds_Union(Patch_Reach(o->Shape),
                            Bounds_Union(shapes(o->Bounding_Shapes), shapes(o->Clipping_Shapes)));
    }
    if (Known(item, COMPOSITE_TYPE)) {
        Composite_Object *c = static_cast<Composite_Object *>(item);
        Bounds b = Bounds_Union(shapes(c->Bounding_Shapes), shapes(c->Clipping_Shapes));
        for (Object_Header *m = c->Objects; m != nullptr; m = static_cast<Object_Header *>(m->Next_Object))
            b = Bounds_Union(b, Patch_Reach(m));
        return b;
    }
    if (Known(item, CSG_UNION_TYPE) || Known(item, CSG_INTERSECTION_TYPE))
        return shapes(static_cast<CSG *>(item)->Shapes);
    return Nowhere();
}
