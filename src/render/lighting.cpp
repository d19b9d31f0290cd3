/*
 * Works out the colour a ray sees at a surface, and how much light a surface lets through on its
 * way to a lit point. Surface_Colour walks the texture layers from the first on, adding each one's
 * ambient, light and mirror terms, while a running filter records what the layers so far let pass;
 * what is left weighs the transmitted ray. Reflect and Refract call Trace, which comes back here
 * through Determine_Surface_Colour, with This_Thread.Trace_Level bounding the recursion. Shadow
 * tests use the same walk, but there the colour comes in as light and goes out filtered. Quality
 * switches the costlier steps on.
 */
#include "render/lighting.h"

#include <cmath>
#include <cstdio>

#include "driver/console.h"
#include "driver/globals.h"
#include "index/index.h"
#include "render/lights.h"
#include "render/render.h"
#include "scene/colour.h"
#include "scene/prioq.h"
#include "scene/random.h"
#include "scene/ray.h"
#include "scene/vector.h"
#include "textures/maps.h"
#include "textures/texture.h"

namespace {

// How far along its own direction a mirrored ray starts, so that it clears the surface it leaves.
constexpr double REFLECTED_RAY_OFFSET = 0.002;
// Less than this counts as nothing: Filter_Light applies it to each channel of the light,
// Surface_Colour to the filter's Alpha, where it ends the walk through the layers and spares the
// transmitted ray.
constexpr double FILTER_THRESHOLD = 0.01;

// The plain colour used where textures are not evaluated.
Colour Plain_Colour(const Intersection *hit)
{
    // The shape's own colour wins over the object's; with neither, a mid grey whose Alpha of 0
    // makes it opaque.
    if (hit->Shape->Shape_Colour != nullptr)
        return *hit->Shape->Shape_Colour;
    if (const Colour *c = Object_Colour_Of(hit->Object))
        return *c;
    return {0.5, 0.5, 0.5, 0.0};
}

Texture *Surface_Textures(Intersection *hit)
{
    // The shape's texture takes precedence over the object's. A material map is then replaced by
    // the texture it selects at the hit point, so the result can differ from point to point on one
    // shape, and it may be null.
    Texture *t = hit->Shape->Shape_Texture != nullptr ? hit->Shape->Shape_Texture
                                                      : hit->Object->Object_Texture;
    if (t != nullptr && t->Colour_Pattern == MATERIAL_MAP_TEXTURE)
        t = material_map(hit->Point, t);
    return t;
}

// Adds filter x value x filter Alpha to red, green and blue: light that
// passed every layer.
void Add_Filtered(Colour &colour, const Colour &filter, const Colour &value)
{
    colour.Red += filter.Red * value.Red * filter.Alpha;
    colour.Green += filter.Green * value.Green * filter.Alpha;
    colour.Blue += filter.Blue * value.Blue * filter.Alpha;
}

// Shading's part of the shadow test: the light filtered by the surface at
// a hit; blocked once nothing of it is left.
bool Filter_Light(Intersection *hit, Colour &light_colour)
{
    // The light is dimmed in place, so several surfaces along one shadow ray multiply up. A layer
    // with Red 0.5 and Alpha 0.5 turns a red of 1.0 into 0.25, and a second such layer leaves
    // 0.0625, provided neither texture has a Refraction above 0.
    Determine_Surface_Colour(hit, light_colour, nullptr, true);
    return light_colour.Red < FILTER_THRESHOLD && light_colour.Green < FILTER_THRESHOLD &&
           light_colour.Blue < FILTER_THRESHOLD;
}

[[gnu::always_inline]] inline bool In_Shadow(Object *light, Light_Ray &light_ray)
{
    // The flag is up just for the length of the shadow test and must be down again before shading
    // goes on.
    This_Thread.Shadow_Test_Flag = 1;
    This_Thread.Stats.Shadow_Rays_Cast++;
    // The shadow ray points at the light ray's own colour, so when the light is not blocked,
    // light_ray.colour comes back already filtered by the surfaces in between.
    Shadow_Ray shadow = {&light_ray.ray, light_ray.distance, light, &light_ray.colour, nullptr, Filter_Light,
                         Surface_Opaque};
    Item *objects = Frame.Top_Item;
    bool blocked = objects->Methods->Shadow_Method(objects, shadow);
    if (shadow.Queue != nullptr)
        pq_free(shadow.Queue);
    This_Thread.Shadow_Test_Flag = 0;
    return blocked;
}

const Colour &Highlight_Colour(const Texture *texture, const Colour &layer_colour, const Colour &light_colour)
{
    // A metallic texture tints its highlights with its own layer colour; otherwise they take the
    // colour of the light as the shadow test left it.
    return texture->Metallic_Flag ? layer_colour : light_colour;
}

void Add_Scaled(Colour &result, double k, const Colour &c)
{
    result.Red += k * c.Red;
    result.Green += k * c.Green;
    result.Blue += k * c.Blue;
}

// std::pow(k, e), without the call where the answer is plain: +0 to a
// positive power is +0 (a highlight facing away from the light).
double Power(double k, double e)
{
    // The sign test keeps -0 out of the shortcut, since std::pow gives -0 for an odd whole
    // exponent. An exponent of 0 must go to std::pow as well, where the answer is 1.
    if (k == 0.0 && !std::signbit(k) && e > 0.0)
        return 0.0;
    return std::pow(k, e);
}

// The normal turned to face back along the ray, and the cosine of the angle
// between them.
[[gnu::always_inline]] inline void Facing_Normal(const Vector &direction, const Vector &normal, Vector &n,
                                                 double &c)
{
    // c is a cosine only if both vectors have length 1. A negative product means that the normal
    // already faces the ray's origin; otherwise the normal is turned, so c is never negative for
    // ordinary input.
    c = VDot(direction, normal);
    if (c < 0.0) {
        n = normal;
        c = -c;
    } else {
        n = VScale(normal, -1.0);
    }
}

// The terms of one light at a lit point: Phong_Highlight, Specular_Highlight
// and Diffuse_Term, inlined where the lights are summed.
[[gnu::always_inline]] inline void Phong_Highlight_At(Texture *texture, const Vector &view, const Vector &normal,
                                                   const Vector &light, const Colour &layer_colour,
                                                   const Colour &light_colour, Colour &result)
{
    Vector n;
    double c;
    Facing_Normal(view, normal, n, c);
    // Mirrors the view about the normal: a view of (0.6, -0.8, 0) on a normal of (0, 1, 0) has c =
    // 0.8 and becomes (0.6, 0.8, 0).
    Vector mirror = VAdd(view, VScale(n, 2.0 * c));

    double length = VLength(light);
    // The cosine between the mirrored view and the light. Only the light's length is divided out,
    // so the mirrored view has to be of length 1; a light direction of length 0 gives no highlight
    // instead of a division by 0.
    double k = length == 0.0 ? 0.0 : VDot(mirror, light) / length;
    if (k < 0.0)
        k = 0.0;
    // A larger Phong_Size narrows the highlight: a cosine of 0.9 gives 0.81 at size 2 but about
    // 0.35 at size 10. The clamp above has to come first, as a negative base would give a
    // highlight behind the surface or NaN.
    if (texture->Phong_Size != 1.0)
        k = Power(k, texture->Phong_Size);
    k *= texture->Phong;
    Add_Scaled(result, k, Highlight_Colour(texture, layer_colour, light_colour));
}

[[gnu::always_inline]] inline void Specular_Highlight_At(Texture *texture, const Vector &reverse_view,
                                                      const Vector &normal, const Vector &light,
                                                      const Colour &layer_colour, const Colour &light_colour,
                                                      Colour &result)
{
    // The highlight peaks where the normal lies halfway between the directions to the eye and to
    // the light. The two cancel when the light is straight behind the surface as seen along the
    // ray; the length test below catches that.
    Vector halfway = VScale(VAdd(reverse_view, light), 0.5);
    double normal_length = VLength(normal);
    double halfway_length = VLength(halfway);
    double k = 0.0;
    if (normal_length != 0.0 && halfway_length != 0.0)
        k = VDot(halfway, normal) / (normal_length * halfway_length);
    if (k < 0.0)
        k = 0.0;
    // Roughness works as the inverse of an exponent: 0.05 gives a power of 20 and a tight
    // highlight, 0.5 a power of 2 and a broad one.
    double exponent = 1.0 / texture->Roughness;
    if (exponent != 1.0)
        k = Power(k, exponent);
    k *= texture->Specular;
    Add_Scaled(result, k, Highlight_Colour(texture, layer_colour, light_colour));
}

[[gnu::always_inline]] inline void Diffuse_Term_At(Texture *texture, const Vector &normal, const Vector &light,
                                                const Colour &layer_colour, const Colour &light_colour,
                                                Colour &result, double attenuation)
{
    // The absolute value lights the surface the same from either side of the normal.
    double k = std::fabs(VDot(normal, light));
    if (texture->Brilliance != 1.0)
        k = Power(k, texture->Brilliance);
    // Drawn even when Randomness is 0, so the number of draws does not depend on the texture's
    // setting. The mask keeps r within 0 to 32767, which puts a positive Randomness's spread
    // between 0 and Randomness.
    int r = tavix_rand() & 32767;
    // Without randomness the product would be that 0 itself, sign and all.
    const double spread = texture->Randomness == 0.0 ? texture->Randomness : (r / 32767.0) * texture->Randomness;
    // The spread comes off after the other factors, so neither attenuation nor the angle scales
    // it: Diffuse 0.6, attenuation 0.5 and k 0.8 give 0.24, less the spread.
    k = texture->Diffuse * attenuation * k - spread;
    result.Red += k * layer_colour.Red * light_colour.Red;
    result.Green += k * layer_colour.Green * light_colour.Green;
    result.Blue += k * layer_colour.Blue * light_colour.Blue;
}

void Ambient(Texture *texture, const Vector &, const Colour &layer_colour, Colour &result, double attenuation)
{
    // Ambient light needs no light source or shadow test; it is added once for a layer, scaled by
    // the share that layer has in the surface.
    if (texture->Ambient == 0.0)
        return;
    result.Red += texture->Ambient * layer_colour.Red * attenuation;
    result.Green += texture->Ambient * layer_colour.Green * attenuation;
    result.Blue += texture->Ambient * layer_colour.Blue * attenuation;
}

// The diffuse, Phong and specular terms of every light, with shadow tests.
// Inlined into its one caller.
[[gnu::always_inline]] inline void Diffuse(Texture *texture, const Vector &point, Ray *ray, const Vector &normal,
                                           const Colour &layer_colour, Colour &result, double attenuation)
{
    // With none of the three terms wanted, the light and shadow rays are saved altogether.
    if (texture->Diffuse == 0.0 && texture->Specular == 0.0 && texture->Phong == 0.0)
        return;

    Vector reverse_view{};
    if (texture->Specular != 0.0)
        reverse_view = VScale(ray->Direction, -1.0);

    int number = 0;
    for (Object *light = Frame.Light_Sources; light != nullptr; light = light->Next_Light_Source, number++) {
        // A point light is one sample; each sample of an area light has its
        // own direction and shadow test.
        const int samples = Light_Sample_Count(light);
        for (int sample = 0; sample < samples; sample++) {
            Light_Ray light_ray;
            if (!Make_Light_Ray(light, number, sample, point, light_ray))
                continue;
            // This has to come before the terms below, as it also filters light_ray.colour. At
            // Quality 3 or less nothing casts a shadow.
            if (Quality > 3 && In_Shadow(light, light_ray))
                continue;
            // The share is applied after the shadow test, so the test judges the light at full
            // strength. A colour of 0.1 with a share of 0.05 would be 0.005, under
            // FILTER_THRESHOLD, and count as blocked behind the clearest surface.
            if (light_ray.share != 1.0)
                Scale_Colour(light_ray.colour, light_ray.colour, light_ray.share);
            const Vector &towards_light = light_ray.ray.Direction;
            if (texture->Phong > 0.0)
                Phong_Highlight_At(texture, ray->Direction, normal, towards_light, layer_colour, light_ray.colour,
                                   result);
            if (texture->Specular > 0.0)
                Specular_Highlight_At(texture, reverse_view, normal, towards_light, layer_colour,
                                      light_ray.colour, result);
            if (texture->Diffuse > 0.0)
                Diffuse_Term_At(texture, normal, towards_light, layer_colour, light_ray.colour, result, attenuation);
        }
    }
}

// One layer's lit colour added to result, inlined into the surface colour.
// At the flat-shading qualities the layer colour's Alpha is cleared (the
// surface becomes opaque), which is why it is taken by reference.
[[gnu::always_inline]] inline void Reflected_Colour(Ray *ray, Texture *texture, Intersection *hit,
                                                    Colour &layer_colour, const Colour &filter, Colour &result)
{
    if (texture == nullptr)
        texture = hit->Object->Object_Texture;

    if (Quality <= 1) {
        // With Alpha at 0 the caller's filter drops to 0 too, which ends its walk through the
        // layers after this one.
        layer_colour.Alpha = 0.0;
        result.Red += layer_colour.Red * filter.Alpha;
        result.Green += layer_colour.Green * filter.Alpha;
        result.Blue += layer_colour.Blue * filter.Alpha;
        return;
    }

    Vector normal;
    hit->Shape->Methods->Normal_Method(normal, hit->Shape, hit->Point);
    if (Quality >= 8 && texture->Normal_Pattern != NO_BUMPS)
        Perturb_Normal(normal, texture, hit->Point);
    // Turned only after the bumps are applied, since they can tip the normal away from the viewer.
    if (VDot(normal, ray->Direction) > 0.0)
        normal = VScale(normal, -1.0);

    // The part of the light that this layer keeps, out of what the layers before it let pass. A
    // first layer of Alpha 0.4 gets 0.6; an opaque second one gets 1.0 x 0.4 = 0.4, so the two add
    // up to 1.
    double attenuation = (1.0 - layer_colour.Alpha) * filter.Alpha;

    Colour sum = {0.0, 0.0, 0.0, 0.0};
    Ambient(texture, hit->Point, layer_colour, sum, attenuation);
    Diffuse(texture, hit->Point, ray, normal, layer_colour, sum, attenuation);
    result.Red += sum.Red;
    result.Green += sum.Green;
    result.Blue += sum.Blue;

    if (Quality >= 8)
        Reflect(texture, hit->Point, ray, normal, result);
}

} // namespace

namespace {

// Determine_Surface_Colour; for a shadow ray, opaque tells whether the
// surface let no light through at all, whatever light reached it. Inlined
// into its callers, each of which knows which kind of ray it has.
[[gnu::always_inline]] inline void Surface_Colour(Intersection *hit, Colour &colour, Ray *ray, bool shadow,
                                                  bool &opaque)
{
    // For a shadow ray, colour is input as well, the light that arrives, and must not be cleared;
    // for other rays it is output only.
    opaque = false;
    if (!shadow)
        colour = {0.0, 0.0, 0.0, 0.0};

    if (Debugging()) {
        if (const Colour *c = hit->Shape->Shape_Colour)
            Console_Print(stdout, "Depth: %f Object %d Colour %f %f %f ", hit->Depth, hit->Shape->Type, c->Red,
                          c->Green, c->Blue);
        else
            Console_Print(stdout, "Depth: %f Object %d Colour NIL ", hit->Depth, hit->Shape->Type);
    }

    Texture *textures = Surface_Textures(hit);

    if (shadow && Quality <= 5) {
        // Textures are not evaluated at these levels, so nothing says how
        // much light a surface lets through: every object blocks fully.
        colour = {0.0, 0.0, 0.0, 0.0};
        opaque = true;
        return;
    }

    Colour filter = {1.0, 1.0, 1.0, 1.0};
    int layer = 0;
    // The walk ends once the layers so far let 0.01 or less through: Alphas of 0.1 and 0.05
    // multiply to 0.005, and a third layer is never looked at.
    for (Texture *t = textures; t != nullptr && filter.Alpha > FILTER_THRESHOLD; t = t->Next_Texture) {
        layer++;
        Colour layer_colour = {0.0, 0.0, 0.0, 0.0};
        if (Quality > 5)
            Colour_At(layer_colour, t, hit->Point);
        else
            layer_colour = Plain_Colour(hit);

        if (!shadow)
            Reflected_Colour(ray, t, hit, layer_colour, filter, colour);

        if (Debugging()) {
            Console_Print(stdout, "Surface %d\n", layer);
            Console_Print(stdout, "   Surf: %6.4f %6.4f %6.4f %6.4f\n", layer_colour.Red, layer_colour.Green,
                          layer_colour.Blue, layer_colour.Alpha);
            Console_Print(stdout,
                          "   Filter_Colour:   %6.4f %6.4f %6.4f %6.4f  Final Colour: %6.4f %6.4f %6.4f %6.4f  \n",
                          filter.Red, filter.Green, filter.Blue, filter.Alpha, colour.Red, colour.Green, colour.Blue,
                          colour.Alpha);
        }

        // Updated only after the layer is shaded, so that a layer is dimmed by those before it and
        // not by itself.
        filter.Red *= layer_colour.Red;
        filter.Green *= layer_colour.Green;
        filter.Blue *= layer_colour.Blue;
        filter.Alpha *= layer_colour.Alpha;
    }

    if (shadow) {
        // Decided by the layers alone, not by the light's colour, so that opaque means the same
        // for every light.
        if (filter.Alpha < FILTER_THRESHOLD) {
            colour = {0.0, 0.0, 0.0, 0.0};
            opaque = true;
            return;
        }
        colour.Red = colour.Red * filter.Red * filter.Alpha;
        colour.Green = colour.Green * filter.Green * filter.Alpha;
        colour.Blue = colour.Blue * filter.Blue * filter.Alpha;
        if (textures != nullptr && textures->Refraction > 0.0) {
            colour.Red *= textures->Refraction;
            colour.Green *= textures->Refraction;
            colour.Blue *= textures->Refraction;
        }
        return;
    }

    // The first texture alone decides how the light goes on, though the filter it is weighted with
    // comes from all the layers walked.
    if (filter.Alpha > FILTER_THRESHOLD && Quality > 5 && textures != nullptr) {
        Colour transmitted = {0.0, 0.0, 0.0, 0.0};
        if (textures->Refraction > 0.0) {
            Vector normal;
            hit->Shape->Methods->Normal_Method(normal, hit->Shape, hit->Point);
            if (Quality > 7)
                Perturb_Normal(normal, textures, hit->Point);
            if (VDot(normal, ray->Direction) > 0.0)
                normal = VScale(normal, -1.0);
            // Refract adds to its result, which is why transmitted starts at black here and is
            // cleared again before the second ray.
            Refract(textures, hit->Point, ray, &normal, transmitted);
        } else {
            Refract(textures, hit->Point, ray, nullptr, transmitted);
        }
        Add_Filtered(colour, filter, transmitted);

        // Transmit only switches this second, straight-through ray on; its
        // value is no weight.
        if (textures->Refraction > 0.0 && textures->Transmit > 0.0) {
            transmitted = {0.0, 0.0, 0.0, 0.0};
            Refract(textures, hit->Point, ray, nullptr, transmitted);
            Add_Filtered(colour, filter, transmitted);
        }
    }

    // Fog goes on last, over everything gathered at this hit and for this ray's depth alone; hits
    // of reflected and transmitted rays get theirs in their own nested calls. Shadow rays have
    // returned by now and are not fogged.
    if (Frame.Fog_Distance != 0.0)
        Fog(hit->Depth, Frame.Fog_Colour, Frame.Fog_Distance, colour);
}

} // namespace

void Determine_Surface_Colour(Intersection *hit, Colour &colour, Ray *ray, bool shadow)
{
    // Each way made on its own: the other's steps drop out.
    bool opaque;
    if (shadow)
        Surface_Colour(hit, colour, ray, true, opaque);
    else
        Surface_Colour(hit, colour, ray, false, opaque);
}

bool Surface_Opaque(Intersection *hit)
{
    // While debugging, the shortcut is left out, so that Surface_Colour still prints its lines for
    // the surface.
    if (!Debugging()) {
        // What the layers below would find, told at once: every surface
        // blocks at these levels, and a first layer of one colour (or none)
        // that lets nothing through stops the light there.
        if (Quality <= 5)
            return true;
        const Texture *t = Surface_Textures(hit);
        if (t != nullptr && (t->Colour_Pattern == NO_TEXTURE ||
                             (t->Colour_Pattern == COLOUR_TEXTURE &&
                              (t->Colour1 == nullptr || t->Colour1->Alpha < FILTER_THRESHOLD))))
            return true;
    }
    // Any light would do: opaque depends on the filter, and the filtered colour is thrown away.
    Colour colour = {1.0, 1.0, 1.0, 0.0};
    bool opaque;
    Surface_Colour(hit, colour, nullptr, true, opaque);
    return opaque;
}

void Phong_Highlight(Texture *texture, const Vector &view, const Vector &normal, const Vector &light,
                     const Colour &layer_colour, const Colour &light_colour, Colour &result)
{
    Phong_Highlight_At(texture, view, normal, light, layer_colour, light_colour, result);
}

void Specular_Highlight(Texture *texture, const Vector &reverse_view, const Vector &normal, const Vector &light,
                        const Colour &layer_colour, const Colour &light_colour, Colour &result)
{
    Specular_Highlight_At(texture, reverse_view, normal, light, layer_colour, light_colour, result);
}

void Diffuse_Term(Texture *texture, const Vector &normal, const Vector &light, const Colour &layer_colour,
                  const Colour &light_colour, Colour &result, double attenuation)
{
    Diffuse_Term_At(texture, normal, light, layer_colour, light_colour, result, attenuation);
}

void Reflect(Texture *texture, const Vector &point, Ray *ray, const Vector &normal, Colour &result)
{
    if (texture->Reflection == 0.0)
        return;
    This_Thread.Stats.Reflected_Rays_Traced++;
    Vector n;
    double c;
    Facing_Normal(ray->Direction, normal, n, c);

    Ray reflected;
    reflected.Direction = VAdd(ray->Direction, VScale(n, 2.0 * c));
    // The new ray stays on the same side of the surface, so it keeps the list of materials that
    // the incoming ray is inside. Cached constants belong to another starting point and are marked
    // stale.
    reflected.Initial = VAdd(point, VScale(reflected.Direction, REFLECTED_RAY_OFFSET));
    Copy_Ray_Containers(&reflected, ray);
    reflected.Quadric_Constants_Cached = 0;

    Colour colour;
    // Trace returns black above its level limit, which ends endless mirroring. The level must come
    // down again, since further layers and rays of this hit count from it.
    This_Thread.Trace_Level++;
    Trace(&reflected, colour);
    This_Thread.Trace_Level--;

    result.Red += colour.Red * texture->Reflection;
    result.Green += colour.Green * texture->Reflection;
    result.Blue += colour.Blue * texture->Reflection;
}

void Refract(Texture *texture, const Vector &point, Ray *ray, const Vector *normal, Colour &result)
{
    Ray next;
    Colour colour;

    // Without a normal the ray goes straight on, keeps its containers and adds its colour at full
    // weight; the bent ray below is weighted by Refraction instead.
    if (normal == nullptr) {
        next.Initial = point;
        next.Direction = ray->Direction;
        Copy_Ray_Containers(&next, ray);
        next.Quadric_Constants_Cached = 0;
        This_Thread.Stats.Transmitted_Rays_Traced++;
        This_Thread.Trace_Level++;
        Trace(&next, colour);
        result.Red += colour.Red;
        result.Green += colour.Green;
        result.Blue += colour.Blue;
        This_Thread.Trace_Level--;
        return;
    }

    This_Thread.Stats.Refracted_Rays_Traced++;
    Vector n;
    double c;
    Facing_Normal(ray->Direction, *normal, n, c);
    // The part of the direction that runs along the surface. For (0.6, -0.8, 0) and n = (0, 1, 0)
    // it is (0.6, 0, 0); a ratio of 0.5 then gives (0.3, -1, 0) before normalizing, bent towards
    // the inside.
    Vector tangent = VAdd(ray->Direction, VScale(n, c));

    Copy_Ray_Containers(&next, ray);
    double inside = texture->Index_Of_Refraction;
    double ratio;
    // An index of -1 means the ray is in no material yet, so it enters from the atmosphere: 1.0
    // outside and 1.5 inside give a ratio of about 0.67.
    if (next.Containing_Index == -1) {
        Ray_Enter(&next, texture);
        ratio = Frame.Atmosphere_IOR / inside;
    } else if (next.Containing_Textures[next.Containing_Index] == texture) {
        // Meeting the texture it is innermost in, the ray is leaving. Ray_Exit runs first, so that
        // the index then tells what surrounds the material: from 1.5 into 1.2 the ratio is 1.25.
        Ray_Exit(&next);
        double outside =
            next.Containing_Index == -1 ? Frame.Atmosphere_IOR : next.Containing_IORs[next.Containing_Index];
        ratio = inside / outside;
    } else {
        // Read before Ray_Enter changes the list, while the index still stands for the material
        // the ray comes from.
        double outside = next.Containing_IORs[next.Containing_Index];
        Ray_Enter(&next, texture);
        ratio = outside / inside;
    }

    // No test for total internal reflection: the bent ray goes on regardless.
    next.Direction = VNormalize(VSub(VScale(tangent, ratio), n));
    next.Initial = point;
    next.Quadric_Constants_Cached = 0;
    This_Thread.Trace_Level++;
    Trace(&next, colour);
    This_Thread.Trace_Level--;

    result.Red += colour.Red * texture->Refraction;
    result.Green += colour.Green * texture->Refraction;
    result.Blue += colour.Blue * texture->Refraction;
}

void Fog(double depth, const Colour &fog_colour, double fog_distance, Colour &colour)
{
    // The share of the surface's own colour that survives: 1 at depth 0, about 0.37 at
    // fog_distance and 0.14 at twice that, with the fog's colour making up the rest. fog_distance
    // must not be 0, which the caller checks.
    double k = std::exp(-depth / fog_distance);
    colour.Red = colour.Red * k + fog_colour.Red * (1.0 - k);
    colour.Green = colour.Green * k + fog_colour.Green * (1.0 - k);
    colour.Blue = colour.Blue * k + fog_colour.Blue * (1.0 - k);
}
