/*
 * Implements surfaces where a polynomial in x, y and z is zero. Coefficients lie in one fixed term
 * order, and the tables here turn an index into exponents and back. To find hits, the ray is put
 * into the polynomial, which leaves a polynomial in the ray parameter for the solvers; order 4 has
 * its own faster path. Transformations multiply the polynomial out through the inverse matrix and
 * overwrite the coefficients, so a poly carries no matrix. The normal is the gradient at the
 * point.
 */
#include "shapes/poly.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "driver/console.h"
#include "driver/globals.h"
#include "language/parse.h"
#include "scene/bounds.h"
#include "scene/matrices.h"
#include "scene/objects.h"
#include "scene/prioq.h"
#include "scene/vector.h"
#include "shapes/shape_block.h"
#include "shapes/shape_hits.h"
#include "shapes/solvers.h"

// Unbounded, as quadrics are: users bound polys with clipping shapes.
const Method_Table Poly_Methods = {
    .Intersection_Method = Object_Intersect,
    .All_Intersections_Method = All_Poly_Intersections,
    .Inside_Method = Inside_Poly,
    .Normal_Method = Poly_Normal,
    .Copy_Method = Copy_Poly,
    .Translate_Method = Translate_Poly,
    .Rotate_Method = Rotate_Poly,
    .Scale_Method = Scale_Poly,
    .Invert_Method = Invert_Poly,
    .Bounds_Method = No_Bounds,
};

// Row n, column k holds n over k. The zeros where k exceeds n are relied on by Poly_Term_Index,
// and row 10 is reached by Intersect_Poly at order 7.
const int binomial[11][11] = {
    {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {1, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0},
    {1, 3, 3, 1, 0, 0, 0, 0, 0, 0, 0},
    {1, 4, 6, 4, 1, 0, 0, 0, 0, 0, 0},
    {1, 5, 10, 10, 5, 1, 0, 0, 0, 0, 0},
    {1, 6, 15, 20, 15, 6, 1, 0, 0, 0, 0},
    {1, 7, 21, 35, 35, 21, 7, 1, 0, 0, 0},
    {1, 8, 28, 56, 70, 56, 28, 8, 1, 0, 0},
    {1, 9, 36, 84, 126, 126, 84, 36, 9, 1, 0},
    {1, 10, 45, 120, 210, 252, 210, 120, 45, 10, 1},
};

const int factorials[MAX_POLY_ORDER + 1] = {1, 1, 2, 6, 24, 120, 720, 5040};

// The number of terms up to each order n, which is n + 3 over 3: 20 for a cubic, 35 for a quartic.
const int term_counts[MAX_POLY_ORDER + 1] = {1, 4, 10, 20, 35, 56, 84, 120};

// Values of P this close to 0 are 0; the bound is this exact double.
constexpr double ZERO_TOLERANCE = 1.0000000000000003e-5;
// Coefficients and matrix entries smaller than 1e-20 are dropped; the
// bound is this exact double.
constexpr double COEFF_LIMIT = 9.999999999999998e-21;
// A bound on the polynomial's value, not on a distance, so its reach in space depends on the size
// of the coefficients.
constexpr double INSIDE_TOLERANCE = 1.0e-3;

namespace {

// The powers of one term. W fills up what X, Y and Z leave, so the four add up to the order.
struct Term_Exponents {
    unsigned char X, Y, Z, W;
};

// Each row has room for the largest order; only its first term_counts[n] entries are terms.
struct Term_Table {
    Term_Exponents Terms[MAX_POLY_ORDER + 1][MAX_POLY_TERMS];
};

// Every order's terms in term order, so that no loop has to work out the
// exponents of an index.
constexpr Term_Table Make_Term_Table()
{
    // The power of x falls slowest, then y, then z. Order 2 gives x^2, xy, xz, x, y^2, yz, y, z^2,
    // z, 1.
    Term_Table table{};
    for (int n = 0; n <= MAX_POLY_ORDER; n++) {
        int index = 0;
        for (int i = n; i >= 0; i--)
            for (int j = n - i; j >= 0; j--)
                for (int k = n - i - j; k >= 0; k--)
                    table.Terms[n][index++] = {static_cast<unsigned char>(i), static_cast<unsigned char>(j),
                                               static_cast<unsigned char>(k),
                                               static_cast<unsigned char>(n - i - j - k)};
    }
    return table;
}

constexpr Term_Table Terms = Make_Term_Table();

// False for a NaN, which is therefore kept and not turned into 0.
bool Tiny(double value) { return value > -COEFF_LIMIT && value < COEFF_LIMIT; }

// Powers 0 to 7 of the three coordinates.
struct Powers {
    double X[MAX_POLY_ORDER + 1], Y[MAX_POLY_ORDER + 1], Z[MAX_POLY_ORDER + 1];
    explicit Powers(const Vector &p)
    {
        // Entry 0 is 1, so a term that lacks a variable can be multiplied out without a special
        // case.
        X[0] = Y[0] = Z[0] = 1.0;
        for (int i = 1; i <= MAX_POLY_ORDER; i++) {
            X[i] = X[i - 1] * p.x;
            Y[i] = Y[i - 1] * p.y;
            Z[i] = Z[i - 1] * p.z;
        }
    }
};

// A gradient of length 0, as at the tip of a cone, has no direction, so the x axis stands in. The
// comparison also sends a NaN length there.
void Unit_Or_X(Vector &result, const Vector &gradient)
{
    double length = VLength(gradient);
    if (length > 0.0)
        result = {gradient.x / length, gradient.y / length, gradient.z / length};
    else
        result = {1.0, 0.0, 0.0};
}

// Sums the derivative of each term and makes the result a unit vector. For 3x^2y the term adds 6xy
// to g.x and 3x^2 to g.y. The tests for a power of at least 1 keep the lowered index from reaching
// -1.
template <int N> void Gradient_Of_Order(Vector &result, int order, const double *c, const Vector &point)
{
    // N is the order when it is known at compile time (the quartic), else 0.
    const int n = N > 0 ? N : order;
    Powers p(point);
    Vector g = {0.0, 0.0, 0.0};
    for (int t = 0; t < term_counts[n]; t++) {
        const Term_Exponents &e = Terms.Terms[n][t];
        if (e.X >= 1)
            g.x += e.X * c[t] * p.X[e.X - 1] * p.Y[e.Y] * p.Z[e.Z];
        if (e.Y >= 1)
            g.y += e.Y * c[t] * p.X[e.X] * p.Y[e.Y - 1] * p.Z[e.Z];
        if (e.Z >= 1)
            g.z += e.Z * c[t] * p.X[e.X] * p.Y[e.Y] * p.Z[e.Z - 1];
    }
    Unit_Or_X(result, g);
}

} // namespace

// Counts the terms that come before this one: first those with a higher power of x, then those
// with the same x and a higher y, then those that differ only by a higher z. For yz in order 2
// that is 4 + 1 + 0 = 5. It must agree with the order made by Make_Term_Table.
int Poly_Term_Index(int order, int x, int y, int z)
{
    return binomial[order - x + 2][3] + binomial[order - x - y + 1][2] + (order - x - y - z);
}

void Poly_Term_Exponents(int order, int index, int &x, int &y, int &z, int &w)
{
    const Term_Exponents &e = Terms.Terms[order][index];
    x = e.X;
    y = e.Y;
    z = e.Z;
    w = e.W;
}

double Evaluate_Poly(const Vector &point, int order, const double *c)
{
    Powers p(point);
    double sum = 0.0;
    for (int t = 0; t < term_counts[order]; t++) {
        const Term_Exponents &e = Terms.Terms[order][t];
        sum += c[t] * p.X[e.X] * p.Y[e.Y] * p.Z[e.Z];
    }
    if (sum > -ZERO_TOLERANCE && sum < ZERO_TOLERANCE)
        sum = 0.0;
    return sum;
}

bool Inside_Poly(const Vector &point, Item *item)
{
    Poly *poly = static_cast<Poly *>(item);
    // The bound lies above 0, so points that rounding puts just outside still count as inside.
    // Points with a value this near 0 are inside both a poly and its inverse.
    return Evaluate_Poly(point, poly->Order, poly->Coefficients.data()) < INSIDE_TOLERANCE;
}

void Poly_Gradient(Vector &result, int order, const double *c, const Vector &point)
{
    Gradient_Of_Order<0>(result, order, c, point);
}

void Quartic_Normal(Vector &result, const double *c, const Vector &point)
{
    Gradient_Of_Order<4>(result, 4, c, point);
}

void Poly_Normal(Vector &result, Item *item, const Vector &point)
{
    Poly *poly = static_cast<Poly *>(item);
    if (poly->Order == 4)
        Quartic_Normal(result, poly->Coefficients.data(), point);
    else
        Poly_Gradient(result, poly->Order, poly->Coefficients.data(), point);
}

// One term of the expansion of (m[0] X + m[1] Y + m[2] Z + m[3])^n, with m's entries taken from
// the given column. The exponents a0 to a3 must add up to n. For n = 2 and exponents 1, 0, 0, 1
// the weight is 2 m[0] m[3]; for n = 0 it is 1.
double Multinomial_Weight(const Matrix &m, int column, int n, int a0, int a1, int a2, int a3)
{
    int w = factorials[n] / (factorials[a0] * factorials[a1] * factorials[a2] * factorials[a3]);
    double weight = w;
    // A zero factor makes the weight 0 whatever follows; stopping there
    // saves the powers of the many zero entries of a ray's matrix.
    const int exponents[4] = {a0, a1, a2, a3};
    for (int r = 0; r < 4; r++) {
        if (exponents[r] > 0) {
            if (m[r][column] == 0.0)
                return 0.0;
            weight *= std::pow(m[r][column], exponents[r]);
        }
    }
    return weight;
}

// Each old variable is a linear form in the new ones (a column of m); every
// term x^e0 y^e1 z^e2 is multiplied out with the multinomial theorem, one
// factor per variable.
void Transform_Poly(int order, double *c, Matrix &m)
{
    // Tiny entries become exactly 0 so that Multinomial_Weight can stop early on them. This
    // changes the caller's matrix.
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++)
            if (Tiny(m[i][j]))
                m[i][j] = 0.0;

    // The result is gathered apart from c, because c is still being read while terms are added.
    double b[MAX_POLY_TERMS];
    const int count = term_counts[order];
    for (int t = 0; t < count; t++)
        b[t] = 0.0;

    for (int t = 0; t < count; t++) {
        if (c[t] == 0.0)
            continue;
        // The power of w needs no factor of its own, as w stays 1. The fourth column of m thus
        // takes no part in the products.
        const Term_Exponents &e = Terms.Terms[order][t];
        for (int s0 = 0; s0 < term_counts[e.X]; s0++) {
            const Term_Exponents &a = Terms.Terms[e.X][s0];
            double w0 = Multinomial_Weight(m, 0, e.X, a.X, a.Y, a.Z, a.W);
            if (w0 == 0.0)
                continue;
            for (int s1 = 0; s1 < term_counts[e.Y]; s1++) {
                const Term_Exponents &bb = Terms.Terms[e.Y][s1];
                double w1 = Multinomial_Weight(m, 1, e.Y, bb.X, bb.Y, bb.Z, bb.W);
                if (w1 == 0.0)
                    continue;
                for (int s2 = 0; s2 < term_counts[e.Z]; s2++) {
                    const Term_Exponents &d = Terms.Terms[e.Z][s2];
                    double w2 = Multinomial_Weight(m, 2, e.Z, d.X, d.Y, d.Z, d.W);
                    if (w2 == 0.0)
                        continue;
                    // Several combinations can land on the same new term, so they are summed. The
                    // power of w is not passed, since the index follows from the order and the
                    // other three.
                    b[Poly_Term_Index(order, a.X + bb.X + d.X, a.Y + bb.Y + d.Y, a.Z + bb.Z + d.Z)] +=
                        c[t] * w0 * w1 * w2;
                }
            }
        }
    }

    for (int t = 0; t < count; t++)
        c[t] = Tiny(b[t]) ? 0.0 : b[t];
}

// Coefficients come highest power first, and c[0] must not be 0, since the linear case divides by
// it: 2t - 6 gives 3. Degree 0, or -1 when every coefficient vanished, has no depths.
static int Solve_Descending(int degree, const double *c, double *depths)
{
    if (degree >= 3)
        return polysolve(degree, c, depths);
    if (degree == 2)
        return solve_quadratic(c, depths);
    if (degree == 1) {
        depths[0] = -c[1] / c[0];
        return 1;
    }
    return 0;
}

int Intersect_Poly(Ray *ray, int order, const double *coefficients, double *depths)
{
    double work[MAX_POLY_TERMS];
    // Transform_Poly overwrites its coefficients, so it works on a copy and the shape stays as it
    // is for the next ray.
    std::memcpy(work, coefficients, sizeof(double) * term_counts[order]);

    // x now stands for the ray parameter t: x_old = Dx t + Ox, and so on;
    // y and z drop out.
    Matrix m;
    MZero(m);
    m[0][0] = ray->Direction.x;
    m[0][1] = ray->Direction.y;
    m[0][2] = ray->Direction.z;
    m[3][0] = ray->Initial.x;
    m[3][1] = ray->Initial.y;
    m[3][2] = ray->Initial.z;
    Transform_Poly(order, work, m);

    // The pure powers of x, highest first, hold the polynomial in t.
    double t_coefficients[MAX_POLY_ORDER + 1];
    for (int i = 0; i <= order; i++) {
        // The term x^(order - i) is the last one whose power of x is at least that high, so its
        // index is the count of those terms less one. Order 2 picks 0, 3 and 9: x^2, x and the
        // constant.
        double value = work[binomial[i + 3][3] - 1];
        t_coefficients[i] = Tiny(value) ? 0.0 : value;
    }

    // Leading zeros lower the degree, as when the ray's direction cancels the highest terms. If
    // all are 0, first ends at order + 1 and the degree is -1.
    int first = 0;
    while (first <= order && t_coefficients[first] == 0.0)
        first++;
    return Solve_Descending(order - first, t_coefficients + first, depths);
}

int Intersect_Quartic(Ray *ray, const Poly *poly, double *depths)
{
    // (o + t d)^p for each axis, by ascending power of t.
    const Vector &o = ray->Initial;
    const Vector &d = ray->Direction;
    // Row p is row p - 1 multiplied by (o + t d), so row 2 becomes o^2, 2od, d^2. The arrays must
    // start at zero, because the last entry of each row reads one past the end of the row before.
    double px[5][5] = {}, py[5][5] = {}, pz[5][5] = {};
    px[0][0] = py[0][0] = pz[0][0] = 1.0;
    for (int p = 1; p <= 4; p++) {
        for (int q = 0; q <= p; q++) {
            px[p][q] = px[p - 1][q] * o.x + (q > 0 ? px[p - 1][q - 1] * d.x : 0.0);
            py[p][q] = py[p - 1][q] * o.y + (q > 0 ? py[p - 1][q - 1] * d.y : 0.0);
            pz[p][q] = pz[p - 1][q] * o.z + (q > 0 ? pz[p - 1][q - 1] * d.z : 0.0);
        }
    }

    // r[q] is the coefficient of t^q.
    double r[5] = {0.0, 0.0, 0.0, 0.0, 0.0};
    const double *c = poly->Coefficients.data();
    for (int t = 0; t < term_counts[4]; t++) {
        if (c[t] == 0.0)
            continue;
        const Term_Exponents &e = Terms.Terms[4][t];
        for (int qx = 0; qx <= e.X; qx++)
            for (int qy = 0; qy <= e.Y; qy++)
                for (int qz = 0; qz <= e.Z; qz++)
                    r[qx + qy + qz] += c[t] * px[e.X][qx] * py[e.Y][qy] * pz[e.Z][qz];
    }
    // Turned round, since the solvers take the highest power first.
    const double coefficients[5] = {r[4], r[3], r[2], r[1], r[0]};

    // Without STURM all five coefficients go to the closed solver, a leading zero included. With
    // it, leading zeros are stepped over first, so that polysolve is given a nonzero leading
    // coefficient.
    if (!poly->Sturm_Flag)
        return solve_quartic(coefficients, depths);
    if (coefficients[0] != 0.0)
        return polysolve(4, coefficients, depths);
    if (coefficients[1] == 0.0)
        return solve_quadratic(coefficients + 2, depths);
    return polysolve(3, coefficients + 1, depths);
}

bool All_Poly_Intersections(Item *item, Ray *ray, Priority_Queue *queue)
{
    Poly *poly = static_cast<Poly *>(item);
    This_Thread.Stats.Ray_Poly_Tests++;

    double depths[MAX_POLY_ORDER];
    int count = poly->Order == 4 ? Intersect_Quartic(ray, poly, depths)
                                 : Intersect_Poly(ray, poly->Order, poly->Coefficients.data(), depths);
    // Counts any root found, even one behind the ray's start that the loop below drops.
    if (count > 0)
        This_Thread.Stats.Ray_Poly_Tests_Succeeded++;

    bool pushed = false;
    for (int i = 0; i < count; i++) {
        double depth = depths[i];
        // No minimum distance: 0 is a hit. A NaN from overflowing
        // coefficients is no depth at all.
        if (!(depth >= 0.0))
            continue;
        // A root listed twice, such as a double root, is pushed once. Only exactly equal depths
        // count as the same.
        bool repeated = false;
        for (int j = 0; j < i; j++)
            if (depths[j] == depth)
                repeated = true;
        if (repeated)
            continue;
        Push_Shape_Hit(queue, poly, ray, depth);
        pushed = true;
    }
    return pushed;
}

// A point lies on the moved surface when its image under the inverse lies on the old one, so the
// inverse is what gets substituted. It is copied because Transform_Poly clears tiny entries in the
// matrix it is given.
static void Transform_By_Inverse(Poly *poly, const Transformation &t)
{
    Matrix inverse;
    std::memcpy(inverse, t.Inverse, sizeof(Matrix));
    Transform_Poly(poly->Order, poly->Coefficients.data(), inverse);
}

void Translate_Poly(Item *item, const Vector &v)
{
    Transformation t;
    Get_Translation_Transformation(t, v);
    Transform_By_Inverse(static_cast<Poly *>(item), t);
}

void Rotate_Poly(Item *item, const Vector &v)
{
    Transformation t;
    Get_Rotation_Transformation(t, v);
    Transform_By_Inverse(static_cast<Poly *>(item), t);
}

void Scale_Poly(Item *item, const Vector &v)
{
    Transformation t;
    Get_Scaling_Transformation(t, v);
    Transform_By_Inverse(static_cast<Poly *>(item), t);
}

void Invert_Poly(Item *item)
{
    // Changing every sign leaves the surface where it is and exchanges its two sides; the
    // gradient, and so the normal, turns round too.
    for (double &c : static_cast<Poly *>(item)->Coefficients)
        c *= -1.0;
}

// The texture and colour are shared with the source, and STURM is not
// carried over: a declared poly needs it again where it is used.
Item *Copy_Poly(Item *item)
{
    Poly *source = static_cast<Poly *>(item);
    Poly *copy = Get_Poly_Shape(source->Order);
    copy->Parent_Object = source->Parent_Object;
    copy->Shape_Texture = source->Shape_Texture;
    copy->Shape_Colour = source->Shape_Colour;
    // The vector assignment copies the values, so transforming the copy leaves the source's
    // coefficients alone.
    copy->Coefficients = source->Coefficients;
    return copy;
}

// Prints the nonzero terms after the label, starting a new line before a term that would pass
// column 72. A negative coefficient keeps the joining sign, as in " + -2x^2".
void Show_Poly(const char *label, int order, const double *c)
{
    Console_Print(stdout, "%s", label);
    int column = static_cast<int>(std::strlen(label));
    bool first = true;
    for (int t = 0; t < term_counts[order]; t++) {
        if (c[t] == 0.0)
            continue;
        char text[128];
        int length = std::snprintf(text, sizeof text, first ? "%.5lg" : " + %.5lg", c[t]);
        const Term_Exponents &e = Terms.Terms[order][t];
        const char names[3] = {'x', 'y', 'z'};
        const int exponents[3] = {e.X, e.Y, e.Z};
        for (int v = 0; v < 3; v++) {
            if (exponents[v] == 1)
                length += std::snprintf(text + length, sizeof text - length, "%c", names[v]);
            else if (exponents[v] > 1)
                length += std::snprintf(text + length, sizeof text - length, "%c^%d", names[v], exponents[v]);
        }
        if (column + length > 72) {
            Console_Print(stdout, "\n");
            column = 0;
        }
        Console_Print(stdout, "%s", text);
        column += length;
        first = false;
    }
}

// The order must lie within the tables, as it picks the number of coefficients. They start at 0
// and are filled in by the caller.
Poly *Get_Poly_Shape(int order)
{
    Poly *poly = New_Shape<Poly>();
    poly->Methods = &Poly_Methods;
    poly->Type = POLY_TYPE;
    poly->Order = order;
    try {
        poly->Coefficients.assign(term_counts[order], 0.0);
    } catch (const std::bad_alloc &) {
        Error("Cannot allocate coefficients for POLY");
    }
    return poly;
}

// An order of 0 means that the scene must give it before the coefficients; any other value fixes
// it in advance. A declared poly brings its own order, whatever was passed in.
Shape *Parse_Poly(int order)
{
    Shape *shape = nullptr;
    while (shape == nullptr) {
        Get_Token();
        switch (Token.Token_Id) {
        case FLOAT_TOKEN:
        case PLUS_TOKEN:
        case DASH_TOKEN:
        case LEFT_PAREN_TOKEN: {
            Unget_Token();
            if (order != 0)
                Error("The order of a polynomial may not be specified twice");
            // Truncated towards zero; the range is checked on the double so
            // that no huge value is converted.
            double value = Parse_Float();
            // Written as a negated test so that a NaN is refused too. 7.9 passes and becomes 7,
            // while 1.9 is out of range.
            if (!(value >= 2.0 && value < MAX_POLY_ORDER + 1.0))
                Error("Order of Poly is out of range");
            order = static_cast<int>(value);
            break;
        }
        case LEFT_ANGLE_TOKEN: {
            Unget_Token();
            if (order == 0) {
                // There is no shape to read the coefficients into.
                Console_Print(stdout, "Need the order of the Poly");
                // Flushed before Error, whose message is empty here, so that the text above is
                // already out.
                std::fflush(stdout);
                Error("");
            }
            Poly *poly = Get_Poly_Shape(order);
            Parse_Coeffs(order, poly->Coefficients.data());
            shape = poly;
            break;
        }
        case IDENTIFIER_TOKEN:
            // POLY, CUBIC and QUARTIC all declare the same kind.
            shape = Copy_Declared_Shape(POLY_CONSTANT);
            break;
        default:
            Parse_Error(LEFT_ANGLE_TOKEN);
        }
    }

    // Each of the three END tokens closes the block, whichever keyword opened it.
    for (;;) {
        Get_Token();
        switch (Token.Token_Id) {
        case END_POLY_TOKEN:
        case END_CUBIC_TOKEN:
        case END_QUARTIC_TOKEN:
            return shape;
        case STURM_TOKEN:
            // The flag matters only to order 4, in Intersect_Quartic; other orders choose their
            // solver by degree alone.
            static_cast<Poly *>(shape)->Sturm_Flag = 1;
            break;
        default:
            if (!Parse_Shape_Modifier(shape))
                Parse_Error(END_POLY_TOKEN);
        }
    }
}
