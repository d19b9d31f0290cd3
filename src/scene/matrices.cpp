/*
 * Builds 4x4 transformations for points as row vectors and keeps each forward matrix paired with
 * its inverse. The Get functions make a single scaling, translation or rotation,
 * Compose_Transformations appends one to an accumulated pair, and the two vector functions apply
 * either side of the pair. Products, transposes and transformed points are finished in
 * temporaries, so a result may also be an operand.
 */
#include "scene/matrices.h"

#include <cmath>

void MZero(Matrix &result)
{
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++)
            result[i][j] = 0.0;
}

void MIdentity(Matrix &result)
{
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++)
            result[i][j] = (i == j) ? 1.0 : 0.0;
}

void MTimes(Matrix &result, const Matrix &m1, const Matrix &m2)
{
    // Writing straight into the result would change entries of m1 or m2 that later sums still read
    // when they are the same matrix.
    Matrix temp;
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++) {
            double sum = 0.0;
            for (int k = 0; k < 4; k++)
                sum += m1[i][k] * m2[k][j];
            temp[i][j] = sum;
        }
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++)
            result[i][j] = temp[i][j];
}

void MTranspose(Matrix &result, const Matrix &m)
{
    Matrix temp;
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++)
            temp[i][j] = m[j][i];
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++)
            result[i][j] = temp[i][j];
}

// Treats v as a point with a fourth component of 1, so row 3 is added in full; the fourth column
// is not read. For a direction the matrix must have no translation.
static void Transform_Point(Vector &result, const Vector &v, const Matrix &m)
{
    double x = v.x * m[0][0] + v.y * m[1][0] + v.z * m[2][0] + m[3][0];
    double y = v.x * m[0][1] + v.y * m[1][1] + v.z * m[2][1] + m[3][1];
    double z = v.x * m[0][2] + v.y * m[1][2] + v.z * m[2][2] + m[3][2];
    result = {x, y, z};
}

void MTransformVector(Vector &result, const Vector &v, const Transformation &t)
{
    Transform_Point(result, v, t.Forward);
}

void MInverseTransformVector(Vector &result, const Vector &v, const Transformation &t)
{
    Transform_Point(result, v, t.Inverse);
}

// Every component of v must be nonzero: a zero would flatten that axis and put an infinity into
// the inverse.
void Get_Scaling_Transformation(Transformation &result, const Vector &v)
{
    MIdentity(result.Forward);
    result.Forward[0][0] = v.x;
    result.Forward[1][1] = v.y;
    result.Forward[2][2] = v.z;
    MIdentity(result.Inverse);
    result.Inverse[0][0] = 1.0 / v.x;
    result.Inverse[1][1] = 1.0 / v.y;
    result.Inverse[2][2] = 1.0 / v.z;
}

void Get_Translation_Transformation(Transformation &result, const Vector &v)
{
    MIdentity(result.Forward);
    result.Forward[3][0] = v.x;
    result.Forward[3][1] = v.y;
    result.Forward[3][2] = v.z;
    MIdentity(result.Inverse);
    result.Inverse[3][0] = -v.x;
    result.Inverse[3][1] = -v.y;
    result.Inverse[3][2] = -v.z;
}

// Turns about x first, then y, then z, with angles in degrees. For v = {0, 0, 90}, the point (1,
// 0, 0) goes to (cosz, sinz, 0), which is (0, 1, 0) up to rounding.
void Get_Rotation_Transformation(Transformation &result, const Vector &v)
{
    double ax = v.x * DEGREES_TO_RADIANS;
    double ay = v.y * DEGREES_TO_RADIANS;
    double az = v.z * DEGREES_TO_RADIANS;
    double cosx = std::cos(ax), sinx = std::sin(ax);
    double cosy = std::cos(ay), siny = std::sin(ay);
    double cosz = std::cos(az), sinz = std::sin(az);

    MIdentity(result.Forward);
    result.Forward[1][1] = cosx;
    result.Forward[1][2] = sinx;
    result.Forward[2][1] = -sinx;
    result.Forward[2][2] = cosx;
    // The inverse of a rotation is its transpose, so no division is needed.
    MTranspose(result.Inverse, result.Forward);

    // Each further axis multiplies onto Forward from the right and onto
    // Inverse (as its transpose) from the left, so the inverse stays exact.
    Matrix t, tt;
    MIdentity(t);
    t[0][0] = cosy;
    t[0][2] = -siny;
    t[2][0] = siny;
    t[2][2] = cosy;
    MTimes(result.Forward, result.Forward, t);
    MTranspose(tt, t);
    MTimes(result.Inverse, tt, result.Inverse);

    MIdentity(t);
    t[0][0] = cosz;
    t[0][1] = sinz;
    t[1][0] = -sinz;
    t[1][1] = cosz;
    MTimes(result.Forward, result.Forward, t);
    MTranspose(tt, t);
    MTimes(result.Inverse, tt, result.Inverse);
}

// The additional step acts after those already accumulated, so its inverse must be undone first
// and is multiplied from the left. Moving x by 5 and then scaling by 2 takes 1 to 12; the inverse
// halves 12 to 6 and then subtracts 5 to reach 1. The accumulated pair must already be valid, such
// as two identities.
void Compose_Transformations(Transformation &accumulated, const Transformation &additional)
{
    MTimes(accumulated.Forward, accumulated.Forward, additional.Forward);
    MTimes(accumulated.Inverse, additional.Inverse, accumulated.Inverse);
}
