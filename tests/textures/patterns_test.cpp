/*
 * Checks Colour_At pattern by pattern, against colours and values worked out by hand or rebuilt
 * from the noise functions. A test builds a Texture with Make, and Evaluate runs it at one point
 * from a chosen starting colour, which shows whether a pattern replaces, adds to or ignores what
 * was there. With the Ramp map a pattern's raw value can be read straight from the red channel.
 * The tests depend on noise tables filled once per suite, on the global Options and, for the
 * turbulence counts, on the per-thread statistics. The last one covers both colours and normals
 * and looks for heap memory kept and textures altered.
 */
#include "textures/patterns.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <malloc.h>
#include <numbers>
#include <string>

#include "driver/globals.h"
#include "scene/matrices.h"
#include "textures/noise.h"
#include "textures/normals.h"

namespace {

// A map whose colour at v is (v, v, v, v): the pattern's value shows through.
Colour_Map_Entry Ramp_Entry{0.0, 1.0, {0.0, 0.0, 0.0, 0.0}, {1.0, 1.0, 1.0, 1.0}};
// One entry spans the whole range 0 to 1. Textures hold a pointer to this shared map, so a test
// that edited it would affect the others.
Colour_Map Ramp{1, &Ramp_Entry};

// The two alphas differ from each other and from 0 and 1, so a lost or swapped alpha shows up in
// the comparisons.
Colour Red{1.0, 0.0, 0.0, 0.25};
Colour Blue{0.0, 0.0, 1.0, 0.5};

// A null map makes a pattern fall back on its built-in colours, if it has any. Tiles, gradient and
// transformation stay zero or null until the test sets them.
Texture Make(int pattern, Colour_Map *map = nullptr, double turbulence = 0.0)
{
    Texture t{};
    t.Colour_Pattern = pattern;
    t.Colour_Map = map;
    t.Turbulence_Amount = turbulence;
    t.Frequency = 1.0;
    return t;
}

// Colour_At works on the colour it is given, so start is part of the input. The default of zero
// suits patterns that add their result.
Colour Evaluate(Texture &t, double x, double y, double z, Colour start = {0.0, 0.0, 0.0, 0.0})
{
    Colour c = start;
    Colour_At(c, &t, Vector{x, y, z});
    return c;
}

// Pattern value seen through the ramp map.
double Value(Texture &t, double x, double y, double z) { return Evaluate(t, x, y, z).Red; }

// The small tolerance allows for rounding in the last digits of sums and map blends; it is far
// below any difference between two expected colours.
void Expect_Colour(const Colour &c, double r, double g, double b, double a, const std::string &what)
{
    EXPECT_NEAR(c.Red, r, 1e-15) << what;
    EXPECT_NEAR(c.Green, g, 1e-15) << what;
    EXPECT_NEAR(c.Blue, b, 1e-15) << what;
    EXPECT_NEAR(c.Alpha, a, 1e-15) << what;
}

// Initialize_Noise runs once for the suite, while Options is cleared around each test so that
// debug printing cannot carry over.
class PatternsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { Initialize_Noise(); }
    void SetUp() override { Options = 0; }
    void TearDown() override { Options = 0; }
};

TEST_F(PatternsTest, CheckerCellsAndNegativeCoordinates)
{
    Texture t = Make(CHECKER_TEXTURE);
    t.Colour1 = &Red;
    t.Colour2 = &Blue;
    // The cell numbers of x, y and z are added; an odd sum picks Colour1 and an even one Colour2.
    // A negative coordinate goes one cell below its truncated value, so -0.5 is in cell -1, -2.5
    // in cell -3 and the whole number -1.0 in cell -2.
    struct Case {
        double x, y, z;
        const Colour *expected;
    } cases[] = {
        {-1.0, 0.0, 0.0, &Blue}, // cell -2
        {-0.5, 0.0, 0.0, &Red},  // cell -1
        {0.5, 0.5, 0.5, &Blue},  // cell 0
        {1.5, 0.0, 0.0, &Red},
        {-0.5, -0.5, 0.5, &Blue}, // -1 + -1 + 0
        {2.0, 3.0, -2.5, &Blue},  // 2 + 3 - 3
    };
    // None of this may survive in the result: the checker replaces the colour instead of adding to
    // it.
    const Colour garbage{9.0, 9.0, 9.0, 9.0};
    for (const Case &c : cases) {
        Colour got = Evaluate(t, c.x, c.y, c.z, garbage);
        Expect_Colour(got, c.expected->Red, c.expected->Green, c.expected->Blue,
                      c.expected->Alpha, "checker at " + std::to_string(c.x));
    }
    // A missing colour leaves the result as it was.
    t.Colour1 = nullptr;
    // The point lies in cell -1, an odd one, so the missing Colour1 is the one asked for.
    Expect_Colour(Evaluate(t, -0.5, 0.0, 0.0, garbage), 9.0, 9.0, 9.0, 9.0, "no Colour1");
}

TEST_F(PatternsTest, CheckerTextureEvaluatesTheFirstTileOnly)
{
    Texture red = Make(COLOUR_TEXTURE);
    red.Colour1 = &Red;
    Texture blue = Make(COLOUR_TEXTURE);
    blue.Colour1 = &Blue;
    red.Next_Texture = &blue; // never reached: only the first tile texture counts

    // The second tile is itself a checker, moved by its own transformation on
    // top of the outer one's space.
    Transformation shift;
    Get_Translation_Transformation(shift, Vector{1.0, 0.0, 0.0});
    Texture inner = Make(CHECKER_TEXTURE);
    inner.Colour1 = &Red;
    inner.Colour2 = &Blue;
    inner.Texture_Transformation = &shift;

    Texture t = Make(CHECKER_TEXTURE_TEXTURE);
    t.Tile1 = &red;
    t.Tile2 = &inner;
    // If blue were also evaluated, the blue part would be 1 and the alpha 0.75 instead of 0.25.
    Expect_Colour(Evaluate(t, -0.5, 0.0, 0.0), 1.0, 0.0, 0.0, 0.25, "odd cell, tile 1");
    // (0.5, 0, 0) is even outside; inside the tile it is -0.5, odd: red.
    Expect_Colour(Evaluate(t, 0.5, 0.0, 0.0), 1.0, 0.0, 0.0, 0.25, "even cell, tile 2");

    // The point is in an even cell, which now has no tile, so the starting colour has to come back
    // as it was.
    t.Tile2 = nullptr;
    Expect_Colour(Evaluate(t, 0.5, 0.0, 0.0, Colour{0.1, 0.2, 0.3, 0.4}), 0.1, 0.2, 0.3, 0.4,
                  "empty tile");
}

TEST_F(PatternsTest, ValuesWorkedOutByHand)
{
    const double half_pi = std::numbers::pi / 2.0;
    Texture onion_t = Make(ONION_TEXTURE, &Ramp);
    Texture leopard_t = Make(LEOPARD_TEXTURE, &Ramp);
    Texture wood_t = Make(WOOD_TEXTURE, &Ramp);
    Texture marble_t = Make(MARBLE_TEXTURE, &Ramp);
    Texture gradient_x = Make(GRADIENT_TEXTURE, &Ramp);
    // The gradient's parts act only as switches for the axes. The 2 does not stretch the pattern:
    // |-3.25| still gives its fraction, 0.25.
    gradient_x.Gradient = Vector{2.0, 0.0, 0.0};
    Texture gradient_yz = Make(GRADIENT_TEXTURE, &Ramp);
    // The minus sign has no effect and x is switched off: y = 1.25 gives 0.25 and z = -0.5 gives
    // 0.5, together 0.75.
    gradient_yz.Gradient = Vector{0.0, -1.0, 0.5};
    Texture gradient_xy = Make(GRADIENT_TEXTURE, &Ramp);
    // Sums above 1 wrap round: 0.75 + 0.5 is 1.25, which becomes 0.25.
    gradient_xy.Gradient = Vector{1.0, 1.0, 0.0};

    // Onion takes the fraction of the distance from the origin: (1.5, 2, 0) is 2.5 away and gives
    // 0.5. Wood uses the distance in x and y alone, so 0.3, 0.4 lies at 0.5, the peak of the
    // triangle wave. Marble uses x alone, and -1.75 has the fraction 0.75, which the wave turns
    // into 0.5.
    struct Case {
        const char *what;
        Texture *t;
        double x, y, z, v;
    } cases[] = {
        {"onion at distance 2.5", &onion_t, 1.5, 2.0, 0.0, 0.5},
        {"onion at distance 0.75", &onion_t, 0.0, 0.0, -0.75, 0.75},
        {"leopard at pi/2", &leopard_t, half_pi, half_pi, half_pi, 1.0},
        {"leopard at 0", &leopard_t, 0.0, 0.0, 0.0, 0.0},
        {"wood ring at 0.5", &wood_t, 0.5, 0.0, 7.0, 1.0},
        {"wood ring at 1.0", &wood_t, 1.0, 0.0, -3.0, 0.0},
        {"wood ring at 0.3,0.4", &wood_t, 0.3, 0.4, 0.0, 1.0},
        {"marble at 0.25", &marble_t, 0.25, 5.0, 5.0, 0.5},
        {"marble at -1.75", &marble_t, -1.75, 0.0, 0.0, 0.5},
        {"gradient |x| at -3.25", &gradient_x, -3.25, 0.7, 0.7, 0.25},
        {"gradient y and z", &gradient_yz, 5.9, 1.25, -0.5, 0.75},
        {"gradient x+y past 1", &gradient_xy, 0.75, -2.5, 9.0, 0.25},
    };
    for (const Case &c : cases)
        EXPECT_NEAR(Value(*c.t, c.x, c.y, c.z), c.v, 1e-15) << c.what;
}

TEST_F(PatternsTest, ColoursWithoutAMap)
{
    Texture wood_t = Make(WOOD_TEXTURE);
    Texture marble_t = Make(MARBLE_TEXTURE);
    Texture onion_t = Make(ONION_TEXTURE);
    Texture gradient_t = Make(GRADIENT_TEXTURE);
    gradient_t.Gradient = Vector{1.0, 0.0, 0.0};
    // The odd alpha shows that these patterns leave Alpha alone when they have no map.
    const Colour start{0.0, 0.0, 0.0, 0.125};
    // Rings: v = 1 (dark band) and v = 0 (light band).
    Expect_Colour(Evaluate(wood_t, 0.5, 0.0, 0.0, start), 0.4, 0.133, 0.066, 0.125, "wood dark");
    Expect_Colour(Evaluate(wood_t, 1.0, 0.0, 0.0, start), 0.666, 0.312, 0.2, 0.125, "wood light");
    // x = 0.25 gives the wave value 0.5, which falls in a coloured band.
    Expect_Colour(Evaluate(marble_t, 0.25, 0.0, 0.0, start), 0.9, 0.4, 0.4, 0.125, "marble 0.5");
    // 2 x 0.45 is exactly the double 0.9: nothing is added.
    Expect_Colour(Evaluate(marble_t, 0.45, 0.0, 0.0, start), 0.0, 0.0, 0.0, 0.125, "marble 0.9");
    Expect_Colour(Evaluate(onion_t, 0.0, 2.5, 0.0, start), 0.5, 0.5, 0.5, 0.125, "onion grey");
    // Gradient has no built-in colours, so without a map it adds nothing.
    Expect_Colour(Evaluate(gradient_t, 0.5, 0.0, 0.0, start), 0.0, 0.0, 0.0, 0.125, "gradient");
}

TEST_F(PatternsTest, NoisePatternsReadTheNoise)
{
    const double x = 0.3, y = 1.7, z = -2.2;
    // The large turbulence must make no difference: the expected value is the noise at the unmoved
    // point. Granite below is tested the same way.
    Texture spotted_t = Make(SPOTTED_TEXTURE, &Ramp, 5.0);
    EXPECT_EQ(Value(spotted_t, x, y, z), Noise(x, y, z));

    double granite_v = 0.0;
    for (int i = 0; i < 6; i++) {
        // Six octaves, with frequencies 4 to 128 and weights 1 to 1/32. Each term is at most half
        // its weight, so the sum stays below 0.985 and inside the ramp.
        double f = std::ldexp(4.0, i);
        granite_v += std::fabs(0.5 - Noise(x * f, y * f, z * f)) / std::ldexp(1.0, i);
    }
    Texture granite_t = Make(GRANITE_TEXTURE, &Ramp, 5.0);
    EXPECT_NEAR(Value(granite_t, x, y, z), granite_v, 1e-15);

    Texture bozo_t = Make(BOZO_TEXTURE, &Ramp, 0.5);
    Vector d;
    DTurbulence(d, x, y, z);
    // Each coordinate moves by its own component of DTurbulence, scaled by the amount 0.5.
    EXPECT_EQ(Value(bozo_t, x, y, z), Noise(x + d.x * 0.5, y + d.y * 0.5, z + d.z * 0.5));

    // Every agate band without a map puts 1 - v into blue.
    Texture agate_t = Make(AGATE_TEXTURE);
    Colour a = Evaluate(agate_t, x, y, z);
    EXPECT_GE(a.Blue, 0.0);
    EXPECT_LE(a.Blue, 1.0);
    EXPECT_EQ(a.Alpha, 0.0);
    Texture agate_map = Make(AGATE_TEXTURE, &Ramp);
    // The same point with the ramp yields v itself, so 1 - v must agree with the blue found
    // without a map.
    EXPECT_NEAR(1.0 - Value(agate_map, x, y, z), a.Blue, 1e-15);
}

// Which patterns displace the point by the texture's turbulence: counted by
// the DNoise calls that seven-octave turbulence makes.
TEST_F(PatternsTest, TurbulentPointOnlyWhereThePatternUsesIt)
{
    // The two counts are for turbulence 0 and 0.75. A 7 means one DTurbulence call, and a 0 means
    // the point was not displaced that way.
    struct Case {
        int pattern;
        long dnoise_without, dnoise_with;
    } cases[] = {
        {BOZO_TEXTURE, 0, 7},     {LEOPARD_TEXTURE, 0, 7}, {ONION_TEXTURE, 0, 7},
        {GRADIENT_TEXTURE, 0, 7}, {PAINTED2_TEXTURE, 0, 7},
        {AGATE_TEXTURE, 0, 0},    {SPOTTED_TEXTURE, 0, 0}, {GRANITE_TEXTURE, 0, 0},
        {MARBLE_TEXTURE, 0, 0},   {WOOD_TEXTURE, 7, 7}, // wood always takes DTurbulence
    };
    for (const Case &c : cases) {
        for (double amount : {0.0, 0.75}) {
            Texture t = Make(c.pattern, &Ramp, amount);
            t.Gradient = Vector{1.0, 1.0, 1.0};
            // The counters run on between evaluations, so each count needs a fresh start.
            This_Thread.Stats = Statistics{};
            Evaluate(t, 0.3, 0.6, 0.9);
            EXPECT_EQ(This_Thread.Stats.Calls_To_DNoise, amount == 0.0 ? c.dnoise_without : c.dnoise_with)
                << "pattern " << c.pattern << " turbulence " << amount;
        }
    }
    // Marble takes turbulence as a factor of its own.
    Texture marble_t = Make(MARBLE_TEXTURE, &Ramp, 0.5);
    // The turbulence is added to x before the triangle wave is taken, and y and z count only
    // through it.
    EXPECT_NEAR(Value(marble_t, 0.3, 0.6, 0.9), Triangle_Wave(0.3 + Turbulence(0.3, 0.6, 0.9) * 0.5),
                1e-15);
}

TEST_F(PatternsTest, DispatchAndRange)
{
    Texture none = Make(NO_TEXTURE);
    // Pattern 0 sets all four parts to zero, alpha included, whatever was there before.
    Expect_Colour(Evaluate(none, 1, 2, 3, Colour{5, 5, 5, 5}), 0, 0, 0, 0, "pattern 0 clears");
    Texture plain = Make(COLOUR_TEXTURE);
    plain.Colour1 = &Blue;
    // Blue is added to the start: 0.5 + 1 gives 1.5 with no clamping, and alpha becomes 0.5 + 0.5.
    Expect_Colour(Evaluate(plain, 1, 2, 3, Colour{0.5, 0.5, 0.5, 0.5}), 0.5, 0.5, 1.5, 1.0,
                  "pattern 1 adds all four");
    Texture unknown = Make(42);
    // A pattern number without a table row leaves the colour untouched.
    Expect_Colour(Evaluate(unknown, 1, 2, 3, Colour{0.5, 0, 0, 0}), 0.5, 0, 0, 0, "no row");
    Texture painted3_t = Make(PAINTED3_TEXTURE);
    Expect_Colour(Evaluate(painted3_t, 1, 2, 3, Colour{0.5, 0, 0, 0}), 0.5, 0, 0, 0, "painted3");

    // The inverse transformation puts the point in the pattern's space.
    Transformation shift;
    Get_Translation_Transformation(shift, Vector{0.5, 0.0, 0.0});
    Texture moved = Make(CHECKER_TEXTURE);
    moved.Colour1 = &Red;
    moved.Colour2 = &Blue;
    moved.Texture_Transformation = &shift;
    // 1.25 - 0.5 = 0.75 lies in cell 0 and gives blue. Without the shift, 1.25 would be in cell 1
    // and give red.
    EXPECT_EQ(Evaluate(moved, 1.25, 0.0, 0.0).Blue, 1.0); // 0.75 in the texture: even

    // Points past 1e17 are evaluated at the origin, untransformed.
    Texture leopard_t = Make(LEOPARD_TEXTURE, &Ramp);
    // With this shift a point moved to the origin would land on (-3, -3, -3), where leopard is not
    // 0. A result of 0 therefore shows that the transformation was skipped as well.
    Transformation far_shift;
    Get_Translation_Transformation(far_shift, Vector{3.0, 3.0, 3.0});
    leopard_t.Texture_Transformation = &far_shift;
    EXPECT_EQ(Value(leopard_t, 2e17, 0.0, 0.0), 0.0);
    EXPECT_EQ(Value(leopard_t, 0.0, -3e17, 0.0), 0.0);
    // Exactly 1e17 is still within the limit, so this point is transformed and evaluated as usual.
    EXPECT_GT(Value(leopard_t, 1e17, 4.0, 4.0), 0.0);
}

TEST_F(PatternsTest, Painted)
{
    Texture t = Make(PAINTED2_TEXTURE);
    const Colour garbage{9, 9, 9, 9};
    // Only the cells of x and z are added, so y = 7 has no say. An even sum gives green and an odd
    // one white, and the alpha is overwritten with 0.
    Expect_Colour(Evaluate(t, 0.5, 7.0, 0.5, garbage), 0, 1, 0, 0, "cells 0 + 0: green");
    Expect_Colour(Evaluate(t, -0.5, 7.0, 0.5, garbage), 1, 1, 1, 0, "cells -1 + 0: white");
    Expect_Colour(Evaluate(t, -1.0, 3.5, 0.0, garbage), 0, 1, 0, 0, "cells -2 + 0: green");
    Texture mapped = Make(PAINTED2_TEXTURE, &Ramp);
    // With a map, odd cells read it at 0.1 and even ones at 0.9: here 1 + 0 is odd, and 1 + 1 on
    // the next line is even.
    Expect_Colour(Evaluate(mapped, 1.5, 0.0, 0.5, garbage), 0.1, 0.1, 0.1, 0.1, "map at 0.1");
    Expect_Colour(Evaluate(mapped, 1.5, 0.0, 1.5, garbage), 0.9, 0.9, 0.9, 0.9, "map at 0.9");

    Texture p1 = Make(PAINTED1_TEXTURE);
    Vector d;
    DNoise(d, 0.3, 0.2, 0.1);
    // DNoise is added to the three colour parts and alpha is left alone. The starting 1 shows that
    // the pattern adds instead of replacing.
    Expect_Colour(Evaluate(p1, 0.3, 0.2, 0.1, Colour{1, 1, 1, 0.5}), 1 + d.x, 1 + d.y, 1 + d.z,
                  0.5, "painted1");
}

TEST_F(PatternsTest, DebugLines)
{
    const double half_pi = std::numbers::pi / 2.0;
    Texture checker_t = Make(CHECKER_TEXTURE);
    checker_t.Colour1 = &Red;
    checker_t.Colour2 = &Blue;
    Texture tiles = Make(CHECKER_TEXTURE_TEXTURE);
    // Tile2 stays null, so the case below uses -0.5, an odd cell, to reach Tile1.
    tiles.Tile1 = &checker_t;
    Texture gradient_t = Make(GRADIENT_TEXTURE, &Ramp);
    gradient_t.Gradient = Vector{1.0, 0.0, 0.0};
    Texture marble_t = Make(MARBLE_TEXTURE);
    Texture wood_t = Make(WOOD_TEXTURE);
    Texture onion_t = Make(ONION_TEXTURE);
    Texture leopard_t = Make(LEOPARD_TEXTURE);
    Texture spotted_t = Make(SPOTTED_TEXTURE);
    Texture painted2_t = Make(PAINTED2_TEXTURE);

    // The whole text is compared, so odd spacing such as "7noise" and the blank before marble's
    // newline is part of what is fixed. Gradient prints x as 3.25 because a switched-on axis is
    // made positive first, while y keeps its sign. The nested checker prints the outer line before
    // the tile's own, and painted2 prints the word checker.
    struct Case {
        Texture *t;
        double x, y, z;
        const char *expected;
    } cases[] = {
        {&checker_t, 0.5, -1, 2, "checker 0.5 -1 2\n"},
        {&tiles, -0.5, 0, 0, "checker_texture -0.5 0 0\nchecker -0.5 0 0\n"},
        {&gradient_t, -3.25, -2, 0, "gradient 3.25 -2 0 value 0.25\n"},
        {&marble_t, 0.25, 1, 1, "marble 0.25 1 1 noise 0.5 \n"},
        {&wood_t, 0.5, 0, 7, "wood 0.5 0 7noise 1\n"},
        {&onion_t, 0, 2.5, 0, "onion 0 2.5 0 noise 0.5\n"},
        {&leopard_t, half_pi, half_pi, half_pi, "leopard 1.5708 1.5708 1.5708 noise 1\n"},
        {&spotted_t, 1, 2, 3, "spotted 1 2 3\n"},
        {&painted2_t, -0.5, 7, 0.5, "checker -0.5 7 0.5\n"},
    };
    for (const Case &c : cases) {
        Options = DEBUGGING;
        testing::internal::CaptureStdout();
        Evaluate(*c.t, c.x, c.y, c.z);
        std::fflush(stdout);
        std::string out = testing::internal::GetCapturedStdout();
        // Cleared before the comparison, which also leaves printing off for the check after the
        // loop.
        Options = 0;
        EXPECT_EQ(out, c.expected);
    }

    // Without option z nothing is printed.
    testing::internal::CaptureStdout();
    Evaluate(wood_t, 0.5, 0, 7);
    std::fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)
// Every pattern, colour and normal, at several points with turbulence and a
// map: no heap memory is left in use afterwards and the textures are
// unchanged. (A pair of allocation and release would not show here; the
// renderer's allocation test counts those over a whole textured render.)
TEST_F(PatternsTest, EvaluationKeepsNoMemoryAndChangesNoTexture)
{
    Texture tile = Make(COLOUR_TEXTURE);
    tile.Colour1 = &Red;
    // Room for two textures per colour pattern, one without and one with a map, and one per normal
    // pattern. The filling loops do not check n against this size, so adding patterns to either
    // range means enlarging the array.
    Texture textures[2 * 17 + 9];
    int n = 0;
    for (int pattern = 0; pattern <= LEOPARD_TEXTURE; pattern++) {
        // No image is set up for these textures, so the image map pattern is left out.
        if (pattern == IMAGEMAP_TEXTURE)
            continue;
        for (Colour_Map *map : {static_cast<Colour_Map *>(nullptr), &Ramp}) {
            Texture &t = textures[n++];
            t = Make(pattern, map, 0.4);
            t.Colour1 = &Red;
            t.Colour2 = &Blue;
            // Both tiles point to the same plain texture, so the tiled checker has something to
            // evaluate in odd and even cells alike.
            t.Tile1 = t.Tile2 = &tile;
            t.Gradient = Vector{1.0, 1.0, 1.0};
        }
    }
    for (int pattern = WAVES; pattern <= BUMPY3; pattern++) {
        Texture &t = textures[n++];
        // Pattern 0 handles the colour, so these entries exercise just the normal patterns.
        t = Make(NO_TEXTURE, nullptr, 0.4);
        t.Normal_Pattern = pattern;
        t.Bump_Amount = 0.5;
    }
    Texture before[sizeof textures / sizeof textures[0]];
    // A byte copy also covers padding and pointers. It does not follow the pointers, so a change
    // inside the shared map or tile would not be noticed by the final memcmp.
    std::memcpy(static_cast<void *>(before), textures, sizeof textures);

    // uordblks is the number of heap bytes in use. Between the two readings there must be nothing
    // else that keeps memory, which is why the loop has no assertions or message strings.
    const std::size_t in_use = mallinfo2().uordblks;
    for (int i = 0; i < n; i++) {
        // One negative x, one inside the first cell and one several cells out: -2.3 gives the
        // point (-2.3, -1.15, 3.3).
        for (double x : {-2.3, 0.4, 7.9}) {
            Colour c{0.0, 0.0, 0.0, 0.0};
            Colour_At(c, &textures[i], Vector{x, 0.5 * x, 1.0 - x});
            Vector normal{0.0, 1.0, 0.0};
            Perturb_Normal(normal, &textures[i], Vector{x, 0.5 * x, 1.0 - x});
        }
    }
    EXPECT_EQ(mallinfo2().uordblks, in_use);
    EXPECT_EQ(std::memcmp(static_cast<void *>(before), textures, sizeof textures), 0);
}
#endif

} // namespace
