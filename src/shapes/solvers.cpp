#include "shapes/solvers.h"
#include "driver/console.h"

#include <cmath>
#include <cstdio>

// Relative error bound for every convergence and zero test.
constexpr double EPSILON = 1.0e-10;
constexpr int MAX_ITERATIONS = 50;
// Roots beyond 10^32 are given up.
constexpr int MAX_POW = 32;

// 2pi/3 and 4pi/3 as the solver has always stored them.
constexpr double TWO_PI_3 = 2.094395102393196;
constexpr double FOUR_PI_3 = 4.188790204786392;

double polyeval(double x, int n, const double *coefficients)
{
    double value = coefficients[n];
    for (int i = n - 1; i >= 0; i--)
        value = value * x + coefficients[i];
    return value;
}

// v's leading coefficient is +1 or -1, so no division is needed.
int polyremainder(const Polynomial *u, const Polynomial *v, Polynomial *r)
{
    r->Order = u->Order;
    for (int i = 0; i <= u->Order; i++)
        r->Coefficients[i] = u->Coefficients[i];

    double *rc = r->Coefficients;
    const double *vc = v->Coefficients;
    if (vc[v->Order] < 0.0) {
        for (int k = u->Order - v->Order - 1; k >= 0; k -= 2)
            rc[k] = -rc[k];
        for (int k = u->Order - v->Order; k >= 0; k--)
            for (int j = v->Order + k - 1; j >= k; j--)
                rc[j] = -rc[j] - rc[v->Order + k] * vc[j - k];
    } else {
        for (int k = u->Order - v->Order; k >= 0; k--)
            for (int j = v->Order + k - 1; j >= k; j--)
                rc[j] = rc[j] - rc[v->Order + k] * vc[j - k];
    }

    int k = v->Order - 1;
    while (k >= 0 && std::fabs(rc[k]) < EPSILON) {
        rc[k] = 0.0;
        k--;
    }
    r->Order = (k < 0) ? 0 : k;
    return r->Order;
}

int buildsturm(int order, Polynomial *sequence)
{
    sequence[0].Order = order;
    sequence[1].Order = order - 1;

    // The derivative is scaled to a leading coefficient of +1 or -1.
    double f = std::fabs(order * sequence[0].Coefficients[order]);
    for (int i = 1; i <= order; i++)
        sequence[1].Coefficients[i - 1] = i * sequence[0].Coefficients[i] / f;

    Polynomial *sp = sequence + 2;
    while (polyremainder(sp - 2, sp - 1, sp) != 0) {
        // Leading coefficient to +-1 with its sign reversed: the negated remainder.
        f = -std::fabs(sp->Coefficients[sp->Order]);
        for (int i = sp->Order; i >= 0; i--)
            sp->Coefficients[i] /= f;
        sp++;
    }
    sp->Coefficients[0] = -sp->Coefficients[0];
    return static_cast<int>(sp - sequence);
}

// A value of exactly 0 counts as a change with its successor, so a root of
// element 0 lying exactly at a is counted among the roots above a.
int numchanges(int last, const Polynomial *sequence, double a)
{
    int changes = 0;
    double before = polyeval(a, sequence[0].Order, sequence[0].Coefficients);
    for (int i = 1; i <= last; i++) {
        double value = polyeval(a, sequence[i].Order, sequence[i].Coefficients);
        if (before == 0.0 || before * value < 0.0)
            changes++;
        before = value;
    }
    return changes;
}

int visible_roots(int last, const Polynomial *sequence, int &at_zero, int &at_infinity)
{
    at_zero = 0;
    at_infinity = 0;

    double before = sequence[0].Coefficients[0];
    for (int i = 1; i <= last; i++) {
        double value = sequence[i].Coefficients[0];
        if (before == 0.0 || before * value < 0.0)
            at_zero++;
        before = value;
    }

    before = sequence[0].Coefficients[sequence[0].Order];
    for (int i = 1; i <= last; i++) {
        double value = sequence[i].Coefficients[sequence[i].Order];
        if (before == 0.0 || before * value < 0.0)
            at_infinity++;
        before = value;
    }

    return at_zero - at_infinity;
}

bool regula_falsa(int order, const double *coefficients, double a, double b, double &value)
{
    double fa = polyeval(a, order, coefficients);
    double fb = polyeval(b, order, coefficients);
    if (fa * fb > 0.0)
        return false;
    if (std::fabs(fa) < EPSILON) {
        value = a;
        return true;
    }
    if (std::fabs(fb) < EPSILON) {
        value = b;
        return true;
    }

    double lfx = fa;
    for (int its = 0; its < MAX_ITERATIONS; its++) {
        double x = (fb * a - fa * b) / (fb - fa);
        double fx = polyeval(x, order, coefficients);
        if (std::fabs(x) > EPSILON) {
            if (std::fabs(fx / x) < EPSILON) {
                value = x;
                return true;
            }
        } else if (std::fabs(fx) < EPSILON) {
            value = x;
            return true;
        }

        // Halving the far end when two successive values share a sign keeps
        // the bracket from creeping in from one side only.
        if ((fa < 0.0) == (fx < 0.0)) {
            a = x;
            fa = fx;
            if (lfx * fx > 0.0)
                fb /= 2.0;
        } else {
            b = x;
            fb = fx;
            if (lfx * fx > 0.0)
                fa /= 2.0;
        }

        if (std::fabs(b - a) < EPSILON) {
            value = x;
            return true;
        }
        lfx = fx;
    }
    return false;
}

// The interval holds the roots counted in [min, max): one at min is
// included, one at max belongs to the next interval.
void sbisect(int last, const Polynomial *sequence, double min, double max, int at_min, int at_max,
             double *roots)
{
    if (at_min - at_max == 1) {
        // Regula falsi takes an end of the interval as soon as p is below
        // 1e-10 there, which also happens when the root that makes it small
        // lies just outside: on the upper end (a bisection midpoint of the
        // level above, whose root belongs to the next interval) or just
        // below the lower one (a ray starting on the surface gives a root a
        // hair below 0). Taking that end would report another interval's
        // root, or none, and lose the one counted here. So an end is taken
        // only when p is exactly 0 at min; otherwise the Sturm counts decide.
        double value;
        if (regula_falsa(sequence[0].Order, sequence[0].Coefficients, min, max, value) &&
            ((value > min && value < max) ||
             (value == min && polyeval(min, sequence[0].Order, sequence[0].Coefficients) == 0.0))) {
            roots[0] = value;
            return;
        }

        double mid = min;
        for (int its = 0; its < MAX_ITERATIONS; its++) {
            mid = (min + max) / 2.0;
            int at_mid = numchanges(last, sequence, mid);
            if (std::fabs(mid) > EPSILON) {
                if (std::fabs((max - min) / mid) < EPSILON) {
                    roots[0] = mid;
                    return;
                }
            } else if (std::fabs(max - min) < EPSILON) {
                roots[0] = mid;
                return;
            }
            if (at_min == at_mid)
                min = mid;
            else
                max = mid;
        }
        roots[0] = mid;
        return;
    }

    double mid = min;
    for (int its = 0; its < MAX_ITERATIONS; its++) {
        mid = (min + max) / 2.0;
        // Rounding can make the counts of an ill-conditioned sequence rise
        // with a. Kept between the counts at the ends, the two halves share
        // exactly this interval's roots; otherwise a negative half would
        // have the upper half stored in front of roots.
        int at_mid = numchanges(last, sequence, mid);
        if (at_mid > at_min)
            at_mid = at_min;
        if (at_mid < at_max)
            at_mid = at_max;
        int lower = at_min - at_mid;
        int upper = at_mid - at_max;
        if (lower != 0 && upper != 0) {
            sbisect(last, sequence, min, mid, at_min, at_mid, roots);
            sbisect(last, sequence, mid, max, at_mid, at_max, roots + lower);
            return;
        }
        if (lower == 0)
            min = mid;
        else
            max = mid;
    }

    // Roots closer together than 50 halvings can part.
    for (int i = 0; i < at_min - at_max; i++)
        roots[i] = mid;
}

int polysolve(int order, const double *c, double *roots)
{
    Sturm_Sequence sequence;
    sequence[0].Order = order;
    for (int i = 0; i <= order; i++)
        sequence[0].Coefficients[order - i] = c[i];

    int last = buildsturm(order, sequence);

    int at_zero, at_infinity;
    if (visible_roots(last, sequence, at_zero, at_infinity) <= 0)
        return 0;

    double max_value = 1.0;
    int changes = numchanges(last, sequence, max_value);
    for (int i = 0; changes != at_infinity && i < MAX_POW; i++) {
        max_value *= 10.0;
        changes = numchanges(last, sequence, max_value);
    }
    if (changes != at_infinity)
        at_infinity = changes;

    int count = at_zero - at_infinity;
    if (count <= 0)
        return 0;
    sbisect(last, sequence, 0.0, max_value, at_zero, at_infinity, roots);
    return count;
}

int solve_quadratic(const double *c, double *y)
{
    double a = c[0];
    double b = -c[1];
    double k = c[2];

    if (a == 0.0) {
        if (b == 0.0)
            return 0;
        y[0] = -c[2] / c[1];
        return 1;
    }

    double d = b * b - 4.0 * a * k;
    if (d < 0.0)
        return 0;

    d = std::sqrt(d);
    y[0] = (b + d) / (2.0 * a);
    y[1] = (b - d) / (2.0 * a);
    return 2;
}

int solve_cubic(const double *c, double *y)
{
    if (c[0] == 0.0)
        return solve_quadratic(c + 1, y);

    double a1, a2, a3;
    if (c[0] != 1.0) {
        a1 = c[1] / c[0];
        a2 = c[2] / c[0];
        a3 = c[3] / c[0];
    } else {
        a1 = c[1];
        a2 = c[2];
        a3 = c[3];
    }

    double Q = (a1 * a1 - 3.0 * a2) / 9.0;
    double R = (2.0 * a1 * a1 * a1 - 9.0 * a1 * a2 + 27.0 * a3) / 54.0;
    double Q3 = Q * Q * Q;
    double R2 = R * R;
    double d = Q3 - R2;
    double an = a1 / 3.0;

    if (d >= 0.0) {
        // With d >= 0, Q3 = 0 means R = 0 as well: a triple root, where s
        // is 0 and the angle does not matter. Rounding can also push the
        // ratio a hair beyond +-1, outside the arccosine's domain.
        double ratio = 0.0;
        if (Q3 > 0.0) {
            ratio = R / std::sqrt(Q3);
            if (ratio > 1.0)
                ratio = 1.0;
            else if (ratio < -1.0)
                ratio = -1.0;
        }
        double theta = std::acos(ratio) / 3.0;
        double s = -2.0 * std::sqrt(Q);
        y[0] = s * std::cos(theta) - an;
        y[1] = s * std::cos(theta + TWO_PI_3) - an;
        y[2] = s * std::cos(theta + FOUR_PI_3) - an;
        return 3;
    }

    double S = std::pow(std::sqrt(R2 - Q3) + std::fabs(R), 0.3333333333333333);
    if (R < 0.0)
        y[0] = (S + Q / S) - an;
    else
        y[0] = -(S + Q / S) - an;
    return 1;
}

// Ferrari's method through the resolvent cubic.
int solve_quartic(const double *x, double *results)
{
    if (x[0] == 0.0)
        return solve_cubic(x + 1, results);

    if (x[4] == 0.0) {
        results[0] = 0.0;
        return 1 + solve_cubic(x, results + 1);
    }

    double c1, c2, c3, c4;
    if (x[0] != 1.0) {
        c1 = x[1] / x[0];
        c2 = x[2] / x[0];
        c3 = x[3] / x[0];
        c4 = x[4] / x[0];
    } else {
        c1 = x[1];
        c2 = x[2];
        c3 = x[3];
        c4 = x[4];
    }

    double cubic[4], roots[3];
    cubic[0] = 1.0;
    cubic[1] = -c2;
    cubic[2] = c1 * c3 - 4.0 * c4;
    cubic[3] = 4.0 * c2 * c4 - c1 * c1 * c4 - c3 * c3;
    double z;
    if (solve_cubic(cubic, roots) == 3) {
        z = roots[0];
        if (roots[1] > z)
            z = roots[1];
        if (roots[2] > z)
            z = roots[2];
    } else {
        z = roots[0];
    }

    double d1 = c1 / 2.0;
    double z2 = z / 2.0;
    double d2 = d1 * d1 - c2 + z;

    if (d2 < 0.0) {
        if (d2 > -EPSILON)
            d2 = 0.0;
        else
            return 0;
    }

    double s2, s3;
    if (d2 == 0.0) {
        double d3 = z2 * z2 - c4;
        if (d3 < 0.0)
            return 0;
        s2 = 0.0;
        s3 = std::sqrt(d3);
    } else {
        s2 = std::sqrt(d2);
        s3 = (d1 * z - c3) * 0.5 / s2;
    }

    int count = 0;
    double q1 = -d1 - s2;
    double q2 = z2 + s3;
    double p = q1 * q1 - 4.0 * q2;
    if (p >= 0.0) {
        p = std::sqrt(p);
        results[0] = (q1 + p) * 0.5;
        results[1] = (q1 - p) * 0.5;
        count = 2;
    }

    q1 = q1 + 2.0 * s2;
    q2 = z2 - s3;
    p = q1 * q1 - 4.0 * q2;
    if (p >= 0.0) {
        p = std::sqrt(p);
        results[count++] = (q1 + p) * 0.5;
        results[count++] = (q1 - p) * 0.5;
    }
    return count;
}

void show_univariate_poly(const char *label, int order, const double *c)
{
    Console_Print(stdout, "%s", label);
    for (int i = 0; i <= order; i++) {
        Console_Print(stdout, "%.2lf x^%d", c[i], order - i);
        if (i == order)
            Console_Print(stdout, "\n");
        else
            Console_Print(stdout, " + ");
    }
}

void show_points(const char *label, int count, const double *values)
{
    Console_Print(stdout, "%s", label);
    for (int i = 0; i < count; i++) {
        Console_Print(stdout, "%lf", values[i]);
        if (i + 1 < count)
            Console_Print(stdout, ", ");
    }
    Console_Print(stdout, "\n");
}
