/*
 * Bends surface normals in place, and holds a few test colour patterns beside them. Perturb_Normal
 * is the dispatcher: it moves the point into texture space and calls the function that
 * Normal_Pattern names. The wave patterns sum pushes from the shared Wave_Sources, the others add
 * noise vectors, and both then normalise the result. Initialize_Noise must have filled the tables
 * before any of these run.
 */
#include "textures/normals.h"

#include <cmath>
#include <cstdio>

#include "driver/console.h"
#include "driver/globals.h"
#include "scene/matrices.h"
#include "scene/vector.h"
#include "textures/maps.h"
#include "textures/noise.h"
#include "textures/patterns.h"

// Leaves the normal unnormalised, so callers can add several pushes and normalise once at the end.
static inline void Add_Scaled(Vector &normal, const Vector &v, double k)
{
    normal.x += v.x * k;
    normal.y += v.y * k;
    normal.z += v.z * k;
}

// The offset d of the point from a wave source, and its length: 1.0 for a
// point on the source, which would otherwise divide by zero.
static inline double Source_Offset(const Vector &p, const Vector &source, Vector &d)
{
    d = VSub(p, source);
    double length_squared = VDot(d, d);
    if (length_squared == 0.0)
        length_squared = 1.0;
    return std::sqrt(length_squared);
}

// Each source pushes the normal along the line from it to the point. The strength is a sine of the
// distance, with one full wave each time length * Frequency grows by 1, and Phase shifts the
// waves.
void ripples(double x, double y, double z, Texture *texture, Vector &normal)
{
    const Vector p{x, y, z};
    if (Debugging())
        Console_Print(stdout, "ripples %g %g %g", x, y, z);
    for (const Vector &source : Wave_Sources) {
        Vector d;
        double length = Source_Offset(p, source, d);
        double index = length * texture->Frequency + texture->Phase;
        double scalar = cycloidal(index) * texture->Bump_Amount;
        if (Debugging())
            Console_Print(stdout, " index %g scalar %g length %g\n", index, scalar, length);
        // Dividing by length makes d a unit direction. With ten sources and a sine of at most 1,
        // the 10.0 keeps the total push within Bump_Amount; that bound depends on NUMBER_OF_WAVES.
        Add_Scaled(normal, d, scalar / length / 10.0);
    }
    normal = VNormalize(normal);
}

// Works like ripples, but each source has its own rate f, and its push is divided by f. A source
// with f = 0.5 swings half as fast and pushes twice as hard. Initialize_Noise keeps f at 0.01 or
// more, so the division holds.
void waves(double x, double y, double z, Texture *texture, Vector &normal)
{
    const Vector p{x, y, z};
    if (Debugging())
        Console_Print(stdout, "waves %g %g %g\n", x, y, z);
    for (int i = 0; i < NUMBER_OF_WAVES; i++) {
        Vector d;
        double length = Source_Offset(p, Wave_Sources[i], d);
        double f = frequency[i];
        double scalar =
            cycloidal(length * texture->Frequency * f + texture->Phase) * texture->Bump_Amount / f;
        Add_Scaled(normal, d, scalar / length / 10.0);
    }
    normal = VNormalize(normal);
}

void bumps(double x, double y, double z, Texture *texture, Vector &normal)
{
    // With no amount the normal is left exactly as given, without being normalised, and the noise
    // is not computed.
    if (texture->Bump_Amount == 0.0)
        return;
    if (Debugging())
        Console_Print(stdout, "bumps %g %g %g\n", x, y, z);
    Vector d;
    DNoise(d, x, y, z);
    Add_Scaled(normal, d, texture->Bump_Amount);
    normal = VNormalize(normal);
}

void dents(double x, double y, double z, Texture *texture, Vector &normal)
{
    if (texture->Bump_Amount == 0.0)
        return;
    double n = Noise(x, y, z);
    // Noise lies between 0 and 1, and cubing it flattens the middle: 0.5 falls to 0.125 while 0.9
    // keeps 0.729. Deep dents therefore stay confined to the peaks of the noise.
    double amount = n * n * n * texture->Bump_Amount;
    if (Debugging())
        Console_Print(stdout, "dents %g %g %g noise %g\n", x, y, z, amount);
    Vector d;
    DNoise(d, x, y, z);
    Add_Scaled(normal, d, amount);
    normal = VNormalize(normal);
}

void wrinkles(double x, double y, double z, Texture *texture, Vector &normal)
{
    if (texture->Bump_Amount == 0.0)
        return;
    if (Debugging())
        Console_Print(stdout, "wrinkles %g %g %g\n", x, y, z);
    Vector w{0.0, 0.0, 0.0};
    double scale = 1.0;
    // Ten layers of noise, each twice as fine and half as strong as the one before; the weights
    // add up to just under 2. The absolute value makes sharp creases where a component crosses
    // zero, and means that w never has a negative component.
    for (int i = 0; i < 10; i++) {
        Vector d;
        DNoise(d, x * scale, y * scale, z * scale);
        w.x += std::fabs(d.x) / scale;
        w.y += std::fabs(d.y) / scale;
        w.z += std::fabs(d.z) / scale;
        scale *= 2.0;
    }
    Add_Scaled(normal, w, texture->Bump_Amount);
    normal = VNormalize(normal);
}

void bumpy1(double, double, double, Texture *, Vector &) {}
void bumpy2(double, double, double, Texture *, Vector &) {}
void bumpy3(double, double, double, Texture *, Vector &) {}

void painted1(double x, double y, double z, Texture *, Colour &colour)
{
    if (Debugging())
        Console_Print(stdout, "painted1 %g %g %g\n", x, y, z);
    Vector d;
    DNoise(d, x, y, z);
    // The noise components can be negative, so this may darken a colour as well as brighten it.
    // Alpha is not touched.
    colour.Red += d.x;
    colour.Green += d.y;
    colour.Blue += d.z;
}

void painted2(double x, double y, double z, Texture *texture, Colour &colour)
{
    Colour c1, c2;
    if (texture->Colour_Map) {
        // The two tile colours are taken near the ends of the colour map, at 0.1 and 0.9.
        Compute_Colour(c1, texture->Colour_Map, 0.1);
        Compute_Colour(c2, texture->Colour_Map, 0.9);
    } else {
        c1 = Colour{1.0, 1.0, 1.0, 0.0};
        c2 = Colour{0.0, 1.0, 0.0, 0.0};
    }
    Turbulent_Point(x, y, z, texture);
    if (Debugging())
        Console_Print(stdout, "checker %g %g %g\n", x, y, z);
    // The cells depend on x and z only, so the tiles run as columns along y unless turbulence
    // bends them. The colour is replaced, Alpha included. Cells 0 and 0 give c2, cells 1 and 0
    // give c1.
    colour = Odd_Cell(Checker_Cell(x) + Checker_Cell(z)) ? c1 : c2;
}

void painted3(double, double, double, Texture *, Colour &) {}

void Perturb_Normal(Vector &normal, Texture *texture, const Vector &point)
{
    if (texture->Normal_Pattern == NO_BUMPS)
        return;
    Vector p = point;
    // Only the point is moved into texture space; the normal is passed on in the space the caller
    // gave it in.
    if (texture->Texture_Transformation)
        MInverseTransformVector(p, point, *texture->Texture_Transformation);

    switch (texture->Normal_Pattern) {
    case WAVES: waves(p.x, p.y, p.z, texture, normal); break;
    case RIPPLES: ripples(p.x, p.y, p.z, texture, normal); break;
    case WRINKLES: wrinkles(p.x, p.y, p.z, texture, normal); break;
    case BUMPS: bumps(p.x, p.y, p.z, texture, normal); break;
    case DENTS: dents(p.x, p.y, p.z, texture, normal); break;
    case BUMPY1: bumpy1(p.x, p.y, p.z, texture, normal); break;
    case BUMPY2: bumpy2(p.x, p.y, p.z, texture, normal); break;
    case BUMPY3: bumpy3(p.x, p.y, p.z, texture, normal); break;
    case BUMPMAP: bump_map(p.x, p.y, p.z, texture, normal); break;
    case GOUGEMAP: gouge_map(p.x, p.y, p.z, texture, normal); break;
    default: break;
    }
}
