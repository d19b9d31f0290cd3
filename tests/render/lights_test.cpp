// The light rays towards a spotlight, a fading light and the samples of an
// area light: the colour that sets out towards a point, and where each
// sample sits.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <set>
#include <tuple>

#include "driver/globals.h"
#include "render/lights.h"
#include "render/sampling.h"
#include "scene/arena.h"
#include "scene/objects.h"
#include "scene/vector.h"

namespace {

class Light_Rays : public testing::Test {
  protected:
    void SetUp() override
    {
        Reset_Globals();
        Lamp = Get_Object();
        Lamp->Light_Source_Flag = 1;
        Extras = Light_Extras_Of(Lamp);
    }
    void TearDown() override
    {
        This_Thread.Current_Sample_Seed = 0;
        Free_Scene();
        Reset_Globals();
    }

    // The point at the far end of the ray towards sample s from point.
    Vector Sample_At(int s, Vector point)
    {
        Light_Ray r;
        EXPECT_TRUE(Make_Light_Ray(Lamp, 0, s, point, r));
        return VAdd(point, VScale(r.ray.Direction, r.distance));
    }

    Object *Lamp;
    Light_Extras *Extras;
};

constexpr double DEGREE = std::numbers::pi / 180.0;

// A point 5 units from the light (at the origin), angle degrees off the
// axis that points down -y.
Vector Off_Axis(double angle) { return {5 * std::sin(angle * DEGREE), -5 * std::cos(angle * DEGREE), 0}; }

TEST_F(Light_Rays, SpotlightConeSmoothStepAndConcentration)
{
    Extras->Spot = true;
    Extras->Point_At = {0, -1, 0};
    Extras->Radius = 20;
    Extras->Falloff = 40;
    Extras->Cos_Radius = std::cos(20 * DEGREE);
    Extras->Cos_Falloff = std::cos(40 * DEGREE);
    struct Case {
        double Angle, Concentration;
        bool Lit;
        double Factor;
    } cases[] = {
        {0, 0, true, 1},
        {19, 0, true, 1},
        // Half way between radius and falloff: 1 - 0.5² (3 - 2 · 0.5).
        {30, 0, true, 0.5},
        // t = 0.75: 1 - 0.5625 · 1.5.
        {35, 0, true, 0.15625},
        {41, 0, false, 0},
        {120, 0, false, 0},
        {10, 2, true, std::cos(10 * DEGREE) * std::cos(10 * DEGREE)},
        {30, 1, true, 0.5 * std::cos(30 * DEGREE)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Angle);
        Extras->Concentration = c.Concentration;
        Light_Ray r;
        ASSERT_EQ(Make_Light_Ray(Lamp, 0, 0, Off_Axis(c.Angle), r), c.Lit);
        if (c.Lit) {
            EXPECT_NEAR(r.colour.Red, c.Factor, 1e-12);
            EXPECT_NEAR(r.colour.Blue, c.Factor, 1e-12);
            EXPECT_EQ(r.share, 1.0);
        }
    }

    // A cone of 180 degrees takes in the point straight behind the light.
    Extras->Concentration = 0;
    Extras->Radius = Extras->Falloff = 180;
    Extras->Cos_Radius = Extras->Cos_Falloff = -2;
    Light_Ray r;
    ASSERT_TRUE(Make_Light_Ray(Lamp, 0, 0, {0, 5, 0}, r));
    EXPECT_EQ(r.colour.Green, 1.0);
}

TEST_F(Light_Rays, FadingIsTwiceTheColourCloseUpAndTheColourAtTheDistance)
{
    Extras->Fade_Distance = 2;
    Extras->Fade_Power = 2;
    Lamp->Object_Colour = Scene_New<Colour>(Colour{0.5, 1, 0.25, 0});
    for (auto [distance, factor] : {std::pair{2.0, 1.0}, {4.0, 0.4}, {1.0, 1.6}, {1e-9, 2.0}}) {
        SCOPED_TRACE(distance);
        Light_Ray r;
        ASSERT_TRUE(Make_Light_Ray(Lamp, 0, 0, {0, 0, distance}, r));
        EXPECT_NEAR(r.colour.Red, 0.5 * factor, 1e-12);
        EXPECT_NEAR(r.colour.Green, factor, 1e-12);
        EXPECT_NEAR(r.distance, distance, 1e-15);
    }
}

TEST_F(Light_Rays, AreaSamplesSitInTheirCells)
{
    Lamp->Object_Center = {1, 5, 2};
    Extras->Axis1 = {4, 0, 0};
    Extras->Axis2 = {0, 0, 2};
    Extras->Size1 = 2;
    Extras->Size2 = 4;
    const Vector point = {0, 0, 0};
    // Cell centres, along Axis2 first: x = 1 ± 1, z = 2 - 0.75, -0.25, ...
    for (int s = 0; s < 8; s++) {
        Vector at = Sample_At(s, point);
        EXPECT_NEAR(at.x, 1 + 4 * ((s / 4 + 0.5) / 2 - 0.5), 1e-12) << s;
        EXPECT_NEAR(at.y, 5, 1e-12) << s;
        EXPECT_NEAR(at.z, 2 + 2 * ((s % 4 + 0.5) / 4 - 0.5), 1e-12) << s;
        Light_Ray r;
        Make_Light_Ray(Lamp, 0, s, point, r);
        EXPECT_EQ(r.share, 0.125);
        EXPECT_EQ(r.colour.Red, 1.0); // the share is taken after the shadow test
    }

    // Jittered: anywhere in the cell, the same for the same pixel sample,
    // elsewhere for another pixel, sample or light.
    Extras->Jitter = true;
    std::set<std::tuple<double, double>> seen;
    for (int pixel = 0; pixel < 50; pixel++) {
        This_Thread.Current_Sample_Seed = Sample_Seed({pixel % 7, pixel / 7, pixel % 3});
        for (int s = 0; s < 8; s++) {
            Vector at = Sample_At(s, point);
            double u = (at.x - 1) / 4 + 0.5, v = (at.z - 2) / 2 + 0.5;
            EXPECT_GE(u, (s / 4) / 2.0);
            EXPECT_LE(u, (s / 4 + 1) / 2.0);
            EXPECT_GE(v, (s % 4) / 4.0);
            EXPECT_LE(v, (s % 4 + 1) / 4.0);
            Vector again = Sample_At(s, point);
            EXPECT_EQ(at.x, again.x);
            EXPECT_EQ(at.z, again.z);
            seen.insert({at.x, at.z});
        }
    }
    EXPECT_EQ(seen.size(), 50u * 8);
    Light_Ray first, second;
    Make_Light_Ray(Lamp, 0, 3, point, first);
    Make_Light_Ray(Lamp, 1, 3, point, second);
    EXPECT_NE(first.ray.Direction.x, second.ray.Direction.x);
}

} // namespace
