/*
 * Tests the sphere's own functions directly, without parsing a scene: intersection, inside test,
 * normal, transformations and copying. The spheres come from Make_Sphere, and the expected numbers
 * follow from the centre, the radius and the stored square and inverse of the radius, which have
 * to stay in step when a sphere is scaled.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "scene/expect_fatal.h"
#include "scene/geometry_fixtures.h"
#include "shapes/sphere.h"

namespace {
class Spheres : public Geometry {};
} // namespace

// Unit sphere at the origin; rays along +z.
TEST_F(Spheres, HitsFollowTheDepthWindowAndGrazeRule)
{
    struct Case {
        const char *Name;
        Vector Origin;
        std::vector<double> Depths;
    } cases[] = {
        {"through", {0, 0, -5}, {4, 6}},
        {"from inside: only the far hit", {0, 0, 0}, {1}},
        {"behind the origin", {0, 0, 5}, {}},
        // 1 - 0.9995^2 is below 0.001 although the line does cross the sphere.
        {"graze", {0, 0.9995, -5}, {}},
        {"near hit closer than 0.001", {0, 0, -1.0005}, {2.0005}},
        {"beyond 1e7", {0, 0, -2.0e7}, {}},
    };
    Sphere *s = Make_Sphere({0, 0, 0}, 1);
    for (const Case &c : cases) {
        // The direction has length 1 and runs along z, so a depth is simply the distance in z from
        // the ray's origin.
        Ray ray = Make_Test_Ray(c.Origin, {0, 0, 1});
        std::vector<Intersection> hits = All_Hits(s, &ray);
        ASSERT_EQ(hits.size(), c.Depths.size()) << c.Name;
        for (size_t i = 0; i < hits.size(); i++) {
            EXPECT_NEAR(hits[i].Depth, c.Depths[i], 1e-12) << c.Name;
            EXPECT_NEAR(hits[i].Point.z, c.Origin.z + c.Depths[i], 1e-9) << c.Name;
            EXPECT_EQ(hits[i].Shape, s);
        }
    }
    // One test is counted for each of the six rays, and a success for the three that have hits.
    // This has to be checked before the extra ray below adds to the counters.
    EXPECT_EQ(This_Thread.Stats.Ray_Sphere_Tests, 6);
    EXPECT_EQ(This_Thread.Stats.Ray_Sphere_Tests_Succeeded, 3);

    // 1 - 0.999^2 is about 0.002, just above the limit of 0.001, so this line counts as two hits.
    Ray almost_graze = Make_Test_Ray({0, 0.999, -5}, {0, 0, 1});
    EXPECT_EQ(All_Hits(s, &almost_graze).size(), 2u);
}

TEST_F(Spheres, InsideTestAndInversion)
{
    Sphere *s = Make_Sphere({0, 0, 0}, 1);
    struct Case {
        Vector Point;
        bool Inside;
    } cases[] = {
        {{0, 0, 0}, true},
        {{1.0002, 0, 0}, true}, // d - r^2 = 0.0004: within the tolerance
        {{1.001, 0, 0}, false}, // 0.002
        {{0, 3, 0}, false},
    };
    for (const Case &c : cases) {
        // The sphere is shared by all cases and left inverted by the one before, so each starts
        // from the plain state.
        s->Inverted = 0;
        EXPECT_EQ(Inside_Sphere(c.Point, s), c.Inside);
        Invert_Sphere(s);
        EXPECT_EQ(Inside_Sphere(c.Point, s), !c.Inside);
    }
    // Inversion leaves the normal as it is.
    Vector n;
    Sphere_Normal(n, s, {0, 1, 0});
    EXPECT_EQ(n.y, 1.0);
}

TEST_F(Spheres, NegativeRadiusHitsAlikeWithAnInwardNormal)
{
    // The square of the radius is 4 either way, so the ray meets z = -2 and z = 2 at depths 3 and
    // 7. The normal is scaled by the inverse radius -0.5, which turns it: -2 * -0.5 = 1, towards
    // the centre.
    Sphere *s = Make_Sphere({0, 0, 0}, -2);
    Ray ray = Make_Test_Ray({0, 0, -5}, {0, 0, 1});
    EXPECT_EQ(Depths(All_Hits(s, &ray)), (std::vector<double>{3, 7}));
    Vector n;
    Sphere_Normal(n, s, {0, 0, -2});
    EXPECT_EQ(n.z, 1.0);
}

TEST_F(Spheres, Transformations)
{
    Sphere *s = Make_Sphere({1, 0, 0}, 1.5);
    Scale_Sphere(s, {2, 2, 2});
    EXPECT_EQ(s->Center.x, 2.0);
    EXPECT_EQ(s->Radius, 3.0);
    EXPECT_EQ(s->Radius_Squared, 9.0);
    EXPECT_EQ(s->Inverse_Radius, 1.0 / 3.0);

    // Turns the centre from <2 0 0> to <0 2 0>. The cosine of 90 degrees is not exactly 0 in
    // floating point, hence the tolerances.
    Rotate_Sphere(s, {0, 0, 90});
    EXPECT_NEAR(s->Center.x, 0.0, 1e-9);
    EXPECT_NEAR(s->Center.y, 2.0, 1e-9);
    Translate_Sphere(s, {1, 1, 1});
    EXPECT_NEAR(s->Center.y, 3.0, 1e-9);
    EXPECT_EQ(s->Center.z, 1.0);

    // The factors must agree in sign too: <2 2 -2> is refused although its sizes are equal.
    for (Vector v : {Vector{1, 2, 1}, Vector{1, 1, 2}, Vector{2, 2, -2}})
        Expect_Fatal([&] { Scale_Sphere(s, v); }, "Error - you cannot scale a sphere unevenly\n", 1, false);
    // A refused scaling must leave the sphere as it was.
    EXPECT_EQ(s->Radius, 3.0);
}

TEST_F(Spheres, CopyIsIndependent)
{
    Sphere *s = Make_Sphere({1, 2, 3}, 4);
    // Gives the original a successor, so that the null link checked in the copy shows the copy
    // stands outside the original's chain.
    s->Next_Object = Make_Sphere({0, 0, 0}, 1);
    s->Inverted = 1;
    Colour shared{1, 0, 0, 0};
    s->Shape_Colour = &shared;
    Sphere *c = static_cast<Sphere *>(s->Methods->Copy_Method(s));
    EXPECT_NE(c, s);
    EXPECT_EQ(c->Next_Object, nullptr);
    EXPECT_EQ(c->Type, SPHERE_TYPE);
    EXPECT_EQ(c->Radius_Squared, 16.0);
    EXPECT_EQ(c->Inverted, 1);
    // The colour is shared by pointer and not duplicated, while the centre belongs to the copy
    // alone, as the move below shows.
    EXPECT_EQ(c->Shape_Colour, &shared);
    Translate_Sphere(c, {1, 0, 0});
    EXPECT_EQ(s->Center.x, 1.0);
}
