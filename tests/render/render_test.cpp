#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#include "render/render.h"
#include "render/render_fixtures.h"
#include "scene/vector.h"

namespace {

using Create_Ray_Test = Render_Test;

TEST_F(Create_Ray_Test, MapsPixelPositionsWithoutHalfPixelOffset)
{
    struct Case {
        int width, height;
        double x, y;
        Vector direction, up, right;
        Vector expected; // before normalising
    };
    const Vector z{0, 0, 1}, up{0, 1, 0}, right{1, 0, 0};
    const Case cases[] = {
        // Pixel (0, 0) looks along Direction + ((H/2 - 1)/H) Up - 0.5 Right.
        {4, 2, 0, 0, z, up, right, {-0.5, 0.0, 1}},
        {4, 4, 0, 0, z, up, right, {-0.5, 0.25, 1}},
        {4, 2, 2, 1, z, up, right, {0.0, -0.5, 1}},
        {4, 4, 1, 0, z, up, right, {-0.25, 0.25, 1}},
        // Fractional positions (supersamples) and the bottom line.
        {4, 4, 2.5, 1.5, z, up, right, {0.125, -0.125, 1}},
        {4, 4, 3, 3, z, up, right, {0.25, -0.5, 1}},
        // The lengths of the vectors set the field of view.
        {4, 4, 0, 0, {0, 0, 2}, {0, 3, 0}, {1.5, 0, 0}, {-0.75, 0.75, 2}},
    };
    for (const Case &c : cases) {
        Frame.Screen_Width = c.width;
        Frame.Screen_Height = c.height;
        Frame.View_Point.Direction = c.direction;
        Frame.View_Point.Up = c.up;
        Frame.View_Point.Right = c.right;
        Ray ray{};
        ray.Initial = {7, 8, 9};
        ray.Containing_Index = 3;
        ray.Quadric_Constants_Cached = 1;
        Create_Ray(&ray, c.width, c.height, c.x, c.y);
        Vector e = Unit(c.expected);
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " at " << c.x << "," << c.y);
        EXPECT_NEAR(ray.Direction.x, e.x, 1e-15);
        EXPECT_NEAR(ray.Direction.y, e.y, 1e-15);
        EXPECT_NEAR(ray.Direction.z, e.z, 1e-15);
        EXPECT_EQ(ray.Initial.x, 7);
        EXPECT_EQ(ray.Containing_Index, -1);
        EXPECT_EQ(ray.Quadric_Constants_Cached, 0);
    }
}

TEST_F(Create_Ray_Test, LineDirectionsAreCreateRaysBitForBit)
{
    // Widths that are and are not a multiple of four (the line may be worked
    // out four pixels at a time), and a view whose vectors are not round
    // numbers.
    Frame.View_Point.Direction = {0.3, -0.7, 1.9};
    Frame.View_Point.Up = {0.01, 1.1, 0.2};
    Frame.View_Point.Right = {1.3333, 0.05, -0.4};
    for (int width : {1, 2, 7, 64}) {
        Frame.Screen_Width = width;
        Frame.Screen_Height = 5;
        std::vector<Vector> line(static_cast<size_t>(width));
        for (int y = 0; y < Frame.Screen_Height; y++) {
            Primary_Directions(line.data(), width, Frame.Screen_Height, y);
            for (int x = 0; x < width; x++) {
                Ray ray;
                Create_Ray(&ray, width, Frame.Screen_Height, x, y);
                SCOPED_TRACE(testing::Message() << width << " wide, at " << x << "," << y);
                const Vector &d = line[size_t(x)];
                EXPECT_EQ(std::bit_cast<std::uint64_t>(d.x), std::bit_cast<std::uint64_t>(ray.Direction.x));
                EXPECT_EQ(std::bit_cast<std::uint64_t>(d.y), std::bit_cast<std::uint64_t>(ray.Direction.y));
                EXPECT_EQ(std::bit_cast<std::uint64_t>(d.z), std::bit_cast<std::uint64_t>(ray.Direction.z));
            }
        }
    }
}

using Trace_Test = Render_Test;

TEST_F(Trace_Test, MissGivesBlackOrFogColourAndDepthLimitGivesBlack)
{
    Probe *probe = Add_Probe();
    Ray ray = Primary({0, 0, 1});
    Colour c{9, 9, 9, 9};

    Trace(&ray, c);
    EXPECT_EQ(c.Red, 0);
    EXPECT_EQ(c.Alpha, 0);

    Frame.Fog_Distance = 10;
    Frame.Fog_Colour = {0.1, 0.2, 0.3, 0.4};
    Trace(&ray, c);
    EXPECT_EQ(c.Red, 0.1);
    EXPECT_EQ(c.Green, 0.2);
    EXPECT_EQ(c.Blue, 0.3);
    EXPECT_EQ(c.Alpha, 0.4);
    EXPECT_EQ(probe->Rays.size(), 2u);

    // Five levels below a primary ray are traced; the sixth is black and
    // tests no object, fog or not.
    This_Thread.Trace_Level = 5;
    Trace(&ray, c);
    EXPECT_EQ(probe->Rays.size(), 3u);
    This_Thread.Trace_Level = 6;
    Trace(&ray, c);
    EXPECT_EQ(probe->Rays.size(), 3u);
    EXPECT_EQ(c.Red, 0);
    EXPECT_EQ(c.Alpha, 0);
    EXPECT_EQ(This_Thread.Stats.Number_Of_Rays, 4);
}

TEST_F(Trace_Test, NearestHitWinsAndTiesGoToTheFirstObjectInTheList)
{
    Quality = 0;
    const Colour red{1, 0, 0, 0}, green{0, 1, 0, 0}, blue{0, 0, 1, 0};
    Texture *t = Plain_Texture({1, 1, 1, 0});
    Add_Object(Test_Sphere({0, 0, 10}, 1), t, &blue);  // farther
    Add_Object(Test_Sphere({0, 0, 5}, 1), t, &green);  // same place as the next one
    Add_Object(Test_Sphere({0, 0, 5}, 1), t, &red);    // first in the list
    Ray ray = Primary({0, 0, 1});
    Colour c;
    Trace(&ray, c);
    EXPECT_COLOUR_NEAR(c, 1, 0, 0, 0);

    // With fog, a hit at the fog distance keeps e^-1 of its own colour.
    Frame.Fog_Distance = 4;
    Frame.Fog_Colour = {0, 0, 1, 0};
    Trace(&ray, c);
    const double k = std::exp(-1.0);
    EXPECT_COLOUR_NEAR(c, k, 0, 1 - k, 1e-15);
}

using Supersample_Test = Render_Test;

TEST_F(Supersample_Test, NineSamplesShareOneJitterFromTheNoiseTables)
{
    Frame.Screen_Width = Frame.Screen_Height = 8;
    Probe *probe = Add_Probe();
    Frame.Fog_Distance = 1;
    Frame.Fog_Colour = {1, 0.5, 0, 0};

    const int x = 5, y = 3;
    Colour result;
    Supersample(result, x, y, 8, 8);

    int k = crctab[hashTable[(y ^ hashTable[x & 4095]) & 4095] & 255] & 32767;
    double jitter = k / 32768.0 * 0.33333333 + (-0.16666666);
    EXPECT_LE(std::fabs(jitter), 1.0 / 6);
    const double third = 0.3333333;
    const double offsets[9][2] = {{0, 0},      {-third, -third}, {-third, 0}, {-third, third}, {0, -third},
                                  {0, third},  {third, -third},  {third, 0},  {third, third}};
    ASSERT_EQ(probe->Rays.size(), 9u);
    for (int i = 0; i < 9; i++) {
        Ray expected{};
        Create_Ray(&expected, 8, 8, x + jitter + offsets[i][0], y + jitter + offsets[i][1]);
        EXPECT_EQ(probe->Rays[i].Direction.x, expected.Direction.x) << "sample " << i;
        EXPECT_EQ(probe->Rays[i].Direction.y, expected.Direction.y) << "sample " << i;
    }
    // Nine ninths of 0.11111111: a white sample sum stays just below 1.
    EXPECT_NEAR(result.Red, 0.99999999, 1e-15);
    EXPECT_NEAR(result.Green, 0.5 * 0.99999999, 1e-15);
    EXPECT_EQ(This_Thread.Stats.Number_Of_Pixels_Supersampled, 1);
    EXPECT_EQ(This_Thread.Stats.Number_Of_Rays, 9);
}

// Renders lines First_Line to Last_Line - 1 without an output file.
void Render_Lines(int width, int first, int last)
{
    Frame.Screen_Width = width;
    First_Line = first;
    Last_Line = last;
    Initialize_Renderer();
    Start_Tracing();
}

using Antialias_Test = Render_Test;

TEST_F(Antialias_Test, ThresholdZeroSupersamplesEveryPixelOnceIncludingTheExtraLine)
{
    Options |= ANTIALIAS;
    Frame.Antialias_Threshold = 0;
    Frame.Screen_Height = 2;
    Quality = 0;
    Add_Object(Test_Plane({0, 0, -1}, -5), Plain_Texture({0.2, 0.4, 0.6, 0}));
    Render_Lines(3, 0, 2);
    // Lines -1, 0 and 1 are traced: 9 pixels, each supersampled once.
    EXPECT_EQ(This_Thread.Stats.Number_Of_Pixels, 9);
    EXPECT_EQ(This_Thread.Stats.Number_Of_Pixels_Supersampled, 9);
    EXPECT_EQ(This_Thread.Stats.Number_Of_Rays, 9 + 9 * 9);
}

TEST_F(Antialias_Test, APixelAskedForByManyComparisonsIsSupersampledOnce)
{
    // The half-space x < 0 is lit (camera just beside the plane x = 0):
    // pixels 0 and 1 of a 4-pixel line see it, 2 and 3 do not. At the edge
    // pixel 2 supersamples its left neighbour and itself; its new colour
    // then differs from pixel 3, which is supersampled too. Later
    // comparisons (the pixel above, the left neighbour again) find them
    // marked and do not sample them again.
    Options |= ANTIALIAS;
    Frame.Antialias_Threshold = 0.5;
    Frame.Screen_Height = 3;
    Frame.View_Point.Location = {0.1, 0, 0};
    Quality = 0;
    const Colour white{1, 1, 1, 0};
    Add_Object(Test_Plane({1, 0, 0}, 0), Plain_Texture(white), &white);
    Render_Lines(4, 0, 3);
    EXPECT_EQ(This_Thread.Stats.Number_Of_Pixels, 4 * 4);
    EXPECT_EQ(This_Thread.Stats.Number_Of_Pixels_Supersampled, 3 * 4);

    // The last line: pixel 1 sees only the lit side, pixel 3 only the dark.
    const std::vector<Colour> &last = Render.Previous_Line;
    EXPECT_EQ(last[0].Red, 1.0);
    EXPECT_NEAR(last[1].Red, 0.99999999, 1e-15);
    EXPECT_GT(last[2].Red, 0.3);
    EXPECT_LT(last[2].Red, 0.7);
    EXPECT_EQ(last[3].Red, 0.0);
}

TEST_F(Antialias_Test, WithoutAntialiasingNoExtraLineIsTraced)
{
    Frame.Screen_Height = 2;
    Probe *probe = Add_Probe();
    Render_Threads = 1; // the probe keeps its rays in one list
    Render_Lines(3, 0, 2);
    EXPECT_EQ(This_Thread.Stats.Number_Of_Pixels, 6);
    EXPECT_EQ(probe->Rays.size(), 6u);
    EXPECT_EQ(This_Thread.Stats.Number_Of_Pixels_Supersampled, 0);
}

using Progress_Test = Render_Test;

TEST_F(Progress_Test, VerboseFormats)
{
    Input_File_Name = "in.dat";
    Output_File_Name = "out.tga";
    Frame.Screen_Height = 2;
    Frame.Antialias_Threshold = 0;
    Quality = 0;
    Add_Object(Test_Plane({0, 0, -1}, -5), Plain_Texture({1, 1, 1, 0}));
    struct Case {
        char format;
        bool antialias;
        const char *out, *err;
    };
    const Case cases[] = {
        {'0', false,
         "Tavix rendering in.dat to out.tga :\nRes    2 X    2. Calc line    0 of    2.\n"
         "Tavix rendering in.dat to out.tga :\nRes    2 X    2. Calc line    1 of    2.\n",
         ""},
        {'O', false, "Line    0\nLine    1\n", ""},
        {'O', true,
         "Line   -1 supersampled 2 times.\nLine    0 supersampled 2 times.\nLine    1 supersampled 2 times.\n", ""},
        {'1', false, "", "Res    2 X    2. Calc line    0 of    2.\rRes    2 X    2. Calc line    1 of    2.\r"},
        {'1', true, "",
         "Res    2 X    2. Calc line   -1 of    2 supersampled 2 times.\r"
         "Res    2 X    2. Calc line    0 of    2 supersampled 2 times.\r"
         "Res    2 X    2. Calc line    1 of    2 supersampled 2 times.\r"},
        // Other formats print only the line ends.
        {'x', false, "\n\n", ""},
        // The progress line, which the driver starts: nothing of its own here.
        {'P', true, "", ""},
    };
    for (const Case &c : cases) {
        Options = VERBOSE | (c.antialias ? unsigned{ANTIALIAS} : 0u);
        VerboseFormat = c.format;
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        Render_Lines(2, 0, 2);
        std::string out = testing::internal::GetCapturedStdout();
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(out, c.out) << "format " << c.format;
        EXPECT_EQ(err, c.err) << "format " << c.format;
    }
}

} // namespace
