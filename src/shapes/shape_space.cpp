/*
 * Carries rays, points, normals and boxes between the scene and a shape's own space through one
 * Transformation, whose Inverse leads from scene to shape. Where a transformation pointer is
 * taken, null stands for the identity. Changes are built by Change_Of and accumulated by
 * Add_Space_Change, while textures are changed separately.
 */
#include "shapes/shape_space.h"

#include <cmath>

#include "language/parse.h"
#include "scene/matrices.h"
#include "scene/vector.h"
#include "shapes/shape_hits.h"

void Add_Space_Change(Transformation *&t, const Transformation &change)
{
    if (t == nullptr)
        t = Get_Transformation();
    Compose_Transformations(*t, change);
}

Transformation *Copy_Space(const Transformation *t)
{
    if (t == nullptr)
        return nullptr;
    // Add_Space_Change alters the record in place, so sharing it would let a change to the copy
    // move the original too.
    Transformation *copy = Get_Transformation();
    *copy = *t;
    return copy;
}

void Ray_Into_Space(const Transformation *t, const Ray *ray, Vector &origin, Vector &direction)
{
    if (t == nullptr) {
        origin = ray->Initial;
        direction = ray->Direction;
        return;
    }
    const Matrix &m = t->Inverse;
    const Vector &d = ray->Direction;
    MInverseTransformVector(origin, ray->Initial, *t);
    // Only the 3x3 part applies, since a direction has no position. With a scaling by 2, (1, 0, 0)
    // becomes (0.5, 0, 0), so a face at 1 here is met at depth 2, its scene distance.
    direction = {d.x * m[0][0] + d.y * m[1][0] + d.z * m[2][0], d.x * m[0][1] + d.y * m[1][1] + d.z * m[2][1],
                 d.x * m[0][2] + d.y * m[1][2] + d.z * m[2][2]};
}

Vector Point_Into_Space(const Transformation *t, const Vector &point)
{
    Vector result = point;
    if (t != nullptr)
        MInverseTransformVector(result, point, *t);
    return result;
}

Vector Point_Out_Of_Space(const Transformation *t, const Vector &point)
{
    Vector result = point;
    if (t != nullptr)
        MTransformVector(result, point, *t);
    return result;
}

Vector Normal_Out_Of_Space(const Transformation *t, const Vector &n)
{
    // Not normalised here: the result is a unit vector only if n was.
    if (t == nullptr)
        return n;
    const Matrix &m = t->Inverse;
    Vector result = {m[0][0] * n.x + m[0][1] * n.y + m[0][2] * n.z, m[1][0] * n.x + m[1][1] * n.y + m[1][2] * n.z,
                     m[2][0] * n.x + m[2][1] * n.y + m[2][2] * n.z};
    return VNormalize(result);
}

Bounds Space_Bounds(const Transformation *t, const Vector &lower, const Vector &upper)
{
    // A space scaled to nothing along some direction has no finite way back
    // into the shape's space: rays carried there meet the shape at depths
    // that bear no relation to the flat box of its corners. Such a shape is
    // tested on every ray, as without the index.
    if (t != nullptr)
        for (const auto &row : t->Inverse)
            for (double value : row)
                if (!std::isfinite(value))
                    return Everywhere();
    Bounds b = Nowhere();
    for (int corner = 0; corner < 8; corner++) {
        // Bits 0, 1 and 2 of corner pick the upper x, y and z: corner 5 is (upper.x, lower.y,
        // upper.z).
        Vector p = {corner & 1 ? upper.x : lower.x, corner & 2 ? upper.y : lower.y, corner & 4 ? upper.z : lower.z};
        Extend(b, Point_Out_Of_Space(t, p));
    }
    return Padded(b);
}

double Space_Tolerance(const Transformation *t)
{
    if (t == nullptr)
        return DEPTH_TOLERANCE;
    const Matrix &m = t->Inverse;
    double determinant = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                         m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                         m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    // The inverse's determinant is the product of the inverse scalings, its cube root their
    // geometric mean. Scaling by 2, 4 and 8 gives 1/64, then 1/4, so 0.001 becomes 0.00025. The
    // absolute value keeps mirrored shapes positive.
    return DEPTH_TOLERANCE * std::cbrt(std::fabs(determinant));
}

Transformation Change_Of(Space_Change change, const Vector &v)
{
    Transformation t;
    if (change == SPACE_TRANSLATE)
        Get_Translation_Transformation(t, v);
    else if (change == SPACE_ROTATE)
        Get_Rotation_Transformation(t, v);
    else
        Get_Scaling_Transformation(t, v);
    return t;
}

void Change_Texture(Texture *&texture, Space_Change change, const Vector &v)
{
    if (texture == nullptr)
        return;
    if (change == SPACE_TRANSLATE)
        Translate_Texture(&texture, v);
    else if (change == SPACE_ROTATE)
        Rotate_Texture(&texture, v);
    else
        Scale_Texture(&texture, v);
}
