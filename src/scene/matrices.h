// 4x4 matrices and forward/inverse transformation pairs. Points are row
// vectors multiplied from the left; the translation sits in row 3. Every
// result may be the same matrix (or vector) as an operand.
#pragma once

#include "scene/frame.h"

// Degrees to radians; this exact double, a hair above pi/180, is part of
// the picture every scene gives.
constexpr double DEGREES_TO_RADIANS = 0.01745329252049885;

void MZero(Matrix &result);
void MIdentity(Matrix &result);
void MTimes(Matrix &result, const Matrix &m1, const Matrix &m2);
void MTranspose(Matrix &result, const Matrix &m);

// (x, y, z, 1) x Forward (or x Inverse), keeping the first three components.
// The translation row is applied too, so this is for points; for rotations
// and scalings it serves directions as well.
void MTransformVector(Vector &result, const Vector &v, const Transformation &t);
void MInverseTransformVector(Vector &result, const Vector &v, const Transformation &t);

// Each builder fills Forward and its exact Inverse together; nothing is ever
// inverted numerically. A zero scale factor is not guarded (infinite inverse).
void Get_Scaling_Transformation(Transformation &result, const Vector &v);
void Get_Translation_Transformation(Transformation &result, const Vector &v);
// Angles in degrees: about x first, then y, then z.
void Get_Rotation_Transformation(Transformation &result, const Vector &v);

// additional is applied after accumulated.
void Compose_Transformations(Transformation &accumulated, const Transformation &additional);
