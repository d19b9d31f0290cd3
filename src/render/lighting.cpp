#include "render/lighting.h"

#include <cmath>
#include <cstdio>

#include "driver/globals.h"
#include "render/accelerate.h"
#include "render/lights.h"
#include "render/render.h"
#include "scene/colour.h"
#include "scene/prioq.h"
#include "scene/random.h"
#include "scene/ray.h"
#include "scene/vector.h"
#include "shapes/shape_hits.h"
#include "textures/maps.h"
#include "textures/texture.h"

namespace {

constexpr double REFLECTED_RAY_OFFSET = 0.002;
constexpr double SHADOW_TOLERANCE = 0.001;
constexpr double FILTER_THRESHOLD = 0.01;

inline bool Debugging() { return (Options & DEBUGGING) != 0; }

// The plain colour used where textures are not evaluated.
Colour Plain_Colour(const Intersection *hit)
{
    if (hit->Shape->Shape_Colour != nullptr)
        return *hit->Shape->Shape_Colour;
    if (hit->Object->Object_Colour != nullptr)
        return *hit->Object->Object_Colour;
    return {0.5, 0.5, 0.5, 0.0};
}

Texture *Surface_Textures(Intersection *hit)
{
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

void Empty_Queue(Priority_Queue *queue)
{
    while (pq_get_highest(queue) != nullptr)
        pq_delete_highest(queue);
}

// Filters the light by the surface that was hit; blocked once nothing of it
// is left.
bool Light_Blocked(Intersection &hit, Colour &light_colour, Priority_Queue *queue)
{
    Stats.Shadow_Rays_Succeeded++;
    Determine_Surface_Colour(&hit, light_colour, nullptr, true);
    if (light_colour.Red < FILTER_THRESHOLD && light_colour.Green < FILTER_THRESHOLD &&
        light_colour.Blue < FILTER_THRESHOLD) {
        Empty_Queue(queue);
        return true;
    }
    return false;
}

// Hits of the light's own object, and hits at the ends of the light ray,
// are passed over.
bool Counted(const Intersection &hit, const Object *light, const Light_Ray &light_ray)
{
    return hit.Object != light && hit.Depth < light_ray.distance - SHADOW_TOLERANCE && hit.Depth > SHADOW_TOLERANCE;
}

// One object of the shadow test: its hits along the light ray, nearest
// first, each filtering the light; true once the light is blocked.
bool Shadow_Object(Object_Header *o, Object *light, Light_Ray &light_ray, Priority_Queue *queue)
{
    Stats.Shadow_Ray_Tests++;
    if (o == light)
        return false;
    if (!o->Methods->All_Intersections_Method(o, &light_ray.ray, queue))
        return false;
    while (Intersection *h = pq_get_highest(queue)) {
        Intersection hit = *h;
        pq_delete_highest(queue);
        if (Counted(hit, light, light_ray) && Light_Blocked(hit, light_ray.colour, queue))
            return true;
    }
    return false;
}

// Shadow_Object for item id of the frame's index. A plain object with one
// surface puts its shape's hits into the queue itself: through the object
// they would arrive in depth order, and hits of one surface at one depth
// are the same record, so the order they are looked at is the same.
bool Shadow_Item(int id, Object *light, Light_Ray &light_ray, Priority_Queue *queue)
{
    const Member_Index &index = *Frame_Index;
    Object_Header *o = static_cast<Object_Header *>(index.Items[size_t(id)]);
    if (index.Plain[size_t(id)] < PLAIN_SURFACE)
        return Shadow_Object(o, light, light_ray, queue);
    Stats.Shadow_Ray_Tests++;
    if (o == light)
        return false;
    Shape *shape = static_cast<Object *>(o)->Shape;
    shape->Methods->All_Intersections_Method(shape, &light_ray.ray, queue);
    while (Intersection *h = pq_get_highest(queue)) {
        Intersection hit = *h;
        pq_delete_highest(queue);
        if (Counted(hit, light, light_ray) && Light_Blocked(hit, light_ray.colour, queue))
            return true;
    }
    return false;
}

enum Shadow_Answer { LIGHT_BLOCKED, LIGHT_CLEAR, LIGHT_FILTERED };

// The quick shadow test with the frame's index: the items that can meet the
// light ray are tested in the index's order until one has a surface before
// the light that lets nothing through. Whatever the order, the plain loop
// is then blocked too, at that surface or sooner; and when no surface lies
// before the light, the plain loop finds none and leaves the light as it
// is. Only when every surface found lets some light through does the order
// matter (LIGHT_FILTERED): the caller then filters the light in list order.
Shadow_Answer Quick_Shadow(const Member_Index &index, Object *light, Light_Ray &light_ray, Priority_Queue *queue)
{
    bool filtered = false;
    // Whether the hit stops the light whatever reached it.
    auto stops = [&](Intersection &hit) {
        if (!Counted(hit, light, light_ray))
            return false;
        Stats.Shadow_Rays_Succeeded++;
        if (Surface_Opaque(&hit))
            return true;
        filtered = true;
        return false;
    };
    auto blocks = [&](int id) -> bool {
        Stats.Shadow_Ray_Tests++;
        Object_Header *o = static_cast<Object_Header *>(index.Items[size_t(id)]);
        if (o == light)
            return false;
        const unsigned char kind = index.Plain[size_t(id)];
        if (kind >= PLAIN_SURFACE) {
            Shape *shape = static_cast<Object *>(o)->Shape;
            if (kind == PLAIN_DEPTHS) {
                double depths[2];
                int count = shape->Methods->Depths_Method(shape, &light_ray.ray, depths);
                for (int k = 0; k < count; k++) {
                    Intersection hit = Shape_Hit(shape, &light_ray.ray, depths[k]);
                    if (stops(hit))
                        return true;
                }
                return false;
            }
            shape->Methods->All_Intersections_Method(shape, &light_ray.ray, queue);
        } else {
            o->Methods->All_Intersections_Method(o, &light_ray.ray, queue);
        }
        while (Intersection *h = pq_get_highest(queue)) {
            Intersection hit = *h;
            pq_delete_highest(queue);
            if (stops(hit)) {
                Empty_Queue(queue);
                return true;
            }
        }
        return false;
    };
    if (Any_Candidate(index, &light_ray.ray, light_ray.distance, blocks))
        return LIGHT_BLOCKED;
    return filtered ? LIGHT_FILTERED : LIGHT_CLEAR;
}

bool In_Shadow(Object *light, Light_Ray &light_ray, Priority_Queue *queue)
{
    bool blocked = false;
    Shadow_Test_Flag = 1;
    Stats.Shadow_Rays_Cast++;
    Candidate_Range candidates{nullptr, nullptr};
    if (Frame_Index != nullptr && Frame_Index->Unpruned.Empty() && !Debugging() &&
        Index_Takes_Ray(&light_ray.ray)) {
        Shadow_Answer answer = Quick_Shadow(*Frame_Index, light, light_ray, queue);
        if (answer != LIGHT_FILTERED) {
            Shadow_Test_Flag = 0;
            return answer == LIGHT_BLOCKED;
        }
    }
    if (Frame_Index != nullptr)
        candidates = Collect_Candidates(*Frame_Index, &light_ray.ray, light_ray.distance);
    if (candidates.Begin != nullptr) {
        // Only objects whose boxes meet the light ray can have hits before
        // the light; they are taken in list order, as below.
        for (const int *p = candidates.Begin; p != candidates.End && !blocked; p++)
            blocked = Shadow_Item(*p, light, light_ray, queue);
        Release_Candidates(candidates);
    } else {
        for (Object_Header *o = Frame.Objects; o != nullptr && !blocked;
             o = static_cast<Object_Header *>(o->Next_Object))
            blocked = Shadow_Object(o, light, light_ray, queue);
    }
    Shadow_Test_Flag = 0;
    return blocked;
}

const Colour &Highlight_Colour(const Texture *texture, const Colour &layer_colour, const Colour &light_colour)
{
    return texture->Metallic_Flag ? layer_colour : light_colour;
}

void Add_Scaled(Colour &result, double k, const Colour &c)
{
    result.Red += k * c.Red;
    result.Green += k * c.Green;
    result.Blue += k * c.Blue;
}

// The normal turned to face back along the ray, and the cosine of the angle
// between them.
void Facing_Normal(const Vector &direction, const Vector &normal, Vector &n, double &c)
{
    c = VDot(direction, normal);
    if (c < 0.0) {
        n = normal;
        c = -c;
    } else {
        n = VScale(normal, -1.0);
    }
}

} // namespace

namespace {

// Determine_Surface_Colour; for a shadow ray, opaque tells whether the
// surface let no light through at all, whatever light reached it.
void Surface_Colour(Intersection *hit, Colour &colour, Ray *ray, bool shadow, bool &opaque)
{
    opaque = false;
    if (!shadow)
        colour = {0.0, 0.0, 0.0, 0.0};

    if (Debugging()) {
        if (const Colour *c = hit->Shape->Shape_Colour)
            std::printf("Depth: %f Object %d Colour %f %f %f ", hit->Depth, hit->Shape->Type, c->Red, c->Green,
                        c->Blue);
        else
            std::printf("Depth: %f Object %d Colour NIL ", hit->Depth, hit->Shape->Type);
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
    for (Texture *t = textures; t != nullptr && filter.Alpha > FILTER_THRESHOLD; t = t->Next_Texture) {
        layer++;
        Colour layer_colour = {0.0, 0.0, 0.0, 0.0};
        if (Quality > 5)
            Colour_At(layer_colour, t, hit->Point);
        else
            layer_colour = Plain_Colour(hit);

        if (!shadow)
            Compute_Reflected_Colour(ray, t, hit, layer_colour, filter, colour);

        if (Debugging()) {
            std::printf("Surface %d\n", layer);
            std::printf("   Surf: %6.4f %6.4f %6.4f %6.4f\n", layer_colour.Red, layer_colour.Green,
                        layer_colour.Blue, layer_colour.Alpha);
            std::printf("   Filter_Colour:   %6.4f %6.4f %6.4f %6.4f  Final Colour: %6.4f %6.4f %6.4f %6.4f  \n",
                        filter.Red, filter.Green, filter.Blue, filter.Alpha, colour.Red, colour.Green, colour.Blue,
                        colour.Alpha);
        }

        filter.Red *= layer_colour.Red;
        filter.Green *= layer_colour.Green;
        filter.Blue *= layer_colour.Blue;
        filter.Alpha *= layer_colour.Alpha;
    }

    if (shadow) {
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

    if (filter.Alpha > FILTER_THRESHOLD && Quality > 5 && textures != nullptr) {
        Colour transmitted = {0.0, 0.0, 0.0, 0.0};
        if (textures->Refraction > 0.0) {
            Vector normal;
            hit->Shape->Methods->Normal_Method(normal, hit->Shape, hit->Point);
            if (Quality > 7)
                Perturb_Normal(normal, textures, hit->Point);
            if (VDot(normal, ray->Direction) > 0.0)
                normal = VScale(normal, -1.0);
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

    if (Frame.Fog_Distance != 0.0)
        Fog(hit->Depth, Frame.Fog_Colour, Frame.Fog_Distance, colour);
}

} // namespace

void Determine_Surface_Colour(Intersection *hit, Colour &colour, Ray *ray, bool shadow)
{
    bool opaque;
    Surface_Colour(hit, colour, ray, shadow, opaque);
}

bool Surface_Opaque(Intersection *hit)
{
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
    Colour colour = {1.0, 1.0, 1.0, 0.0};
    bool opaque;
    Surface_Colour(hit, colour, nullptr, true, opaque);
    return opaque;
}

void Compute_Reflected_Colour(Ray *ray, Texture *texture, Intersection *hit, Colour &layer_colour,
                              const Colour &filter, Colour &result)
{
    if (texture == nullptr)
        texture = hit->Object->Object_Texture;

    if (Quality <= 1) {
        layer_colour.Alpha = 0.0;
        result.Red += layer_colour.Red * filter.Alpha;
        result.Green += layer_colour.Green * filter.Alpha;
        result.Blue += layer_colour.Blue * filter.Alpha;
        return;
    }

    Vector normal;
    hit->Shape->Methods->Normal_Method(normal, hit->Shape, hit->Point);
    if (Quality >= 8)
        Perturb_Normal(normal, texture, hit->Point);
    if (VDot(normal, ray->Direction) > 0.0)
        normal = VScale(normal, -1.0);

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

void Ambient(Texture *texture, const Vector &, const Colour &layer_colour, Colour &result, double attenuation)
{
    if (texture->Ambient == 0.0)
        return;
    result.Red += texture->Ambient * layer_colour.Red * attenuation;
    result.Green += texture->Ambient * layer_colour.Green * attenuation;
    result.Blue += texture->Ambient * layer_colour.Blue * attenuation;
}

void Diffuse(Texture *texture, const Vector &point, Ray *ray, const Vector &normal, const Colour &layer_colour,
             Colour &result, double attenuation)
{
    if (texture->Diffuse == 0.0 && texture->Specular == 0.0 && texture->Phong == 0.0)
        return;

    Vector reverse_view{};
    if (texture->Specular != 0.0)
        reverse_view = VScale(ray->Direction, -1.0);

    Priority_Queue *queue = pq_new(PQ_SIZE);
    int number = 0;
    for (Object *light = Frame.Light_Sources; light != nullptr; light = light->Next_Light_Source, number++) {
        // A point light is one sample; each sample of an area light has its
        // own direction and shadow test.
        const int samples = Light_Sample_Count(light);
        for (int sample = 0; sample < samples; sample++) {
            Light_Ray light_ray;
            if (!Make_Light_Ray(light, number, sample, point, light_ray))
                continue;
            if (Quality > 3 && In_Shadow(light, light_ray, queue))
                continue;
            if (light_ray.share != 1.0)
                Scale_Colour(light_ray.colour, light_ray.colour, light_ray.share);
            const Vector &towards_light = light_ray.ray.Direction;
            if (texture->Phong > 0.0)
                Phong_Highlight(texture, ray->Direction, normal, towards_light, layer_colour, light_ray.colour,
                                result);
            if (texture->Specular > 0.0)
                Specular_Highlight(texture, reverse_view, normal, towards_light, layer_colour, light_ray.colour,
                                   result);
            if (texture->Diffuse > 0.0)
                Diffuse_Term(texture, normal, towards_light, layer_colour, light_ray.colour, result, attenuation);
        }
    }
    pq_free(queue);
}

void Phong_Highlight(Texture *texture, const Vector &view, const Vector &normal, const Vector &light,
                     const Colour &layer_colour, const Colour &light_colour, Colour &result)
{
    Vector n;
    double c;
    Facing_Normal(view, normal, n, c);
    Vector mirror = VAdd(view, VScale(n, 2.0 * c));

    double length = VLength(light);
    double k = length == 0.0 ? 0.0 : VDot(mirror, light) / length;
    if (k < 0.0)
        k = 0.0;
    if (texture->Phong_Size != 1.0)
        k = std::pow(k, texture->Phong_Size);
    k *= texture->Phong;
    Add_Scaled(result, k, Highlight_Colour(texture, layer_colour, light_colour));
}

void Specular_Highlight(Texture *texture, const Vector &reverse_view, const Vector &normal, const Vector &light,
                        const Colour &layer_colour, const Colour &light_colour, Colour &result)
{
    Vector halfway = VScale(VAdd(reverse_view, light), 0.5);
    double normal_length = VLength(normal);
    double halfway_length = VLength(halfway);
    double k = 0.0;
    if (normal_length != 0.0 && halfway_length != 0.0)
        k = VDot(halfway, normal) / (normal_length * halfway_length);
    if (k < 0.0)
        k = 0.0;
    double exponent = 1.0 / texture->Roughness;
    if (exponent != 1.0)
        k = std::pow(k, exponent);
    k *= texture->Specular;
    Add_Scaled(result, k, Highlight_Colour(texture, layer_colour, light_colour));
}

void Diffuse_Term(Texture *texture, const Vector &normal, const Vector &light, const Colour &layer_colour,
                  const Colour &light_colour, Colour &result, double attenuation)
{
    double k = std::fabs(VDot(normal, light));
    if (texture->Brilliance != 1.0)
        k = std::pow(k, texture->Brilliance);
    int r = tavix_rand() & 32767;
    k = texture->Diffuse * attenuation * k - (r / 32767.0) * texture->Randomness;
    result.Red += k * layer_colour.Red * light_colour.Red;
    result.Green += k * layer_colour.Green * light_colour.Green;
    result.Blue += k * layer_colour.Blue * light_colour.Blue;
}

void Reflect(Texture *texture, const Vector &point, Ray *ray, const Vector &normal, Colour &result)
{
    if (texture->Reflection == 0.0)
        return;
    Stats.Reflected_Rays_Traced++;
    Vector n;
    double c;
    Facing_Normal(ray->Direction, normal, n, c);

    Ray reflected;
    reflected.Direction = VAdd(ray->Direction, VScale(n, 2.0 * c));
    reflected.Initial = VAdd(point, VScale(reflected.Direction, REFLECTED_RAY_OFFSET));
    Copy_Ray_Containers(&reflected, ray);
    reflected.Quadric_Constants_Cached = 0;

    Colour colour;
    Trace_Level++;
    Trace(&reflected, colour);
    Trace_Level--;

    result.Red += colour.Red * texture->Reflection;
    result.Green += colour.Green * texture->Reflection;
    result.Blue += colour.Blue * texture->Reflection;
}

void Refract(Texture *texture, const Vector &point, Ray *ray, const Vector *normal, Colour &result)
{
    Ray next;
    Colour colour;

    if (normal == nullptr) {
        next.Initial = point;
        next.Direction = ray->Direction;
        Copy_Ray_Containers(&next, ray);
        next.Quadric_Constants_Cached = 0;
        Stats.Transmitted_Rays_Traced++;
        Trace_Level++;
        Trace(&next, colour);
        result.Red += colour.Red;
        result.Green += colour.Green;
        result.Blue += colour.Blue;
        Trace_Level--;
        return;
    }

    Stats.Refracted_Rays_Traced++;
    Vector n;
    double c;
    Facing_Normal(ray->Direction, *normal, n, c);
    Vector tangent = VAdd(ray->Direction, VScale(n, c));

    Copy_Ray_Containers(&next, ray);
    double inside = texture->Index_Of_Refraction;
    double ratio;
    if (next.Containing_Index == -1) {
        Ray_Enter(&next, texture);
        ratio = Frame.Atmosphere_IOR / inside;
    } else if (next.Containing_Textures[next.Containing_Index] == texture) {
        Ray_Exit(&next);
        double outside =
            next.Containing_Index == -1 ? Frame.Atmosphere_IOR : next.Containing_IORs[next.Containing_Index];
        ratio = inside / outside;
    } else {
        double outside = next.Containing_IORs[next.Containing_Index];
        Ray_Enter(&next, texture);
        ratio = outside / inside;
    }

    // No test for total internal reflection: the bent ray goes on regardless.
    next.Direction = VNormalize(VSub(VScale(tangent, ratio), n));
    next.Initial = point;
    next.Quadric_Constants_Cached = 0;
    Trace_Level++;
    Trace(&next, colour);
    Trace_Level--;

    result.Red += colour.Red * texture->Refraction;
    result.Green += colour.Green * texture->Refraction;
    result.Blue += colour.Blue * texture->Refraction;
}

void Fog(double depth, const Colour &fog_colour, double fog_distance, Colour &colour)
{
    double k = std::exp(-depth / fog_distance);
    colour.Red = colour.Red * k + fog_colour.Red * (1.0 - k);
    colour.Green = colour.Green * k + fog_colour.Green * (1.0 - k);
    colour.Blue = colour.Blue * k + fog_colour.Blue * (1.0 - k);
}
