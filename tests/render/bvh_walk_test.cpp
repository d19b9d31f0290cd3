// The object index against rays and boxes it must survive.
#include <gtest/gtest.h>

#include <string>

#include "driver/run_tavix.h"

namespace {

// Renders the scene on one thread without and with the index, and on every
// thread, and expects the same picture from all three.
void Expect_Same_Picture_Every_Way(const std::string &scene)
{
    Temp_Dir dir;
    Write_File(dir.Path / "scene.dat", scene);
    std::string pictures[3];
    const char *ways[3][2] = {{"-j", "-u"}, {"-j", "+u"}, {"+j", "+u"}};
    for (int i = 0; i < 3; i++) {
        Run_Result r = Run_Tavix(dir.Path, {"+iscene.dat", "+w32", "+h32", "+ft", "+oout.tga", ways[i][0], ways[i][1]});
        ASSERT_EQ(r.Exit_Code, 0) << ways[i][0] << ways[i][1] << r.Err;
        pictures[i] = Read_File(dir.Path / "out.tga");
    }
    EXPECT_EQ(pictures[1], pictures[0]) << "-j +u";
    EXPECT_EQ(pictures[2], pictures[0]) << "+j";
}

} // namespace

// A shadow ray cast from a light's very centre has no direction (NaN after
// normalising): the index must walk it like any other ray, never into a
// child that is not there, and give the picture of the plain object loop.
TEST(Bvh_Walk, ShadowRayFromALightsCentre)
{
    Expect_Same_Picture_Every_Way(
        "VIEW_POINT LOCATION <0 0 -5> END_VIEW_POINT\n"
        "OBJECT SPHERE <0 5 -5> 1 END_SPHERE LIGHT_SOURCE COLOUR RED 1 GREEN 1 BLUE 1 END_OBJECT\n"
        "COMPOSITE COMPOSITE COMPOSITE COMPOSITE\n"
        "  OBJECT QUADRIC <1 1 1> <0 0 0> <0 0 0> -1 END_QUADRIC END_OBJECT\n"
        "  BOUNDED_BY SPHERE <0 0 0> 9 END_SPHERE END_BOUND END_COMPOSITE\n"
        "  TRANSLATE <1 0 0> END_COMPOSITE\n"
        "  BOUNDED_BY SPHERE <0 0 0> 9 END_SPHERE END_BOUND END_COMPOSITE\n"
        "END_COMPOSITE\n");
}

// Spheres of radius 1E39 cut to slabs of z: their boxes are numbers in
// double precision, but the tree's single-precision faces round to
// infinities across x and y, so every split of them would cost infinity.
// Thirteen small balls come before them in z, so that the slabs are split
// as the second half of the run, not from its start.
TEST(Bvh_Walk, BoxesBeyondSinglePrecisionAreTestedByEveryRay)
{
    std::string scene = "VIEW_POINT LOCATION <0 0 -30> END_VIEW_POINT\n"
                        "OBJECT SPHERE <0 10 -30> 1 END_SPHERE LIGHT_SOURCE COLOUR RED 1 GREEN 1 BLUE 1 END_OBJECT\n";
    for (int i = 0; i < 13; i++) {
        const std::string z = std::to_string(i), z1 = std::to_string(i + 1);
        scene += "OBJECT SPHERE <" + std::to_string(i - 6) + " 0 -" + std::to_string(i + 8) +
                 "> 0.5 END_SPHERE TEXTURE COLOUR RED 1 END_TEXTURE END_OBJECT\n";
        scene += "OBJECT SPHERE <0 0 0> 1E39 END_SPHERE CLIPPED_BY PLANE <0 0 1> " + z1 +
                 " END_PLANE END_CLIP CLIPPED_BY PLANE <0 0 -1> -" + z + " END_PLANE END_CLIP END_OBJECT\n";
    }
    Expect_Same_Picture_Every_Way(scene);
}
