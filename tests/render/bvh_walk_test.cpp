// The object index against rays it must survive.
#include <gtest/gtest.h>

#include "driver/run_tavix.h"

// A shadow ray cast from a light's very centre has no direction (NaN after
// normalising): the index must walk it like any other ray, never into a
// child that is not there, and give the picture of the plain object loop.
TEST(Bvh_Walk, ShadowRayFromALightsCentre)
{
    Temp_Dir dir;
    Write_File(dir.Path / "scene.dat",
               "VIEW_POINT LOCATION <0 0 -5> END_VIEW_POINT\n"
               "OBJECT SPHERE <0 5 -5> 1 END_SPHERE LIGHT_SOURCE COLOUR RED 1 GREEN 1 BLUE 1 END_OBJECT\n"
               "COMPOSITE COMPOSITE COMPOSITE COMPOSITE\n"
               "  OBJECT QUADRIC <1 1 1> <0 0 0> <0 0 0> -1 END_QUADRIC END_OBJECT\n"
               "  BOUNDED_BY SPHERE <0 0 0> 9 END_SPHERE END_BOUND END_COMPOSITE\n"
               "  TRANSLATE <1 0 0> END_COMPOSITE\n"
               "  BOUNDED_BY SPHERE <0 0 0> 9 END_SPHERE END_BOUND END_COMPOSITE\n"
               "END_COMPOSITE\n");
    std::string pictures[3];
    const char *ways[3] = {"-u", "+u", "+j"};
    for (int i = 0; i < 3; i++) {
        Run_Result r = Run_Tavix(dir.Path, {"+iscene.dat", "+w32", "+h32", "+ft", "+oout.tga", "-j", ways[i]});
        ASSERT_EQ(r.Exit_Code, 0) << ways[i] << r.Err;
        pictures[i] = Read_File(dir.Path / "out.tga");
    }
    EXPECT_EQ(pictures[1], pictures[0]);
    EXPECT_EQ(pictures[2], pictures[0]);
}
