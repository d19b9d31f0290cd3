/*
 * Turns a point in space into a place on a picture and makes a colour, a bent normal or a material
 * choice from it. Every route goes through map, which disturbs the point with turbulence, projects
 * it by Map_Type, flips v and wraps both coordinates into the picture. The pixel is then read by
 * Image_Colour_At, singly or as a blend of four. image_map adds the colour it finds, material_map
 * turns the pixel into an index, and bump_map and gouge_map share Bump_Normal, which reads three
 * neighbouring pixels as heights.
 */
#include "textures/maps.h"

#include <cmath>
#include <cstdio>

#include "driver/console.h"
#include "driver/error.h"
#include "driver/globals.h"
#include "imagefiles/image.h"
#include "scene/matrices.h"
#include "scene/vector.h"
#include "textures/noise.h"
#include "textures/patterns.h"

namespace {

constexpr double PI = 3.14159265358979323846;
constexpr double TWO_PI = 2.0 * PI;

// For the trace lines only: the position may be anything there.
int Trace_Int(double a)
{
    // Casting a double that does not fit an int is undefined, so such values print as 0. The test
    // is negated so that NaN, which fails each comparison, takes the same way out.
    if (!(a > -2147483648.0 && a < 2147483647.0))
        return 0;
    return static_cast<int>(a);
}

[[noreturn]] void Picture_Index_Out_Of_Range()
{
    Console_Print(stdout, "\nPicture index out of range\n");
    std::fflush(stdout);
    Fatal(1, true);
}

// a modulo size into 0 <= result < size. A single add or subtract of the
// size is not enough: a value a hair below 0 plus the size rounds to the
// size itself, one past the last pixel. For values within one size of the
// picture this gives exactly a + size or a - size.
inline double Wrap(double a, double size)
{
    double m = std::fmod(a, size);
    if (m < 0.0) {
        m += size;
        if (m >= size)
            m = std::nextafter(size, 0.0);
    }
    // An infinite or NaN input, or a size of 0, comes out of fmod as NaN. The range tests in map
    // and Plain_Look_Up are written so that NaN ends in the fatal error.
    return m;
}

// The angle of (x, z) about the y axis, 0 to 2 pi; r is the length of (x, z).
inline double Angle(double x, double z, double r)
{
    if (z == 0.0)
        return x > 0.0 ? 0.0 : PI;
    // acos covers only the half turn with z above 0; the other half is mirrored. For x = 0, z = -1
    // it gives pi / 2, which becomes 3 pi / 2. The caller must rule out r = 0.
    double a = std::acos(x / r);
    if (z < 0.0)
        a = TWO_PI - a;
    return a;
}

// The sign of each Image_Gradient component picks the axes, and its size does not matter: positive
// feeds u, negative feeds v. A gradient of (1, -1, 0) takes u from x and v from y and ignores z,
// also for the Once_Flag test.
bool Planar(double x, double y, double z, const Image *image, double &u, double &v)
{
    const double c[3] = {x, y, z};
    const double g[3] = {image->Image_Gradient.x, image->Image_Gradient.y, image->Image_Gradient.z};
    for (int a = 0; a < 3; ++a) {
        if (g[a] == 0.0)
            continue;
        if (image->Once_Flag && (c[a] < 0.0 || c[a] > 1.0))
            return false;
        // The picture repeats once per unit: 2.25 on a width of 640 gives 1440, then 160. A
        // negative coordinate stays negative here until map wraps it.
        if (g[a] > 0.0)
            u = std::fmod(c[a] * image->Width, image->Width);
        else
            v = std::fmod(c[a] * image->Height, image->Height);
    }
    return true;
}

// Projects from the origin onto the unit sphere: longitude gives u, latitude gives v, from 0 at y
// = -1 to Height at y = 1. The origin itself has no direction and is refused.
bool Spherical(double x, double y, double z, const Image *image, double &u, double &v)
{
    double l = std::sqrt(x * x + y * y + z * z);
    if (l == 0.0)
        return false;
    x /= l;
    y /= l;
    z /= l;
    v = image->Height * (std::asin(y) / PI + 0.5);
    double r = std::sqrt(x * x + z * z);
    // At the poles the longitude is undefined and x / r would divide by zero, so u is 0 there.
    double fraction = r == 0.0 ? 0.0 : Angle(x, z, r) / TWO_PI;
    u = image->Width * fraction;
    return true;
}

bool Cylindrical(double x, double y, double z, const Image *image, double &u, double &v)
{
    if (image->Once_Flag && (y < 0.0 || y > 1.0))
        return false;
    // Taken from y before the point is scaled by its length, so the height on the cylinder is the
    // true one and the picture repeats every unit.
    v = std::fmod(y * image->Height, image->Height);
    double l = std::sqrt(x * x + y * y + z * z);
    if (l == 0.0)
        return false;
    x /= l;
    z /= l;
    double r = std::sqrt(x * x + z * z);
    // A point on the y axis has no angle around it.
    if (r == 0.0)
        return false;
    u = image->Width * Angle(x, z, r) / TWO_PI;
    return true;
}

// Image_Gradient.x serves here as the distance from the y axis to the centre of the tube. u
// follows the angle around the axis, v the angle around the tube.
bool Torus(double x, double y, double z, const Image *image, double &u, double &v)
{
    double r = std::sqrt(x * x + z * z);
    if (r == 0.0)
        return false;
    double theta = Angle(x, z, r);
    double d = r - image->Image_Gradient.x;
    double s = std::sqrt(d * d + y * y);
    // The tube's centre circle has no direction around the tube: it takes
    // the angle 0.
    double phi = 0.0;
    if (s != 0.0) {
        // The angle starts at the side of the tube facing the axis. There d is negative and phi is
        // 0; the outer side gives pi, half the picture height; the top, with y above 0 and d = 0,
        // gives 3 pi / 2.
        phi = std::acos(-d / s);
        if (y > 0.0)
            phi = TWO_PI - phi;
    }
    u = image->Width * theta / TWO_PI;
    v = image->Height * phi / TWO_PI;
    return true;
}

// One pixel, no interpolation: adds its colour and returns its index.
int Plain_Look_Up(const Image *image, double u, double v, Colour &colour)
{
    // Interpolation asks for neighbours that can lie one pixel off an edge. They wrap to the
    // opposite side: row -1 reads the last row, and column Pixel_Width reads column 0.
    u = Wrap(u, image->Pixel_Width);
    v = Wrap(v, image->Pixel_Height);
    if (!(u >= 0.0 && u < image->Pixel_Width && v >= 0.0 && v < image->Pixel_Height))
        Picture_Index_Out_Of_Range();
    int xc = static_cast<int>(u);
    int yc = static_cast<int>(v);
    int index;
    if (image->Has_Palette()) {
        index = image->Rows[yc][xc];
        // A picture whose pixels name entries its palette lacks adds nothing
        // for them.
        if (static_cast<size_t>(index) < image->Image_Colour_Map.size()) {
            const Image_Colour &entry = image->Image_Colour_Map[index];
            colour.Red += entry.Red / 255.0;
            colour.Green += entry.Green / 255.0;
            colour.Blue += entry.Blue / 255.0;
            colour.Alpha += entry.Alpha / 255.0;
        }
    } else {
        colour.Red += image->Rows[3 * yc][xc] / 255.0;
        colour.Green += image->Rows[3 * yc + 1][xc] / 255.0;
        colour.Blue += image->Rows[3 * yc + 2][xc] / 255.0;
        index = -1;
    }
    if (Debugging())
        Console_Print(stdout, "\n no_interpolation index %d xc %d yc %d \n", index, xc, yc);
    return index;
}

// One pixel's colour and palette index; the index is a double so that it can be weighted like the
// colour.
struct Sample {
    Colour c;
    double index;
};

inline Sample Look_Up_Sample(const Image *image, double u, double v)
{
    // Must start at zero, because Plain_Look_Up adds to the colour it is given.
    Sample s{{0.0, 0.0, 0.0, 0.0}, 0.0};
    s.index = Plain_Look_Up(image, u, v, s.c);
    return s;
}

// Blends the pixels in columns iu and iu + 1 of rows iv - 1 and iv. Type 2 weights them
// bilinearly, otherwise by the inverse of the squared distance. Only red, green and blue reach the
// result, not Alpha.
int Interpolated_Look_Up(const Image *image, double u, double v, Colour &colour)
{
    double iu = std::trunc(u);
    double iv = std::trunc(v);
    double fu = u - iu;
    double fv = v - iv;
    Sample a[4];
    // The order of the samples differs between the two types and must match the weights w0 to w3
    // and the distances d below.
    if (image->Interpolation_Type == 2) {
        a[0] = Look_Up_Sample(image, iu + 1.0, iv);
        a[1] = Look_Up_Sample(image, iu, iv);
        a[2] = Look_Up_Sample(image, iu + 1.0, iv - 1.0);
        a[3] = Look_Up_Sample(image, iu, iv - 1.0);
    } else {
        a[0] = Look_Up_Sample(image, iu, iv - 1.0);
        a[1] = Look_Up_Sample(image, iu + 1.0, iv - 1.0);
        a[2] = Look_Up_Sample(image, iu, iv);
        a[3] = Look_Up_Sample(image, iu + 1.0, iv);
    }

    // With both fractions 0 the distance d[0] below would be 0 and the weighting would divide by
    // it.
    if (fu == 0.0 && fv == 0.0) {
        colour.Red += a[0].c.Red;
        colour.Green += a[0].c.Green;
        colour.Blue += a[0].c.Blue;
        return static_cast<int>(a[0].index);
    }

    double red, green, blue, index;
    if (image->Interpolation_Type == 2) {
        // The four weights add up to 1. For fu = 0.25 and fv = 0.75 they are 0.1875, 0.5625,
        // 0.0625 and 0.1875.
        double w0 = fu * fv;
        double w1 = fv * (1.0 - fu);
        double w2 = fu * (1.0 - fv);
        double w3 = (1.0 - fu) * (1.0 - fv);
        red = w1 * a[1].c.Red + w0 * a[0].c.Red + w2 * a[2].c.Red + w3 * a[3].c.Red;
        green = w1 * a[1].c.Green + w0 * a[0].c.Green + w2 * a[2].c.Green + w3 * a[3].c.Green;
        blue = w1 * a[1].c.Blue + w0 * a[0].c.Blue + w2 * a[2].c.Blue + w3 * a[3].c.Blue;
        index = w1 * a[1].index + w0 * a[0].index + w2 * a[2].index + w3 * a[3].index;
    } else {
        double d[4] = {fu * fu + fv * fv, (1.0 - fu) * (1.0 - fu) + fv * fv,
                       fu * fu + (1.0 - fv) * (1.0 - fv), (1.0 - fu) * (1.0 - fu) + (1.0 - fv) * (1.0 - fv)};
        double sum = 0.0;
        red = green = blue = index = 0.0;
        for (int i = 0; i < 4; ++i) {
            red += a[i].c.Red / d[i];
            green += a[i].c.Green / d[i];
            blue += a[i].c.Blue / d[i];
            index += a[i].index / d[i];
            sum += 1.0 / d[i];
        }
        red /= sum;
        green /= sum;
        blue /= sum;
        index /= sum;
    }
    colour.Red += red;
    colour.Green += green;
    colour.Blue += blue;
    return static_cast<int>(index + 0.5);
}

// Steps shared by bump and gouge maps: the local normal of the picture read
// as a height field around the mapped point. False when the point is off
// the picture.
bool Bump_Normal(double x, double y, double z, Texture *texture, Vector &n)
{
    Image *image = texture->Bump_Map;
    double u, v;
    if (!map(x, y, z, texture, image, u, v))
        return false;

    double pu[3] = {u, u - 1.0, u + 1.0};
    double pv[3] = {v, v + 1.0, v + 1.0};
    double h[3];
    // A palette picture gives its index as the height unless Use_Colour_Flag is 1; a picture
    // without a palette has no index to use, so its weighted colour counts.
    bool by_colour = !image->Has_Palette() || image->Use_Colour_Flag == 1;
    for (int i = 0; i < 3; ++i) {
        pu[i] = Wrap(pu[i], image->Pixel_Width);
        pv[i] = Wrap(pv[i], image->Pixel_Height);
        Colour c{0.0, 0.0, 0.0, 0.0};
        int index = Image_Colour_At(image, pu[i], pv[i], c);
        // Red weighs 0.229 here, not the usual 0.299: bumped surfaces
        // depend on that weight.
        h[i] = by_colour ? texture->Bump_Amount * (0.587 * c.Green + 0.229 * c.Red + 0.114 * c.Blue)
                         : texture->Bump_Amount * index;
    }
    if (Debugging())
        Console_Print(stdout, "Bump Map %g %g %g xcoor %lf ycoor %lf\n", x, y, z, pu[2], pv[2]);

    Vector p0{0.0, h[0], 0.0};
    Vector p1{0.0, h[1], 1.0};
    Vector p2{1.0, h[2], 1.0};
    Vector e1 = VSub(p0, p1);
    Vector e2 = VSub(p2, p1);
    // Equal heights give (0, 1, 0), which bump_map and gouge_map both treat as no change. Swapping
    // the factors would turn the normal over.
    n = VNormalize(VCross(e2, e1));
    return true;
}

} // namespace

bool map(double x, double y, double z, Texture *texture, Image *image, double &u, double &v)
{
    Turbulent_Point(x, y, z, texture);

    // Planar sets only the coordinates that its gradient names, so the other one relies on this 0.
    u = 0.0;
    v = 0.0;
    bool inside;
    switch (image->Map_Type) {
    case 1: inside = Spherical(x, y, z, image, u, v); break;
    case 2: inside = Cylindrical(x, y, z, image, u, v); break;
    case 5: inside = Torus(x, y, z, image, u, v); break;
    default: inside = Planar(x, y, z, image, u, v); break;
    }
    if (!inside)
        return false;

    // Flips v so that higher points get lower row numbers. The 0.001 keeps v = 0 inside the
    // picture: with a height of 200 it becomes 199.999, row 199, where exactly 200 would wrap to
    // row 0.
    v = image->Pixel_Height - (v + 0.001);
    u = Wrap(u, image->Pixel_Width);
    v = Wrap(v, image->Pixel_Height);

    if (Debugging())
        Console_Print(stdout, "\nmap %g %g %g xcoor %d ycoor %d ih %d iw %d\n", x, y, z, Trace_Int(u), Trace_Int(v),
                      image->Pixel_Height, image->Pixel_Width);
    if (!(u >= 0.0 && u < image->Pixel_Width && v >= 0.0 && v < image->Pixel_Height))
        Picture_Index_Out_Of_Range();
    return true;
}

int Image_Colour_At(Image *image, double u, double v, Colour &colour)
{
    if (image->Interpolation_Type == 2 || image->Interpolation_Type == 4)
        return Interpolated_Look_Up(image, u, v, colour);
    return Plain_Look_Up(image, u, v, colour);
}

void image_map(double x, double y, double z, Texture *texture, Colour &colour)
{
    Image *image = texture->Image_Map;
    double u, v;
    if (!map(x, y, z, texture, image, u, v)) {
        // Off the picture the colour is replaced, whereas a hit adds to what is already there.
        colour = Colour{1.0, 1.0, 1.0, 1.0};
        return;
    }
    Image_Colour_At(image, u, v, colour);
}

void bump_map(double x, double y, double z, Texture *texture, Vector &normal)
{
    Vector n;
    if (!Bump_Normal(x, y, z, texture, n))
        return;

    Vector N = normal;
    Vector t{-N.z, 0.0, N.x};
    // t is level and at right angles to N, but vanishes when N points along the y axis. N is then
    // snapped to straight up or down and t set to the x axis, so that VNormalize does not get a
    // zero vector.
    if (VLength(t) < 1.0000000000000003e-09) {
        N = std::fabs(N.y - 1.0) < 0.001 ? Vector{0.0, 1.0, 0.0} : Vector{0.0, -1.0, 0.0};
        t = Vector{1.0, 0.0, 0.0};
    }
    t = VNormalize(t);
    Vector b = VNormalize(VCross(t, N));
    normal = VNormalize(VAdd(VAdd(VScale(t, n.x), VScale(N, n.y)), VScale(b, n.z)));
}

void gouge_map(double x, double y, double z, Texture *texture, Vector &normal)
{
    Vector n;
    if (!Bump_Normal(x, y, z, texture, n))
        return;

    const Vector N = normal;
    // Shifts the picture's normal by the difference between N and (0, 1, 0), so a flat spot gives
    // N itself and d becomes zero.
    Vector m = VNormalize(VAdd(n, Vector{N.x, N.y - 1.0, N.z}));
    Vector d = VSub(m, N);
    // Subtracting d leans the normal away from m by as much as m departs from N.
    normal = VNormalize(VSub(N, d));
}

Texture *material_map(const Vector &point, Texture *texture)
{
    Vector p = point;
    if (texture->Texture_Transformation != nullptr)
        MInverseTransformVector(p, point, *texture->Texture_Transformation);

    Image *image = texture->Material_Map;
    // A point off the picture keeps index 0 and so gets the first material.
    int index = 0;
    double u, v;
    if (map(p.x, p.y, p.z, texture, image, u, v)) {
        Colour c{0.0, 0.0, 0.0, 0.0};
        int looked_up = Image_Colour_At(image, u, v, c);
        if (image->Has_Palette())
            index = looked_up;
        else
            index = static_cast<int>(c.Red * 255.0);
    }
    int count = texture->Number_Of_Materials;
    // Wraps indices past the end of the list: 7 with 3 materials picks number 1. The count must
    // not be 0.
    if (index >= count)
        index = index % count;
    return (*texture->Materials)[index];
}
