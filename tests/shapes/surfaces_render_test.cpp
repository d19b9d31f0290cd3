// Whole renders of patches and height fields against each other and
// against the shapes they should look like.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "driver/run_tavix.h"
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

// The pixels of a Targa render of the scene (header dropped); pictures the
// scene needs are written into the run's folder first.
std::string Render(const std::string &scene, int size = 64,
                   const std::function<void(const std::filesystem::path &)> &pictures = {})
{
    Temp_Dir dir;
    Write_File(dir.Path / "scene.dat", scene);
    if (pictures)
        pictures(dir.Path);
    Run_Result r = Run_Tavix(dir.Path, {"+iscene.dat", "+w" + std::to_string(size), "+h" + std::to_string(size),
                                        "+ft", "+oout.tga", "-v"});
    EXPECT_EQ(r.Exit_Code, 0) << r.Err;
    std::string image = Read_File(dir.Path / "out.tga");
    EXPECT_EQ(image.size(), 18u + 3u * size * size);
    return image.size() > 18 ? image.substr(18 + static_cast<unsigned char>(image[0])) : std::string();
}

struct Difference {
    int Pixels;     // pixels with a channel off by more than Tolerance levels
    int Largest;    // the largest channel difference
    int Lit_Pixels; // pixels that are not black in the first picture
};

Difference Compare(const std::string &a, const std::string &b, int tolerance = 1)
{
    Difference d{0, 0, 0};
    EXPECT_EQ(a.size(), b.size());
    for (size_t p = 0; p + 2 < a.size() && p + 2 < b.size(); p += 3) {
        bool off = false, lit = false;
        for (size_t c = p; c < p + 3; c++) {
            int diff = std::abs(static_cast<unsigned char>(a[c]) - static_cast<unsigned char>(b[c]));
            off = off || diff > tolerance;
            lit = lit || a[c] != 0;
            d.Largest = std::max(d.Largest, diff);
        }
        d.Pixels += off;
        d.Lit_Pixels += lit;
    }
    return d;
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
        EXPECT_GT(d.Lit_Pixels, 1200);
        EXPECT_LE(d.Pixels, d.Lit_Pixels * 3 / 100) << a << " against " << b;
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
        EXPECT_GT(d.Lit_Pixels, 2500) << numbers;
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
    auto flat_picture = [](const std::filesystem::path &dir) {
        Write_Gif((dir / "flat.gif").string(), 32, 32, std::vector<unsigned char>(32 * 32, 128));
    };
    std::string field = Render(scene + "OBJECT HEIGHT_FIELD GIF \"flat.gif\" SCALE <1.25 0.0078125 1.25>\n"
                                       "  TRANSLATE <-20 -1 -20> END_HEIGHT_FIELD " +
                                   Checked_Off_Grid + " END_OBJECT\n",
                               64, flat_picture);
    std::string plane = Render(scene + "OBJECT PLANE <0 1 0> 0 END_PLANE " + Checked_Off_Grid + " END_OBJECT\n");
    Difference d = Compare(field, plane);
    EXPECT_GT(d.Lit_Pixels, 3500);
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
