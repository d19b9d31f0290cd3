// The sphere shape and its SPHERE block.
#pragma once

#include "scene/frame.h"
#include "shapes/shape_hits.h"

struct Sphere : Shape {
    Vector Center;
    double Radius, Radius_Squared, Inverse_Radius;
    short Inverted;
};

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
