// The plane shape and its PLANE block. The plane is N.P + Distance = 0;
// the scene writes N.P = d, so Distance holds -d.
#pragma once

#include "scene/frame.h"
#include "scene/render_thread.h"
#include "shapes/shape_hits.h"

struct Plane : Shape {
    Vector Normal_Vector;
    double Distance;
    // -(N.O + Distance) for the primary-ray origin O.
    double VP_Numerator;
    int VP_Cached;
};

// The plane's test with its counters (Intersect_Plane).
[[gnu::always_inline]] inline bool Plane_Test(Ray *ray, Plane *plane, double &depth)
{
    This_Thread.Stats.Ray_Plane_Tests++;
    if (!Flat_Depth(plane, ray, depth))
        return false;
    This_Thread.Stats.Ray_Plane_Tests_Succeeded++;
    return true;
}

// Its hit's depth (Plane_Depths), 0 or 1 of them: a hit at exactly the
// tolerance counts as a test passed but is not kept.
[[gnu::always_inline]] inline int Plane_Test_Depths(Ray *ray, Plane *plane, double depths[1])
{
    return Plane_Test(ray, plane, depths[0]) && depths[0] > DEPTH_TOLERANCE ? 1 : 0;
}

extern const Method_Table Plane_Methods;

bool All_Plane_Intersections(Item *shape, Ray *ray, Priority_Queue *queue);
bool Intersect_Plane(Ray *ray, Plane *plane, double &depth);
// The hit of All_Plane_Intersections: 0 or 1.
int Plane_Depths(Item *shape, Ray *ray, double depths[1]);
bool Inside_Plane(const Vector &point, Item *shape);
void Plane_Normal(Vector &result, Item *shape, const Vector &point);
Item *Copy_Plane(Item *shape);
void Translate_Plane(Item *shape, const Vector &v);
void Rotate_Plane(Item *shape, const Vector &v);
// Leaves a unit normal.
void Scale_Plane(Item *shape, const Vector &v);
void Invert_Plane(Item *shape);

Plane *Get_Plane_Shape();
// Called after the PLANE keyword; reads up to and including END_PLANE.
Shape *Parse_Plane();
