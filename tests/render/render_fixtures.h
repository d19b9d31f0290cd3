// Scenes built directly for the renderer and shading tests: textures,
// objects and lights set up by hand, and a probe that records every ray
// the renderer casts.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "driver/globals.h"
#include "render/render.h"
#include "scene/arena.h"
#include "scene/objects.h"
#include "scene/ray.h"
#include "shapes/plane.h"
#include "shapes/sphere.h"
#include "scene/prioq.h"
#include "scene/vector.h"
#include "scene/geometry_fixtures.h"
#include "textures/noise.h"
#include "textures/texture.h"

// The builders the geometry tests use, under the names these tests read.
inline Sphere *Test_Sphere(Vector center, double radius) { return Make_Sphere(center, radius); }
inline Plane *Test_Plane(Vector normal, double d) { return Make_Plane(normal, d); }
inline Ray Test_Ray(Vector origin, Vector direction) { return Make_Test_Ray(origin, direction); }

// A texture of one plain colour with no lighting weights but those given.
inline Texture *Plain_Texture(Colour c, double ambient = 0.0, double diffuse = 0.0)
{
    Texture *t = Scene_New<Texture>();
    t->Colour_Pattern = COLOUR_TEXTURE;
    t->Colour1 = Scene_New<Colour>(c);
    t->Ambient = ambient;
    t->Diffuse = diffuse;
    t->Brilliance = 1.0;
    t->Roughness = 1.0;
    t->Phong_Size = 1.0;
    t->Index_Of_Refraction = 1.0;
    return t;
}

// Puts the object at the front of the frame's object list.
inline Object *Add_Object(Shape *shape, Texture *texture, const Colour *colour = nullptr)
{
    Object *o = Get_Object();
    o->Shape = shape;
    shape->Parent_Object = o;
    o->Object_Texture = texture;
    o->Object_Colour = colour ? Scene_New<Colour>(*colour) : nullptr;
    o->Next_Object = Frame.Objects;
    Frame.Objects = o;
    return o;
}

// A light: a small sphere at the light's position, in the object list and
// in the light list.
inline Object *Add_Light(Vector at, const Colour *colour = nullptr)
{
    Object *light = Add_Object(Test_Sphere(at, 0.1), Plain_Texture({1, 1, 1, 0}, 1.0), colour);
    light->Light_Source_Flag = 1;
    light->Object_Center = at;
    light->Next_Light_Source = Frame.Light_Sources;
    Frame.Light_Sources = light;
    return light;
}

// An object that is never hit but keeps a copy of every ray it is asked
// about, nearest-hit and all-hits alike.
struct Probe : Object_Header {
    std::vector<Ray> Rays;
};

inline std::optional<Intersection> Probe_Intersect(Item *item, Ray *ray)
{
    static_cast<Probe *>(item)->Rays.push_back(*ray);
    return std::nullopt;
}

inline bool Probe_All_Intersections(Item *item, Ray *ray, Priority_Queue *)
{
    static_cast<Probe *>(item)->Rays.push_back(*ray);
    return false;
}

inline const Method_Table Probe_Methods = {
    Probe_Intersect, Probe_All_Intersections, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
};

inline Probe *Add_Probe()
{
    Probe *p = Scene_New<Probe>();
    p->Methods = &Probe_Methods;
    p->Type = OBJECT_TYPE;
    p->Next_Object = Frame.Objects;
    Frame.Objects = p;
    return p;
}

inline Vector Unit(Vector v) { return VNormalize(v); }

// Camera at the origin looking along +z, image plane one unit away, one
// unit wide and high.
class Render_Test : public testing::Test {
  protected:
    void SetUp() override
    {
        Reset_Globals();
        Frame.View_Point.Location = {0, 0, 0};
        Frame.View_Point.Direction = {0, 0, 1};
        Frame.View_Point.Up = {0, 1, 0};
        Frame.View_Point.Right = {1, 0, 0};
        Frame.View_Point.Sky = {0, 1, 0};
        Frame.Atmosphere_IOR = 1.0;
        Frame.Antialias_Threshold = 0.3;
        pq_init();
        Initialize_Noise();
        Initialize_Renderer();
    }
    void TearDown() override
    {
        Reset_Globals();
        Free_Scene();
    }

    // A primary ray of direction d (normalised here).
    Ray Primary(Vector d)
    {
        Ray r = Test_Ray(Frame.View_Point.Location, Unit(d));
        r.Quadric_Constants_Cached = 0;
        return r;
    }
};

#define EXPECT_COLOUR_NEAR(actual, r, g, b, tolerance)                                                   \
    do {                                                                                                  \
        const Colour &c_ = (actual);                                                                      \
        EXPECT_NEAR(c_.Red, (r), (tolerance));                                                            \
        EXPECT_NEAR(c_.Green, (g), (tolerance));                                                          \
        EXPECT_NEAR(c_.Blue, (b), (tolerance));                                                           \
    } while (0)
