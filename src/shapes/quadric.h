// The quadric: A x^2 + B y^2 + C z^2 + D xy + E xz + F yz + G x + H y + I z
// + J = 0, inside where it is negative; and its QUADRIC block.
#pragma once

#include "scene/frame.h"

struct Quadric : Shape {
    Vector Square_Terms; // A, B, C
    Vector Mixed_Terms;  // D, E, F (xy, xz, yz)
    Vector Linear_Terms; // G, H, I
    double Constant_Term; // J
    // The origin-only part of the constant coefficient for the primary ray,
    // filled by the first primary ray that tests this quadric.
    double VP_Constant;
    int VP_Cached;
    // Some second-degree coefficient is non-zero; without one the ray's
    // quadratic coefficient is 0 and is not computed.
    int Square_Terms_Present;
};

extern const Method_Table Quadric_Methods;

bool All_Quadric_Intersections(Item *shape, Ray *ray, Priority_Queue *queue);
bool Intersect_Quadric(Ray *ray, Quadric *quadric, double &depth1, double &depth2);
bool Inside_Quadric(const Vector &point, Item *shape);
void Quadric_Normal(Vector &result, Item *shape, const Vector &point);
Item *Copy_Quadric(Item *shape);
void Translate_Quadric(Item *shape, const Vector &v);
void Rotate_Quadric(Item *shape, const Vector &v);
// Any factors, uneven ones included.
void Scale_Quadric(Item *shape, const Vector &v);
void Invert_Quadric(Item *shape);

// The coefficients as an upper-triangular matrix M with Q = p M p^T for the
// row vector p = (x, y, z, 1), and back (folding symmetric pairs).
void Quadric_To_Matrix(const Quadric *quadric, Matrix &matrix);
void Matrix_To_Quadric(const Matrix &matrix, Quadric *quadric);
// Replaces Q(p) by Q(p T^-1): the surface moves by t.
void Transform_Quadric(Quadric *quadric, const Transformation &t);

Quadric *Get_Quadric_Shape();
// Called after the QUADRIC keyword; reads up to and including END_QUADRIC.
Shape *Parse_Quadric();
