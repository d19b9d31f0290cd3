#include "render/camera.h"

#include <cmath>
#include <numbers>
#include <optional>

#include "driver/console.h"
#include "driver/globals.h"
#include "render/lighting.h"
#include "render/render.h"
#include "scene/colour.h"
#include "scene/light_source.h"
#include "scene/ray.h"
#include "scene/vector.h"


namespace {

constexpr int MAX_TRACE_LEVEL = 5;

// Trace, inlined into the primary samples.
[[gnu::always_inline]] inline void Trace_Along(Ray *ray, Colour &colour)
{
    colour = {0.0, 0.0, 0.0, 0.0};
    This_Thread.Stats.Number_Of_Rays++;
    if (This_Thread.Trace_Level > MAX_TRACE_LEVEL)
        return;
    // The colour of a ray that hits nothing: the fog's, else the background's
    // (black unless the scene gives one).
    colour = Frame.Fog_Distance != 0.0 ? Frame.Fog_Colour : Frame.Background_Colour;
    if (Option(DEBUGGING))
        Console_Print(stdout, "Calculating intersections level %d\n", This_Thread.Trace_Level);

    Item *objects = Frame.Top_Item;
    std::optional<Intersection> nearest = objects->Methods->Intersection_Method(objects, ray);
    if (nearest)
        Determine_Surface_Colour(&*nearest, colour, ray, false);
}

} // namespace

void Trace(Ray *ray, Colour &colour) { Trace_Along(ray, colour); }

namespace {

// Successive lens rays turn by the golden angle, and ray k's distance from
// the centre is drawn from the kth of equal rings of the lens: every ring
// and every direction gets its share of rays, whatever their number.
constexpr double GOLDEN_TURN = 0.6180339887498949;

// The lens rays of the primary sample whose pinhole ray and seed are given,
// or false (nothing traced) when that ray never reaches the plane of focus.
bool Trace_Lens_Rays(Colour &colour, const Ray &pinhole, const Pixel_Sample &at, std::uint64_t seed,
                     Colour *unclipped)
{
    const Viewpoint &view = Frame.View_Point;
    const Vector axis = VNormalize(view.Direction);
    const Vector focal_point = view.Focal_Point_Given ? view.Focal_Point : VAdd(view.Location, view.Direction);
    const double plane = VDot(VSub(focal_point, view.Location), axis);
    const double along = VDot(pinhole.Direction, axis);
    if (!(along > 0.0))
        return false;
    const Vector focus = VAdd(view.Location, VScale(pinhole.Direction, plane / along));
    const Vector right = VNormalize(view.Right), up = VNormalize(view.Up);
    const int rays = view.Blur_Samples;
    const double turn = Sample_Random(seed, Sample_Purpose_Of(LENS_ANGLE, 0));

    Colour sum = {0.0, 0.0, 0.0, 0.0}, unclipped_sum = {0.0, 0.0, 0.0, 0.0};
    Ray lens;
    for (int k = 0; k < rays; k++) {
        double r = view.Aperture * std::sqrt((k + Sample_Random(seed, Sample_Purpose_Of(LENS_RADIUS, k))) / rays);
        double a = 2.0 * std::numbers::pi * (k * GOLDEN_TURN + turn);
        lens.Initial = VAdd(view.Location, VAdd(VScale(right, r * std::cos(a)), VScale(up, r * std::sin(a))));
        lens.Direction = VNormalize(VSub(focus, lens.Initial));
        Initialize_Ray_Containers(&lens);
        lens.Quadric_Constants_Cached = 0;
        // Each lens ray is a primary ray of its own to the shapes that keep
        // hits per primary ray; it does not start at the viewpoint, so it is
        // not This_Thread.VP_Ray, whose cached values hold only for rays from there.
        This_Thread.Primary_Ray_Serial++;
        This_Thread.Current_Sample_Seed = Sample_Seed({at.X, at.Y, at.Sample * rays + k});
        This_Thread.Trace_Level = 0;
        Colour c;
        Trace(&lens, c);
        if (unclipped != nullptr)
            Add_Colour(unclipped_sum, unclipped_sum, c);
        Clip_Colour(c, c);
        Add_Colour(sum, sum, c);
    }
    Scale_Colour(colour, sum, 1.0 / rays);
    if (unclipped != nullptr)
        Scale_Colour(*unclipped, unclipped_sum, 1.0 / rays);
    return true;
}

// Whether a light draws from the sample's seed: one of its samples is
// jittered.
bool Jittered_Light()
{
    for (const Object *light = Frame.Light_Sources; light != nullptr; light = light->Next_Light_Source)
        if (light->Light_Extra != nullptr && light->Light_Extra->Jitter)
            return true;
    return false;
}

} // namespace

namespace {

// Trace_Primary_Sample once This_Thread.VP_Ray is aimed; seeded tells
// whether the sample draws from its seed (Primary_Samples_Seeded).
[[gnu::always_inline]] inline void Trace_Aimed_Sample(Colour &colour, const Pixel_Sample &at, bool seeded,
                                                   Colour *unclipped)
{
    const bool lens = Frame.View_Point.Aperture != 0.0;
    const std::uint64_t seed = seeded ? Sample_Seed(at) : 0;
    This_Thread.Current_Sample_Seed = seed;
    This_Thread.Trace_Level = 0;
    if (lens && Trace_Lens_Rays(colour, *This_Thread.VP_Ray, at, seed, unclipped))
        return;
    Trace_Along(This_Thread.VP_Ray, colour);
    if (unclipped != nullptr)
        *unclipped = colour;
    Clip_Colour(colour, colour);
}

} // namespace

// The seed only for the scenes that draw from it.
bool Primary_Samples_Seeded() { return Frame.View_Point.Aperture != 0.0 || Jittered_Light(); }

void Trace_Aimed_Primary_Sample(Colour &colour, const Vector &direction, const Pixel_Sample &at, bool seeded,
                                Colour *unclipped)
{
    Point_Ray(This_Thread.VP_Ray, direction);
    Trace_Aimed_Sample(colour, at, seeded, unclipped);
}

void Trace_Primary_Sample(Colour &colour, int width, int height, double x, double y, const Pixel_Sample &at,
                          Colour *unclipped)
{
    Create_Ray(This_Thread.VP_Ray, width, height, x, y);
    Trace_Aimed_Sample(colour, at, Primary_Samples_Seeded(), unclipped);
}

void Primary_Line::Make_Room(int width)
{
    // A width below 1 has no pixels.
    if (width > 0 && Directions.size() < size_t(width))
        Directions.resize(size_t(width));
}

void Primary_Line::Aim(int width, int height, int y)
{
    Make_Room(width);
    Primary_Directions(Directions.data(), width, height, y);
    Y = y;
    Seeded = Primary_Samples_Seeded();
}

void Primary_Line::Trace(Colour &colour, int x, Colour *unclipped)
{
    Point_Ray(This_Thread.VP_Ray, Directions[size_t(x)]);
    Trace_Aimed_Sample(colour, {x, Y, 0}, Seeded, unclipped);
}
