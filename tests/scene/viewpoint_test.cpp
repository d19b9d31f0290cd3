/*
 * Checks how a viewpoint's vectors are turned, scaled, moved and copied. Init_Viewpoint or
 * Get_Viewpoint supplies the start values, and the transform test applies its three steps to one
 * viewpoint, so each expectation builds on the step before.
 */
#include <gtest/gtest.h>

#include "scene/arena.h"
#include "scene/viewpoint.h"

namespace {

void Expect_Near(const Vector &a, const Vector &b)
{
    EXPECT_NEAR(a.x, b.x, 1e-9);
    EXPECT_NEAR(a.y, b.y, 1e-9);
    EXPECT_NEAR(a.z, b.z, 1e-9);
}

} // namespace

// The location turns about the origin along with the direction vectors;
// Sky never moves.
TEST(Viewpoint, RotateScaleTranslate)
{
    Viewpoint v;
    Init_Viewpoint(&v);
    v.Location = {0, 0, -5};
    v.Sky = {0, 0, 1};

    // A quarter turn about y takes z to x and x to -z, so (0, 0, -5) lands on (-5, 0, 0).
    Rotate_Viewpoint(&v, {0, 90, 0});
    Expect_Near(v.Location, {-5, 0, 0});
    Expect_Near(v.Direction, {1, 0, 0});
    Expect_Near(v.Right, {0, 0, -1});
    Expect_Near(v.Up, {0, 1, 0});
    EXPECT_EQ(v.Sky.z, 1.0);

    Scale_Viewpoint(&v, {2, 3, 4});
    Expect_Near(v.Location, {-10, 0, 0});
    Expect_Near(v.Up, {0, 3, 0});
    Expect_Near(v.Right, {0, 0, -4});

    // A move changes Location alone: Direction keeps the 1 * 2 = 2 it got from the scaling.
    Translate_Viewpoint(&v, {1, 1, 1});
    Expect_Near(v.Location, {-9, 1, 1});
    Expect_Near(v.Direction, {2, 0, 0});
}

TEST(Viewpoint, CopyTakesFourVectorsAndTheDefaultSky)
{
    Viewpoint *v = Get_Viewpoint();
    EXPECT_EQ(v->Type, VIEWPOINT_TYPE);
    EXPECT_EQ(v->Methods, &Viewpoint_Methods);
    EXPECT_EQ(v->Direction.z, 1.0);
    v->Location = {1, 2, 3};
    v->Direction = {0, 0, 2};
    v->Up = {0, 0.75, 0};
    v->Right = {1.33, 0, 0};
    v->Sky = {0, 0, 1};
    Viewpoint *c = static_cast<Viewpoint *>(v->Methods->Copy_Method(v));
    EXPECT_NE(c, v);
    EXPECT_EQ(c->Location.z, 3.0);
    EXPECT_EQ(c->Direction.z, 2.0);
    EXPECT_EQ(c->Up.y, 0.75);
    EXPECT_EQ(c->Right.x, 1.33);
    EXPECT_EQ(c->Sky.y, 1.0);
    EXPECT_EQ(c->Sky.z, 0.0);
    Free_Scene();
}
