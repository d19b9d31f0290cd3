/*
 * Tests how a point in space is placed on a picture and what the picture then does to a colour, a
 * surface normal or the choice of a material. Each test builds a small picture, hangs it on a
 * texture with Map_Texture and calls the mapping functions directly, comparing with values worked
 * out by hand. Placement through map is tested first, then pixel look-up, and then the image,
 * bump, gouge and material maps that depend on both. The fixtures share the global Options, whose
 * DEBUGGING bit must be clear unless a test wants trace output.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "driver/error.h"
#include "driver/globals.h"
#include "imagefiles/image.h"
#include "language/parse.h"
#include "scene/arena.h"
#include "scene/matrices.h"
#include "textures/maps.h"
#include "textures/picture_fixtures.h"
#include "textures/texture.h"

namespace {

// The tests do not free their textures or pictures themselves; TearDown ends each one with
// Free_Scene.
class Picture_Maps : public testing::Test {
protected:
    void SetUp() override { Options &= ~DEBUGGING; }
    void TearDown() override
    {
        // Tests that set DEBUGGING do not clear it themselves; without this, trace lines would
        // spill into the output of later tests.
        Options &= ~DEBUGGING;
        Free_Scene();
    }

    static Image *Blank(int width, int height)
    {
        // The cast comes before the multiplication, so the product is formed in size_t and not in
        // int.
        return Rgb_Picture(width, height, std::vector<Rgb>(size_t(width) * height, Rgb{0, 0, 0}));
    }

    // 2 x 2: indices 0 1 / 2 3, reds 0, 40, 80, 160, alphas 0, 51, 102, 255.
    static Image *Four_Colours()
    {
        return Palette_Picture(2, 2, {0, 1, 2, 3},
                               {{0, 0, 0, 0}, {40, 0, 0, 51}, {80, 0, 0, 102}, {160, 0, 0, 255}});
    }

    // The same picture serves as image, bump and material map, so one texture suits all the
    // mapping functions. The texture holds pointers, so flags a test sets on the picture later
    // take effect.
    static Texture *Map_Texture(Image *image)
    {
        Texture *t = Get_Texture();
        t->Image_Map = image;
        t->Bump_Map = image;
        t->Material_Map = image;
        return t;
    }
};

// One point with its expected place in pixels of a 100 x 100 picture. When inside is false, u and
// v are not compared.
struct Projection_Case {
    const char *name;
    int map_type;
    Vector gradient;
    short once;
    Vector p;
    bool inside;
    double u, v;
};

TEST_F(Picture_Maps, ProjectionsPlaceHandWorkedPoints)
{
    // A positive component of the gradient runs its axis across the picture, a negative one down
    // it. So x = 0.25 gives u = 25 and y = 0.75 gives v = 100 - (75 + 0.001) = 24.999.
    const Vector standard{1, -1, 0};
    // For the torus the first component is not a direction but the distance from the axis to the
    // centre circle. Hence (3, 0, 0) is on the outer equator of a tube of radius 1, and (1, 0, 0)
    // on the inner one.
    const Vector torus{2, 0, 0}; // major radius 2
    const Projection_Case cases[] = {
        {"planar", 0, standard, 0, {0.25, 0.75, 7}, true, 25, 24.999},
        {"planar below zero repeats", 0, standard, 0, {-0.25, 0.5, 0}, true, 75, 49.999},
        {"planar above one repeats", 0, standard, 0, {1.25, 2.5, 0}, true, 25, 49.999},
        {"planar bottom edge flips to the last line", 0, standard, 0, {0.5, 0, 0}, true, 50, 99.999},
        {"planar same sign: the later axis wins", 0, {1, 0, 2}, 0, {0.1, 0.3, 0.6}, true, 60, 99.999},
        {"planar z across v", 0, {0, 0, -1}, 0, {0.5, 0.9, 0.3}, true, 0, 69.999},
        {"map type 3 is planar", 3, standard, 0, {0.25, 0.75, 0}, true, 25, 24.999},
        {"map type -1 is planar", -1, standard, 0, {0.25, 0.75, 0}, true, 25, 24.999},
        {"planar once inside", 0, standard, 1, {0.25, 0.75, 0}, true, 25, 24.999},
        {"planar once x beyond 1", 0, standard, 1, {1.5, 0.5, 0}, false, 0, 0},
        {"planar once y below 0", 0, standard, 1, {0.5, -0.1, 0}, false, 0, 0},
        {"spherical equator", 1, standard, 0, {1, 0, 0}, true, 0, 49.999},
        {"spherical pole wraps", 1, standard, 0, {0, 1, 0}, true, 0, 99.999},
        {"spherical z negative", 1, standard, 0, {0, 0, -2}, true, 75, 49.999},
        {"spherical z positive", 1, standard, 0, {0, 0, 1}, true, 25, 49.999},
        {"spherical x negative", 1, standard, 0, {-3, 0, 0}, true, 50, 49.999},
        {"spherical 45 degrees up", 1, standard, 0, {1, 1, 0}, true, 0, 24.999},
        {"spherical ignores once", 1, standard, 1, {5, 0, 0}, true, 0, 49.999},
        {"spherical centre", 1, standard, 0, {0, 0, 0}, false, 0, 0},
        {"cylindrical", 2, standard, 0, {0, 0.25, 1}, true, 25, 74.999},
        {"cylindrical below zero", 2, standard, 0, {-1, -0.5, 0}, true, 50, 49.999},
        {"cylindrical once above 1", 2, standard, 1, {1, 1.2, 0}, false, 0, 0},
        {"cylindrical axis", 2, standard, 0, {0, 0.5, 0}, false, 0, 0},
        {"torus outer equator", 5, torus, 0, {3, 0, 0}, true, 0, 49.999},
        {"torus top", 5, torus, 0, {2, 1, 0}, true, 0, 24.999},
        {"torus bottom", 5, torus, 0, {2, -1, 0}, true, 0, 74.999},
        {"torus inner equator", 5, torus, 0, {1, 0, 0}, true, 0, 99.999},
        {"torus centre circle", 5, torus, 0, {2, 0, 0}, true, 0, 99.999},
        {"torus centre circle on z", 5, torus, 0, {0, 0, 2}, true, 25, 99.999},
        {"torus axis", 5, torus, 0, {0, 5, 0}, false, 0, 0},
    };
    // One picture serves all rows: each sets its type, gradient and once flag anew, so nothing
    // carries over from the row before.
    Image *image = Blank(100, 100);
    Texture *texture = Map_Texture(image);
    for (const Projection_Case &c : cases) {
        image->Map_Type = c.map_type;
        image->Image_Gradient = c.gradient;
        image->Once_Flag = c.once;
        double u = -1, v = -1;
        bool inside = map(c.p.x, c.p.y, c.p.z, texture, image, u, v);
        EXPECT_EQ(inside, c.inside) << c.name;
        // Also leaves the row when the two answers disagree; the mismatch is already recorded, and
        // the coordinates would mean nothing.
        if (!inside || !c.inside)
            continue;
        EXPECT_NEAR(u, c.u, 1e-9) << c.name;
        EXPECT_NEAR(v, c.v, 1e-9) << c.name;
    }
}

TEST_F(Picture_Maps, PointAHairBelowZeroWrapsIntoTheLastColumn)
{
    // -1e-16 + 100 rounds to 100 itself, one past the last column.
    std::vector<Rgb> pixels(100 * 100, Rgb{0, 0, 0});
    // For y = 0.75 the line is 24.999, cut to 24, so this is the last pixel of that line. All
    // others are black, and a red result proves that this one was read.
    pixels[24 * 100 + 99] = Rgb{255, 0, 0};
    Image *image = Rgb_Picture(100, 100, pixels);
    Texture *texture = Map_Texture(image);
    double u, v;
    ASSERT_TRUE(map(-1e-18, 0.75, 0, texture, image, u, v));
    // The limit must be strict: u = 100 would be used as column 100, one pixel beyond the line.
    EXPECT_LT(u, 100.0);
    EXPECT_EQ(static_cast<int>(u), 99);

    Colour c{0, 0, 0, 0};
    image_map(-1e-18, 0.75, 0, texture, c);
    EXPECT_EQ(c.Red, 1.0);
}

TEST_F(Picture_Maps, PointOffEveryPictureEndsTheRun)
{
    Image *image = Blank(4, 4);
    Texture *texture = Map_Texture(image);
    const double infinity = std::numeric_limits<double>::infinity();
    // Capture starts before the call because the message is printed on the way to the exception;
    // it is collected after the catch.
    testing::internal::CaptureStdout();
    // Without this flag the test would pass if map returned normally, since the checks in the
    // handler would not run.
    bool thrown = false;
    try {
        double u, v;
        map(infinity, 0.5, 0, texture, image, u, v);
    } catch (const Fatal_Error &e) {
        thrown = true;
        EXPECT_EQ(e.Exit_Code, 1);
        EXPECT_TRUE(e.Run_Close_All);
    }
    EXPECT_TRUE(thrown);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "\nPicture index out of range\n");
}

// index is the returned palette index. The two colour levels are what the look-up should add to
// the starting colour, before division by 255.
struct Look_Up_Case {
    const char *name;
    int interpolation;
    double u, v;
    int index;
    double red;   // on the 0 to 255 scale
    double alpha; // added to the starting 0.5, on the 0 to 255 scale
};

TEST_F(Picture_Maps, PixelLookUpsPlainAndInterpolated)
{
    // Bilinear at (0.25, 1.5) weighs column 0 by 0.75, column 1 by 0.25 and the lines equally: red
    // is 0.75 * 40 + 0.25 * 100 = 55. The indices give 0.75 * 1 + 0.25 * 2 = 1.25, returned as 1,
    // while the mean 1.5 in the wrapping case is returned as 2. Interpolated look-ups add no
    // alpha.
    const Look_Up_Case cases[] = {
        {"plain", 0, 1.7, 0.2, 1, 40, 51},
        {"plain lower left", 0, 0.25, 1.5, 2, 80, 102},
        {"unknown type is plain", 3, 0.25, 1.5, 2, 80, 102},
        {"bilinear", 2, 0.25, 1.5, 1, 55, 0},
        {"bilinear exact is the pixel to the right", 2, 1.0, 1.0, 2, 80, 0},
        {"bilinear samples wrap", 2, 1.5, 0.5, 2, 70, 0},
        {"inverse distance", 4, 0.25, 1.5, 1, 170.0 / 3.0, 0},
        {"inverse distance exact is the pixel above", 4, 1.0, 1.0, 1, 40, 0},
    };
    Image *image = Four_Colours();
    for (const Look_Up_Case &c : cases) {
        image->Interpolation_Type = c.interpolation;
        // A non-zero start shows that the look-up adds to the colour instead of replacing it.
        Colour colour{0.25, 0, 0, 0.5};
        int index = Image_Colour_At(image, c.u, c.v, colour);
        EXPECT_EQ(index, c.index) << c.name;
        EXPECT_NEAR(colour.Red, 0.25 + c.red / 255.0, 1e-12) << c.name;
        EXPECT_NEAR(colour.Alpha, 0.5 + c.alpha / 255.0, 1e-12) << c.name;
    }
}

TEST_F(Picture_Maps, TrueColourLookUpAddsRedGreenBlue)
{
    Image *image = Rgb_Picture(2, 1, {{0, 0, 0}, {255, 51, 102}});
    Colour colour{0.5, 0.5, 0.5, 0.25};
    // -1 tells the caller that a true colour picture has no palette index.
    EXPECT_EQ(Image_Colour_At(image, 1.5, 0.5, colour), -1);
    // 0.5 + 255/255 gives 1.5: the sum is not cut off at 1. Likewise 51/255 adds 0.2 and 102/255
    // adds 0.4, while alpha stays as it was.
    EXPECT_DOUBLE_EQ(colour.Red, 1.5);
    EXPECT_DOUBLE_EQ(colour.Green, 0.7);
    EXPECT_DOUBLE_EQ(colour.Blue, 0.9);
    EXPECT_EQ(colour.Alpha, 0.25);
}

TEST_F(Picture_Maps, ImageMapOutsideIsClearWhite)
{
    Image *image = Four_Colours();
    image->Once_Flag = 1;
    Texture *texture = Map_Texture(image);
    // Starting from 0.5 tells setting from adding: outside the picture each component becomes 1.0,
    // not 1.5.
    Colour colour{0.5, 0.5, 0.5, 0.5};
    image_map(1.5, 0.5, 0, texture, colour);
    EXPECT_EQ(colour.Red, 1.0);
    EXPECT_EQ(colour.Green, 1.0);
    EXPECT_EQ(colour.Blue, 1.0);
    EXPECT_EQ(colour.Alpha, 1.0);

    // Inside, the pixel's colour (alpha too) is added: (0.75, 0.75) is on
    // the upper right pixel.
    colour = Colour{0.5, 0, 0, 0};
    image_map(0.75, 0.75, 0, texture, colour);
    EXPECT_DOUBLE_EQ(colour.Red, 0.5 + 40 / 255.0);
    EXPECT_DOUBLE_EQ(colour.Alpha, 51 / 255.0);
}

TEST_F(Picture_Maps, TraceLinesOfMapAndLookUp)
{
    Image *image = Blank(100, 100);
    Texture *texture = Map_Texture(image);
    Options |= DEBUGGING;
    testing::internal::CaptureStdout();
    Colour colour{0, 0, 0, 0};
    image_map(0.25, 0.75, 0, texture, colour);
    // The coordinates are printed cut to whole numbers, so 24.999 appears as 24. The index is -1
    // because the picture has no palette.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "\nmap 0.25 0.75 0 xcoor 25 ycoor 24 ih 100 iw 100\n"
                                                      "\n no_interpolation index -1 xc 25 yc 24 \n");
}

// 3 x 3 palette picture read by index: around the point (0.5, 0.5) the
// three samples are pixel (1, 1) index 2, (0, 2) index 1 and (2, 2) index 3.
// With BUMPSIZE 0.5 the heights are 1, 0.5 and 1.5 and the picture's own
// normal is (-1, 1, 0.5) / 1.5.
class Bump_Maps : public Picture_Maps {
protected:
    Texture *Texture_ = nullptr;
    // The base version runs first to clear DEBUGGING; its TearDown is inherited and frees the
    // picture made here.
    void SetUp() override
    {
        Picture_Maps::SetUp();
        // The four palette entries cover the indices 0 to 3; their colours do not matter, since
        // clearing Use_Colour_Flag makes the index itself the height.
        Image *image = Palette_Picture(3, 3, {0, 0, 0, 0, 2, 0, 1, 0, 3}, std::vector<Image_Colour>(4));
        image->Use_Colour_Flag = 0;
        Texture_ = Map_Texture(image);
        Texture_->Bump_Amount = 0.5;
    }
};

struct Normal_Case {
    const char *name;
    Vector normal;
    Vector expected;
};

void Expect_Near(const Vector &a, const Vector &b, const char *name)
{
    EXPECT_NEAR(a.x, b.x, 1e-12) << name;
    EXPECT_NEAR(a.y, b.y, 1e-12) << name;
    EXPECT_NEAR(a.z, b.z, 1e-12) << name;
}

TEST_F(Bump_Maps, BumpMapTurnsThePictureNormalIntoTheSurfaceFrame)
{
    // The y part of the picture's normal, 2/3, goes along the surface normal in every row. The
    // nearly vertical normal must match the vertical one to 1e-12, closer than its own tilt of
    // 1e-10.
    const Normal_Case cases[] = {
        {"up", {0, 1, 0}, {-2.0 / 3, 2.0 / 3, 1.0 / 3}},
        {"almost up", {1e-10, 1, 0}, {-2.0 / 3, 2.0 / 3, 1.0 / 3}},
        {"down", {0, -1, 0}, {-2.0 / 3, -2.0 / 3, -1.0 / 3}},
        {"towards z", {0, 0, 1}, {2.0 / 3, 1.0 / 3, 2.0 / 3}},
    };
    for (const Normal_Case &c : cases) {
        // The map overwrites the normal it is given, so each row works on a copy.
        Vector n = c.normal;
        bump_map(0.5, 0.5, 0, Texture_, n);
        Expect_Near(n, c.expected, c.name);
    }
}

TEST_F(Bump_Maps, GougeMapMirrorsThePictureNormal)
{
    // Relative to y, the slopes of the bump case change sign and halve: (-1, 1, 0.5) becomes (0.5,
    // 1, -0.25), that is (2, 4, -1) with length sqrt(21).
    const double r = std::sqrt(21.0);
    const Vector towards_z{2 / r, 1 / r, 2 - 4 / r};
    // Before this division the vector is about (0.436, 0.218, 1.127), of length 1.228, so the
    // expected normal has to be brought to unit length.
    const double l = std::sqrt(towards_z.x * towards_z.x + towards_z.y * towards_z.y + towards_z.z * towards_z.z);
    const Normal_Case cases[] = {
        {"up", {0, 1, 0}, {2 / r, 4 / r, -1 / r}},
        {"towards z", {0, 0, 1}, {towards_z.x / l, towards_z.y / l, towards_z.z / l}},
    };
    for (const Normal_Case &c : cases) {
        Vector n = c.normal;
        gouge_map(0.5, 0.5, 0, Texture_, n);
        Expect_Near(n, c.expected, c.name);
    }
}

TEST_F(Bump_Maps, FlatOrMissedPictureLeavesTheNormal)
{
    const double k = 1 / std::sqrt(14.0);
    const Vector slanted{k, 2 * k, 3 * k};
    // Equal indices give three equal heights and so no slope, whatever the bump amount. The
    // slanted normal would show any stray change of frame.
    Texture *flat = Map_Texture(Palette_Picture(2, 2, {1, 1, 1, 1}, std::vector<Image_Colour>(2)));
    flat->Bump_Amount = 3;
    flat->Bump_Map->Use_Colour_Flag = 0;
    Vector n = slanted;
    bump_map(0.3, 0.6, 0, flat, n);
    Expect_Near(n, slanted, "flat");

    Texture_->Bump_Map->Once_Flag = 1;
    n = slanted;
    bump_map(2.0, 0.5, 0, Texture_, n);
    Expect_Near(n, slanted, "off the picture");
    // n still holds the result of bump_map, which the check above requires to be unchanged.
    gouge_map(2.0, 0.5, 0, Texture_, n);
    Expect_Near(n, slanted, "off the picture, gouge");
}

TEST_F(Bump_Maps, HeightsFromColourWeighRedByPoint229)
{
    // Only the third sample's pixel is red.
    std::vector<Rgb> pixels(9, Rgb{0, 0, 0});
    // Pixel (2, 2) is the third sample, so only its height is non-zero, 0.229 for full red. The
    // slope appears in x alone and the normal is (-0.229, 1, 0) before scaling.
    pixels[2 * 3 + 2] = Rgb{255, 0, 0};
    Texture *texture = Map_Texture(Rgb_Picture(3, 3, pixels));
    texture->Bump_Amount = 1;
    Vector n{0, 1, 0};
    bump_map(0.5, 0.5, 0, texture, n);
    const double l = std::sqrt(1 + 0.229 * 0.229);
    Expect_Near(n, Vector{-0.229 / l, 1 / l, 0}, "red");
}

TEST_F(Bump_Maps, TraceLineNamesTheThirdSample)
{
    Options |= DEBUGGING;
    testing::internal::CaptureStdout();
    Vector n{0, 1, 0};
    bump_map(0.5, 0.5, 0, Texture_, n);
    std::string out = testing::internal::GetCapturedStdout();
    // The first sample is at (1.5, 1.499); the third is one pixel further in both directions. A
    // search is used because the captured text may hold other trace lines too.
    EXPECT_NE(out.find("Bump Map 0.5 0.5 0 xcoor 2.500000 ycoor 2.499000\n"), std::string::npos) << out;
}

TEST_F(Picture_Maps, MaterialMapSelectsByIndexModuloTheCount)
{
    Texture *a = Get_Texture(), *b = Get_Texture(), *c = Get_Texture();
    std::vector<Texture *> materials{a, b, c};
    // Five palette entries make index 4 valid. With three materials the indices 4, 3 and 2 leave
    // 1, 0 and 2, which select b, a and c.
    Texture *map_texture = Map_Texture(Palette_Picture(3, 1, {4, 3, 2}, std::vector<Image_Colour>(5)));
    map_texture->Colour_Pattern = MATERIAL_MAP_TEXTURE;
    // The texture keeps a pointer to this local vector, so the vector has to outlive the look-ups.
    map_texture->Materials = &materials;
    map_texture->Number_Of_Materials = 3;

    struct {
        double x;
        // The three x values are the middles of the columns: 1/6 * 3 = 0.5, then 1.5 and 2.5.
        Texture *expected;
    } cases[] = {{1.0 / 6, b}, {0.5, a}, {5.0 / 6, c}};
    for (const auto &k : cases)
        EXPECT_EQ(material_map(Vector{k.x, 0.5, 0}, map_texture), k.expected) << k.x;

    map_texture->Material_Map->Once_Flag = 1;
    // A point off a once-only picture has no index and gets the first material.
    EXPECT_EQ(material_map(Vector{1.5, 0.5, 0}, map_texture), a);

    // The texture's transformation places the picture.
    map_texture->Texture_Transformation = Get_Transformation();
    // Moving the picture by 1/3 makes the point x = 0.5 read the picture at 1/6, column 0, so b
    // replaces the a found there before.
    Get_Translation_Transformation(*map_texture->Texture_Transformation, Vector{1.0 / 3, 0, 0});
    EXPECT_EQ(material_map(Vector{0.5, 0.5, 0}, map_texture), b);

    // Without a palette the red level picks: 127 and 200 of 255.
    Texture *by_red = Map_Texture(Rgb_Picture(2, 1, {{127, 0, 0}, {200, 0, 0}}));
    by_red->Materials = &materials;
    by_red->Number_Of_Materials = 3;
    // 127 leaves 1 when divided by 3 and 200 leaves 2, hence b and c.
    EXPECT_EQ(material_map(Vector{0.25, 0.5, 0}, by_red), b);
    EXPECT_EQ(material_map(Vector{0.75, 0.5, 0}, by_red), c);
}

} // namespace
