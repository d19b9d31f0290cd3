// Whole renders of shapes that describe the same surface in different ways.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "driver/run_tavix.h"
#include "shapes/render_compare.h"

namespace {

using render_compare::Compare;
using render_compare::Difference;

// Goes in front of the scene text in the two tests that share this view. It ends in a newline, so
// objects can be appended directly.
const char *Camera_And_Light = "VIEW_POINT LOCATION <0 1.5 -5> LOOK_AT <0 0 0> END_VIEW_POINT\n"
                               "OBJECT SPHERE <0 0 0> 0.1 END_SPHERE TRANSLATE <-6 8 -9>\n"
                               "  COLOUR RED 1 GREEN 1 BLUE 1 LIGHT_SOURCE END_OBJECT\n";

const char *Lit = "TEXTURE COLOUR RED 1 GREEN 0.6 BLUE 0.3 AMBIENT 0.2 DIFFUSE 0.7 PHONG 0.6 END_TEXTURE";

// The plane y = -1.2 lies 0.2 below the lowest point of the unit sphere, so the pictures compare
// shadows as well as the shape itself.
const char *Floor = "OBJECT PLANE <0 1 0> -1.2 END_PLANE\n"
                    "  TEXTURE CHECKER COLOUR RED 0.9 GREEN 0.9 BLUE 0.9 COLOUR RED 0.2 GREEN 0.3 BLUE 0.4\n"
                    "    AMBIENT 0.3 DIFFUSE 0.7 END_TEXTURE END_OBJECT\n";

// At 48 x 48 a picture has 2304 pixels, and the limits in the tests below are counts out of that
// number. A failed run reports its messages and returns no pixels, so the Lit checks fail as well.
std::string Render(const std::string &scene) { return render_compare::Render_Picture(scene, 48); }

TEST(Shapes_Render, SphereQuadricAndSecondOrderPolyGiveOnePicture)
{
    std::string scene = std::string(Camera_And_Light) + Floor;
    std::string sphere = Render(scene + "OBJECT SPHERE <0 0 0> 1 END_SPHERE " + Lit + " END_OBJECT\n");
    // The numbers are the factors of the squares, of the mixed terms and of the linear terms, then
    // the constant: x^2 + y^2 + z^2 - 1 = 0.
    std::string quadric =
        Render(scene + "OBJECT QUADRIC <1 1 1> <0 0 0> <0 0 0> -1 END_QUADRIC " + Lit + " END_OBJECT\n");
    // The ten coefficients of order 2 run x^2, xy, xz, x, y^2, yz, y, z^2, z, 1. The ones at
    // places 0, 4 and 7 and the -1 at place 9 give the same unit sphere.
    std::string poly =
        Render(scene + "OBJECT POLY 2 <1 0 0 0 1 0 0 1 0 -1> END_POLY " + Lit + " END_OBJECT\n");

    // Only a few pixels at the silhouette (where the sphere counts a graze
    // as a miss) and on the shadow's edge may differ.
    for (const std::string *other : {&quadric, &poly}) {
        Difference d = Compare(sphere, *other);
        // Two black pictures would agree perfectly, so a minimum of lit pixels shows that
        // something was drawn.
        EXPECT_GT(d.Lit, 1000);
        EXPECT_LE(d.Pixels, 12);
    }
    Difference same = Compare(quadric, poly);
    EXPECT_LE(same.Pixels, 12);
}

TEST(Shapes_Render, TorusWithAndWithoutSturm)
{
    // R = 1, r = 0.4 around the z axis, tipped back so that the hole shows.
    const std::string torus = "OBJECT QUARTIC <1 0 0 0 2 0 0 2 0 -2.32 0 0 0 0 0 0 0 0 0 0 1 0 0 2 0 -2.32 0 0 0 0 "
                              "1 0 1.68 0 0.7056>\n";
    // STURM has to stand between the coefficients and ROTATE, so the block is cut in two here and
    // the second test scene puts the word between the halves.
    const std::string rest = " ROTATE <-30 0 0> END_QUARTIC " + std::string(Lit) + " END_OBJECT\n";
    std::string scene = std::string(Camera_And_Light) + Floor;
    std::string closed = Render(scene + torus + rest);
    std::string sturm = Render(scene + torus + " STURM" + rest);
    Difference d = Compare(closed, sturm);
    EXPECT_GT(d.Lit, 1000);
    EXPECT_LE(d.Pixels, 2);
    // Largest covers the pixels that Pixels lets through too: at most two may be off by more than
    // 1, and even those by no more than 40 of 255.
    EXPECT_LE(d.Largest, 40);
}

TEST(Shapes_Render, SquareOfTwoTrianglesIsAClippedPlane)
{
    // There is no floor in this scene, so the lit pixels come from the square itself.
    const std::string camera = "VIEW_POINT LOCATION <0.3 1.5 -1.6> LOOK_AT <0 0 0> END_VIEW_POINT\n"
                               "OBJECT SPHERE <0 0 0> 0.1 END_SPHERE TRANSLATE <-3 8 -5>\n"
                               "  COLOUR RED 1 GREEN 1 BLUE 1 LIGHT_SOURCE END_OBJECT\n";
    // The scaled checker has cells 0.5 high. Moving them up by 0.25 puts y = 0 in the middle of a
    // cell; on a cell boundary, rounding in the hit point would choose the colour.
    const std::string texture =
        " TEXTURE CHECKER COLOUR RED 1 GREEN 0.2 BLUE 0.2 COLOUR RED 0.2 GREEN 0.9 BLUE 0.3"
        " SCALE <0.5 0.5 0.5> TRANSLATE <0 0.25 0> AMBIENT 0.2 DIFFUSE 0.8 END_TEXTURE END_OBJECT\n";
    // The triangles share the diagonal from <-1 0 -1> to <1 0 1> and together fill -1 <= x, z <=
    // 1.
    std::string triangles =
        Render(camera + "OBJECT UNION TRIANGLE <-1 0 -1> <1 0 -1> <1 0 1> END_TRIANGLE\n"
                        "  TRIANGLE <-1 0 -1> <1 0 1> <-1 0 1> END_TRIANGLE END_UNION" + texture);
    // The four clipping planes bound x and z at 1 and -1: PLANE <-1 0 0> 1, for example, keeps -x
    // <= 1, that is x >= -1.
    std::string plane = Render(camera + "OBJECT PLANE <0 1 0> 0 END_PLANE\n"
                                        "  CLIPPED_BY PLANE <1 0 0> 1 END_PLANE PLANE <-1 0 0> 1 END_PLANE\n"
                                        "    PLANE <0 0 1> 1 END_PLANE PLANE <0 0 -1> 1 END_PLANE END_CLIP" + texture);
    Difference d = Compare(triangles, plane);
    EXPECT_GT(d.Lit, 500);
    // Clipping keeps a band of 0.001 beyond each edge that the triangles do not.
    EXPECT_LE(d.Pixels, 4);
}

TEST(Shapes_Render, DemoSceneRenders)
{
    Temp_Dir dir;
    // The scene is read from the source tree, while the picture goes to the temporary directory
    // the program runs in.
    Run_Result r = Run_Tavix(dir.Path, {std::string("+i") + TAVIX_SOURCE_DIR + "/scenes/shapes.dat", "+w32", "+h24",
                                        "+ft", "+oout.tga", "-v"});
    EXPECT_EQ(r.Exit_Code, 0);
    EXPECT_EQ(r.Err.find("Error"), std::string::npos) << r.Err;
    // An uncompressed Targa has an 18-byte header and three bytes a pixel: 18 + 3 * 32 * 24 = 2322
    // bytes.
    EXPECT_EQ(Read_File(dir.Path / "out.tga").size(), 18u + 3u * 32 * 24);
}

TEST(Shapes_Render, SceneStopsOnShapeErrors)
{
    // The first triangle has its corners on one line, and the second has two equal corners. Both
    // are reported before the run stops, so parsing must go on past the first. Line numbers in the
    // messages count from 0.
    struct Case {
        std::string Scene, Err, Out;
    } cases[] = {
        {"OBJECT TRIANGLE <0 0 0> <1 0 0> <2 0 0> END_TRIANGLE END_OBJECT\n"
         "OBJECT SMOOTH_TRIANGLE <0 0 0> <0 1 0> <0 0 0> <0 1 0> <0 0 1> <0 1 0> END_TRIANGLE END_OBJECT\n",
         "Degenerate triangle on line 0.  Please remove.\n"
         "Degenerate triangle on line 1.  Please remove.\n"
         "Cannot continue due to degenerate triangles.\n",
         ""},
        {"OBJECT POLY <1> END_POLY END_OBJECT\n", "Error in file scene.dat line 0\n", "Need the order of the Poly"},
        {"OBJECT POLY 9 END_POLY END_OBJECT\n", "Error in file scene.dat line 0\nOrder of Poly is out of range", ""},
        {"OBJECT QUARTIC 4 END_QUARTIC END_OBJECT\n",
         "Error in file scene.dat line 0\nThe order of a polynomial may not be specified twice", ""},
    };
    for (const Case &c : cases) {
        Temp_Dir dir;
        Write_File(dir.Path / "scene.dat", c.Scene);
        Run_Result r = Run_Tavix(dir.Path, {"+iscene.dat", "+w8", "+h8", "+ft", "+oout.tga", "-v"});
        EXPECT_EQ(r.Exit_Code, 1) << c.Scene;
        // The banner and the options in effect come first on the error stream.
        EXPECT_NE(r.Err.find(c.Err), std::string::npos) << r.Err;
        // The missing order of a Poly is explained on standard output, while its file and line go
        // to the error stream, so both streams are searched.
        EXPECT_NE(r.Out.find(c.Out), std::string::npos) << r.Out;
    }
}

} // namespace
