// Algebraic surfaces P(x, y, z) = 0 of order 2 to 7, inside where P is
// below 0.001, and their POLY, CUBIC and QUARTIC blocks.
//
// Term order: the monomials x^i y^j z^k (i + j + k <= n) by the exponent of
// x, highest first, then of y, then of z; the constant's exponent is
// n - i - j - k. For n = 2: x^2, xy, xz, x, y^2, yz, y, z^2, z, 1.
#pragma once

#include <vector>

#include "scene/frame.h"

constexpr int MAX_POLY_ORDER = 7;
constexpr int MAX_POLY_TERMS = 120;

// C(r, k) for r from 0 to 10 (0 where k > r).
extern const int binomial[11][11];
extern const int factorials[MAX_POLY_ORDER + 1];
// C(n + 3, 3): the number of terms of an order-n polynomial.
extern const int term_counts[MAX_POLY_ORDER + 1];

struct Poly : Shape {
    int Order;
    int Sturm_Flag; // intersect with the Sturm-sequence solver
    std::vector<double> Coefficients; // term_counts[Order] values, in term order
};

extern const Method_Table Poly_Methods;

int Poly_Term_Index(int order, int x, int y, int z);
// The inverse of Poly_Term_Index; w is the constant's exponent.
void Poly_Term_Exponents(int order, int index, int &x, int &y, int &z, int &w);

bool All_Poly_Intersections(Item *shape, Ray *ray, Priority_Queue *queue);
bool Inside_Poly(const Vector &point, Item *shape);
void Poly_Normal(Vector &result, Item *shape, const Vector &point);
Item *Copy_Poly(Item *shape);
// These three leave Shape_Texture alone.
void Translate_Poly(Item *shape, const Vector &v);
void Rotate_Poly(Item *shape, const Vector &v);
void Scale_Poly(Item *shape, const Vector &v);
void Invert_Poly(Item *shape);

// P at the point; values within 1e-5 of 0 become 0.
double Evaluate_Poly(const Vector &point, int order, const double *coefficients);
// The unit gradient ((1, 0, 0) where it vanishes); Quartic_Normal is the
// order-4 case.
void Poly_Gradient(Vector &result, int order, const double *coefficients, const Vector &point);
void Quartic_Normal(Vector &result, const double *coefficients, const Vector &point);
// n! / (a0! a1! a2! a3!) M[0][q]^a0 M[1][q]^a1 M[2][q]^a2 M[3][q]^a3.
double Multinomial_Weight(const Matrix &m, int column, int n, int a0, int a1, int a2, int a3);
// Replaces P(p) by P(p M) for the row vector p = (x, y, z, 1). Entries of
// m below 1e-20 in magnitude are set to 0 first (the caller's matrix).
void Transform_Poly(int order, double *coefficients, Matrix &m);
// The roots of P along the ray (depths holds up to the order); orders other
// than 4 go through the substitution, order 4 through its own expansion.
int Intersect_Poly(Ray *ray, int order, const double *coefficients, double *depths);
int Intersect_Quartic(Ray *ray, const Poly *poly, double *depths);

// Debug printer (standard output).
void Show_Poly(const char *label, int order, const double *coefficients);

Poly *Get_Poly_Shape(int order);
// order: 0 after POLY (read from the block), 3 after CUBIC, 4 after
// QUARTIC. Reads up to and including END_POLY, END_CUBIC or END_QUARTIC.
Shape *Parse_Poly(int order);
