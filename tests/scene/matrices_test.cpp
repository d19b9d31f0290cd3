/*
 * Checks that a Transformation keeps its Forward and Inverse matrices paired, from the single
 * rotation, scaling or translation through to composed ones. Points are sent forward and then
 * back, and the two matrices are multiplied in both orders. Tolerances absorb rounding where
 * angles are involved; elsewhere exact results are asked for.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "scene/matrices.h"

namespace {

// The default tolerance is for rotations, where the cosine of 90 degrees comes out tiny but not 0;
// pass 0 to demand exact values.
void Expect_Near(const Vector &a, const Vector &b, double tol = 1e-9)
{
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

void Expect_Identity(const Matrix &m, double tol)
{
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++)
            EXPECT_NEAR(m[i][j], i == j ? 1.0 : 0.0, tol) << i << "," << j;
}

} // namespace

TEST(Matrices, RotationAxesAndOrder)
{
    struct Case {
        Vector angles, point, expected;
    } cases[] = {
        {{90, 0, 0}, {0, 1, 0}, {0, 0, 1}},
        {{0, 90, 0}, {1, 0, 0}, {0, 0, -1}},
        {{0, 0, 90}, {1, 0, 0}, {0, 1, 0}},
        // x is applied before y: <0,1,0> goes to <0,0,1>, then to <1,0,0>.
        {{90, 90, 0}, {0, 1, 0}, {1, 0, 0}},
        // y before z: <0,0,1> goes to <1,0,0>, then to <0,1,0>.
        {{0, 90, 90}, {0, 0, 1}, {0, 1, 0}},
    };
    for (const Case &c : cases) {
        Transformation t;
        Get_Rotation_Transformation(t, c.angles);
        Vector r;
        MTransformVector(r, c.point, t);
        Expect_Near(r, c.expected);
        // The result overwrites its own operand here, and the way back must undo the three
        // rotations in reverse order.
        MInverseTransformVector(r, r, t);
        Expect_Near(r, c.point);
    }
}

TEST(Matrices, ZeroRotationIsExactIdentity)
{
    Transformation t;
    Get_Rotation_Transformation(t, {0, 0, 0});
    Expect_Identity(t.Forward, 0.0);
    Expect_Identity(t.Inverse, 0.0);
}

// The degree factor is a hair above pi/180, and pictures depend on it.
TEST(Matrices, DegreeFactorIsTheProgramsOwn)
{
    Transformation t;
    Get_Rotation_Transformation(t, {0, 0, 90});
    // Compared exactly, since a tolerance would hide the difference between the two degree
    // factors.
    EXPECT_EQ(t.Forward[0][0], std::cos(90 * 0.01745329252049885));
    EXPECT_NE(t.Forward[0][0], std::cos(std::numbers::pi / 2));
}

TEST(Matrices, ForwardTimesInverseIsIdentity)
{
    Transformation ts[4];
    Get_Rotation_Transformation(ts[0], {30, -45, 60});
    Get_Scaling_Transformation(ts[1], {2, -3, 0.5});
    Get_Translation_Transformation(ts[2], {1, -2, 3});
    // The last entry is rotation, then scaling, then translation, so the inverse must hold for a
    // mixed chain; no scale factor is 0, which would have no inverse.
    ts[3] = ts[0];
    Compose_Transformations(ts[3], ts[1]);
    Compose_Transformations(ts[3], ts[2]);
    for (const Transformation &t : ts) {
        Matrix m;
        MTimes(m, t.Forward, t.Inverse);
        Expect_Identity(m, 1e-12);
        MTimes(m, t.Inverse, t.Forward);
        Expect_Identity(m, 1e-12);
    }
}

TEST(Matrices, ComposeAppliesTheAdditionalTransformationAfter)
{
    Transformation acc, scale;
    Get_Translation_Transformation(acc, {1, 0, 0});
    Get_Scaling_Transformation(scale, {3, 3, 3});
    Compose_Transformations(acc, scale);
    Vector r;
    MTransformVector(r, {1, 0, 0}, acc);
    // (1 + 1) * 3 = 6; scaling first would give 1 * 3 + 1 = 4.
    Expect_Near(r, {6, 0, 0}, 0);
    MInverseTransformVector(r, r, acc);
    Expect_Near(r, {1, 0, 0}, 0);
}

TEST(Matrices, ResultMayBeAnOperand)
{
    Matrix a, b, expected;
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++) {
            a[i][j] = i * 4 + j + 1;
            // Small integers keep every product exact, so EXPECT_EQ is fair, and the matrix is not
            // symmetric: b[0][1] is 2, b[1][0] is 1.
            b[i][j] = (i == j) ? 2.0 : (i + 2 * j) % 3;
        }
    MTimes(expected, a, b);

    Matrix m1;
    std::copy(&a[0][0], &a[0][0] + 16, &m1[0][0]);
    MTimes(m1, m1, b);
    Matrix m2;
    std::copy(&b[0][0], &b[0][0] + 16, &m2[0][0]);
    MTimes(m2, a, m2);
    Matrix t;
    std::copy(&a[0][0], &a[0][0] + 16, &t[0][0]);
    // Needs a true swap: plain assignment in place would turn the pair 2 and 5 at [0][1] and
    // [1][0] into 5 and 5.
    MTranspose(t, t);
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++) {
            EXPECT_EQ(m1[i][j], expected[i][j]);
            EXPECT_EQ(m2[i][j], expected[i][j]);
            EXPECT_EQ(t[i][j], a[j][i]);
        }
}
