// Flat and smooth triangles and their TRIANGLE and SMOOTH_TRIANGLE blocks.
// A triangle is a plane hit followed by a two-dimensional point-in-triangle
// test in the plane of the two coordinates left after dropping the one in
// which the normal is largest.
#pragma once

#include "scene/frame.h"
#include "scene/render_thread.h"
#include "shapes/shape_hits.h"

enum { X_AXIS = 0, Y_AXIS = 1, Z_AXIS = 2 };

struct Triangle : Shape {
    Vector Normal_Vector; // unit normal N
    double Distance;      // D of N.P + D = 0
    unsigned Dominant_Axis : 2; // the coordinate dropped for the edge tests
    unsigned Inverted : 1;
    unsigned Edge_Axis : 2; // smooth triangles only
    // Ordered by Compute_Triangle so that the interior lies inside all
    // three directed edges P1->P2, P2->P3, P3->P1.
    Vector P1, P2, P3;
};

struct Smooth_Triangle : Triangle {
    Vector N1, N2, N3; // unit normals at P1, P2, P3
    // G.(P - P1) is 0 at P1 and 1 on the line through P2 and P3.
    Vector Fraction_Gradient;
    double Edge_Delta; // the component of P3 - P2 along Edge_Axis
};

// The two coordinates kept when axis is dropped: (y, z), (x, z) or (x, y).
inline void Triangle_Project(const Vector &v, unsigned axis, double &a, double &b)
{
    switch (axis) {
    case X_AXIS:
        a = v.y;
        b = v.z;
        break;
    case Y_AXIS:
        a = v.x;
        b = v.z;
        break;
    default:
        a = v.x;
        b = v.y;
        break;
    }
}

// Equality is not outside: points on an edge belong to the triangle.
inline bool Outside_Edge(double ia, double ib, double ja, double jb, double qa, double qb)
{
    return (ja - ia) * (jb - qb) > (jb - ib) * (ja - qa);
}

// The plane test, then the edge tests in the plane of the two coordinates
// kept, without the counters: Triangle_Depths, and the object index for a
// triangle it reaches directly. The plane's terms, the window and the three edges are one combined
// condition, without a branch for each: whether a candidate passes them is
// anybody's guess. So the depth is made (and the edges tested) also where
// the plane's terms already say no; only the answer is then no.
//
// Unit_Ray: the ray's direction is of unit length (the object index's
// rays), so the denominator is a number of magnitude at most about 1, or
// not a number. A depth in the window then lies beyond the start, so the
// plane's terms need not say whether the plane lies behind it: a depth
// num / den at or above DEPTH_TOLERANCE has num and den of one sign, and a
// depth that is not a number comes only from terms of which one is not a
// number, which are never behind. The answer is the same.
template <bool Unit_Ray = false>
[[gnu::always_inline]] inline bool Triangle_Test(const Ray *ray, const Triangle *t, double &depth)
{
    double numerator, denominator;
    bool meets;
    if constexpr (Unit_Ray) {
        numerator = -(VDot(t->Normal_Vector, ray->Initial) + t->Distance);
        denominator = VDot(t->Normal_Vector, ray->Direction);
        meets = !((denominator > -DEPTH_TOLERANCE) & (denominator < DEPTH_TOLERANCE));
    } else {
        meets = Flat_Terms(t, ray, numerator, denominator);
    }
    depth = numerator / denominator;
    const bool in_window = !((depth < DEPTH_TOLERANCE) | (depth > MAX_DISTANCE));

    double qa, qb;
    switch (t->Dominant_Axis) {
    case X_AXIS:
        qa = ray->Initial.y + depth * ray->Direction.y;
        qb = ray->Initial.z + depth * ray->Direction.z;
        break;
    case Y_AXIS:
        qa = ray->Initial.x + depth * ray->Direction.x;
        qb = ray->Initial.z + depth * ray->Direction.z;
        break;
    default:
        qa = ray->Initial.x + depth * ray->Direction.x;
        qb = ray->Initial.y + depth * ray->Direction.y;
        break;
    }

    double a1, b1, a2, b2, a3, b3;
    Triangle_Project(t->P1, t->Dominant_Axis, a1, b1);
    Triangle_Project(t->P2, t->Dominant_Axis, a2, b2);
    Triangle_Project(t->P3, t->Dominant_Axis, a3, b3);
    // All three edges are tested, without a branch between them.
    const bool outside = (int(Outside_Edge(a1, b1, a2, b2, qa, qb)) | int(Outside_Edge(a2, b2, a3, b3, qa, qb)) |
                          int(Outside_Edge(a3, b3, a1, b1, qa, qb))) != 0;
    // An inverted triangle is its whole plane except the triangle.
    return meets & in_window & (outside == static_cast<bool>(t->Inverted));
}

// Triangle_Test with its counters: the hit's depth, 0 or 1 of them.
template <bool Unit_Ray = false>
[[gnu::always_inline]] inline int Triangle_Test_Depths(const Ray *ray, const Triangle *t, double depths[1])
{
    This_Thread.Stats.Ray_Triangle_Tests++;
    if (!Triangle_Test<Unit_Ray>(ray, t, depths[0]))
        return 0;
    This_Thread.Stats.Ray_Triangle_Tests_Succeeded++;
    return 1;
}

extern const Method_Table Triangle_Methods;
extern const Method_Table Smooth_Triangle_Methods;

// Normals shorter than this mark a degenerate triangle.
constexpr double DEGENERATE_TOLERANCE = 1.0000000000000003e-9;

// False when the triangle is degenerate (the record is then half-prepared).
// Prepares the smooth fields too when the header's Type says so.
bool Compute_Triangle(Triangle *triangle);
void Find_Triangle_Dominant_Axis(Triangle *triangle);
void Compute_Smooth_Triangle(Smooth_Triangle *triangle);

bool All_Triangle_Intersections(Item *shape, Ray *ray, Priority_Queue *queue);
// The plane and edge tests of Triangle_Depths without the counters, for
// shapes made of triangles (a mesh).
bool Triangle_Hit(const Ray *ray, Triangle *triangle, double &depth);
// The hit of All_Triangle_Intersections: 0 or 1.
int Triangle_Depths(Item *shape, Ray *ray, double depths[1]);
// A triangle has no inside.
bool Inside_Triangle(const Vector &point, Item *shape);
void Triangle_Normal(Vector &result, Item *shape, const Vector &point);
void Smooth_Triangle_Normal(Vector &result, Item *shape, const Vector &point);
Item *Copy_Triangle(Item *shape);
Item *Copy_Smooth_Triangle(Item *shape);
void Translate_Triangle(Item *shape, const Vector &v);
void Rotate_Triangle(Item *shape, const Vector &v);
void Scale_Triangle(Item *shape, const Vector &v);
void Translate_Smooth_Triangle(Item *shape, const Vector &v);
void Rotate_Smooth_Triangle(Item *shape, const Vector &v);
void Scale_Smooth_Triangle(Item *shape, const Vector &v);
// One operation for both kinds: an inverted triangle is its plane with a
// triangular hole.
void Invert_Smooth_Triangle(Item *shape);
inline constexpr void (*Invert_Triangle)(Item *) = Invert_Smooth_Triangle;

Triangle *Get_Triangle_Shape();
Smooth_Triangle *Get_Smooth_Triangle_Shape();
// Called after TRIANGLE / SMOOTH_TRIANGLE; read up to and including the end
// word. A degenerate triangle is reported with its line and marks the scene
// (Degenerate_Triangles); reading goes on.
Shape *Parse_Triangle();
Shape *Parse_Smooth_Triangle();
