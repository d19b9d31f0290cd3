/*
 * Checks the plane shape against hand-worked numbers: which rays hit and how deep, which side is
 * inside, and how inversion, scaling, moving and turning change the stored normal and distance.
 * Make_Plane takes the plane as normal . p = D, while the record stores Distance = -D, so expected
 * distances carry the opposite sign. Primary-ray caching hangs on This_Thread.VP_Ray, which must
 * be set before the first intersection.
 */
#include <gtest/gtest.h>

#include "scene/geometry_fixtures.h"
#include "scene/vector.h"
#include "shapes/plane.h"

namespace {
class Planes : public Geometry {};
} // namespace

TEST_F(Planes, HitsAndTheParallelRule)
{
    // The nearly parallel ray would meet y = 0.01 at a depth of about 11, well within range, so it
    // is the angle that turns it away.
    struct Case {
        const char *Name;
        double D; // the plane y = D
        Vector Origin, Direction;
        bool Test_Passes; // Intersect_Plane
        std::vector<double> Depths;
    } cases[] = {
        {"up to y = 2", 2, {0, 0, 0}, {0, 1, 0}, true, {2}},
        {"from above, down", 2, {0, 5, 0}, {0, -1, 0}, true, {3}},
        {"away from the plane", 2, {0, 0, 0}, {0, -1, 0}, false, {}},
        {"nearly parallel", 0.01, {0, 0, 0}, VNormalize({1, 0.0009, 0}), false, {}},
        {"closer than 0.001", 2, {0, 1.9995, 0}, {0, 1, 0}, false, {}},
        // Passes the test but is not kept: the kept hits lie beyond 0.001.
        {"exactly 0.001", 0.001, {0, 0, 0}, {0, 1, 0}, true, {}},
        {"beyond 1e7", 2.0e7, {0, 0, 0}, {0, 1, 0}, false, {}},
    };
    for (const Case &c : cases) {
        Plane *p = Make_Plane({0, 1, 0}, c.D);
        Ray ray = Make_Test_Ray(c.Origin, c.Direction);
        double depth;
        EXPECT_EQ(Intersect_Plane(&ray, p, depth), c.Test_Passes) << c.Name;
        std::vector<Intersection> hits = All_Hits(p, &ray);
        EXPECT_EQ(Depths(hits), c.Depths) << c.Name;
        if (!hits.empty()) {
            EXPECT_EQ(hits[0].Point.y, c.D);
            EXPECT_EQ(hits[0].Shape, p);
        }
    }
}

TEST_F(Planes, InsideIsAwayFromTheNormal)
{
    Plane *p = Make_Plane({0, 1, 0}, 2);
    EXPECT_EQ(p->Distance, -2.0);
    EXPECT_TRUE(Inside_Plane({0, 0, 0}, p));
    // The point is 0.0005 beyond the plane and still counts as inside, within a tolerance that
    // 0.01 exceeds.
    EXPECT_TRUE(Inside_Plane({5, 2.0005, 5}, p));
    EXPECT_FALSE(Inside_Plane({0, 2.01, 0}, p));

    Invert_Plane(p);
    EXPECT_FALSE(Inside_Plane({0, 0, 0}, p));
    EXPECT_TRUE(Inside_Plane({0, 2.01, 0}, p));
    Vector n;
    Plane_Normal(n, p, {0, 2, 0});
    EXPECT_EQ(n.y, -1.0);
}

TEST_F(Planes, ScalingLeavesAUnitNormal)
{
    // Making the normal unit again must divide the distance too: {3, 4, 0} has length 5, so -5
    // becomes -1.
    struct Case {
        Vector Normal;
        double D;
        Vector Scale;
        Vector Normal_After;
        double Distance_After;
    } cases[] = {
        {{0, 2, 0}, 4, {1, 1, 1}, {0, 1, 0}, -2},  // 2y = 4 stays y = 2
        {{0, 1, 0}, 2, {1, 2, 1}, {0, 1, 0}, -4},  // y = 2 stretched to y = 4
        {{3, 4, 0}, 5, {1, 1, 1}, {0.6, 0.8, 0}, -1},
    };
    for (const Case &c : cases) {
        Plane *p = Make_Plane(c.Normal, c.D);
        Scale_Plane(p, c.Scale);
        EXPECT_DOUBLE_EQ(p->Normal_Vector.x, c.Normal_After.x);
        EXPECT_DOUBLE_EQ(p->Normal_Vector.y, c.Normal_After.y);
        EXPECT_DOUBLE_EQ(p->Normal_Vector.z, c.Normal_After.z);
        EXPECT_DOUBLE_EQ(p->Distance, c.Distance_After);
    }
}

TEST_F(Planes, TranslateAndRotate)
{
    Plane *p = Make_Plane({0, 1, 0}, 2);
    // Just the shift along the normal counts: y = 2 moves up 3 to y = 5.
    Translate_Plane(p, {7, 3, -1});
    EXPECT_EQ(p->Distance, -5.0);
    Rotate_Plane(p, {0, 0, 90});
    EXPECT_NEAR(p->Normal_Vector.x, -1.0, 1e-12);
    EXPECT_NEAR(p->Normal_Vector.y, 0.0, 1e-9);
    EXPECT_EQ(p->Distance, -5.0);
    // The plane is now x = -5 with its normal towards -x, so x = -4 lies on the inner side.
    EXPECT_TRUE(Inside_Plane({-4, 0, 0}, p));
    EXPECT_FALSE(Inside_Plane({-6, 0, 0}, p));
}

TEST_F(Planes, PrimaryRayCacheAndCopy)
{
    Plane *p = Make_Plane({0, 1, 0}, 2);
    Ray primary = Make_Test_Ray({0, 0, 0}, {0, 1, 0});
    Ray other = primary;
    This_Thread.VP_Ray = &primary;
    double depth;
    ASSERT_TRUE(Intersect_Plane(&primary, p, depth));
    EXPECT_EQ(p->VP_Cached, 1);
    EXPECT_EQ(p->VP_Numerator, 2.0);

    Plane *c = static_cast<Plane *>(p->Methods->Copy_Method(p));
    EXPECT_NE(c, p);
    EXPECT_EQ(c->VP_Cached, 1); // carried with the record

    // Writing the field directly leaves the cached numerator at 2, so the primary ray keeps its
    // old depth. The ray is known by address: other has equal contents but is worked out afresh.
    p->Distance = -3;
    ASSERT_TRUE(Intersect_Plane(&primary, p, depth));
    EXPECT_EQ(depth, 2.0);
    ASSERT_TRUE(Intersect_Plane(&other, p, depth));
    EXPECT_EQ(depth, 3.0);
    EXPECT_EQ(This_Thread.Stats.Ray_Plane_Tests, 3);
    EXPECT_EQ(This_Thread.Stats.Ray_Plane_Tests_Succeeded, 3);
}
