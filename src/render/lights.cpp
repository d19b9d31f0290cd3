#include "render/lights.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "render/sampling.h"
#include "scene/ray.h"
#include "scene/vector.h"

namespace {

// Samples run along Axis2 first: sample s sits in cell (s / Size2, s % Size2).
Vector Sample_Position(const Light_Extras &e, const Vector &centre, int number, int sample)
{
    const int i = sample / e.Size2, j = sample % e.Size2;
    double u = 0.5, v = 0.5;
    if (e.Jitter) {
        const std::uint64_t cell = (std::uint64_t(number) << 12 | std::uint64_t(sample)) << 1;
        u = Sample_Random(This_Thread.Current_Sample_Seed, Sample_Purpose_Of(AREA_LIGHT_JITTER, cell));
        v = Sample_Random(This_Thread.Current_Sample_Seed, Sample_Purpose_Of(AREA_LIGHT_JITTER, cell | 1));
    }
    // A single cell without jitter is the centre itself, not the centre
    // plus nothing.
    Vector at = centre;
    if (e.Size1 > 1 || e.Jitter)
        at = VAdd(at, VScale(e.Axis1, (i + u) / e.Size1 - 0.5));
    if (e.Size2 > 1 || e.Jitter)
        at = VAdd(at, VScale(e.Axis2, (j + v) / e.Size2 - 0.5));
    return at;
}

// The spotlight's factor for light leaving the light's centre along
// -towards_light (unit length).
double Cone_Factor(const Light_Extras &e, const Vector &centre, const Vector &towards_light)
{
    Vector axis = VSub(e.Point_At, centre);
    double length = VLength(axis);
    if (length == 0.0)
        return 1.0;
    double c = -VDot(axis, towards_light) / length;
    double factor = 1.0;
    // Written so that a cosine that is not a number (a point at the very
    // centre of the light) gives full light, as a point light does.
    if (c <= e.Cos_Falloff)
        return 0.0;
    if (c < e.Cos_Radius) {
        double angle = std::acos(std::clamp(c, -1.0, 1.0)) * (180.0 / std::numbers::pi);
        double t = (angle - e.Radius) / (e.Falloff - e.Radius);
        factor = 1.0 - t * t * (3.0 - 2.0 * t);
    }
    if (e.Concentration != 0.0)
        factor *= std::pow(std::max(c, 0.0), e.Concentration);
    return factor;
}

} // namespace

bool Make_Extra_Light_Ray(const Light_Extras &e, const Object *light, int number, int sample, const Vector &point,
                          Light_Ray &result)
{
    Aim_Light_Ray(Sample_Position(e, light->Object_Center, number, sample), point, result);

    const int samples = e.Size1 * e.Size2;
    if (samples > 1)
        result.share = 1.0 / samples;
    double factor = e.Spot ? Cone_Factor(e, light->Object_Center, result.ray.Direction) : 1.0;
    if (e.Fade_Distance > 0.0)
        factor *= 2.0 / (1.0 + std::pow(result.distance / e.Fade_Distance, e.Fade_Power));
    if (factor == 0.0)
        return false;
    if (factor != 1.0) {
        result.colour.Red *= factor;
        result.colour.Green *= factor;
        result.colour.Blue *= factor;
    }
    return true;
}
