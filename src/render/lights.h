// The light rays from a lit point towards each light source: one for a
// point light, one per sample of an area light, each with the colour that
// sets out towards the point (a spotlight's cone and fading applied).
#pragma once

#include "scene/frame.h"
#include "scene/light_source.h"
#include "scene/ray.h"
#include "scene/vector.h"

struct Light_Ray {
    Ray ray;
    Colour colour;
    double distance;
    // The part of the light this sample carries (1, or 1 / (n1 n2) for an
    // area light). It is applied after the shadow test, so a clear surface
    // on the way is judged by the light that reaches it, not by a sample's
    // share of that light, just as it would be for a point light.
    double share;
};

// 1 for a point light, n1 * n2 for an area light.
inline int Light_Sample_Count(const Object *light)
{
    const Light_Extras *e = light->Light_Extra;
    return e == nullptr ? 1 : e->Size1 * e->Size2;
}

// The ray from point towards at, and its length.
inline void Aim_Light_Ray(const Vector &at, const Vector &point, Light_Ray &result)
{
    Vector d = VSub(at, point);
    result.distance = VLength(d);
    result.ray.Direction = {d.x / result.distance, d.y / result.distance, d.z / result.distance};
}

// Make_Light_Ray's part for a light with extras (an area light, a
// spotlight, fading), once the rest of the ray is set.
bool Make_Extra_Light_Ray(const Light_Extras &e, const Object *light, int number, int sample, const Vector &point,
                          Light_Ray &result);

// The ray towards sample `sample` of the light that stands `number`th in
// the frame's light list (the number keeps the jitter of two lights
// apart). False when none of the light sets out towards the point (outside
// a spotlight's cone): no shadow ray is needed. Inline: a point light's
// ray is made at every lit point.
inline bool Make_Light_Ray(const Object *light, int number, int sample, const Vector &point, Light_Ray &result)
{
    result.colour = light->Object_Colour != nullptr ? *light->Object_Colour : Colour{1.0, 1.0, 1.0, 0.0};
    result.share = 1.0;
    result.ray.Initial = point;
    result.ray.Quadric_Constants_Cached = 0;
    Initialize_Ray_Containers(&result.ray);
    if (const Light_Extras *e = light->Light_Extra)
        return Make_Extra_Light_Ray(*e, light, number, sample, point, result);
    Aim_Light_Ray(light->Object_Center, point, result);
    return true;
}
