// Whole renders of patches and height fields against each other and
// against the shapes they should look like.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "driver/run_tavix.h"
#include "shapes/render_compare.h"
#include "shapes/surfaces_fixtures.h"

using namespace surfaces;

namespace {

const char *Light = "OBJECT SPHERE <0 0 0> 0.1 END_SPHERE TRANSLATE <-6 8 -9>\n"
                    "  COLOUR RED 1 GREEN 1 BLUE 1 LIGHT_SOURCE END_OBJECT\n";

const char *Lit = "TEXTURE COLOUR RED 1 GREEN 0.6 BLUE 0.3 AMBIENT 0.2 DIFFUSE 0.7 PHONG 0.6 END_TEXTURE";

const char *Checked = "TEXTURE CHECKER COLOUR RED 1 GREEN 0.2 BLUE 0.2 COLOUR RED 0.2 GREEN 0.9 BLUE 0.3\n"
                      "  SCALE <0.5 0.5 0.5> TRANSLATE <0 0.25 0> AMBIENT 0.3 DIFFUSE 0.7 END_TEXTURE";

const char *Checked_Off_Grid =
    "TEXTURE CHECKER COLOUR RED 1 GREEN 0.2 BLUE 0.2 COLOUR RED 0.2 GREEN 0.9 BLUE 0.3\n"
    "  SCALE <0.5 0.5 0.5> TRANSLATE <0.13 0.25 0.07> AMBIENT 0.3 DIFFUSE 0.7 END_TEXTURE";

using render_compare::Compare;
using render_compare::Difference;

std::string Render(const std::string &scene, int size = 64, const render_compare::Files &files = {})
{
    return render_compare::Render_Picture(scene, size, files);
}

std::string Patch_Object(const std::string &numbers, const std::function<Vector(int, int)> &net,
                         const std::string &texture)
{
    return "OBJECT BICUBIC_PATCH " + numbers + "\n" + Net_Text(net) + "END_BICUBIC " + texture + " END_OBJECT\n";
}

TEST(Surfaces_Render, FiveMethodsRenderOneCurvedPatchAlike)
{
    const std::string scene = "VIEW_POINT LOCATION <0 3 -3.2> LOOK_AT <0 0 0> END_VIEW_POINT\n" + std::string(Light);
    const char *numbers[5] = {"0 16 16", "1 16 16", "2 0.002 5 5", "3 0.002 5 5", "4 16 16"};
    std::string pictures[5];
    for (int m = 0; m < 5; m++)
        pictures[m] = Render(scene + Patch_Object(numbers[m], Wave_Point, Lit));

    // The grid methods share their triangles, and so do the subdividing
    // ones: only the smooth normals of method 4 change a grid's picture.
    EXPECT_EQ(Compare(pictures[0], pictures[1]).Pixels, 0);
    EXPECT_EQ(Compare(pictures[2], pictures[3]).Pixels, 0);
    // The flat triangles of a grid, the adaptive pieces of a subdivision
    // (with a few pinholes where pieces of different sizes meet) and the
    // smooth grid shade a little apart, but cover the same pixels.
    for (auto [a, b] : {std::pair{0, 2}, {0, 4}, {2, 4}}) {
        Difference d = Compare(pictures[a], pictures[b], 30);
        EXPECT_GT(d.Lit, 1200);
        EXPECT_LE(d.Pixels, d.Lit * 3 / 100) << a << " against " << b;
    }
}

// A patch whose control points lie evenly in a square is that square: every
// method renders it as the two triangles through its corners.
TEST(Surfaces_Render, FlatPatchRendersLikeTheTwoTrianglesThroughItsCorners)
{
    const std::string scene = "VIEW_POINT LOCATION <0.3 2.2 -2.4> LOOK_AT <0 0 0> END_VIEW_POINT\n"
                              "OBJECT SPHERE <0 0 0> 0.1 END_SPHERE TRANSLATE <-3 8 -5>\n"
                              "  COLOUR RED 1 GREEN 1 BLUE 1 LIGHT_SOURCE END_OBJECT\n";
    std::string triangles = Render(scene + "OBJECT UNION\n"
                                           "  TRIANGLE <-1.5 0 -1.5> <-1.5 0 1.5> <1.5 0 1.5> END_TRIANGLE\n"
                                           "  TRIANGLE <-1.5 0 -1.5> <1.5 0 1.5> <1.5 0 -1.5> END_TRIANGLE\n"
                                           "END_UNION " +
                                   Checked + " END_OBJECT\n");
    auto square = [](int i, int j) { return Flat_Point(i, j); };
    for (const char *numbers : {"0 3 3", "1 3 3", "2 0.1 4 4", "3 0.1 4 4", "4 3 3"}) {
        Difference d = Compare(triangles, Render(scene + Patch_Object(numbers, square, Checked)));
        EXPECT_GT(d.Lit, 2500) << numbers;
        // Pixels whose ray meets a grid line may be taken by either
        // neighbouring triangle; nothing else differs.
        EXPECT_LE(d.Pixels, 6) << numbers;
    }
}

// A field of one height all over is a plane, but for its last row and
// column, which slope down to 0: from above its middle it renders like the
// plane at that height. (The checker's edges are kept off the rays through
// the pixels, where the last bit of a hit point would choose the colour.)
TEST(Surfaces_Render, FlatHeightFieldRendersLikeAPlane)
{
    const std::string scene = "VIEW_POINT LOCATION <0 3 -3> LOOK_AT <0 0 0> END_VIEW_POINT\n" + std::string(Light);
    std::vector<unsigned char> gif = Gif_Bytes(32, 32, std::vector<unsigned char>(32 * 32, 128));
    const render_compare::Files flat_picture = {{"flat.gif", std::string(gif.begin(), gif.end())}};
    std::string field = Render(scene + "OBJECT HEIGHT_FIELD GIF \"flat.gif\" SCALE <1.25 0.0078125 1.25>\n"
                                       "  TRANSLATE <-20 -1 -20> END_HEIGHT_FIELD " +
                                   Checked_Off_Grid + " END_OBJECT\n",
                               64, flat_picture);
    std::string plane = Render(scene + "OBJECT PLANE <0 1 0> 0 END_PLANE " + Checked_Off_Grid + " END_OBJECT\n");
    Difference d = Compare(field, plane);
    EXPECT_GT(d.Lit, 3500);
    EXPECT_LE(d.Pixels, 4);
}

TEST(Surfaces_Render, DemoScenesRender)
{
    for (const char *name : {"patches.dat", "landscape.dat"}) {
        Temp_Dir dir;
        Run_Result r = Run_Tavix(dir.Path, {std::string("+i") + name, std::string("+l") + TAVIX_SOURCE_DIR + "/scenes",
                                            "+w40", "+h30", "+ft", "+oout.tga", "-v"});
        EXPECT_EQ(r.Exit_Code, 0) << name;
        EXPECT_EQ(r.Err.find("Error"), std::string::npos) << r.Err;
        EXPECT_EQ(Read_File(dir.Path / "out.tga").size(), 18u + 3u * 40 * 30) << name;
    }
}

TEST(Surfaces_Render, BadPatchTypeStopsTheRender)
{
    Temp_Dir dir;
    Write_File(dir.Path / "scene.dat", Patch_Object("7 2 2", Wave_Point, Lit));
    Run_Result r = Run_Tavix(dir.Path, {"+iscene.dat", "+w8", "+h8", "+ft", "+oout.tga", "-v"});
    EXPECT_EQ(r.Exit_Code, 1);
    EXPECT_NE(r.Err.find("Error in file scene.dat line 5\nBad patch type\n"), std::string::npos) << r.Err;
}

} // namespace
