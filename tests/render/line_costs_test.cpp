// The sparse trace that weighs the lines for the progress line's estimate.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <numeric>

#include "render/line_costs.h"
#include "render/render_fixtures.h"
#include "scene/random.h"

namespace {

TEST(Line_Costs, EachLineTakesTheCostOfTheNearestSampledLine)
{
    // Sampled in the trace's order, not the lines' order.
    std::vector<double> costs = Line_Costs_From_Samples(10, 20, {17, 12}, {3.0, 1.0});
    ASSERT_EQ(costs.size(), 10u);
    // Lines 10 to 14 are nearest to 12, 15 to 19 nearest to 17: half the
    // lines cost three times the others (a hair less, with the little every
    // line costs added), and the mean is 1.
    for (int y = 10; y < 20; y++)
        EXPECT_NEAR(costs[size_t(y - 10)] / costs[0], y < 15 ? 1.0 : 3.0, 0.005) << y;
    EXPECT_NEAR(std::accumulate(costs.begin(), costs.end(), 0.0), 10.0, 1e-12);
    // A line that cost nothing measurable still costs a little.
    costs = Line_Costs_From_Samples(0, 4, {0, 3}, {0.0, 1.0});
    EXPECT_GT(costs[0], 0.0);
    EXPECT_LT(costs[0], 0.01 * costs[3]);
    // Nothing to go by.
    EXPECT_TRUE(Line_Costs_From_Samples(0, 4, {}, {}).empty());
    EXPECT_TRUE(Line_Costs_From_Samples(0, 4, {1}, {0.0}).empty());
    EXPECT_TRUE(Line_Costs_From_Samples(4, 4, {4}, {1.0}).empty());
}

using Line_Costs_Trace = Render_Test;

TEST_F(Line_Costs_Trace, ASkyCostsLessThanALitFloorAndTheTraceLeavesNoMark)
{
    // Nothing above the horizon; below it a floor lit by many lights, whose
    // texture draws random numbers and has a colour map with a gap (which
    // prints a message for every point that falls in it).
    Frame.Screen_Width = Frame.Screen_Height = 200;
    Quality = 9;
    Texture *floor = Plain_Texture({0.6, 0.6, 0.6, 0}, 0.2, 0.7);
    floor->Randomness = 0.3;
    floor->Colour_Pattern = GRADIENT_TEXTURE;
    floor->Gradient = {1, 0, 0};
    floor->Colour_Map = Scene_New<Colour_Map>();
    floor->Colour_Map->Number_Of_Entries = 1;
    floor->Colour_Map->Entries = Scene_New<Colour_Map_Entry>(Colour_Map_Entry{0.0, 0.5, {1, 1, 1, 0}, {0, 0, 1, 0}});
    Add_Object(Test_Plane({0, 1, 0}, -1), floor);
    for (int i = 0; i < 24; i++)
        Add_Light({double(i % 6) - 2.5, 4, double(i / 6) - 6});
    Initialize_Renderer();

    tavix_srand(4242);
    const unsigned random_state = tavix_rand_state();
    This_Thread.Stats.Number_Of_Rays = 17;
    const Statistics counted = This_Thread.Stats;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    std::vector<double> costs = Sample_Line_Costs(0, 200, 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(std::memcmp(&This_Thread.Stats, &counted, sizeof This_Thread.Stats), 0);
    EXPECT_EQ(tavix_rand_state(), random_state);

    // Costs are times, so medians: a line whose trace the system paused
    // looks costly.
    ASSERT_EQ(costs.size(), 200u);
    auto median = [](std::vector<double> v) {
        std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
        return v[v.size() / 2];
    };
    const double sky = median({costs.begin(), costs.begin() + 90});
    const double ground = median({costs.begin() + 110, costs.end()});
    EXPECT_GT(ground, 5 * sky) << sky << " " << ground;

    // Too small a picture for the trace to pay, and the debug traces on.
    Frame.Screen_Width = Frame.Screen_Height = 40;
    EXPECT_TRUE(Sample_Line_Costs(0, 40, 0).empty());
    Frame.Screen_Width = Frame.Screen_Height = 200;
    Options |= DEBUGGING;
    EXPECT_TRUE(Sample_Line_Costs(0, 200, 0).empty());
}

} // namespace
