// Real roots of polynomials in one variable: closed forms for degrees 2 to
// 4 and a Sturm-sequence solver for degrees up to 7. The public solvers take
// their coefficients in descending powers (c[0] belongs to the highest one).
#pragma once

constexpr int MAX_ORDER = 7;

// Coefficients[i] belongs to x^i (ascending powers).
struct Polynomial {
    int Order;
    double Coefficients[MAX_ORDER + 1];
};

// Element 0 the polynomial, 1 its derivative, then negated remainders.
typedef Polynomial Sturm_Sequence[MAX_ORDER + 1];

// The distinct real roots t with 0 <= t < U (U the first power of ten,
// up to 1e32, above every root) in ascending order; order 3 to 7, so roots
// needs room for order values. Returns their number.
int polysolve(int order, const double *c, double *roots);

// Every real root, negative and repeated ones included, unordered.
int solve_quadratic(const double *c, double *y); // c[3], y[2]
int solve_cubic(const double *c, double *y);     // c[4], y[3]
int solve_quartic(const double *c, double *y);   // c[5], y[4]

// Debug printers (standard output).
void show_univariate_poly(const char *label, int order, const double *c);
void show_points(const char *label, int count, const double *values);

// The steps of polysolve; sequence indices run from 0 to the returned last.
double polyeval(double x, int n, const double *coefficients);
int polyremainder(const Polynomial *u, const Polynomial *v, Polynomial *r);
int buildsturm(int order, Polynomial *sequence);
int numchanges(int last, const Polynomial *sequence, double a);
int visible_roots(int last, const Polynomial *sequence, int &at_zero, int &at_infinity);
void sbisect(int last, const Polynomial *sequence, double min, double max, int at_min, int at_max,
             double *roots);
bool regula_falsa(int order, const double *coefficients, double a, double b, double &value);
