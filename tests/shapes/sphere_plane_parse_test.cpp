/*
 * Parses short scene texts with SPHERE and PLANE blocks and inspects the records they leave in
 * Frame.Objects, or the messages when parsing stops. The object written last stands first in that
 * list, so First_Shape gives the shape of the last OBJECT and Next_Object leads back to earlier
 * ones.
 */
#include <gtest/gtest.h>

#include "language/scene_files.h"
#include "shapes/plane.h"
#include "shapes/sphere.h"

namespace {

class Sphere_Plane_Blocks : public Scene_Files {
  protected:
    // The casts are unchecked: call this only after a parse that succeeded and left at least one
    // object.
    Shape *First_Shape() { return static_cast<Object *>(Frame.Objects)->Shape; }
};

} // namespace

TEST_F(Sphere_Plane_Blocks, SphereBlock)
{
    Outcome o = Parse_Text("DECLARE Ball = SPHERE <0 0 0> 1 END_SPHERE\n"
                           "OBJECT SPHERE Ball TRANSLATE <0 0 5> END_SPHERE END_OBJECT\n"
                           "OBJECT SPHERE <1 2 3> 4 SCALE <2 2 2> INVERSE END_SPHERE END_OBJECT\n");
    ASSERT_FALSE(o.Fatal) << o.Err;
    Sphere *scaled = static_cast<Sphere *>(First_Shape());
    EXPECT_EQ(scaled->Type, SPHERE_TYPE);
    // Scaling by 2 acts on the centre as well as the radius: z goes from 3 to 6 and the radius
    // from 4 to 8, and the square and the inverse must follow it.
    EXPECT_EQ(scaled->Center.z, 6.0);
    EXPECT_EQ(scaled->Radius, 8.0);
    EXPECT_EQ(scaled->Radius_Squared, 64.0);
    EXPECT_EQ(scaled->Inverse_Radius, 0.125);
    EXPECT_EQ(scaled->Inverted, 1);
    // The object written first, made from the declared Ball and then moved by 5 along z.
    Sphere *copy = static_cast<Sphere *>(static_cast<Object *>(Frame.Objects->Next_Object)->Shape);
    EXPECT_EQ(copy->Center.z, 5.0);
    EXPECT_EQ(copy->Radius, 1.0);
}

// The scene writes N.P = d; the record keeps D = -d and the normal as written.
TEST_F(Sphere_Plane_Blocks, PlaneBlock)
{
    Outcome o = Parse_Text("OBJECT PLANE <0 2 0> 4 END_PLANE END_OBJECT\n");
    ASSERT_FALSE(o.Fatal) << o.Err;
    Plane *p = static_cast<Plane *>(First_Shape());
    EXPECT_EQ(p->Type, PLANE_TYPE);
    EXPECT_EQ(p->Normal_Vector.y, 2.0);
    EXPECT_EQ(p->Distance, -4.0);
    EXPECT_EQ(p->Parent_Object, Frame.Objects);
}

TEST_F(Sphere_Plane_Blocks, Errors)
{
    struct Case {
        const char *Text, *Err;
    } cases[] = {
        {"OBJECT SPHERE <0 0 0> 1 SCALE <1 2 1> END_SPHERE END_OBJECT\n",
         "Error - you cannot scale a sphere unevenly\n"},
        {"OBJECT SPHERE 1 END_SPHERE END_OBJECT\n", "Error in file scene.dat line 0\n< expected but FLOAT found instead\n"},
        {"OBJECT PLANE <0 1 0> 0 FOO END_OBJECT\n", "Error in file scene.dat line 0\nEND_PLANE expected but IDENTIFIER found instead\n"},
        {"DECLARE P = PLANE <0 1 0> 0 END_PLANE\nOBJECT SPHERE P END_SPHERE END_OBJECT\n",
         "Error in file scene.dat line 1\nIdentifier P is the wrong type\n"},
    };
    Expect_Parse_Failures(cases);
}
