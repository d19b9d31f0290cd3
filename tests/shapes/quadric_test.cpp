/*
 * Checks the quadric, a general second-degree surface, by comparing its hits with a sphere, with
 * worked depths and with its own uncached results. Make_Quadric fills a shape from its ten
 * coefficients and Q evaluates them at a point, which gives the transformation test a reference
 * that does not depend on intersections. Caching involves state in three places: the primary ray's
 * address in This_Thread, a flag in the shape and another in the ray. The last test reads quadrics
 * from scene text through Parse_Text and the Constants table.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "language/parse.h"
#include "language/scene_files.h"
#include "scene/geometry_fixtures.h"
#include "scene/matrices.h"
#include "scene/vector.h"
#include "shapes/quadric.h"

namespace {

Quadric *Make_Quadric(Vector square, Vector mixed, Vector linear, double constant)
{
    Quadric *q = Get_Quadric_Shape();
    q->Square_Terms = square;
    q->Mixed_Terms = mixed;
    q->Linear_Terms = linear;
    q->Constant_Term = constant;
    // The flag must agree with the coefficients. Mixed terms count too: a surface such as xy = 1
    // has no squares but is still of second degree.
    q->Square_Terms_Present = square.x != 0 || square.y != 0 || square.z != 0 || mixed.x != 0 ||
                              mixed.y != 0 || mixed.z != 0;
    return q;
}

// The quadric's value at a point, written out in full. Mixed_Terms holds xy in x, xz in y and yz
// in z.
double Q(const Quadric *q, const Vector &p)
{
    const Vector &s = q->Square_Terms, &m = q->Mixed_Terms, &l = q->Linear_Terms;
    return s.x * p.x * p.x + s.y * p.y * p.y + s.z * p.z * p.z + m.x * p.x * p.y + m.y * p.x * p.z +
           m.z * p.y * p.z + l.x * p.x + l.y * p.y + l.z * p.z + q->Constant_Term;
}

Vector Unit(Vector v) { return VNormalize(v); }

class Quadric_Shape : public Geometry {};

TEST_F(Quadric_Shape, HitsAgreeWithTheSphere)
{
    Quadric *q = Make_Quadric({1, 1, 1}, {0, 0, 0}, {0, 0, 0}, -1);
    Ray r = Make_Test_Ray({0, 0, -5}, {0, 0, 1});
    std::vector<double> d = Depths(All_Hits(q, &r));
    ASSERT_EQ(d.size(), 2u);
    EXPECT_EQ(d[0], 4.0);
    EXPECT_EQ(d[1], 6.0);

    Sphere *s = Make_Sphere({0, 0, 0}, 1);
    // The quadric solves with general coefficients where the sphere has a formula of its own, so
    // agreement checks both. The third ray passes through the centre, with hits at 3 sqrt 3 - 1
    // and 3 sqrt 3 + 1, about 4.196 and 6.196.
    const Ray rays[] = {
        Make_Test_Ray({0.3, -0.2, -4}, Unit({0.05, 0.1, 1})),
        Make_Test_Ray({0.2, 0.1, 0.3}, Unit({1, 2, -1})), // from inside: one hit
        Make_Test_Ray({3, 3, 3}, Unit({-1, -1, -1})),
        Make_Test_Ray({3, 3, 3}, Unit({1, 1, 1})), // away from it
    };
    for (Ray ray : rays) {
        // Each shape works on its own ray, so constants cached in one cannot reach the other.
        Ray copy = ray;
        std::vector<double> quadric = Depths(All_Hits(q, &ray));
        std::vector<double> sphere = Depths(All_Hits(s, &copy));
        ASSERT_EQ(quadric.size(), sphere.size());
        for (size_t i = 0; i < quadric.size(); i++)
            EXPECT_NEAR(quadric[i], sphere[i], 1e-12);
    }
}

TEST_F(Quadric_Shape, ExactZeroCoefficientRules)
{
    // Depths are compared exactly, which works because the inputs keep the arithmetic in whole
    // numbers or simple fractions. The axis ray starts inside the cylinder and runs along it, so
    // it has no hit at all. The plane ahead gives -(-5) / 1 = 5, the one behind -1 / 1 = -1, which
    // is dropped. The tangent ray leads to t^2 - 10t + 25 = 0, with 5 as its double root.
    struct Case {
        const char *Name;
        Vector Square, Linear;
        double Constant;
        Vector Origin, Direction;
        std::vector<double> Expected;
    } cases[] = {
        // Along a cylinder's axis a = 0 and b = 0 exactly.
        {"cylinder axis", {1, 0, 1}, {0, 0, 0}, -1, {0.5, -5, 0}, {0, 1, 0}, {}},
        {"across the cylinder", {1, 0, 1}, {0, 0, 0}, -1, {-5, 3, 0}, {1, 0, 0}, {4, 6}},
        // No second-degree terms: the plane y = 2 through -c / b.
        {"plane", {0, 0, 0}, {0, 1, 0}, -2, {0, -3, 0}, {0, 1, 0}, {5}},
        {"plane behind", {0, 0, 0}, {0, 1, 0}, -2, {0, 3, 0}, {0, 1, 0}, {}},
        // Discriminant exactly 0: two equal depths, one intersection.
        {"tangent", {1, 1, 1}, {0, 0, 0}, -1, {1, 0, -5}, {0, 0, 1}, {5}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        Quadric *q = Make_Quadric(c.Square, {0, 0, 0}, c.Linear, c.Constant);
        Ray r = Make_Test_Ray(c.Origin, c.Direction);
        EXPECT_EQ(Depths(All_Hits(q, &r)), c.Expected);
    }
}

TEST_F(Quadric_Shape, PrimaryRayCachesTheOriginTermOnly)
{
    // A tilted cylinder with mixed terms, seen from outside the origin.
    Quadric *q = Make_Quadric({1, 0, 1}, {0, 0, 0}, {0, 0, 0}, -1);
    // The turn is what brings in the mixed terms; the cylinder as built has none.
    Rotate_Quadric(q, {30, 0, 40});
    Ray primary = Make_Test_Ray({0.5, 0.25, -6}, Unit({0, 0, 1}));
    This_Thread.VP_Ray = &primary;
    std::vector<Vector> directions = {Unit({0, 0, 1}), Unit({0.1, -0.2, 1}), Unit({-0.3, 0.1, 1})};
    primary.Direction = directions[0];
    // A copy has another address and so is not taken for the primary ray. Its two hits show that
    // the first direction really meets the surface, so the comparison below is not between empty
    // lists.
    Ray first = primary;
    EXPECT_EQ(All_Hits(q, &first).size(), 2u);
    for (const Vector &d : directions) {
        primary.Direction = d;
        // The ray's own constants depend on its direction, so they must be dropped when it
        // changes. The shape's cached value stays, and is right only if it depends on the origin
        // alone.
        primary.Quadric_Constants_Cached = 0;
        Ray other = Make_Test_Ray(primary.Initial, d);
        std::vector<double> cached = Depths(All_Hits(q, &primary));
        EXPECT_EQ(q->VP_Cached, 1);
        // Equality is exact: caching may save work but must not change a single bit of the depths.
        EXPECT_EQ(cached, Depths(All_Hits(q, &other)));
    }
    // primary is a local, so the thread's pointer to it must be cleared before the test returns.
    This_Thread.VP_Ray = nullptr;
}

TEST_F(Quadric_Shape, TransformationsMoveTheSurface)
{
    Quadric *unit = Make_Quadric({1, 1, 1}, {0, 0, 0}, {0, 0, 0}, -1);
    Scale_Quadric(unit, {2, 1, 1});
    // Stretching x by 2 turns x^2 into (x / 2)^2, while the other terms and the constant stay as
    // they were.
    EXPECT_DOUBLE_EQ(unit->Square_Terms.x, 0.25);
    EXPECT_DOUBLE_EQ(unit->Square_Terms.y, 1.0);
    EXPECT_DOUBLE_EQ(unit->Square_Terms.z, 1.0);
    EXPECT_DOUBLE_EQ(unit->Constant_Term, -1.0);

    // Q'(p T) = Q(p) for a quadric with all ten coefficients.
    struct Step {
        void (*Apply)(Item *, const Vector &);
        void (*Build)(Transformation &, const Vector &);
        Vector V;
    } steps[] = {
        {Translate_Quadric, Get_Translation_Transformation, {1, -2, 0.5}},
        {Rotate_Quadric, Get_Rotation_Transformation, {20, -35, 70}},
        {Scale_Quadric, Get_Scaling_Transformation, {2, 0.5, -3}},
    };
    const Vector points[] = {{0, 0, 0}, {1, 2, 3}, {-0.7, 0.2, 1.9}, {4, -1, -2}};
    for (const Step &s : steps) {
        Quadric *before = Make_Quadric({1, -2, 0.5}, {0.3, -0.4, 1.2}, {2, 0.1, -1}, -0.75);
        // The change is applied to a copy, so that before still gives the reference values.
        Quadric *after = static_cast<Quadric *>(Copy_Quadric(before));
        s.Apply(after, s.V);
        Transformation t;
        s.Build(t, s.V);
        // The points need not lie on the surface. Matching values everywhere, and not just zeros,
        // also catches a change that rescales the whole equation.
        for (const Vector &p : points) {
            Vector moved;
            MTransformVector(moved, p, t);
            EXPECT_NEAR(Q(after, moved), Q(before, p), 1e-9);
        }
    }
}

TEST_F(Quadric_Shape, InsideNormalAndInversion)
{
    Quadric *q = Make_Quadric({1, 1, 1}, {0, 0, 0}, {0, 0, 0}, -1);
    EXPECT_TRUE(Inside_Quadric({0, 0, 0}, q));
    // Q is about 0.0008 here and 0.0201 at x = 1.01, so the tolerance lies between the two.
    EXPECT_TRUE(Inside_Quadric({1.0004, 0, 0}, q)); // within the tolerance
    EXPECT_FALSE(Inside_Quadric({1.01, 0, 0}, q));
    Vector n;
    Quadric_Normal(n, q, {0, 0.6, 0.8});
    EXPECT_DOUBLE_EQ(n.y, 0.6);
    EXPECT_DOUBLE_EQ(n.z, 0.8);

    // Inversion flips the sign of every coefficient: the surface stays where it is, but inside and
    // outside change places and the normal turns round.
    Invert_Quadric(q);
    EXPECT_EQ(q->Constant_Term, 1.0);
    EXPECT_EQ(q->Square_Terms.y, -1.0);
    EXPECT_FALSE(Inside_Quadric({0, 0, 0}, q));
    EXPECT_TRUE(Inside_Quadric({2, 0, 0}, q));
    Quadric_Normal(n, q, {0, 0.6, 0.8});
    EXPECT_DOUBLE_EQ(n.z, -0.8);

    // The apex of the cone x^2 + y^2 - z^2 = 0.
    Quadric *cone = Make_Quadric({1, 1, -1}, {0, 0, 0}, {0, 0, 0}, 0);
    // All the derivatives are zero at the apex, so there is no direction to normalise and the unit
    // x vector is expected in its place.
    Quadric_Normal(n, cone, {0, 0, 0});
    EXPECT_EQ(n.x, 1.0);
    EXPECT_EQ(n.y, 0.0);
    EXPECT_EQ(n.z, 0.0);
}

class Quadric_Block : public Scene_Files {};

TEST_F(Quadric_Block, ReadsCoefficientsAndModifiers)
{
    // Flat has no second-degree terms, so the parser must leave its flag at 0. Copy starts from Q
    // after its scaling: x^2 / 4 moved by 1 becomes 0.25x^2 - 0.5x + 0.25 in the x part, and
    // INVERSE then flips the signs.
    Outcome o = Parse_Text("DECLARE Q = QUADRIC <1 0 1> <0 0 0> <0 0 0> -1 SCALE <2 2 2> END_QUADRIC\n"
                           "DECLARE Flat = QUADRIC <0 0 0> <0 0 0> <0 1 0> -2 END_QUADRIC\n"
                           "DECLARE Copy = QUADRIC Q TRANSLATE <1 0 0> INVERSE END_QUADRIC\n");
    ASSERT_FALSE(o.Fatal) << o.Err;
    const Quadric *q = static_cast<Quadric *>(Constants[1].Data);
    EXPECT_EQ(Constants[1].Kind, QUADRIC_CONSTANT);
    EXPECT_EQ(q->Type, QUADRIC_TYPE);
    EXPECT_DOUBLE_EQ(q->Square_Terms.x, 0.25);
    EXPECT_EQ(q->Square_Terms.y, 0.0);
    EXPECT_EQ(q->Square_Terms_Present, 1);
    EXPECT_EQ(static_cast<Quadric *>(Constants[2].Data)->Square_Terms_Present, 0);
    const Quadric *copy = static_cast<Quadric *>(Constants[3].Data);
    EXPECT_NE(copy, q);
    EXPECT_DOUBLE_EQ(copy->Square_Terms.x, -0.25); // inverted
    EXPECT_DOUBLE_EQ(copy->Linear_Terms.x, 0.5);   // -(-2 * 0.25)
    EXPECT_DOUBLE_EQ(q->Linear_Terms.x, 0.0);      // the declaration is untouched

    // The first text puts a number where a bracketed vector must start; the second has all its
    // coefficients but closes with the wrong end word.
    struct Case {
        const char *Text, *Err;
    } errors[] = {
        {"OBJECT QUADRIC 1 END_QUADRIC END_OBJECT\n",
         "Error in file scene.dat line 0\n< expected but FLOAT found instead\n"},
        {"OBJECT QUADRIC <1 1 1> <0 0 0> <0 0 0> -1 END_SPHERE END_OBJECT\n",
         "Error in file scene.dat line 0\nEND_QUADRIC expected but END_SPHERE found instead\n"},
    };
    for (const Case &c : errors) {
        Outcome e = Parse_Text(c.Text);
        EXPECT_TRUE(e.Fatal);
        EXPECT_EQ(e.Exit_Code, 1);
        EXPECT_EQ(e.Err, c.Err);
    }
}

} // namespace
