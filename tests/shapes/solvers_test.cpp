/*
 * Checks the polynomial solvers on equations whose roots are known, many of them multiplied out
 * from their roots by From_Roots. The Sturm-based search is tested as a whole through polysolve
 * and in its parts, the sign-change counts and regula_falsa; the closed formulas for degrees 2 to
 * 4 follow, and then the debug printers. Coefficients go to polysolve and the closed formulas in
 * descending order, but to regula_falsa and into a Sturm_Sequence in ascending order. polysolve
 * leaves out negative roots and gives a repeated root once, whereas the closed formulas give
 * negative roots too and repeat a multiple one.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "shapes/solvers.h"

namespace {

// Descending coefficients of the product of (t - r) over the given roots.
std::vector<double> From_Roots(const std::vector<double> &roots)
{
    std::vector<double> c{1.0};
    for (double r : roots) {
        // Multiplying by (t - r) raises the degree by one, so the result has one more place. It is
        // built in a separate vector because c is still being read.
        std::vector<double> next(c.size() + 1, 0.0);
        for (size_t i = 0; i < c.size(); i++) {
            // Times t, a coefficient keeps its index in a descending list; times -r, it falls one
            // place lower. For the roots 1 and 2, {1} becomes {1, -1} and then {1, -3, 2}.
            next[i] += c[i];
            next[i + 1] -= r * c[i];
        }
        c = next;
    }
    return c;
}

void Expect_Close(double actual, double expected, double tolerance = 1.0e-10)
{
    // The tolerance is relative above 1 and absolute below: with the default, an expected 11
    // allows 1.1e-9 and an expected 0 still allows 1e-10. A NaN fails, since it compares false.
    double scale = std::max(1.0, std::fabs(expected));
    EXPECT_LE(std::fabs(actual - expected), tolerance * scale) << actual << " vs " << expected;
}

// Takes copies, so sorting leaves the caller's vectors alone and the order in which a solver
// returns its roots does not matter here.
void Expect_Roots(std::vector<double> actual, std::vector<double> expected)
{
    std::sort(actual.begin(), actual.end());
    std::sort(expected.begin(), expected.end());
    // The loop indexes both vectors by one counter, so a wrong count must end the helper first.
    // The assertion leaves only this function; the calling test goes on.
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); i++)
        Expect_Close(actual[i], expected[i]);
}

// One equation for polysolve, given either by its coefficients or by its roots. Expected can be
// shorter than Product, because negative, repeated and far too large roots do not come back.
struct Sturm_Case {
    const char *Name;
    std::vector<double> Coefficients; // descending; empty: built from Product
    std::vector<double> Product;      // roots to multiply out
    std::vector<double> Expected;     // ascending
    // p is of the order of the squared error near a double root, so the
    // Sturm counts there are rounding noise below about 1e-8.
    double Tolerance = 1.0e-10;
};

} // namespace

TEST(Solvers, PolysolveReturnsEveryDistinctRootOnceInAscendingOrder)
{
    const Sturm_Case cases[] = {
        {"three simple roots", {1, -6, 11, -6}, {}, {1, 2, 3}},
        {"negative root ignored", {1, -4, 1, 6}, {}, {2, 3}},
        {"root at zero kept", {1, -3, 2, 0}, {}, {0, 1, 2}},
        {"double root counted once", {}, {1, 1, 3}, {1, 3}, 1.0e-7},
        {"roots beyond 1e32 given up", {}, {1e33, 2e33, 3e33}, {}},
        {"no real roots", {1, 0, 1, 0, 1}, {}, {}},
        {"sextic with mixed signs", {}, {-4, -1, 0.5, 3, 7, 11}, {0.5, 3, 7, 11}},
        {"root on the search bound", {}, {2, 5, 10}, {2, 5, 10}},
        // Roots on the bisection midpoints of [0, 10): regula falsi on an
        // interval ending at one of them lands on that end.
        {"1 to 5", {}, {1, 2, 3, 4, 5}, {1, 2, 3, 4, 5}},
        {"halves and quarters", {}, {2.5, 5, 7.5}, {2.5, 5, 7.5}},
        {"down to 0.625", {}, {0.625, 1.25, 2.5, 5}, {0.625, 1.25, 2.5, 5}},
        {"seven eighths", {}, {1.25, 2.5, 3.75, 5, 6.25, 7.5, 8.75}, {1.25, 2.5, 3.75, 5, 6.25, 7.5, 8.75}},
        {"upper midpoints", {}, {5, 7.5, 8.75, 9.375, 9.6875}, {5, 7.5, 8.75, 9.375, 9.6875}},
        {"midpoints of [0, 100)", {}, {12.5, 25, 37.5, 50, 75}, {12.5, 25, 37.5, 50, 75}},
        // p(0) is below 1e-10 because of a root a hair below 0, which the
        // counts leave out: regula falsi would take 0 for the root at 0.5.
        {"root just below 0", {}, {-1e-12, 0.5, 2, 3}, {0.5, 2, 3}},
        {"root just above 0", {}, {1e-12, 0.5, 2, 3}, {1e-12, 0.5, 2, 3}},
    };
    for (const Sturm_Case &c : cases) {
        SCOPED_TRACE(c.Name);
        // Writing out the roots keeps the high-degree cases readable, at the price of coefficients
        // rounded in From_Roots.
        std::vector<double> coefficients = c.Coefficients.empty() ? From_Roots(c.Product) : c.Coefficients;
        int order = static_cast<int>(coefficients.size()) - 1;
        double roots[MAX_ORDER];
        int n = polysolve(order, coefficients.data(), roots);
        // Must stop the test on a mismatch: the loop below reads n entries of Expected and of
        // roots.
        ASSERT_EQ(n, static_cast<int>(c.Expected.size()));
        for (int i = 0; i < n; i++) {
            // Compared in the order returned, without sorting, because ascending order is part of
            // what polysolve promises here.
            Expect_Close(roots[i], c.Expected[i], c.Tolerance);
            if (i > 0) {
                EXPECT_LT(roots[i - 1], roots[i]);
            }
        }
    }
}

TEST(Solvers, PolysolveStoresOnlyInsideItsRootsOnIllConditionedCounts)
{
    // Coefficients spread over twenty decades: rounding makes the Sturm
    // counts of these rise somewhere between 0 and the bound.
    const std::vector<double> cases[] = {
        {-52332.663529720383, 88253068394.472107, 5.1416364120486049e-06, -0.042838685699292958,
         -6.19603349069817e-09, 670004382.28047216, 6.8265328201420151e-11},
        {-8.7438626912516134e-09, 9162.1178262006306, -638557367.22605455, 5.96823409031378e-05,
         2.2020584473503635e-08, 449.03633703500765, -522858374.23145056, -7.9509667278030537e-13},
        {-348.14783981131649, 317938285.47232604, -4.2377390826107735e-05, -8.9527551353564085e-11,
         -51.624499610116395, 288546670.90669596, 4.3153883246784815e-14},
    };
    constexpr double untouched = -12345.0;
    for (const std::vector<double> &c : cases) {
        int order = static_cast<int>(c.size()) - 1;
        // Two guard places stand before the roots and two after, so a store just outside the array
        // changes a marker instead of other memory.
        double buffer[2 + MAX_ORDER + 2];
        std::fill(std::begin(buffer), std::end(buffer), untouched);
        double *roots = buffer + 2;
        int n = polysolve(order, c.data(), roots);
        EXPECT_EQ(buffer[0], untouched);
        EXPECT_EQ(buffer[1], untouched);
        EXPECT_EQ(roots[MAX_ORDER], untouched);
        // The root values are not known for these inputs, so only the count and the sign are
        // checked. The count comes first because it limits the loop.
        ASSERT_GE(n, 0);
        ASSERT_LE(n, order);
        for (int i = 0; i < n; i++)
            EXPECT_GE(roots[i], 0.0);
    }
}

TEST(Solvers, RegulaFalsaTakesAnEndWhereTheValueVanishes)
{
    // p(t) = (t - 1)(t - 2), ascending.
    const double p[] = {2, -3, 1};
    // Not a root of p, so the checks below can only pass if the function stores its result.
    double value = -1;
    EXPECT_TRUE(regula_falsa(2, p, 1.0, 1.5, value));
    EXPECT_EQ(value, 1.0);
    EXPECT_TRUE(regula_falsa(2, p, 1.5, 2.0, value));
    EXPECT_EQ(value, 2.0);
    // p(3) = 2 and p(4) = 6 have the same sign and neither end is a root, so there is nothing to
    // close in on.
    EXPECT_FALSE(regula_falsa(2, p, 3.0, 4.0, value));
    // p(0) = 2 and p(1.7) = -0.21 differ in sign, and the interval holds the root 1 but not 2.
    // Here the value is approached in steps, hence the tolerance in the next check.
    EXPECT_TRUE(regula_falsa(2, p, 0.0, 1.7, value));
    Expect_Close(value, 1.0);
}

TEST(Solvers, SturmCountsTreatAZeroAsAChange)
{
    Sturm_Sequence s;
    const double c[] = {1, -6, 11, -6}; // roots 1, 2, 3
    s[0].Order = 3;
    // The sequence stores the factor of t^i at index i, so the descending list is turned round:
    // c[0] = 1 goes to index 3.
    for (int i = 0; i <= 3; i++)
        s[0].Coefficients[3 - i] = c[i];
    int last = buildsturm(3, s);
    int at_zero, at_infinity;
    // Also fills in at_infinity, which the checks below subtract: the changes at a less those at
    // infinity give the number of roots above a.
    EXPECT_EQ(visible_roots(last, s, at_zero, at_infinity), 3);
    // A root exactly at a counts among the roots above a.
    EXPECT_EQ(numchanges(last, s, 2.0) - at_infinity, 2);
    EXPECT_EQ(numchanges(last, s, 2.5) - at_infinity, 1);
    // Beyond the largest root no changes are left to lose, so the count equals the one at
    // infinity.
    EXPECT_EQ(numchanges(last, s, 10.0), at_infinity);
}

TEST(Solvers, Quadratic)
{
    double y[2];
    const double linear[] = {0, 2, -4};
    ASSERT_EQ(solve_quadratic(linear, y), 1);
    EXPECT_EQ(y[0], 2.0);
    const double constant[] = {0, 0, 5};
    EXPECT_EQ(solve_quadratic(constant, y), 0);
    const double none[] = {1, 0, 1};
    EXPECT_EQ(solve_quadratic(none, y), 0);
    // The discriminant is 36 - 32 = 4, so the roots are (6 + 2) / 4 = 2 and (6 - 2) / 4 = 1, the
    // larger first.
    const double two[] = {2, -6, 4};
    ASSERT_EQ(solve_quadratic(two, y), 2);
    EXPECT_EQ(y[0], 2.0);
    EXPECT_EQ(y[1], 1.0);
    // A double root is returned twice, so callers of the closed formula get a count of 2 for a
    // touching line.
    const double twice[] = {1, -6, 9};
    ASSERT_EQ(solve_quadratic(twice, y), 2);
    EXPECT_EQ(y[0], 3.0);
    EXPECT_EQ(y[1], 3.0);
}

TEST(Solvers, CubicAndQuartic)
{
    struct Case {
        const char *Name;
        std::vector<double> Coefficients;
        std::vector<double> Expected;
    };
    // A triple root is expected three times over. Where a cubic has a single real root, as t^3 + 1
    // does, the complex pair must not be counted.
    const Case cubics[] = {
        {"t^3 + 1", {1, 0, 0, 1}, {-1}},
        {"t^3 - 1", {1, 0, 0, -1}, {1}},
        {"three roots", {1, -6, 11, -6}, {1, 2, 3}},
        {"scaled, with a negative root", From_Roots({-2.5, 0.5, 4}), {-2.5, 0.5, 4}},
        // Q = 0 and R = 0: the arccosine would get 0 / 0.
        {"triple root", From_Roots({2, 2, 2}), {2, 2, 2}},
        {"triple root at 1", From_Roots({1, 1, 1}), {1, 1, 1}},
        {"leading zero falls to the quadratic", {0, 1, -3, 2}, {1, 2}},
    };
    for (const Case &c : cubics) {
        SCOPED_TRACE(c.Name);
        double y[3];
        int n = solve_cubic(c.Coefficients.data(), y);
        // Only the first n places of y have been filled, so the vector is cut to that length.
        Expect_Roots(std::vector<double>(y, y + n), c.Expected);
    }

    // The biquadratic is (t^2 - 1)(t^2 - 4), with four real roots, while t^4 + 1 has none and must
    // return 0.
    const Case quartics[] = {
        {"biquadratic", {1, 0, -5, 0, 4}, {-2, -1, 1, 2}},
        {"t^4 + 1", {1, 0, 0, 0, 1}, {}},
        {"four positive roots", From_Roots({1, 2, 3, 4}), {1, 2, 3, 4}},
        {"torus-like", From_Roots({-3, -1, 1, 3}), {-3, -1, 1, 3}},
        {"two real roots", {1, 0, 0, 0, -16}, {-2, 2}},
        {"leading zero falls to the cubic", {0, 1, -6, 11, -6}, {1, 2, 3}},
    };
    for (const Case &c : quartics) {
        SCOPED_TRACE(c.Name);
        double y[4];
        int n = solve_quartic(c.Coefficients.data(), y);
        Expect_Roots(std::vector<double>(y, y + n), c.Expected);
    }

    // A zero constant term puts the root 0 first, then the cubic's roots.
    const double zero_first[] = {1, -6, 11, -6, 0};
    double y[4];
    // All four places are read below, so the test has to end here if fewer were filled.
    ASSERT_EQ(solve_quartic(zero_first, y), 4);
    EXPECT_EQ(y[0], 0.0);
    Expect_Roots({y[1], y[2], y[3]}, {1, 2, 3});
}

TEST(Solvers, TriplesNearRoundingNeverGiveNaN)
{
    // Values such as 0.1 have no exact binary form, so the multiplied-out coefficients no longer
    // describe an exact triple root and may fall on either side of the special case.
    for (double r : {0.1, 1.0 / 3.0, 0.7, 1.1, 123.456}) {
        double y[3];
        std::vector<double> c = From_Roots({r, r, r});
        // The count is left unchecked, as rounding may split the triple root into one real root or
        // three.
        int n = solve_cubic(c.data(), y);
        for (int i = 0; i < n; i++) {
            EXPECT_FALSE(std::isnan(y[i])) << r;
            // A triple root moves by about the cube root of the coefficient error, so rounding
            // near 1e-16 can shift it by some 5e-6 of its size. The 1e-4 leaves room for that.
            EXPECT_NEAR(y[i], r, 1.0e-4 * r) << r;
        }
    }
}

TEST(Solvers, DebugPrinters)
{
    const double c[] = {1, -2.5, 0, 3};
    testing::internal::CaptureStdout();
    // Order 3 prints four coefficients, whereas show_points takes a count and prints the first
    // three numbers of the same array. Terms with a zero factor are printed too.
    show_univariate_poly("p: ", 3, c);
    show_points("roots: ", 3, c);
    show_points("none: ", 0, c);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "p: 1.00 x^3 + -2.50 x^2 + 0.00 x^1 + 3.00 x^0\n"
              "roots: 1.000000, -2.500000, 0.000000\n"
              "none: \n");
}
