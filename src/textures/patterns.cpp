/*
 * Works out the colour of a texture's pattern at a point. Pattern_Colour_At moves the point into
 * texture space and calls the function for Colour_Pattern. Most of these reduce the point to one
 * number, look it up in the texture's Colour_Map or fall back on built-in colours or grey, and add
 * the result to the colour passed in. checker replaces the colour instead, and tiles and materials
 * go back through Colour_At with a texture of their own. The noise tables must be ready
 * beforehand.
 */
#include "textures/patterns.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "driver/console.h"
#include "driver/globals.h"
#include "scene/matrices.h"
#include "textures/maps.h"
#include "textures/noise.h"
#include "textures/normals.h"

// Goes through a local colour so that the map's result is added to the caller's colour, Alpha
// included.
static inline void Add_Map_Colour(Colour &colour, Colour_Map *map, double value)
{
    Colour c;
    Compute_Colour(c, map, value);
    colour.Red += c.Red;
    colour.Green += c.Green;
    colour.Blue += c.Blue;
    colour.Alpha += c.Alpha;
}

// Alpha stays as it was, unlike with a colour map.
static inline void Add_Grey(Colour &colour, double value)
{
    colour.Red += value;
    colour.Green += value;
    colour.Blue += value;
}

// The pattern value as the map's colour, or as grey without a map.
static inline void Add_Map_Colour_Or_Grey(Colour &colour, const Texture *texture, double value)
{
    if (texture->Colour_Map)
        Add_Map_Colour(colour, texture->Colour_Map, value);
    else
        Add_Grey(colour, value);
}

// Numbers the unit cells without making the two cells next to 0 share a number: 0.5 is in cell 0,
// -0.5 in cell -1. Negative whole numbers fall one below floor: -1.0 gives -2.
double Checker_Cell(double c)
{
    if (c >= 0.0)
        return std::floor(c);
    return -std::floor(-c) - 1.0;
}

bool Odd_Cell(double cell_sum)
{
    // Every double of magnitude 2^53 or more is an even whole number; below
    // that the truncation fits a 64-bit integer.
    if (!(std::fabs(cell_sum) < 9007199254740992.0))
        return false;
    // The lowest bit also works for negative sums: -3 & 1 is 1.
    return (static_cast<long long>(cell_sum) & 1) != 0;
}

static inline bool Odd_Checker_Cell(double x, double y, double z)
{
    return Odd_Cell(Checker_Cell(x) + Checker_Cell(y) + Checker_Cell(z));
}

// One step above the double nearest 1.1; agate's bands depend on that last bit.
constexpr double AGATE_Z_SCALE = 1.1000000000000003;
static_assert(std::bit_cast<std::uint64_t>(AGATE_Z_SCALE) == 0x3FF199999999999Bull);

// Bands along z, bent by turbulence of a fixed weight; Turbulence_Amount plays no part here.
void agate(double x, double y, double z, Texture *texture, Colour &colour)
{
    double v = cycloidal(AGATE_Z_SCALE * z + 1.3 * Turbulence(x, y, z));
    // Brings the sine from -1..1 to 0..1. This has to come before pow, which gives NaN for a
    // negative base with a fractional exponent.
    v = (v + 1.0) * 0.5;
    // Lifts the middle of the range and leaves 0 and 1 in place: 0.5 becomes about 0.586.
    v = std::pow(v, 0.77);
    if (Debugging())
        Console_Print(stdout, "agate %g %g %g noise %g\n", x, y, z, v);
    if (texture->Colour_Map) {
        Add_Map_Colour(colour, texture->Colour_Map, v);
    } else if (v < 0.5) {
        colour.Red += 1.0 - v / 10.0;
        colour.Green += 1.0 - v / 5.0;
        colour.Blue += 1.0 - v;
    } else if (v < 0.6) {
        colour.Red += 0.9;
        colour.Green += 0.7;
        colour.Blue += 1.0 - v;
    } else {
        colour.Red += 0.6 + (1.0 - v);
        colour.Green += 0.3 + (1.0 - v);
        colour.Blue += 1.0 - v;
    }
}

void bozo(double x, double y, double z, Texture *texture, Colour &colour)
{
    if (Debugging())
        Console_Print(stdout, "bozo %g %g %g ", x, y, z);
    Turbulent_Point(x, y, z, texture);
    double v = Noise(x, y, z);
    if (Debugging())
        Console_Print(stdout, "noise %g\n", v);
    if (texture->Colour_Map) {
        Add_Map_Colour(colour, texture->Colour_Map, v);
    } else if (v < 0.4) {
        // Without a map the noise is cut into four flat zones: white below 0.4, then green, blue
        // and red.
        Add_Grey(colour, 1.0);
    } else if (v < 0.6) {
        colour.Green += 1.0;
    } else if (v < 0.8) {
        colour.Blue += 1.0;
    } else {
        colour.Red += 1.0;
    }
}

void spotted(double x, double y, double z, Texture *texture, Colour &colour)
{
    if (Debugging())
        Console_Print(stdout, "spotted %g %g %g\n", x, y, z);
    // Unlike bozo, this reads the noise at the undisturbed point.
    double v = Noise(x, y, z);
    Add_Map_Colour_Or_Grey(colour, texture, v);
}

void granite(double x, double y, double z, Texture *texture, Colour &colour)
{
    double v = 0.0;
    double freq = 1.0;
    for (int i = 0; i < 6; i++) {
        // Six layers, each twice as fine and half as strong. Each difference is at most 0.5 and
        // the weights sum to 1.96875, so v stays below 0.985 and within the range 0 to 1.
        v += std::fabs(0.5 - Noise(4.0 * x * freq, 4.0 * y * freq, 4.0 * z * freq)) / freq;
        freq *= 2.0;
    }
    if (Debugging())
        Console_Print(stdout, "granite %g %g %g noise %g\n", x, y, z, v);
    Add_Map_Colour_Or_Grey(colour, texture, v);
}

void marble(double x, double y, double z, Texture *texture, Colour &colour)
{
    // A triangle wave across x, rising to 1 and falling back to 0 in each unit; without
    // turbulence, x = 1.75 gives 0.5. Turbulence_Amount sets how far the veins are pushed along x.
    double v = Triangle_Wave(x + Turbulence(x, y, z) * texture->Turbulence_Amount);
    if (Debugging())
        Console_Print(stdout, "marble %g %g %g noise %g \n", x, y, z, v);
    if (texture->Colour_Map) {
        // Without a map, values of 0.9 and above add nothing, so the colour stays as it was there.
        Add_Map_Colour(colour, texture->Colour_Map, v);
    } else if (v < 0.9) {
        colour.Red += 0.9;
        colour.Green += 0.8 - 0.8 * v;
        colour.Blue += 0.8 - 0.8 * v;
    }
}

void wood(double x, double y, double z, Texture *texture, Colour &colour)
{
    Vector d;
    DTurbulence(d, x, y, z);
    if (Debugging())
        Console_Print(stdout, "wood %g %g %g", x, y, z);
    // Turbulence_Amount sits inside the sine, so it sets how quickly the shift varies, while the
    // shift itself never exceeds 1. With an amount of 0 the sine is 0 and the rings are exact
    // circles.
    double a = x + cycloidal((x + d.x) * texture->Turbulence_Amount);
    double b = y + cycloidal((y + d.y) * texture->Turbulence_Amount);
    // The distance from the z axis makes the rings, one light and dark cycle per unit.
    double v = Triangle_Wave(std::sqrt(a * a + b * b));
    if (Debugging())
        Console_Print(stdout, "noise %g\n", v);
    if (texture->Colour_Map) {
        Add_Map_Colour(colour, texture->Colour_Map, v);
    } else if (v > 0.6) {
        colour.Red += 0.4;
        colour.Green += 0.133;
        colour.Blue += 0.066;
    } else {
        colour.Red += 0.666;
        colour.Green += 0.312;
        colour.Blue += 0.2;
    }
}

void leopard(double x, double y, double z, Texture *texture, Colour &colour)
{
    if (Debugging())
        Console_Print(stdout, "leopard %g %g %g ", x, y, z);
    Turbulent_Point(x, y, z, texture);
    double s = std::sin(x) + std::sin(y) + std::sin(z);
    // This is s * s / 9. As s lies between -3 and 3, the value stays within 0 to 1, and it is 0
    // wherever the sines cancel out.
    double v = (s / 3.0) * s / 3.0;
    if (Debugging())
        Console_Print(stdout, "noise %g\n", v);
    Add_Map_Colour_Or_Grey(colour, texture, v);
}

void onion(double x, double y, double z, Texture *texture, Colour &colour)
{
    if (Debugging())
        Console_Print(stdout, "onion %g %g %g ", x, y, z);
    Turbulent_Point(x, y, z, texture);
    // Shells around the origin, one unit thick: a distance of 2.3 gives 0.3.
    double v = std::fmod(std::sqrt(x * x + y * y + z * z), 1.0);
    if (Debugging())
        Console_Print(stdout, "noise %g\n", v);
    Add_Map_Colour_Or_Grey(colour, texture, v);
}

void gradient(double x, double y, double z, Texture *texture, Colour &colour)
{
    Turbulent_Point(x, y, z, texture);
    // This pattern has no built-in colours: without a map the colour stays as it was.
    if (!texture->Colour_Map)
        return;
    // Only whether a component is 0 matters, not its size or sign.
    double v = 0.0;
    if (texture->Gradient.x != 0.0) {
        // The absolute value mirrors the ramp at 0, so -0.25 and 0.25 both give 0.25.
        x = std::fabs(x);
        v += x - std::floor(x);
    }
    if (texture->Gradient.y != 0.0) {
        y = std::fabs(y);
        v += y - std::floor(y);
    }
    if (texture->Gradient.z != 0.0) {
        z = std::fabs(z);
        v += z - std::floor(z);
    }
    // Up to three fractions are summed, so the total can pass 1: 0.7 and 0.7 give 0.4. Exactly 1.0
    // is kept and reads the end of the map.
    if (v > 1.0)
        v = std::fmod(v, 1.0);
    if (Debugging())
        Console_Print(stdout, "gradient %g %g %g value %g\n", x, y, z, v);
    Add_Map_Colour(colour, texture->Colour_Map, v);
}

void checker(double x, double y, double z, Texture *texture, Colour &colour)
{
    if (Debugging())
        Console_Print(stdout, "checker %g %g %g\n", x, y, z);
    // Cells whose three numbers add up to an odd sum take Colour1. The chosen colour overwrites
    // the caller's, and a missing one leaves it as it was.
    const Colour *c = Odd_Checker_Cell(x, y, z) ? texture->Colour1 : texture->Colour2;
    if (c)
        colour = *c;
}

void checker_texture(double x, double y, double z, Texture *texture, Colour &colour)
{
    if (Debugging())
        Console_Print(stdout, "checker_texture %g %g %g\n", x, y, z);
    Texture *tile = Odd_Checker_Cell(x, y, z) ? texture->Tile1 : texture->Tile2;
    // The tile receives the point already in this texture's space, not the original one.
    if (tile)
        Colour_At(colour, tile, Vector{x, y, z});
}

void Pattern_Colour_At(Colour &colour, Texture *texture, const Vector &point)
{
    Vector p;
    // Beyond 1e17 neighbouring doubles are 16 apart, so a coordinate has no fraction left for a
    // pattern to follow. Such points, infinite ones included, are all coloured as the origin, and
    // the texture's transformation is skipped.
    if (point.x > 1e17 || point.x < -1e17 || point.y > 1e17 || point.y < -1e17 ||
        point.z > 1e17 || point.z < -1e17)
        p = Vector{0.0, 0.0, 0.0};
    else if (texture->Texture_Transformation)
        MInverseTransformVector(p, point, *texture->Texture_Transformation);
    else
        p = point;

    // A Colour_Pattern not listed here adds nothing.
    switch (texture->Colour_Pattern) {
    case BOZO_TEXTURE: bozo(p.x, p.y, p.z, texture, colour); break;
    case MARBLE_TEXTURE: marble(p.x, p.y, p.z, texture, colour); break;
    case WOOD_TEXTURE: wood(p.x, p.y, p.z, texture, colour); break;
    case CHECKER_TEXTURE: checker(p.x, p.y, p.z, texture, colour); break;
    case CHECKER_TEXTURE_TEXTURE: checker_texture(p.x, p.y, p.z, texture, colour); break;
    case SPOTTED_TEXTURE: spotted(p.x, p.y, p.z, texture, colour); break;
    case AGATE_TEXTURE: agate(p.x, p.y, p.z, texture, colour); break;
    case GRANITE_TEXTURE: granite(p.x, p.y, p.z, texture, colour); break;
    case GRADIENT_TEXTURE: gradient(p.x, p.y, p.z, texture, colour); break;
    case PAINTED1_TEXTURE: painted1(p.x, p.y, p.z, texture, colour); break;
    case PAINTED2_TEXTURE: painted2(p.x, p.y, p.z, texture, colour); break;
    case PAINTED3_TEXTURE: painted3(p.x, p.y, p.z, texture, colour); break;
    case ONION_TEXTURE: onion(p.x, p.y, p.z, texture, colour); break;
    case LEOPARD_TEXTURE: leopard(p.x, p.y, p.z, texture, colour); break;
    case IMAGEMAP_TEXTURE: image_map(p.x, p.y, p.z, texture, colour); break;
    case MATERIAL_MAP_TEXTURE: {
        // Shading resolves a material map that heads a texture list; one met
        // anywhere else (a later layer, a checker tile) is resolved here. The
        // map applies its own transformation, so it gets the original point.
        Texture *material = material_map(point, texture);
        if (material)
            Colour_At(colour, material, point);
        break;
    }
    default: break;
    }
}
