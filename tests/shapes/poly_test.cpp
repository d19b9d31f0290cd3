/*
 * Checks polynomial surfaces of order 2 to 7, from the order of their coefficients up to the
 * parser that reads them. The geometry tests build shapes from short term lists and compare hits,
 * normals and transformed surfaces with known roots, with the quadric shape, or with a plain
 * evaluation of the polynomial. The index mapping between exponents and coefficient slots
 * underlies the rest, since Make_Poly and P both go through it. The parser tests instead feed
 * scene text to Parse_Text and look at the Constants table or at the error text and exit code.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "language/parse.h"
#include "language/scene_files.h"
#include "scene/geometry_fixtures.h"
#include "scene/matrices.h"
#include "scene/vector.h"
#include "shapes/poly.h"
#include "shapes/quadric.h"

namespace {

// One term, C x^X y^Y z^Z. The exponents may add up to less than the order of the polynomial; the
// constant term has all three at 0.
struct Term {
    int X, Y, Z;
    double C;
};

// Builds a polynomial from its few non-zero terms. Terms are added to their slots, so a repeated
// one accumulates, and this counts on Get_Poly_Shape handing out zeroed coefficients.
Poly *Make_Poly(int order, const std::vector<Term> &terms)
{
    Poly *p = Get_Poly_Shape(order);
    for (const Term &t : terms)
        p->Coefficients[Poly_Term_Index(order, t.X, t.Y, t.Z)] += t.C;
    return p;
}

Poly *Unit_Sphere() { return Make_Poly(2, {{2, 0, 0, 1}, {0, 2, 0, 1}, {0, 0, 2, 1}, {0, 0, 0, -1}}); }

// (x^2 + y^2 + z^2 + R^2 - r^2)^2 - 4 R^2 (x^2 + y^2), around the z axis.
Poly *Torus(double R, double r)
{
    // For R = 2 and r = 0.5, k is 3.75, the x^2 coefficient 7.5 - 16 = -8.5 and the constant
    // 14.0625. At x = 2.5 the sum is 39.0625 - 53.125 + 14.0625 = 0, on the outer rim.
    double k = R * R - r * r;
    return Make_Poly(4, {{4, 0, 0, 1},
                         {0, 4, 0, 1},
                         {0, 0, 4, 1},
                         {2, 2, 0, 2},
                         {2, 0, 2, 2},
                         {0, 2, 2, 2},
                         {2, 0, 0, 2 * k - 4 * R * R},
                         {0, 2, 0, 2 * k - 4 * R * R},
                         {0, 0, 2, 2 * k},
                         {0, 0, 0, k * k}});
}

// P at a point, straight from the definition.
double P(const Poly *p, const Vector &v)
{
    double sum = 0;
    for (int t = 0; t < term_counts[p->Order]; t++) {
        int i, j, k, w;
        // The fourth exponent, w, is what the term lacks to reach the full order. It plays no part
        // in the value at a point, so it is read and left unused.
        Poly_Term_Exponents(p->Order, t, i, j, k, w);
        sum += p->Coefficients[t] * std::pow(v.x, i) * std::pow(v.y, j) * std::pow(v.z, k);
    }
    return sum;
}

class Poly_Shape : public Geometry {};

TEST_F(Poly_Shape, TermOrderAndIndices)
{
    const int order2[][3] = {{2, 0, 0}, {1, 1, 0}, {1, 0, 1}, {1, 0, 0}, {0, 2, 0},
                             {0, 1, 1}, {0, 1, 0}, {0, 0, 2}, {0, 0, 1}, {0, 0, 0}};
    for (int t = 0; t < 10; t++) {
        int i, j, k, w;
        Poly_Term_Exponents(2, t, i, j, k, w);
        EXPECT_EQ(i, order2[t][0]);
        EXPECT_EQ(j, order2[t][1]);
        EXPECT_EQ(k, order2[t][2]);
        EXPECT_EQ(w, 2 - i - j - k);
        EXPECT_EQ(Poly_Term_Index(2, i, j, k), t);
    }
    // Slot of x^(n - m), which is the same for every order n. Terms run by falling power of x, so
    // x^(n - m) closes the block of (m + 1)(m + 2)(m + 3) / 6 terms with at least that power: for
    // m = 2, 10 terms, hence slot 9. The table ends at m = 7 and must grow if MAX_POLY_ORDER does.
    const int pure_powers[] = {0, 3, 9, 19, 34, 55, 83, 119};
    for (int n = 2; n <= MAX_POLY_ORDER; n++) {
        for (int t = 0; t < term_counts[n]; t++) {
            int i, j, k, w;
            Poly_Term_Exponents(n, t, i, j, k, w);
            ASSERT_EQ(Poly_Term_Index(n, i, j, k), t) << n;
        }
        for (int m = 0; m <= n; m++)
            EXPECT_EQ(Poly_Term_Index(n, n - m, 0, 0), pure_powers[m]);
    }
}

TEST_F(Poly_Shape, SecondOrderAgreesWithTheQuadric)
{
    Poly *sphere = Unit_Sphere();
    Ray r = Make_Test_Ray({0, 0, -5}, {0, 0, 1});
    EXPECT_EQ(Depths(All_Hits(sphere, &r)), (std::vector<double>{4, 6}));
    // Tangent: the quadratic's double root is pushed once.
    Ray tangent = Make_Test_Ray({1, 0, -5}, {0, 0, 1});
    EXPECT_EQ(Depths(All_Hits(sphere, &tangent)), (std::vector<double>{5}));
    // A plane: only the degree-1 case is left.
    Poly *plane = Make_Poly(2, {{0, 1, 0, 1}, {0, 0, 0, -2}});
    Ray up = Make_Test_Ray({0, -3, 0}, {0, 1, 0});
    EXPECT_EQ(Depths(All_Hits(plane, &up)), (std::vector<double>{5}));

    // The same surface is written in both forms. Mixed_Terms holds the xy, xz and yz coefficients
    // in that order, so its -0.2 becomes the {0, 1, 1} term below.
    Quadric *q = Get_Quadric_Shape();
    q->Square_Terms = {1, 2, 0.5};
    q->Mixed_Terms = {0.3, 0, -0.2};
    q->Linear_Terms = {0, 0.4, 0};
    q->Constant_Term = -1;
    // The fields are filled in directly, so the flag for second-degree terms has to be set by hand
    // as well.
    q->Square_Terms_Present = 1;
    Poly *same = Make_Poly(2, {{2, 0, 0, 1}, {0, 2, 0, 2}, {0, 0, 2, 0.5}, {1, 1, 0, 0.3}, {0, 1, 1, -0.2},
                               {0, 1, 0, 0.4}, {0, 0, 0, -1}});
    for (Vector d : {Vector{0, 0, 1}, Vector{0.2, -0.1, 1}, Vector{1, 1, 1}, Vector{-0.3, 1, 0.2}}) {
        Ray a = Make_Test_Ray({0.1, -0.3, -4}, VNormalize(d));
        // Each shape gets its own copy of the ray, because a ray carries cached constants that one
        // intersection could leave behind for the next.
        Ray b = a;
        std::vector<double> poly = Depths(All_Hits(same, &a)), quadric = Depths(All_Hits(q, &b));
        ASSERT_EQ(poly.size(), quadric.size());
        for (size_t i = 0; i < poly.size(); i++)
            EXPECT_NEAR(poly[i], quadric[i], 1e-9);
    }
}

TEST_F(Poly_Shape, HigherOrdersThroughTheSubstitution)
{
    for (int n : {3, 5, 6, 7}) {
        SCOPED_TRACE(n);
        // (x - 1)(x - 2)...(x - n), multiplied out into the pure powers of x.
        std::vector<double> c{1.0};
        // Each pass multiplies by (x - r), with c[i] holding the coefficient of the i-th highest
        // power. For n = 3 the list goes {1}, {1, -1}, {1, -3, 2}, {1, -6, 11, -6}.
        for (int r = 1; r <= n; r++) {
            std::vector<double> next(c.size() + 1, 0.0);
            for (size_t i = 0; i < c.size(); i++) {
                next[i] += c[i];
                next[i + 1] -= r * c[i];
            }
            c = next;
        }
        std::vector<Term> terms;
        for (int p = 0; p <= n; p++)
            terms.push_back({n - p, 0, 0, c[p]});
        Poly *poly = Make_Poly(n, terms);

        // Along a diagonal, x = t / sqrt 2: the depths are r sqrt 2.
        Ray r = Make_Test_Ray({0, 0.3, -0.2}, VNormalize({1, 1, 0}));
        std::vector<double> d = Depths(All_Hits(poly, &r));
        ASSERT_EQ(d.size(), static_cast<size_t>(n));
        for (int i = 0; i < n; i++)
            EXPECT_NEAR(d[i], (i + 1) * std::sqrt(2.0), 1e-9 * (i + 1));

        // Starting at x = n + 1 and heading away puts all the roots behind the origin, so none may
        // be reported.
        Ray past = Make_Test_Ray({n + 1.0, 0, 0}, {1, 0, 0});
        EXPECT_TRUE(All_Hits(poly, &past).empty());
    }
}

TEST_F(Poly_Shape, TorusWithAndWithoutSturm)
{
    Poly *closed = Torus(2, 0.5);
    Poly *sturm = Torus(2, 0.5);
    sturm->Sturm_Flag = 1;
    Ray r = Make_Test_Ray({-5, 0, 0}, {1, 0, 0});
    Ray s = r;
    std::vector<double> a = Depths(All_Hits(closed, &r)), b = Depths(All_Hits(sturm, &s));
    // Along the x axis the tube is crossed at x = -2.5, -1.5, 1.5 and 2.5; with the origin at -5
    // that gives these depths.
    const double expected[] = {2.5, 3.5, 6.5, 7.5};
    ASSERT_EQ(a.size(), 4u);
    ASSERT_EQ(b.size(), 4u);
    for (int i = 0; i < 4; i++) {
        EXPECT_NEAR(a[i], expected[i], 1e-9);
        EXPECT_NEAR(b[i], expected[i], 1e-9);
    }

    const Ray rays[] = {
        Make_Test_Ray({-4, 0.3, 0.2}, VNormalize({1, 0.1, -0.05})),
        Make_Test_Ray({0.5, -6, 1}, VNormalize({0.1, 1, -0.2})),
        Make_Test_Ray({0, 0, 3}, VNormalize({0.5, 0.2, -1})),
        Make_Test_Ray({0, 0, 0}, VNormalize({1, 0.3, 0})), // from the hole
        Make_Test_Ray({2, 0, 0}, VNormalize({0.2, 1, 0.3})), // from inside the tube
        Make_Test_Ray({-5, 0, 3}, {1, 0, 0}),                // a miss
    };
    // The rays have no worked answers, so the two root finders are held against each other,
    // position by position. The loop takes copies because the array is const and All_Hits needs a
    // ray it may write to.
    for (Ray ray : rays) {
        Ray copy = ray;
        a = Depths(All_Hits(closed, &ray));
        b = Depths(All_Hits(sturm, &copy));
        ASSERT_EQ(a.size(), b.size());
        for (size_t i = 0; i < a.size(); i++) {
            EXPECT_NEAR(a[i], b[i], 1e-7);
            EXPECT_FALSE(std::isnan(a[i]));
        }
    }

    // A copy leaves STURM behind.
    Poly *copy = static_cast<Poly *>(Copy_Poly(sturm));
    EXPECT_EQ(copy->Sturm_Flag, 0);
    EXPECT_EQ(copy->Coefficients, sturm->Coefficients);
    // The copy must own its coefficients: transforming it must not alter the original, which the
    // transformation test relies on.
    EXPECT_NE(copy->Coefficients.data(), sturm->Coefficients.data());
}

TEST_F(Poly_Shape, TransformationsMoveTheSurface)
{
    // Pairs the function that changes the shape with the one that builds the matrix for the same
    // vector. A point p moved by that matrix must give the changed polynomial the value that p
    // gave the old one, on the surface or off it.
    struct Step {
        void (*Apply)(Item *, const Vector &);
        void (*Build)(Transformation &, const Vector &);
        Vector V;
    } steps[] = {
        {Translate_Poly, Get_Translation_Transformation, {1, -2, 0.5}},
        {Rotate_Poly, Get_Rotation_Transformation, {20, -35, 70}},
        {Scale_Poly, Get_Scaling_Transformation, {2, 0.5, -3}},
    };
    const Vector points[] = {{0, 0, 0}, {1, 0.5, -0.5}, {-0.7, 0.2, 0.9}, {0.4, -1, -0.2}};
    for (int n : {3, 4}) {
        for (const Step &s : steps) {
            Poly *before = Get_Poly_Shape(n);
            for (int t = 0; t < term_counts[n]; t++)
                before->Coefficients[t] = std::sin(1.7 * t + n) * 2.0;
            Poly *after = static_cast<Poly *>(Copy_Poly(before));
            s.Apply(after, s.V);
            Transformation t;
            s.Build(t, s.V);
            for (const Vector &p : points) {
                Vector moved;
                MTransformVector(moved, p, t);
                // The tolerance is relative once the value exceeds 1, and absolute below that.
                EXPECT_NEAR(P(after, moved), P(before, p), 1e-9 * std::max(1.0, std::fabs(P(before, p))));
            }
        }
    }

    // Points are row vectors, so column 0 says what x turns into: x + 3y + 7z + 0.5. The weights
    // below are taken from that column.
    Matrix m = {{1, 2, 0, 0}, {3, 5, 0, 0}, {7, 1e-21, 0, 0}, {0.5, 0, 0, 1}};
    // 3! / (1! 1! 1! 0!) x 1 x 3 x 7
    EXPECT_EQ(Multinomial_Weight(m, 0, 3, 1, 1, 1, 0), 126.0);
    // 4! / (2! 2!) = 6, times 1 squared from the x row and 0.5 squared from the constant row,
    // which makes 1.5.
    EXPECT_EQ(Multinomial_Weight(m, 0, 4, 2, 0, 0, 2), 6.0 * 1 * 0.25);
    double work[10] = {};
    work[Poly_Term_Index(2, 1, 0, 0)] = 1.0; // P = x
    Transform_Poly(2, work, m);
    EXPECT_EQ(m[2][1], 0.0); // tiny entries are cleared in the caller's matrix
    // Replacing x by its column 0 expression leaves 3 as the coefficient of y.
    EXPECT_EQ(work[Poly_Term_Index(2, 0, 1, 0)], 3.0);
}

TEST_F(Poly_Shape, InsideNormalAndInversion)
{
    Poly *sphere = Unit_Sphere();
    EXPECT_TRUE(Inside_Poly({0, 0, 0}, sphere));
    EXPECT_FALSE(Inside_Poly({1.1, 0, 0}, sphere));
    // |P| below 1e-5 is exactly 0, and inside.
    EXPECT_EQ(Evaluate_Poly({1.000004, 0, 0}, 2, sphere->Coefficients.data()), 0.0);
    EXPECT_GT(Evaluate_Poly({1.00001, 0, 0}, 2, sphere->Coefficients.data()), 0.0);
    // Here P is about 0.0008, far above the clearing limit, yet the point counts as inside: the
    // inside test has a wider tolerance of its own. At 1.1, P is 0.21 and the point is outside.
    EXPECT_TRUE(Inside_Poly({1.0004, 0, 0}, sphere));
    Vector n;
    Poly_Normal(n, sphere, {0, 0.6, 0.8});
    EXPECT_NEAR(n.y, 0.6, 1e-15);
    EXPECT_NEAR(n.z, 0.8, 1e-15);
    // The gradient vanishes at the centre and has no direction, so a fixed unit vector along x is
    // expected instead of a division by zero.
    Poly_Normal(n, sphere, {0, 0, 0});
    EXPECT_EQ(n.x, 1.0);
    EXPECT_EQ(n.y, 0.0);

    Invert_Poly(sphere);
    EXPECT_EQ(sphere->Coefficients[9], 1.0);
    EXPECT_FALSE(Inside_Poly({0, 0, 0}, sphere));
    EXPECT_TRUE(Inside_Poly({1.1, 0, 0}, sphere));
    Poly_Normal(n, sphere, {0, 0.6, 0.8});
    EXPECT_NEAR(n.z, -0.8, 1e-15);

    Poly *torus = Torus(2, 0.5);
    Vector quartic, general;
    // The special quartic formula must match the general gradient. The first point lies on the
    // surface, the others need not: no root is involved.
    for (Vector p : {Vector{2.5, 0, 0}, Vector{0.3, 1.6, 0.4}, Vector{-1, -1.2, -0.3}}) {
        Quartic_Normal(quartic, torus->Coefficients.data(), p);
        Poly_Gradient(general, 4, torus->Coefficients.data(), p);
        EXPECT_NEAR(quartic.x, general.x, 1e-15);
        EXPECT_NEAR(quartic.y, general.y, 1e-15);
        EXPECT_NEAR(quartic.z, general.z, 1e-15);
    }
    Quartic_Normal(quartic, torus->Coefficients.data(), {2.5, 0, 0});
    // The raw x derivative here is 62.5 - 42.5 = 20, so a result of 1 shows that the normal comes
    // back at unit length.
    EXPECT_NEAR(quartic.x, 1.0, 1e-15);
}

TEST_F(Poly_Shape, ShowPolyWrapsAt72Columns)
{
    testing::internal::CaptureStdout();
    Poly *sphere = Unit_Sphere();
    Show_Poly("P: ", 2, sphere->Coefficients.data());
    // Zero coefficients are skipped, and a negative one keeps its sign after the plus.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "P: 1x^2 + 1y^2 + 1z^2 + -1");

    Poly *cubic = Get_Poly_Shape(3);
    for (int t = 0; t < 20; t++)
        cubic->Coefficients[t] = 1.23456789 * (t + 1);
    testing::internal::CaptureStdout();
    Show_Poly("cubic = ", 3, cubic->Coefficients.data());
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.substr(0, 30), "cubic = 1.2346x^3 + 2.4691x^2y");
    // The text ends without a newline, leaving the caller to finish the line.
    EXPECT_NE(out.back(), '\n');
    std::istringstream lines(out);
    std::string line;
    int count = 0;
    while (std::getline(lines, line)) {
        EXPECT_LE(line.size(), 72u);
        // Lines break only before a whole term.
        if (count > 0) {
            EXPECT_EQ(line.substr(0, 3), " + ");
        }
        count++;
    }
    // Guards the loop above: without several lines, the wrapping would not have been exercised.
    EXPECT_GT(count, 2);
}

class Poly_Block : public Scene_Files {};

// Writes a bracketed coefficient list: Numbers(3) gives "<1 0 0>". The first value is written
// whatever the count, so count must be at least 1.
std::string Numbers(int count, const std::string &first = "1")
{
    std::string s = "<" + first;
    for (int i = 1; i < count; i++)
        s += " 0";
    return s + ">";
}

TEST_F(Poly_Block, OrdersCoefficientsAndEndWords)
{
    // Covers the loose parts of the grammar: 2.9 is cut to order 2, the end word need not match
    // the opening keyword, and a block may start from a declared polynomial. The declarations fill
    // Constants from index 1 in the order written.
    Outcome o = Parse_Text("DECLARE A = POLY 2.9 <1 0 0 0 1 0 0 1 0 -1> STURM END_POLY\n"
                           "DECLARE B = QUARTIC " + Numbers(35) + " STURM SCALE <2 2 2> END_CUBIC\n"
                           "DECLARE C = POLY 7 " + Numbers(120, "3") + " END_QUARTIC\n"
                           "DECLARE D = CUBIC B INVERSE END_POLY\n"
                           "DECLARE E = CUBIC " + Numbers(20) + " END_CUBIC\n");
    ASSERT_FALSE(o.Fatal) << o.Err;
    const Poly *a = static_cast<Poly *>(Constants[1].Data);
    EXPECT_EQ(Constants[1].Kind, POLY_CONSTANT);
    EXPECT_EQ(a->Type, POLY_TYPE);
    EXPECT_EQ(a->Order, 2);
    EXPECT_EQ(a->Sturm_Flag, 1);
    EXPECT_EQ(a->Coefficients[9], -1.0);
    const Poly *b = static_cast<Poly *>(Constants[2].Data);
    EXPECT_EQ(b->Order, 4);
    EXPECT_EQ(b->Sturm_Flag, 1);
    // Doubling the size replaces x by x / 2, so x^4 gets 1 / 2^4.
    EXPECT_DOUBLE_EQ(b->Coefficients[0], 1.0 / 16);
    const Poly *c = static_cast<Poly *>(Constants[3].Data);
    EXPECT_EQ(c->Order, 7);
    EXPECT_EQ(c->Coefficients.size(), 120u);
    EXPECT_EQ(c->Coefficients[0], 3.0);
    const Poly *d = static_cast<Poly *>(Constants[4].Data);
    EXPECT_EQ(d->Order, 4); // the declared kind, whatever the keyword
    // B had STURM, but the copy taken for D does not inherit it.
    EXPECT_EQ(d->Sturm_Flag, 0);
    EXPECT_DOUBLE_EQ(d->Coefficients[0], -1.0 / 16);
    EXPECT_EQ(static_cast<Poly *>(Constants[5].Data)->Order, 3);
}

TEST_F(Poly_Block, Messages)
{
    struct Case {
        std::string Text, Err, Out;
    } cases[] = {
        {"OBJECT POLY 8 END_POLY END_OBJECT\n", "Error in file scene.dat line 0\nOrder of Poly is out of range", ""},
        {"OBJECT POLY 1 END_POLY END_OBJECT\n", "Error in file scene.dat line 0\nOrder of Poly is out of range", ""},
        {"OBJECT POLY -3 END_POLY END_OBJECT\n", "Error in file scene.dat line 0\nOrder of Poly is out of range", ""},
        {"OBJECT POLY 99999999999999999999 END_POLY END_OBJECT\n", "Error in file scene.dat line 0\nOrder of Poly is out of range", ""},
        {"OBJECT CUBIC 3 END_CUBIC END_OBJECT\n",
         "Error in file scene.dat line 0\nThe order of a polynomial may not be specified twice", ""},
        {"OBJECT POLY 2 3 END_POLY END_OBJECT\n",
         "Error in file scene.dat line 0\nThe order of a polynomial may not be specified twice", ""},
        {"OBJECT POLY\n" + Numbers(10) + " END_POLY END_OBJECT\n", "Error in file scene.dat line 1\n",
         "Need the order of the Poly"},
        {"OBJECT POLY 2 END_POLY END_OBJECT\n", "Error in file scene.dat line 0\n< expected but END_POLY found instead\n",
         ""},
        {"OBJECT POLY 2 " + Numbers(10) + " END_SPHERE END_OBJECT\n",
         "Error in file scene.dat line 0\nEND_POLY expected but END_SPHERE found instead\n", ""},
        {"OBJECT POLY 2 " + Numbers(9) + " END_POLY END_OBJECT\n",
         "Error in file scene.dat line 0\nFLOAT expected but > found instead\n", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Text);
        Outcome o = Parse_Text(c.Text);
        EXPECT_TRUE(o.Fatal);
        EXPECT_EQ(o.Exit_Code, 1);
        EXPECT_EQ(o.Err, c.Err);
        EXPECT_EQ(o.Out, c.Out);
    }
}

} // namespace
