// The sphere shape and its SPHERE block.
#pragma once

#include <cmath>

#include "scene/frame.h"
#include "scene/render_thread.h"
#include "scene/vector.h"
#include "shapes/shape_hits.h"

struct Sphere : Shape {
    Vector Center;
    double Radius, Radius_Squared, Inverse_Radius;
    short Inverted;
};

// The sphere's test, with its counters: depth1 the far hit, depth2 the near
// one (see Intersect_Sphere). The direction must be of unit length: no
// division by its square. Inlined where the index tests a candidate sphere.
[[gnu::always_inline]] inline bool Sphere_Test(Ray *ray, Sphere *sphere, double &depth1, double &depth2)
{
    This_Thread.Stats.Ray_Sphere_Tests++;

    // Made afresh for the primary rays too: a cache of these for the
    // viewpoint would hold the same values, and cost a test and a record of
    // its own a cache line further on.
    const Vector offset = VSub(sphere->Center, ray->Initial);
    const double distance_squared = VDot(offset, offset);
    const bool inside = distance_squared < sphere->Radius_Squared;

    // From outside, a centre behind the start is a miss; so is a graze
    // (half-chord squared below the tolerance). One branch for both: which
    // of them holds is anybody's guess from one sphere to the next.
    double closest = VDot(offset, ray->Direction);
    double half_chord = sphere->Radius_Squared - distance_squared + closest * closest;
    if ((!inside & (closest < DEPTH_TOLERANCE)) | (half_chord < DEPTH_TOLERANCE))
        return false;

    half_chord = std::sqrt(half_chord);
    depth1 = closest + half_chord;
    depth2 = closest - half_chord;
    if (!Depths_In_Window(depth1, depth2))
        return false;

    This_Thread.Stats.Ray_Sphere_Tests_Succeeded++;
    return true;
}

// The hits of Sphere_Test, nearest first: how many (equal depths are one
// hit: the ray starts inside).
[[gnu::always_inline]] inline int Sphere_Test_Depths(Ray *ray, Sphere *sphere, double depths[2])
{
    double depth1, depth2;
    if (!Sphere_Test(ray, sphere, depth1, depth2))
        return 0;
    depths[0] = depth2 < depth1 ? depth2 : depth1;
    depths[1] = depth2 < depth1 ? depth1 : depth2;
    return depth1 == depth2 ? 1 : 2;
}

extern const Method_Table Sphere_Methods;

bool All_Sphere_Intersections(Item *shape, Ray *ray, Priority_Queue *queue);
// depth1 is the far hit, depth2 the near one; both the same when only one
// lies in the window.
bool Intersect_Sphere(Ray *ray, Sphere *sphere, double &depth1, double &depth2);
// The hits of All_Sphere_Intersections, nearest first.
int Sphere_Depths(Item *shape, Ray *ray, double depths[2]);
bool Inside_Sphere(const Vector &point, Item *shape);
void Sphere_Normal(Vector &result, Item *shape, const Vector &point);
Item *Copy_Sphere(Item *shape);
void Translate_Sphere(Item *shape, const Vector &v);
void Rotate_Sphere(Item *shape, const Vector &v);
// Only uniform factors: anything else is fatal.
void Scale_Sphere(Item *shape, const Vector &v);
void Invert_Sphere(Item *shape);

Sphere *Get_Sphere_Shape();
// Called after the SPHERE keyword; reads up to and including END_SPHERE.
Shape *Parse_Sphere();
