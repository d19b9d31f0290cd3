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

// A plane keeps the normal it was written with, and a ray reflected from it
// is then not of unit length; the sphere's depths take it to be, and report
// a hit of the light's ball where the ray's line passes beside its box. The
// index must give the plain loop's picture all the same.
TEST(Bvh_Walk, RayReflectedFromAPlaneWhoseNormalIsNotOfUnitLength)
{
    Expect_Same_Picture_Every_Way(
        "VIEW_POINT LOCATION <-2.679 4.472 -9.178> UP <0 0.906 0> SKY <0.34 1 0.083>\n"
        "  LOOK_AT <0.264 0.224 -0.034> END_VIEW_POINT\n"
        "OBJECT PLANE <0 1 0> -0.071 END_PLANE TEXTURE COLOUR RED 0.8 GREEN 0.8 BLUE 0.8 END_TEXTURE END_OBJECT\n"
        "OBJECT SPHERE <0 0 0> 0.1 END_SPHERE TRANSLATE <4.233 4.458 -1.023> LIGHT_SOURCE END_OBJECT\n"
        "OBJECT PLANE <-0.856110647473932 -0.841425495007545 0.06736984216303554> -1.2626691276328776 END_PLANE\n"
        "  TEXTURE COLOUR RED 1 REFLECTION 0.9 END_TEXTURE END_OBJECT\n");
}
