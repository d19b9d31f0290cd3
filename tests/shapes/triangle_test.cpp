/*
 * Checks flat and smooth triangles against the ray tracer's geometry code, then against the scene
 * parser. The geometry tests build shapes through Make_Triangle or Make_Smooth, which set the
 * corners and then run Compute_Triangle; that order matters, because the computed data comes from
 * the corners. Rays from Make_Test_Ray then go through All_Hits, and hit counts and depths are
 * compared with values worked out by hand. One test instead compares two versions of the same ray
 * test on pseudo-random input. The last two tests feed scene text to Parse_Text and look at its
 * messages and at the declared constants.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "language/parse.h"
#include "language/scene_files.h"
#include "scene/geometry_fixtures.h"
#include "scene/vector.h"
#include "shapes/triangle.h"

namespace {

// Sets the corners before Compute_Triangle, which works from them and returns false for a
// degenerate triangle. The EXPECT only records a failure, so the triangle is returned even then.
Triangle *Make_Triangle(Vector p1, Vector p2, Vector p3)
{
    Triangle *t = Get_Triangle_Shape();
    t->P1 = p1;
    t->P2 = p2;
    t->P3 = p3;
    EXPECT_TRUE(Compute_Triangle(t));
    return t;
}

// The vertex normals are made unit length here, so callers may pass any non-zero vector. Corners
// and normals alternate in the parameters, as they do in the scene language.
Smooth_Triangle *Make_Smooth(Vector p1, Vector n1, Vector p2, Vector n2, Vector p3, Vector n3)
{
    Smooth_Triangle *t = Get_Smooth_Triangle_Shape();
    t->P1 = p1;
    t->P2 = p2;
    t->P3 = p3;
    t->N1 = VNormalize(n1);
    t->N2 = VNormalize(n2);
    t->N3 = VNormalize(n3);
    EXPECT_TRUE(Compute_Triangle(t));
    return t;
}

// A ray straight down onto the plane z = 0 at (x, y).
bool Hit_At(Triangle *t, double x, double y)
{
    // The start lies one unit above the plane, so the depth is 1, well inside the accepted window,
    // and the answer depends only on where (x, y) lies.
    Ray r = Make_Test_Ray({x, y, 1}, {0, 0, -1});
    return !All_Hits(t, &r).empty();
}

// One point of the plane z = 0 with the answer expected of an upright triangle; the inverted
// triangle's test reuses the table with Hit negated.
struct Probe {
    double X, Y;
    bool Hit;
};

// The triangle (0,0) (1,0) (0,1) in z = 0: edges and vertices belong to it.
const Probe Unit_Probes[] = {
    {0.25, 0.25, true}, {0.5, 0, true},  {0, 0.5, true},    {0.5, 0.5, true}, {0, 0, true},
    {1, 0, true},       {0, 1, true},    {0.6, 0.6, false}, {-0.1, 0.5, false}, {0.5, -0.01, false},
    {1.01, 0, false},   {2, 2, false},
};

class Triangle_Shape : public Geometry {};

TEST_F(Triangle_Shape, EdgesAndVerticesBelongWhateverTheWinding)
{
    const Vector a = {0, 0, 0}, b = {1, 0, 0}, c = {0, 1, 0};
    // All six orders of the corners, three for each winding. The answer for a point on an edge
    // must not depend on which corner comes first or on the sense of rotation.
    const Vector orders[][3] = {{a, b, c}, {a, c, b}, {b, c, a}, {b, a, c}, {c, a, b}, {c, b, a}};
    for (const auto &o : orders) {
        Triangle *t = Make_Triangle(o[0], o[1], o[2]);
        for (const Probe &p : Unit_Probes)
            EXPECT_EQ(Hit_At(t, p.X, p.Y), p.Hit) << p.X << ", " << p.Y;
    }

    Triangle *t = Make_Triangle(a, b, c);
    Ray r = Make_Test_Ray({0.25, 0.25, 2}, {0, 0, -1});
    std::vector<Intersection> hits = All_Hits(t, &r);
    // ASSERT rather than EXPECT, since hits[0] is read next and an empty vector must stop the
    // test.
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].Depth, 2.0);
    EXPECT_EQ(hits[0].Shape, t);
}

TEST_F(Triangle_Shape, RaysAlongThePlaneNeverHit)
{
    // Both slanted rays below would meet the plane at (0, 0.25, 0), a point on the edge x = 0 that
    // belongs to the triangle. So only the angle to the plane can make their answers differ.
    Triangle *t = Make_Triangle({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
    Ray in_plane = Make_Test_Ray({-1, 0.25, 0}, {1, 0, 0});
    EXPECT_TRUE(All_Hits(t, &in_plane).empty());
    // |N.D| just below 0.001.
    Ray grazing = Make_Test_Ray({-1, 0.25, 0.0009}, VNormalize({1, 0, -0.0009}));
    EXPECT_TRUE(All_Hits(t, &grazing).empty());
    // Here |N.D| is about 0.0011, just above the limit. From height 0.0011 at x = -1 the ray falls
    // 0.0011 per unit of x and so reaches the plane at x = 0.
    Ray steeper = Make_Test_Ray({-1, 0.25, 0.0011}, VNormalize({1, 0, -0.0011}));
    EXPECT_EQ(All_Hits(t, &steeper).size(), 1u);
}

// Only depths in the window count: a plane met behind the start, at it, too
// near or too far gives no hit, however the point lies to the edges; the
// same for the plane of an inverted triangle.
TEST_F(Triangle_Shape, OnlyDepthsInTheWindowHit)
{
    // The plane is z = 0, so a start at 2 going down has depth 2. The rows 0.0005 and 0.002 lie on
    // either side of the window's near end, 2e7 lies beyond its far end, and (-1, -1) has the
    // plane behind the start.
    const struct {
        double Start_Z, Direction_Z;
        bool Hit;
    } cases[] = {
        {2, -1, true}, {0.002, -1, true}, {-1, 1, true},     {-1, -1, false},
        {0, -1, false}, {0.0005, -1, false}, {2e7, -1, false},
    };
    Triangle *t = Make_Triangle({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
    Triangle *hole = Make_Triangle({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
    // Inversion follows Make_Triangle, so the hole shares the corners and computed data of t and
    // differs only in which part of the plane counts.
    Invert_Triangle(hole);
    for (const auto &c : cases) {
        for (Triangle *shape : {t, hole}) {
            // Inside the triangle for t, outside it (in the plane's rest) for the hole.
            const double at = shape == t ? 0.25 : 2.0;
            Ray r = Make_Test_Ray({at, at, c.Start_Z}, {0, 0, c.Direction_Z});
            std::vector<Intersection> hits = All_Hits(shape, &r);
            EXPECT_EQ(hits.size(), c.Hit ? 1u : 0u) << c.Start_Z << " " << c.Direction_Z << (shape == t ? "" : " hole");
            // The size is tested again because a failed EXPECT does not stop the loop, and hits[0]
            // needs an element.
            if (c.Hit && hits.size() == 1) {
                // The direction has unit length along z, so the depth equals the distance to z = 0
                // exactly and can be compared without a tolerance.
                EXPECT_EQ(hits[0].Depth, std::fabs(c.Start_Z));
            }
        }
        // Outside the triangle, never a hit.
        Ray r = Make_Test_Ray({2, 2, c.Start_Z}, {0, 0, c.Direction_Z});
        EXPECT_TRUE(All_Hits(t, &r).empty()) << c.Start_Z;
    }
}

// The index's test for rays of unit length leaves out the plane's "behind"
// condition: for such rays it must answer as the full test does, with the
// same depth, whatever the triangle and wherever the ray starts (on the
// plane, behind it, at the window's ends, nearly along it).
TEST_F(Triangle_Shape, TheTestForUnitRaysAnswersAsTheFullTest)
{
    // A fixed seed gives the same triangles and rays on every run, so a failure can be repeated.
    unsigned long long state = 12345;
    auto next = [&state] {
        // Unsigned arithmetic wraps modulo 2^64 by definition, which this generator relies on; a
        // signed state would overflow with undefined behaviour.
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        // Dropping 11 bits leaves 53, as many as a double's significand holds, so the conversion
        // and the scaling by 2^-53 are exact and 1 is not reached.
        return double(state >> 11) * 0x1p-53; // [0, 1)
    };
    // Each coordinate lies in [-scale/2, scale/2).
    auto point = [&](double scale) {
        const double x = next() - 0.5, y = next() - 0.5, z = next() - 0.5;
        return Vector{x * scale, y * scale, z * scale};
    };
    long hits = 0, differ = 0;
    for (int k = 0; k < 4000; k++) {
        // Sizes from a thousandth to a million take turns. Since 4 and 5 have no common factor,
        // the inversion at every fifth k below falls on each size in turn.
        const double scale = k % 4 == 0 ? 1e-3 : k % 4 == 1 ? 1.0 : k % 4 == 2 ? 50.0 : 1e6;
        Triangle *t = Get_Triangle_Shape();
        t->P1 = point(scale), t->P2 = point(scale), t->P3 = point(scale);
        // Random corners may form a degenerate triangle, which has no usable computed data and
        // gets no rays.
        if (!Compute_Triangle(t))
            continue;
        if (k % 5 == 0)
            Invert_Triangle(t);
        // The centroid lies in the plane, up to rounding, and inside the triangle, which makes it
        // a base for starts and targets.
        const Vector centre = VScale(VAdd(VAdd(t->P1, t->P2), t->P3), 1.0 / 3.0);
        for (int r = 0; r < 50; r++) {
            // Starts: anywhere; on the plane; at a window's end along the normal.
            Vector start = VAdd(centre, point(4 * scale));
            if (r % 5 == 1)
                start = centre;
            else if (r % 5 == 2)
                start = VAdd(centre, VScale(t->Normal_Vector, r % 2 ? DEPTH_TOLERANCE : -MAX_DISTANCE));
            // Aims at a random point near the centroid, so that both points inside the triangle
            // and points past its edges are met.
            Vector direction = VNormalize(VSub(VAdd(centre, point(scale)), start));
            // The edge keeps its own length while at most 0.002 of the normal is added. With an
            // edge of length about 1 the slope falls on both sides of the 0.001 limit; with edges
            // near 1e6 the ray is all but parallel to the plane.
            if (r % 7 == 3) // nearly along the plane
                direction = VNormalize(VAdd(VSub(t->P2, t->P1), VScale(t->Normal_Vector, (next() - 0.5) * 4e-3)));
            // Turning every second ray round puts planes behind the start, the case the shorter
            // test has no separate condition for.
            if (r % 2 == 1)
                direction = VScale(direction, -1.0);
            const Ray ray = Make_Test_Ray(start, direction);
            double full_depth = 0.0, unit_depth = 0.0;
            const bool full = Triangle_Test(&ray, t, full_depth), unit = Triangle_Test<true>(&ray, t, unit_depth);
            hits += full;
            // The depths are compared only when both tests report a hit. memcmp asks for the same
            // bits, which is stricter than ==: 0.0 and -0.0 would count as different.
            differ += full != unit || (full && std::memcmp(&full_depth, &unit_depth, sizeof(double)) != 0);
        }
    }
    EXPECT_EQ(differ, 0);
    EXPECT_GT(hits, 10000); // the cases reach both answers
}

// The probes on edges and corners belong to the triangle and so not to the inverted one: (0.5, 0)
// stops being hit, while (2, 2) starts to be.
TEST_F(Triangle_Shape, InvertedTriangleIsAPlaneWithAHole)
{
    Triangle *t = Make_Triangle({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
    Invert_Triangle(t);
    for (const Probe &p : Unit_Probes)
        EXPECT_EQ(Hit_At(t, p.X, p.Y), !p.Hit) << p.X << ", " << p.Y;
    EXPECT_FALSE(Inside_Triangle({0.25, 0.25, 0}, t));
}

TEST_F(Triangle_Shape, DegenerateTriangles)
{
    // The cross product of two edges is zero for the first two cases and 1e-10 long for the third.
    // With the accepted 1e-8 below, this brackets the limit without fixing its exact value.
    const Vector cases[][3] = {
        {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}},       // collinear
        {{1, 2, 3}, {1, 2, 3}, {0, 1, 0}},       // two equal
        {{0, 0, 0}, {1e-5, 0, 0}, {0, 1e-5, 0}}, // normal of length 1e-10
    };
    for (const auto &c : cases) {
        Triangle *t = Get_Triangle_Shape();
        t->P1 = c[0];
        t->P2 = c[1];
        t->P3 = c[2];
        EXPECT_FALSE(Compute_Triangle(t));
    }
    // P1 is not set, so the test relies on the corner a new triangle starts with; the stated
    // length is that for P1 at the origin.
    Triangle *small = Get_Triangle_Shape();
    small->P2 = {1e-4, 0, 0};
    small->P3 = {0, 1e-4, 0}; // normal of length 1e-8
    EXPECT_TRUE(Compute_Triangle(small));
}

TEST_F(Triangle_Shape, TransformationsKeepTheInterior)
{
    // Inside and Outside are images of points of the unit triangle. For the factors (2, 3, 1),
    // (0.25, 0.25) goes to (0.5, 0.75), while (1.5, 1.5) comes from (0.75, 0.5), whose sum 1.25
    // lies past the slanted edge.
    struct Case {
        const char *Name;
        void (*Flat)(Item *, const Vector &);
        void (*Smooth)(Item *, const Vector &);
        Vector V;
        Vector Inside, Outside; // on the moved triangle's plane
    } cases[] = {
        {"translate", Translate_Triangle, Translate_Smooth_Triangle, {1, 2, 3}, {1.25, 2.25, 3}, {1.75, 2.75, 3}},
        {"rotate", Rotate_Triangle, Rotate_Smooth_Triangle, {0, 0, 180}, {-0.25, -0.25, 0}, {0.25, 0.25, 0}},
        {"scale", Scale_Triangle, Scale_Smooth_Triangle, {2, 3, 1}, {0.5, 0.75, 0}, {1.5, 1.5, 0}},
        // Mirrors in the plane of the two kept coordinates: the old vertex
        // order would leave no interior point inside all three edges.
        {"mirror x", Scale_Triangle, Scale_Smooth_Triangle, {-1, 1, 1}, {-0.25, 0.25, 0}, {0.25, 0.25, 0}},
        {"mirror y", Scale_Triangle, Scale_Smooth_Triangle, {2, -2, 5}, {0.5, -0.5, 0}, {0.5, 0.5, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        Triangle *flat = Make_Triangle({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
        Smooth_Triangle *smooth = Make_Smooth({0, 0, 0}, {0, 0, 1}, {1, 0, 0}, {0, 0, 1}, {0, 1, 0}, {0, 0, 1});
        c.Flat(flat, c.V);
        c.Smooth(smooth, c.V);
        // The smooth triangle is tested through its base type, so both kinds meet the same rays
        // and expectations.
        for (Triangle *t : {flat, static_cast<Triangle *>(smooth)}) {
            Ray in = Make_Test_Ray(VAdd(c.Inside, {0, 0, 1}), {0, 0, -1});
            Ray out = Make_Test_Ray(VAdd(c.Outside, {0, 0, 1}), {0, 0, -1});
            std::vector<double> d = Depths(All_Hits(t, &in));
            ASSERT_EQ(d.size(), 1u);
            // The ray starts one unit above the moved plane. The tolerance leaves room for
            // rounding in the rotation.
            EXPECT_NEAR(d[0], 1.0, 1e-12);
            EXPECT_TRUE(All_Hits(t, &out).empty());
        }
    }
}

TEST_F(Triangle_Shape, SmoothNormals)
{
    // Three different normals, so that pairing a normal with the wrong corner shows up in the
    // results.
    const Vector n1 = VNormalize({0, 0.2, 1}), n2 = VNormalize({0.5, 0, 1}), n3 = VNormalize({-0.3, -0.3, 1});
    // Written in both windings: the normals travel with their vertices.
    Smooth_Triangle *windings[] = {
        Make_Smooth({0, 0, 0}, n1, {2, 0, 0}, n2, {0, 1, 0}, n3),
        Make_Smooth({2, 0, 0}, n2, {0, 0, 0}, n1, {0, 1, 0}, n3),
    };
    for (Smooth_Triangle *t : windings) {
        const struct {
            Vector Point, Expected;
        } cases[] = {
            {{0, 0, 0}, n1},
            {{2, 0, 0}, n2},
            {{0, 1, 0}, n3},
            {{1, 0.5, 0}, VNormalize(VAdd(n2, n3))}, // midpoint of P2 P3
            {{1, 0, 0}, VNormalize(VAdd(n1, n2))},
            {{0, 0.5, 0}, VNormalize(VAdd(n1, n3))},
        };
        for (const auto &c : cases) {
            Vector n;
            Smooth_Triangle_Normal(n, t, c.Point);
            EXPECT_NEAR(n.x, c.Expected.x, 1e-12);
            EXPECT_NEAR(n.y, c.Expected.y, 1e-12);
            EXPECT_NEAR(n.z, c.Expected.z, 1e-12);
        }
    }
    // At P1 itself the stored normal must come back exactly, with no rounding from interpolation.
    Vector at_p1;
    Smooth_Triangle_Normal(at_p1, windings[0], windings[0]->P1);
    EXPECT_EQ(at_p1.x, windings[0]->N1.x);
    EXPECT_EQ(at_p1.y, windings[0]->N1.y);
    EXPECT_EQ(at_p1.z, windings[0]->N1.z);

    // Equal corner normals must give that same normal everywhere. The triangle lies in the tilted
    // plane y = z, and the last point, (0.5, 0.5, 0.5), is on its far edge.
    const Vector same = VNormalize({1, 2, 3});
    Smooth_Triangle *flat = Make_Smooth({0, 0, 0}, same, {1, 0, 0}, same, {0, 1, 1}, same);
    for (Vector p : {Vector{0.2, 0.3, 0.3}, Vector{0.9, 0.05, 0.05}, Vector{0.5, 0.5, 0.5}}) {
        Vector n;
        Smooth_Triangle_Normal(n, flat, p);
        EXPECT_NEAR(n.x, same.x, 1e-12);
        EXPECT_NEAR(n.y, same.y, 1e-12);
        EXPECT_NEAR(n.z, same.z, 1e-12);
    }

    Vector flat_normal;
    // This triangle lies in x = 0, so its normal points along x; fabs accepts either direction.
    Triangle *t = Make_Triangle({0, 0, 0}, {0, 0, 1}, {0, 1, 0});
    Triangle_Normal(flat_normal, t, {0, 0.2, 0.2});
    EXPECT_EQ(std::fabs(flat_normal.x), 1.0);
}

class Triangle_Block : public Scene_Files {};

TEST_F(Triangle_Block, EveryDegenerateTriangleIsReportedBeforeTheStop)
{
    Outcome o = Parse_Text("OBJECT TRIANGLE <0 0 0> <1 1 1> <2 2 2> END_TRIANGLE END_OBJECT\n"
                           "OBJECT TRIANGLE <0 0 0> <1 0 0> <0 1 0> END_TRIANGLE END_OBJECT\n"
                           "OBJECT SMOOTH_TRIANGLE\n"
                           "  <0 0 0> <0 0 1> <0 0 0> <0 0 1> <0 1 0> <0 0 1>\n"
                           "END_SMOOTH_TRIANGLE END_OBJECT\n");
    EXPECT_TRUE(o.Fatal);
    EXPECT_EQ(o.Exit_Code, 1);
    EXPECT_EQ(o.Err, "Degenerate triangle on line 0.  Please remove.\n"
                     "Degenerate triangle on line 3.  Please remove.\n"
                     "Cannot continue due to degenerate triangles.\n");
}

TEST_F(Triangle_Block, BlocksAndTheirEndWords)
{
    // S is closed by END_TRIANGLE, which is accepted for a smooth triangle, whereas the first
    // error case below shows that END_SMOOTH_TRIANGLE does not close a flat one.
    Outcome o = Parse_Text("DECLARE T = TRIANGLE <0 0 0> <1 0 0> <0 1 0> TRANSLATE <0 0 2> END_TRIANGLE\n"
                           "DECLARE S = SMOOTH_TRIANGLE <0 0 0> <0 0 2> <1 0 0> <0 0 1> <0 1 0> <0 3 4>\n"
                           "  END_TRIANGLE\n"
                           "DECLARE U = TRIANGLE T INVERSE END_TRIANGLE\n");
    ASSERT_FALSE(o.Fatal) << o.Err;
    // Constants are numbered from 1 in the order of declaration: T, S, U.
    const Triangle *t = static_cast<Triangle *>(Constants[1].Data);
    EXPECT_EQ(Constants[1].Kind, TRIANGLE_CONSTANT);
    EXPECT_EQ(t->Type, TRIANGLE_TYPE);
    EXPECT_EQ(t->P1.z, 2.0);
    const Smooth_Triangle *s = static_cast<Smooth_Triangle *>(Constants[2].Data);
    EXPECT_EQ(Constants[2].Kind, SMOOTH_TRIANGLE_CONSTANT);
    EXPECT_EQ(s->Type, SMOOTH_TRIANGLE_TYPE);
    EXPECT_EQ(s->N1.z, 1.0); // normals are made unit length as they are read
    // The third normal (0, 3, 4) has length 5, so y becomes 3/5.
    EXPECT_EQ(s->N3.y, 0.6);
    const Triangle *u = static_cast<Triangle *>(Constants[3].Data);
    // U must be a copy of its own: INVERSE applied to it may not change T, which other objects
    // could still use.
    EXPECT_NE(u, t);
    EXPECT_EQ(u->Inverted, 1u);
    EXPECT_EQ(t->Inverted, 0u);

    struct Case {
        const char *Text, *Err;
    } errors[] = {
        {"OBJECT TRIANGLE <0 0 0> <1 0 0> <0 1 0> END_SMOOTH_TRIANGLE END_OBJECT\n",
         "Error in file scene.dat line 0\nEND_TRIANGLE expected but END_SMOOTH_TRIANGLE found instead\n"},
        {"OBJECT SMOOTH_TRIANGLE <0 0 0> <0 0 1> <1 0 0> <0 0 1> <0 1 0> <0 0 1> END_SPHERE END_OBJECT\n",
         "Error in file scene.dat line 0\nEND_SMOOTH_TRIANGLE expected but END_SPHERE found instead\n"},
        {"OBJECT TRIANGLE 5 END_TRIANGLE END_OBJECT\n",
         "Error in file scene.dat line 0\n< expected but FLOAT found instead\n"},
    };
    for (const Case &c : errors) {
        Outcome e = Parse_Text(c.Text);
        EXPECT_TRUE(e.Fatal);
        EXPECT_EQ(e.Exit_Code, 1);
        EXPECT_EQ(e.Err, c.Err);
    }
}

} // namespace
