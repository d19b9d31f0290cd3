// Whole renders of the box, cylinder, cone, torus, disc and polygon against
// the core shapes they stand for, alone, transformed, declared and copied,
// and in CSG: the pictures agree within one level per channel.
#include <gtest/gtest.h>

#include <string>

#include "driver/run_tavix.h"
#include "shapes/render_compare.h"

using namespace render_compare;

namespace {

const char *Lit = "TEXTURE COLOUR RED 1 GREEN 0.6 BLUE 0.3 AMBIENT 0.2 DIFFUSE 0.7 PHONG 0.6 END_TEXTURE";

struct Shape_Case {
    const char *Name;
    const char *Shape; // the new shape's block
    const char *Core;  // the core shape that stands for it
    // Clipping shapes the core one needs (the flat shapes and the open
    // tube): a CSG member cannot be clipped, so these are compared in CSG
    // only where the new shape is flat, as the core one clipped by the
    // other member too.
    const char *Core_Clips;
    bool Solid;
    // Scenes are drawn this many times their written size, so that the
    // core shapes' inside tolerance (0.001) is far below a pixel and the
    // silhouettes can be compared exactly.
    int Size;
};

// Sides, radii and points are chosen with some asymmetry, so that a swapped
// axis or corner shows.
const Shape_Case Cases[] = {
    {"box", "BOX <1 0.75 0.5> <-1 -0.75 -0.5> END_BOX",
     "INTERSECTION PLANE <1 0 0> 1 END_PLANE PLANE <-1 0 0> 1 END_PLANE PLANE <0 1 0> 0.75 END_PLANE\n"
     "  PLANE <0 -1 0> 0.75 END_PLANE PLANE <0 0 1> 0.5 END_PLANE PLANE <0 0 -1> 0.5 END_PLANE END_INTERSECTION",
     "", true, 100},
    {"cylinder", "CYLINDER <0 -1 0> <0 1 0> 0.75 END_CYLINDER",
     "INTERSECTION QUADRIC <1 0 1> <0 0 0> <0 0 0> -0.5625 END_QUADRIC\n"
     "  PLANE <0 1 0> 1 END_PLANE PLANE <0 -1 0> 1 END_PLANE END_INTERSECTION",
     "", true, 100},
    {"open cylinder on the x axis", "CYLINDER <1 0 0> <-1 0 0> 0.5 OPEN END_CYLINDER",
     "QUADRIC <0 1 1> <0 0 0> <0 0 0> -0.25 END_QUADRIC", "PLANE <1 0 0> 1 END_PLANE PLANE <-1 0 0> 1 END_PLANE",
     true, 100},
    // The radius goes from 1 at y = -1 to 0.25 at y = 1: r = 0.625 - 0.375 y.
    {"cone", "CONE <0 -1 0> 1 <0 1 0> 0.25 END_CONE",
     "INTERSECTION QUADRIC <1 -0.140625 1> <0 0 0> <0 0.46875 0> -0.390625 END_QUADRIC\n"
     "  PLANE <0 1 0> 1 END_PLANE PLANE <0 -1 0> 1 END_PLANE END_INTERSECTION",
     "", true, 100},
    // r = 0.5 - 0.5 y, the tip at y = 1.
    {"pointed cone", "CONE <0 -1 0> 1 <0 1 0> 0 END_CONE",
     "INTERSECTION QUADRIC <1 -0.25 1> <0 0 0> <0 0.5 0> -0.25 END_QUADRIC\n"
     "  PLANE <0 1 0> 1 END_PLANE PLANE <0 -1 0> 1 END_PLANE END_INTERSECTION",
     "", true, 100},
    // (x^2 + y^2 + z^2 + R^2 - r^2)^2 - 4 R^2 (x^2 + z^2) with R = 1,
    // r = 0.4: x^2 and z^2 take -2 (R^2 + r^2) = -2.32, y^2 2 (R^2 - r^2) =
    // 1.68, the constant (R^2 - r^2)^2 = 0.7056.
    {"torus", "TORUS 1 0.4 END_TORUS",
     "QUARTIC <1 0 0 0 2 0 0 2 0 -2.32 0 0 0 0 0 0 0 0 0 0 1 0 0 2 0 1.68 0 0 0 0 1 0 -2.32 0 0.7056> END_QUARTIC",
     "", true, 10},
    {"torus with STURM", "TORUS 1 0.4 STURM END_TORUS",
     "QUARTIC <1 0 0 0 2 0 0 2 0 -2.32 0 0 0 0 0 0 0 0 0 0 1 0 0 2 0 1.68 0 0 0 0 1 0 -2.32 0 0.7056> STURM "
     "END_QUARTIC",
     "", true, 10},
    // The clipping spheres are quadrics, which scale unevenly.
    {"disc", "DISC <0 0.25 0> <0 0.8 -0.6> 1.25 END_DISC", "PLANE <0 0.8 -0.6> 0.2 END_PLANE",
     "QUADRIC <1 1 1> <0 0 0> <0 -0.5 0> -1.5 END_QUADRIC", false, 100},
    {"ring", "DISC <0 0.25 0> <0 0.8 -0.6> 1.25 0.5 END_DISC", "PLANE <0 0.8 -0.6> 0.2 END_PLANE",
     "QUADRIC <1 1 1> <0 0 0> <0 -0.5 0> -1.5 END_QUADRIC QUADRIC <1 1 1> <0 0 0> <0 -0.5 0> -0.1875 INVERSE "
     "END_QUADRIC",
     false, 100},
    // A square with a notch cut to its middle: not convex.
    {"polygon", "POLYGON 5 <-1 -1 0> <1 -1 0> <1 1 0> <0 0 0> <-1 1 0> END_POLYGON",
     "UNION TRIANGLE <-1 -1 0> <1 -1 0> <0 0 0> END_TRIANGLE TRIANGLE <1 -1 0> <1 1 0> <0 0 0> END_TRIANGLE\n"
     "  TRIANGLE <-1 -1 0> <0 0 0> <-1 1 0> END_TRIANGLE END_UNION",
     "", false, 100},
};

// The other member of the CSG scenes.
const char *Ball = "SPHERE <0.4 0.3 -0.5> 0.9 END_SPHERE";

std::string Scene(const Shape_Case &c, const std::string &objects)
{
    std::string k = std::to_string(c.Size);
    return "VIEW_POINT LOCATION <" + std::to_string(2 * c.Size) + " " + std::to_string(3 * c.Size) + " " +
           std::to_string(-5 * c.Size) + "> LOOK_AT <0 0 0> END_VIEW_POINT\n" +
           "OBJECT SPHERE <0 0 0> 0.1 END_SPHERE TRANSLATE <-6000 8000 -9000>\n"
           "  COLOUR RED 1 GREEN 1 BLUE 1 LIGHT_SOURCE END_OBJECT\n" +
           objects;
}

std::string Sized(const Shape_Case &c)
{
    std::string k = std::to_string(c.Size);
    return " SCALE <" + k + " " + k + " " + k + "> " + Lit + " END_OBJECT\n";
}

std::string Core_Object(const Shape_Case &c, const std::string &shape, const std::string &clips,
                        const std::string &statements)
{
    std::string clip = clips.empty() ? "" : "CLIPPED_BY " + clips + " END_CLIP ";
    return "OBJECT " + shape + "\n" + clip + statements + Sized(c);
}

// A scene of the new shape and the same of the core one.
struct Pair {
    std::string New, Core;
};

struct Context {
    const char *Name;
    Pair (*Make)(const Shape_Case &c);
};

const char *Turned = " SCALE <1.3 0.7 1.1> ROTATE <25 -40 15> TRANSLATE <0.2 -0.1 0.3>";

const Context Contexts[] = {
    {"alone",
     [](const Shape_Case &c) {
         return Pair{"OBJECT " + std::string(c.Shape) + Sized(c), Core_Object(c, c.Core, c.Core_Clips, "")};
     }},
    {"transformed unevenly",
     [](const Shape_Case &c) {
         return Pair{"OBJECT " + std::string(c.Shape) + Turned + Sized(c),
                     Core_Object(c, c.Core, c.Core_Clips, Turned)};
     }},
    // Declared once, used twice: each copy moved its own way in its block.
    {"declared and copied",
     [](const Shape_Case &c) {
         std::string shape = c.Shape;
         std::string word = shape.substr(0, shape.find(' '));
         std::string use = "OBJECT " + word + " Thing ROTATE <0 30 0> TRANSLATE <";
         std::string end = "> END_" + word + Sized(c);
         Pair p;
         p.New = "DECLARE Thing = " + shape + "\n" + use + "-0.6 0 0" + end + use + "0.7 0 0.8" + end;
         p.Core = Core_Object(c, c.Core, c.Core_Clips, "ROTATE <0 30 0> TRANSLATE <-0.6 0 0>") +
                  Core_Object(c, c.Core, c.Core_Clips, "ROTATE <0 30 0> TRANSLATE <0.7 0 0.8>");
         return p;
     }},
    // Hits of each member inside the other: the solids answer the inside
    // test; a flat shape is never inside, so only its part inside the ball
    // is left.
    {"intersected with a ball",
     [](const Shape_Case &c) {
         Pair p;
         p.New = "OBJECT INTERSECTION " + std::string(c.Shape) + " " + Ball + " END_INTERSECTION" + Sized(c);
         if (c.Solid && *c.Core_Clips == '\0')
             p.Core = Core_Object(c, "INTERSECTION " + std::string(c.Core) + " " + Ball + " END_INTERSECTION", "", "");
         else if (!c.Solid)
             p.Core = Core_Object(c, c.Core, std::string(c.Core_Clips) + " " + Ball, "");
         return p;
     }},
    // The shape inverted, and moved after that.
    {"cut out of a ball",
     [](const Shape_Case &c) {
         Pair p;
         if (c.Solid && *c.Core_Clips == '\0') {
             std::string moved = " ROTATE <10 20 0> TRANSLATE <0.3 0.4 -0.2>";
             p.New = "OBJECT DIFFERENCE " + std::string(Ball) + " " + c.Shape + " END_DIFFERENCE" + moved + Sized(c);
             p.Core = Core_Object(c, "DIFFERENCE " + std::string(Ball) + " " + c.Core + " END_DIFFERENCE", "", moved);
         }
         return p;
     }},
};

// Renders both scenes of the pair and compares them.
void Expect_Alike(const Shape_Case &c, const Pair &p, const std::string &what, int quality = 9)
{
    std::string new_messages, core_messages;
    std::string shown = Render(Scene(c, p.New), new_messages, quality);
    std::string core = Render(Scene(c, p.Core), core_messages, quality);
    ASSERT_FALSE(shown.empty()) << c.Name << ", " << what << "\n" << new_messages;
    ASSERT_FALSE(core.empty()) << c.Name << ", " << what << "\n" << core_messages;
    Difference d = Compare(shown, core);
    EXPECT_GT(d.Lit, 60) << c.Name << ", " << what;
    // The core shapes take points within a tolerance of their surfaces as
    // inside (planes 0.001, quadrics and polys 0.001 of their value), so
    // their edges reach a hair further: the odd ray that passes there, or
    // the shadow ray from a point there, shows it.
    EXPECT_LE(d.Pixels, 2) << c.Name << ", " << what;
}

TEST(Addition_Shapes_Render, EachShapeRendersLikeTheCoreShapesItStandsFor)
{
    for (const Shape_Case &c : Cases)
        for (const Context &context : Contexts) {
            Pair p = context.Make(c);
            if (!p.Core.empty())
                Expect_Alike(c, p, context.Name);
        }
}

// Plain colours, light without shadows, shadows, textures: each level
// draws the new shapes as it draws the core ones.
TEST(Addition_Shapes_Render, EachShapeRendersLikeItsCoreShapesAtTheLowerQualities)
{
    for (const Shape_Case &c : Cases)
        for (int quality : {1, 3, 5, 7})
            Expect_Alike(c, Contexts[1].Make(c), "quality " + std::to_string(quality), quality);
}

// Each kind counts its rays on a line of its own, printed only when it
// tested any: the cylinder and the cone share their geometry, not their
// counts.
TEST(Addition_Shapes_Render, EachKindHasAStatisticsLineOfItsOwn)
{
    const char *Lines[] = {"  Box      ", "  Cylinder ", "  Cone     ", "  Torus    ", "  Disc     ", "  Polygon  "};
    const char *Shapes[] = {Cases[0].Shape, Cases[1].Shape, Cases[3].Shape, Cases[5].Shape, Cases[7].Shape, Cases[9].Shape};
    for (int k = 0; k < 6; k++) {
        Temp_Dir dir;
        Write_File(dir.Path / "scene.dat", Scene(Cases[0], "OBJECT " + std::string(Shapes[k]) + Sized(Cases[0])));
        Run_Result r = Run_Tavix(dir.Path, {"+iscene.dat", "+w16", "+h16", "-v"});
        ASSERT_EQ(r.Exit_Code, 0) << r.Err;
        for (int line = 0; line < 6; line++)
            EXPECT_EQ(r.Out.find(Lines[line]) != std::string::npos, line == k) << Shapes[k] << "\n" << r.Out;
    }
}

} // namespace
