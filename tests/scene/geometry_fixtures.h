// Small builders for the geometry tests: shapes, objects and rays set up
// directly, without the parser.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "driver/globals.h"
#include "scene/arena.h"
#include "scene/objects.h"
#include "scene/prioq.h"
#include "scene/ray.h"
#include "shapes/plane.h"
#include "shapes/sphere.h"
#include "textures/texture.h"

inline Sphere *Make_Sphere(Vector center, double radius)
{
    Sphere *s = Get_Sphere_Shape();
    s->Center = center;
    s->Radius = radius;
    s->Radius_Squared = radius * radius;
    s->Inverse_Radius = 1.0 / radius;
    return s;
}

// The plane N.P = d, as the scene writes it.
inline Plane *Make_Plane(Vector normal, double d)
{
    Plane *p = Get_Plane_Shape();
    p->Normal_Vector = normal;
    p->Distance = -d;
    return p;
}

inline Ray Make_Test_Ray(Vector origin, Vector direction)
{
    Ray r{};
    r.Initial = origin;
    r.Direction = direction;
    Initialize_Ray_Containers(&r);
    return r;
}

// Puts shape into a new basic object as its shape.
inline Object *Make_Object(Shape *shape)
{
    Object *o = Get_Object();
    o->Shape = shape;
    shape->Parent_Object = o;
    return o;
}

inline void Push_Front(Shape *s, Shape **list)
{
    s->Next_Object = *list;
    *list = s;
}

// Every hit the item's All_Intersections_Method gives, nearest first.
inline std::vector<Intersection> All_Hits(Item *item, Ray *ray)
{
    std::vector<Intersection> hits;
    Priority_Queue *q = pq_new(PQ_SIZE);
    item->Methods->All_Intersections_Method(item, ray, q);
    for (Intersection *i = pq_get_highest(q); i != nullptr; i = pq_get_highest(q)) {
        hits.push_back(*i);
        pq_delete_highest(q);
    }
    pq_free(q);
    return hits;
}

inline std::vector<double> Depths(const std::vector<Intersection> &hits)
{
    std::vector<double> d;
    for (const Intersection &h : hits)
        d.push_back(h.Depth);
    return d;
}

class Geometry : public testing::Test {
  protected:
    void SetUp() override
    {
        Reset_Globals();
        pq_init();
        // As at the start of parsing; a pointer left by an earlier scene
        // would point into freed records.
        Default_Texture = Get_Texture();
    }
    void TearDown() override
    {
        Reset_Globals();
        Free_Scene();
        Default_Texture = nullptr;
    }
};
