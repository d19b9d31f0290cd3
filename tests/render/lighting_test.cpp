#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

#include "render/lighting.h"
#include "render/render.h"
#include "render/render_fixtures.h"
#include "scene/random.h"
#include "scene/vector.h"

namespace {

const Colour White{1, 1, 1, 0};
const double S = std::sqrt(0.5);

using Quality_Test = Render_Test;

TEST_F(Quality_Test, EachLevelSwitchesItsStagesOn)
{
    // A half-transparent, half-mirror sphere whose texture is blue and whose
    // plain colour is red, lit from above.
    const Colour red{1, 0, 0, 0};
    Texture *t = Plain_Texture({0, 0, 1, 0.5}, 0.2, 0.6);
    t->Reflection = 0.5;
    Add_Object(Test_Sphere({0, 0, 5}, 1), t, &red);
    Add_Light({0, 10, 0});

    enum Look { FLAT_RED, LIT_RED, TEXTURED };
    struct Case {
        int quality;
        Look look;
        bool shadows, transparency, reflection;
    };
    const Case cases[] = {
        {0, FLAT_RED, false, false, false}, {1, FLAT_RED, false, false, false},
        {2, LIT_RED, false, false, false},  {3, LIT_RED, false, false, false},
        {4, LIT_RED, true, false, false},   {5, LIT_RED, true, false, false},
        {6, TEXTURED, true, true, false},   {7, TEXTURED, true, true, false},
        {8, TEXTURED, true, true, true},    {9, TEXTURED, true, true, true},
    };
    Colour previous{};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "quality " << c.quality);
        Quality = c.quality;
        This_Thread.Stats = Statistics{};
        Ray ray = Primary({0, 0, 1});
        Colour colour;
        Trace(&ray, colour);
        switch (c.look) {
        case FLAT_RED:
            EXPECT_COLOUR_NEAR(colour, 1, 0, 0, 0);
            break;
        case LIT_RED: {
            // Ambient 0.2 plus diffuse 0.6 times the cosine to the light
            // at the front point (0, 0, 4).
            double cosine = 4 / std::sqrt(116.0);
            EXPECT_COLOUR_NEAR(colour, 0.2 + 0.6 * cosine, 0, 0, 1e-15);
            break;
        }
        case TEXTURED:
            EXPECT_EQ(colour.Red, 0);
            EXPECT_GT(colour.Blue, 0.2);
            break;
        }
        EXPECT_EQ(This_Thread.Stats.Shadow_Ray_Tests > 0, c.shadows);
        EXPECT_EQ(This_Thread.Stats.Transmitted_Rays_Traced > 0, c.transparency);
        EXPECT_EQ(This_Thread.Stats.Reflected_Rays_Traced > 0, c.reflection);
        // Levels come in pairs that look alike.
        if (c.quality % 2 == 1)
            EXPECT_COLOUR_NEAR(colour, previous.Red, previous.Green, previous.Blue, 0);
        previous = colour;
    }
}

class Shadow_Test : public Render_Test {
  protected:
    // A white floor lit from straight above, with a sphere of the given
    // colour between the floor and the light. The light's own sphere lies
    // on the shadow ray too and must not shadow.
    Colour Floor_Colour(Colour ball, int quality)
    {
        Quality = quality;
        This_Thread.Stats = Statistics{};
        Add_Object(Test_Plane({0, 1, 0}, 0), Plain_Texture(White, 0.0, 1.0), &White);
        Add_Object(Test_Sphere({0, 5, 0}, 1), Plain_Texture(ball));
        Add_Light({0, 10, 0});
        Ray ray = Test_Ray({0, 0.5, -0.5}, Unit({0, -1, 1}));
        Colour colour;
        Trace(&ray, colour);
        Free_Scene();
        Frame.Objects = nullptr;
        Frame.Light_Sources = nullptr;
        return colour;
    }
};

TEST_F(Shadow_Test, TransparentSurfacesFilterTheLightAndOpaqueOnesBlockIt)
{
    const Colour red_glass{1, 0, 0, 0.5}, red_paint{1, 0, 0, 0};
    struct Case {
        Colour ball;
        int quality;
        double r, g, b;
        long blocking_hits;
    };
    const Case cases[] = {
        // No shadow rays below level 4.
        {red_glass, 3, 1, 1, 1, 0},
        // Levels 4 and 5 evaluate no textures, so any object blocks fully.
        {red_glass, 4, 0, 0, 0, 1},
        {red_paint, 5, 0, 0, 0, 1},
        // From level 6 the light passes both faces of the glass, each
        // letting through colour x alpha: 1 x 0.5 x 0.5 of the red.
        {red_glass, 6, 0.25, 0, 0, 2},
        {red_glass, 9, 0.25, 0, 0, 2},
        {red_paint, 6, 0, 0, 0, 1},
        {red_paint, 9, 0, 0, 0, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "quality " << c.quality << " alpha " << c.ball.Alpha);
        Colour colour = Floor_Colour(c.ball, c.quality);
        EXPECT_COLOUR_NEAR(colour, c.r, c.g, c.b, 1e-15);
        EXPECT_EQ(This_Thread.Stats.Shadow_Rays_Succeeded, c.blocking_hits);
    }
}

using Layer_Test = Render_Test;

TEST_F(Layer_Test, LayersAddUpThroughTheFilterAndStopAtAnOpaqueOne)
{
    Quality = 6;
    Options |= DEBUGGING;
    struct Case {
        double first_alpha;
        double r, g;
        bool second_evaluated;
    };
    // Layer 1 is red with ambient 1, layer 2 green with ambient 1. Layer 1's
    // weight is 1 - its alpha; layer 2 gets what layer 1 lets through.
    const Case cases[] = {{0.0, 1.0, 0.0, false}, {0.5, 0.5, 0.5, true}};
    for (const Case &c : cases) {
        Texture *first = Plain_Texture({1, 0, 0, c.first_alpha}, 1.0);
        first->Next_Texture = Plain_Texture({0, 1, 0, 0}, 1.0);
        Frame.Objects = nullptr;
        Add_Object(Test_Sphere({0, 0, 5}, 1), first);
        Ray ray = Primary({0, 0, 1});
        Colour colour;
        testing::internal::CaptureStdout();
        Trace(&ray, colour);
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_COLOUR_NEAR(colour, c.r, c.g, 0, 1e-15);
        EXPECT_NE(out.find("Surface 1\n"), std::string::npos);
        EXPECT_EQ(out.find("Surface 2\n") != std::string::npos, c.second_evaluated) << out;
    }
}

TEST_F(Layer_Test, DebugLinesOfTheShading)
{
    Quality = 0;
    Options |= DEBUGGING;
    const Colour red{1, 0, 0, 0};
    Sphere *ball = Test_Sphere({0, 0, 5}, 1);
    Add_Object(ball, Plain_Texture(White), &red);
    Ray ray = Primary({0, 0, 1});
    Colour colour;

    testing::internal::CaptureStdout();
    Trace(&ray, colour);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.rfind("Calculating intersections level 0\n", 0), 0u) << out;
    const std::string shading = "Depth: 4.000000 Object 0 Colour NIL Surface 1\n"
                                "   Surf: 1.0000 0.0000 0.0000 0.0000\n"
                                "   Filter_Colour:   1.0000 1.0000 1.0000 1.0000  "
                                "Final Colour: 1.0000 0.0000 0.0000 0.0000  \n";
    EXPECT_NE(out.find(shading), std::string::npos) << out;

    ball->Shape_Colour = Scene_New<Colour>(Colour{0.25, 0.5, 0.75, 0});
    testing::internal::CaptureStdout();
    Trace(&ray, colour);
    out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Depth: 4.000000 Object 0 Colour 0.250000 0.500000 0.750000 Surface 1\n"), std::string::npos)
        << out;
}

using Transparency_Test = Render_Test;

TEST_F(Transparency_Test, WithoutRefractionLightPassesStraightThroughTintedByTheLayer)
{
    Quality = 9;
    // A see-through pane at z = 1 before a white wall at z = 2.
    Add_Object(Test_Plane({0, 0, 1}, 2), Plain_Texture(White, 1.0));
    Add_Object(Test_Plane({0, 0, 1}, 1), Plain_Texture({1, 0.5, 0, 0.5}));
    Ray ray = Primary({0, 0, 1});
    Colour colour;
    Trace(&ray, colour);
    EXPECT_COLOUR_NEAR(colour, 0.5, 0.25, 0, 1e-15);
    EXPECT_EQ(This_Thread.Stats.Transmitted_Rays_Traced, 1);
    EXPECT_EQ(This_Thread.Stats.Refracted_Rays_Traced, 0);
}

using Refract_Test = Render_Test;

TEST_F(Refract_Test, IndicesOnBothSidesComeFromTheRaysContainers)
{
    Probe *probe = Add_Probe();
    Frame.Fog_Distance = 1;
    Frame.Fog_Colour = {0.5, 0.25, 1, 0};
    Texture *outer = Plain_Texture(White);
    outer->Index_Of_Refraction = 1.5;
    outer->Refraction = 0.5;
    Texture *inner = Plain_Texture(White);
    inner->Index_Of_Refraction = 2.0;
    inner->Refraction = 0.5;

    struct Case {
        const char *what;
        std::vector<Texture *> inside_before; // outermost first
        Texture *surface;
        double ratio;
        std::vector<Texture *> inside_after;
    };
    const Case cases[] = {
        {"into the outer from the air", {}, outer, 1 / 1.5, {outer}},
        {"into the inner from the outer", {outer}, inner, 1.5 / 2.0, {outer, inner}},
        {"out of the inner into the outer", {outer, inner}, inner, 2.0 / 1.5, {outer}},
        {"out of the outer into the air", {outer}, outer, 1.5 / 1.0, {}},
    };
    // 45 degrees onto a surface facing up.
    const Vector normal{0, 1, 0};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Ray ray = Test_Ray({0, 1, 0}, {S, -S, 0});
        for (Texture *t : c.inside_before)
            Ray_Enter(&ray, t);
        probe->Rays.clear();
        This_Thread.Stats = Statistics{};
        Colour result{0.125, 0, 0, 0};
        Refract(c.surface, {0, 0, 0}, &ray, &normal, result);

        ASSERT_EQ(probe->Rays.size(), 1u);
        const Ray &bent = probe->Rays[0];
        // The tangential part (S, 0, 0) scaled by the ratio, minus the normal.
        Vector expected = Unit({c.ratio * S, -1, 0});
        EXPECT_NEAR(bent.Direction.x, expected.x, 1e-15);
        EXPECT_NEAR(bent.Direction.y, expected.y, 1e-15);
        EXPECT_EQ(bent.Direction.z, 0);
        EXPECT_EQ(bent.Initial.y, 0);
        EXPECT_EQ(bent.Containing_Index, static_cast<int>(c.inside_after.size()) - 1);
        for (size_t i = 0; i < c.inside_after.size(); i++)
            EXPECT_EQ(bent.Containing_Textures[i], c.inside_after[i]);
        EXPECT_EQ(ray.Containing_Index, static_cast<int>(c.inside_before.size()) - 1);
        // The light found is weighted by Refraction.
        EXPECT_COLOUR_NEAR(result, 0.125 + 0.25, 0.125, 0.5, 1e-15);
        EXPECT_EQ(This_Thread.Stats.Refracted_Rays_Traced, 1);
        EXPECT_EQ(This_Thread.Trace_Level, 0);
    }

    // Head on, the ray keeps its direction whatever the ratio; without a
    // normal it goes straight through, unweighted.
    Ray ray = Test_Ray({0, 1, 0}, {0, -1, 0});
    probe->Rays.clear();
    Colour result{};
    Refract(inner, {0, 0, 0}, &ray, &normal, result);
    Refract(inner, {0, 0, 0}, &ray, nullptr, result);
    ASSERT_EQ(probe->Rays.size(), 2u);
    for (const Ray &r : probe->Rays) {
        EXPECT_NEAR(r.Direction.x, 0, 1e-15);
        EXPECT_NEAR(r.Direction.y, -1, 1e-15);
    }
    EXPECT_COLOUR_NEAR(result, 0.25 + 0.5, 0.125 + 0.25, 0.5 + 1, 1e-15);
}

TEST_F(Refract_Test, ReflectionMirrorsTheRayAndStartsItOffTheSurface)
{
    Probe *probe = Add_Probe();
    Frame.Fog_Distance = 1;
    Frame.Fog_Colour = {0.5, 0.25, 1, 0};
    Texture *mirror = Plain_Texture(White);
    mirror->Reflection = 0.5;
    Ray ray = Test_Ray({0, 1, 0}, {S, -S, 0});
    Ray_Enter(&ray, mirror);
    Colour result{};
    Reflect(mirror, {0, 0, 0}, &ray, {0, 1, 0}, result);
    ASSERT_EQ(probe->Rays.size(), 1u);
    const Ray &r = probe->Rays[0];
    EXPECT_NEAR(r.Direction.x, S, 1e-15);
    EXPECT_NEAR(r.Direction.y, S, 1e-15);
    EXPECT_NEAR(r.Initial.x, 0.002 * S, 1e-15);
    EXPECT_NEAR(r.Initial.y, 0.002 * S, 1e-15);
    EXPECT_EQ(r.Containing_Index, 0);
    EXPECT_COLOUR_NEAR(result, 0.25, 0.125, 0.5, 1e-15);
    EXPECT_EQ(This_Thread.Stats.Reflected_Rays_Traced, 1);

    // No reflection weight: no ray.
    mirror->Reflection = 0;
    Reflect(mirror, {0, 0, 0}, &ray, {0, 1, 0}, result);
    EXPECT_EQ(probe->Rays.size(), 1u);
}

using Highlight_Test = Render_Test;

TEST_F(Highlight_Test, PhongSpecularAndDiffuseTerms)
{
    // Looking along +z at a surface facing the viewer, the light 45 degrees
    // above the mirror direction.
    const Vector view{0, 0, 1}, normal{0, 0, -1}, light{0, S, -S};
    const Colour surface{0.5, 1, 0, 0}, light_colour{1, 1, 1, 0};
    Texture *t = Plain_Texture(surface);
    t->Phong = 0.8;
    t->Phong_Size = 2;
    t->Specular = 1;
    t->Roughness = 0.5;
    t->Diffuse = 0.8;
    t->Brilliance = 2;

    struct Case {
        const char *what;
        bool metallic;
        int term;
        double k; // the weight, worked out by hand
    };
    const double half_angle = std::cos(std::numbers::pi / 8); // between normal and halfway vector
    const Case cases[] = {
        // cos 45 squared, times Phong.
        {"phong", false, 0, 0.5 * 0.8},
        {"phong, metallic", true, 0, 0.5 * 0.8},
        // cos 22.5 to the power 1 / roughness.
        {"specular", false, 1, half_angle * half_angle},
        {"specular, metallic", true, 1, half_angle * half_angle},
        // Diffuse x attenuation 0.5 x cos 45 to the power brilliance.
        {"diffuse", false, 2, 0.8 * 0.5 * 0.5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        t->Metallic_Flag = c.metallic;
        Colour sum{};
        if (c.term == 0)
            Phong_Highlight(t, view, normal, light, surface, light_colour, sum);
        else if (c.term == 1)
            Specular_Highlight(t, VScale(view, -1), normal, light, surface, light_colour, sum);
        else
            Diffuse_Term(t, normal, light, surface, light_colour, sum, 0.5);
        // Highlights take the surface colour only when metallic; the
        // diffuse term always multiplies both.
        const Colour &tint = (c.metallic || c.term == 2) ? surface : light_colour;
        EXPECT_COLOUR_NEAR(sum, c.k * tint.Red, c.k * tint.Green, c.k * tint.Blue, 1e-15);
    }

    // Randomness takes one draw of the program's random sequence per call.
    t->Randomness = 0.1;
    tavix_srand(12345);
    int r = tavix_rand() & 32767;
    tavix_srand(12345);
    Colour sum{};
    Diffuse_Term(t, normal, light, surface, light_colour, sum, 0.5);
    double k = 0.8 * 0.5 * 0.5 - r / 32767.0 * 0.1;
    EXPECT_NEAR(sum.Red, k * 0.5, 1e-15);
    EXPECT_NEAR(sum.Green, k, 1e-15);
    int next = tavix_rand();
    tavix_srand(12345);
    tavix_rand();
    EXPECT_EQ(next, tavix_rand());
}

TEST(Fog_Test, AtTheFogDistanceOneOverETheColourIsLeft)
{
    Colour c{1, 0.5, 0, 0.25};
    Fog(3, {0, 0, 1, 0.75}, 3, c);
    const double k = std::exp(-1.0);
    EXPECT_DOUBLE_EQ(c.Red, k);
    EXPECT_DOUBLE_EQ(c.Green, 0.5 * k);
    EXPECT_DOUBLE_EQ(c.Blue, 1 - k);
    EXPECT_EQ(c.Alpha, 0.25);
}

} // namespace
