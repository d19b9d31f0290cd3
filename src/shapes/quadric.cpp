/*
 * Intersects rays with second-order surfaces, where a polynomial Q of ten coefficients is zero and
 * the inside is where Q is negative. Intersect_Quadric puts the ray into Q, solves the resulting
 * quadratic in the depth and hands the depths on for queueing, while the inside and normal tests
 * evaluate Q and its gradient at a point. Moving a quadric rewrites its coefficients by way of a
 * 4x4 matrix, so rays are tested directly in scene space. The part of the constant coefficient
 * that depends on the ray's origin is kept in the quadric for the thread's VP_Ray.
 */
#include "shapes/quadric.h"

#include <cfloat>
#include <cmath>

#include "driver/globals.h"
#include "language/parse.h"
#include "scene/bounds.h"
#include "scene/matrices.h"
#include "scene/objects.h"
#include "scene/prioq.h"
#include "scene/ray.h"
#include "scene/vector.h"
#include "shapes/shape_block.h"
#include "shapes/shape_hits.h"
#include "textures/texture.h"

namespace {

// The part of the ray's constant coefficient that depends only on its
// origin, without the mixed terms (the ray's products are made).
double Origin_Constant(const Quadric *quadric, const Ray *ray)
{
    const Vector &sq = quadric->Square_Terms;
    const Vector &ln = quadric->Linear_Terms;
    return sq.x * ray->Initial_2.x + sq.y * ray->Initial_2.y + sq.z * ray->Initial_2.z +
           (ln.x * ray->Initial.x + ln.y * ray->Initial.y + ln.z * ray->Initial.z + quadric->Constant_Term);
}

// Works out the origin part of the constant ahead of the intersection tests. The stored value
// holds for one origin only, so the rays later tested as VP_Ray have to start where this one does.
void Prime_Quadric(Item *item, Ray *primary)
{
    Quadric *quadric = static_cast<Quadric *>(item);
    // Origin_Constant reads the squared origin, which has to be made first.
    if (!primary->Quadric_Constants_Cached)
        Make_Ray(primary);
    if (!quadric->VP_Cached) {
        quadric->VP_Constant = Origin_Constant(quadric, primary);
        quadric->VP_Cached = 1;
    }
}

} // namespace

// Quadrics are left unbounded: their surfaces are bounded only in special
// cases, and users bound them with clipping shapes, which the object's box
// takes in.
const Method_Table Quadric_Methods = {
    .Intersection_Method = Object_Intersect,
    .All_Intersections_Method = All_Quadric_Intersections,
    .Inside_Method = Inside_Quadric,
    .Normal_Method = Quadric_Normal,
    .Copy_Method = Copy_Quadric,
    .Translate_Method = Translate_Quadric,
    .Rotate_Method = Rotate_Quadric,
    .Scale_Method = Scale_Quadric,
    .Invert_Method = Invert_Quadric,
    .Bounds_Method = No_Bounds,
    .Prime_Method = Prime_Quadric,
};

// Solves a t^2 + b t + c = 0 for the depth t. For the unit sphere (square terms 1, 1, 1, constant
// -1) and a ray from (0, 0, -3) along +z, a = 1, b = -6 and c = 8, so d = 4 and the depths are 4
// and 2. With a negative a, depth1 is the nearer one instead.
bool Intersect_Quadric(Ray *ray, Quadric *quadric, double &depth1, double &depth2)
{
    This_Thread.Stats.Ray_Quadric_Tests++;
    if (!ray->Quadric_Constants_Cached)
        Make_Ray(ray);

    const Vector &sq = quadric->Square_Terms;
    const Vector &mx = quadric->Mixed_Terms;
    const Vector &ln = quadric->Linear_Terms;

    // Stays exactly 0 for a plane-like Q, which sends the ray to the linear case below.
    double a = 0.0;
    if (quadric->Square_Terms_Present)
        a = sq.x * ray->Direction_2.x + sq.y * ray->Direction_2.y + sq.z * ray->Direction_2.z +
            mx.x * ray->Mixed_Dir_Dir.x + mx.y * ray->Mixed_Dir_Dir.y + mx.z * ray->Mixed_Dir_Dir.z;

    // The square terms are doubled here but the mixed ones are not, so each Mixed_Init_Dir entry
    // has to hold both cross products already, as in Initial.x * Direction.y + Initial.y *
    // Direction.x.
    double b = 2.0 * (sq.x * ray->Initial_Direction.x + sq.y * ray->Initial_Direction.y +
                      sq.z * ray->Initial_Direction.z) +
               (ln.x * ray->Direction.x + ln.y * ray->Direction.y + ln.z * ray->Direction.z) +
               mx.x * ray->Mixed_Init_Dir.x + mx.y * ray->Mixed_Init_Dir.y + mx.z * ray->Mixed_Init_Dir.z;

    double c0;
    // The ray is recognised by its address, not by its values; any other ray gets its constant
    // computed afresh and leaves the stored one alone.
    if (ray == This_Thread.VP_Ray && quadric->VP_Cached) {
        c0 = quadric->VP_Constant;
    } else {
        c0 = Origin_Constant(quadric, ray);
        if (ray == This_Thread.VP_Ray) {
            quadric->VP_Constant = c0;
            quadric->VP_Cached = 1;
        }
    }
    // The mixed origin terms are never cached.
    double c = c0 + mx.x * ray->Mixed_Initial_Initial.x + mx.y * ray->Mixed_Initial_Initial.y +
               mx.z * ray->Mixed_Initial_Initial.z;

    if (a != 0.0) {
        // No tolerance: a tangent ray gives two equal depths, one hit.
        double d = b * b - 4.0 * a * c;
        if (d < 0.0)
            return false;
        d = std::sqrt(d);
        depth1 = (-b + d) / (2.0 * a);
        depth2 = (-b - d) / (2.0 * a);
    } else {
        // Along a cylinder's axis b is 0 as well: no hit at all.
        if (b == 0.0)
            return false;
        // With a at 0 the ray meets the surface once, and the single depth is returned twice like
        // a tangent hit.
        depth1 = depth2 = -c / b;
    }
    if (!Depths_In_Window(depth1, depth2))
        return false;

    This_Thread.Stats.Ray_Quadric_Tests_Succeeded++;
    return true;
}

bool All_Quadric_Intersections(Item *item, Ray *ray, Priority_Queue *queue)
{
    Quadric *quadric = static_cast<Quadric *>(item);
    double depth1, depth2;
    if (!Intersect_Quadric(ray, quadric, depth1, depth2))
        return false;
    Push_Shape_Hits(queue, quadric, ray, depth1, depth2);
    return true;
}

// The tolerance is on the value of Q, not on a distance, so its width in space changes with the
// size of the coefficients. Points exactly on the surface count as inside, for an inverted quadric
// too.
bool Inside_Quadric(const Vector &point, Item *item)
{
    Quadric *q = static_cast<Quadric *>(item);
    const Vector &sq = q->Square_Terms;
    const Vector &mx = q->Mixed_Terms;
    const Vector &ln = q->Linear_Terms;
    double value = sq.x * point.x * point.x + sq.y * point.y * point.y + sq.z * point.z * point.z +
                   mx.x * point.x * point.y + mx.y * point.x * point.z + mx.z * point.y * point.z +
                   ln.x * point.x + ln.y * point.y + ln.z * point.z + q->Constant_Term;
    return value < DEPTH_TOLERANCE;
}

// The gradient points to where Q grows, which is away from the inside. Each mixed term adds to two
// components: xy gives y to the first and x to the second.
void Quadric_Normal(Vector &result, Item *item, const Vector &point)
{
    Quadric *q = static_cast<Quadric *>(item);
    const Vector &sq = q->Square_Terms;
    const Vector &mx = q->Mixed_Terms;
    const Vector &ln = q->Linear_Terms;
    Vector gradient = {
        2.0 * sq.x * point.x + mx.x * point.y + mx.y * point.z + ln.x,
        2.0 * sq.y * point.y + mx.x * point.x + mx.z * point.z + ln.y,
        2.0 * sq.z * point.z + mx.y * point.x + mx.z * point.y + ln.z,
    };
    double length = VLength(gradient);
    // Where the gradient vanishes (a cone's apex) any direction will do.
    if (length == 0.0) {
        result = {1.0, 0.0, 0.0};
        return;
    }
    result = {gradient.x / length, gradient.y / length, gradient.z / length};
}

// Fills only the upper triangle, so that Q(p) = p M p^T for the row vector p = (x, y, z, 1). The
// mixed terms are the factors of xy, xz and yz, in that order.
void Quadric_To_Matrix(const Quadric *quadric, Matrix &m)
{
    MZero(m);
    m[0][0] = quadric->Square_Terms.x;
    m[1][1] = quadric->Square_Terms.y;
    m[2][2] = quadric->Square_Terms.z;
    m[0][1] = quadric->Mixed_Terms.x;
    m[0][2] = quadric->Mixed_Terms.y;
    m[1][2] = quadric->Mixed_Terms.z;
    m[0][3] = quadric->Linear_Terms.x;
    m[1][3] = quadric->Linear_Terms.y;
    m[2][3] = quadric->Linear_Terms.z;
    m[3][3] = quadric->Constant_Term;
}

// A transformed matrix is no longer triangular, so each pair of mirrored entries is added to get
// back one coefficient.
void Matrix_To_Quadric(const Matrix &m, Quadric *quadric)
{
    quadric->Square_Terms = {m[0][0], m[1][1], m[2][2]};
    quadric->Mixed_Terms = {m[0][1] + m[1][0], m[0][2] + m[2][0], m[1][2] + m[2][1]};
    quadric->Linear_Terms = {m[0][3] + m[3][0], m[1][3] + m[3][1], m[2][3] + m[3][2]};
    quadric->Constant_Term = m[3][3];
}

// An affine map keeps a zero quadratic part zero and a non-zero one
// non-zero, so Square_Terms_Present stays as it is.
void Transform_Quadric(Quadric *quadric, const Transformation &t)
{
    Matrix m, transposed;
    Quadric_To_Matrix(quadric, m);
    // The new Q at p is the old Q at p taken back through the inverse, hence Inverse * M *
    // Inverse^T. Moving x^2 - 1 by 2 along x gives -2 in both [0][3] and [3][0] and 3 in [3][3],
    // that is x^2 - 4x + 3. MTimes has to allow its result to be one of its operands.
    MTimes(m, t.Inverse, m);
    MTranspose(transposed, t.Inverse);
    MTimes(m, m, transposed);
    Matrix_To_Quadric(m, quadric);
}

void Translate_Quadric(Item *item, const Vector &v)
{
    Quadric *quadric = static_cast<Quadric *>(item);
    Transformation t;
    Get_Translation_Transformation(t, v);
    Transform_Quadric(quadric, t);
    if (quadric->Shape_Texture != nullptr)
        Translate_Texture(&quadric->Shape_Texture, v);
}

void Rotate_Quadric(Item *item, const Vector &v)
{
    Quadric *quadric = static_cast<Quadric *>(item);
    Transformation t;
    Get_Rotation_Transformation(t, v);
    Transform_Quadric(quadric, t);
    if (quadric->Shape_Texture != nullptr)
        Rotate_Texture(&quadric->Shape_Texture, v);
}

void Scale_Quadric(Item *item, const Vector &v)
{
    Quadric *quadric = static_cast<Quadric *>(item);
    Transformation t;
    Get_Scaling_Transformation(t, v);
    Transform_Quadric(quadric, t);
    if (quadric->Shape_Texture != nullptr)
        Scale_Texture(&quadric->Shape_Texture, v);
}

// No inverted flag: negating Q swaps inside and outside and turns the
// normal round.
void Invert_Quadric(Item *item)
{
    Quadric *quadric = static_cast<Quadric *>(item);
    quadric->Square_Terms = VScale(quadric->Square_Terms, -1.0);
    quadric->Mixed_Terms = VScale(quadric->Mixed_Terms, -1.0);
    quadric->Linear_Terms = VScale(quadric->Linear_Terms, -1.0);
    quadric->Constant_Term *= -1.0;
}

Item *Copy_Quadric(Item *item)
{
    Quadric *copy = Get_Quadric_Shape();
    *copy = *static_cast<Quadric *>(item);
    // The assignment also brought over the source's list link and texture pointer; the copy must
    // start unlinked and with a texture of its own.
    copy->Next_Object = nullptr;
    if (copy->Shape_Texture != nullptr)
        copy->Shape_Texture = Copy_Texture(copy->Shape_Texture);
    return copy;
}

// Square_Terms_Present is not set here, so whoever fills in the terms has to set it to match, as
// Parse_Quadric does.
Quadric *Get_Quadric_Shape()
{
    Quadric *quadric = New_Shape<Quadric>();
    quadric->Methods = &Quadric_Methods;
    quadric->Type = QUADRIC_TYPE;
    quadric->Square_Terms = {1.0, 1.0, 1.0};
    quadric->Constant_Term = 1.0;
    // A placeholder: VP_Cached, not this value, tells whether the constant may be used.
    quadric->VP_Constant = DBL_MAX;
    return quadric;
}

Shape *Parse_Quadric()
{
    Get_Token();
    Shape *shape = Copy_Declared_Shape(QUADRIC_CONSTANT);
    if (shape == nullptr) {
        if (Token.Token_Id != LEFT_ANGLE_TOKEN)
            Parse_Error(LEFT_ANGLE_TOKEN);
        // The bracket was only looked at to tell coefficients from a declared name; Parse_Vector
        // needs to read it again.
        Unget_Token();
        Quadric *quadric = Get_Quadric_Shape();
        Parse_Vector(quadric->Square_Terms);
        Parse_Vector(quadric->Mixed_Terms);
        Parse_Vector(quadric->Linear_Terms);
        quadric->Constant_Term = Parse_Float();
        const Vector &sq = quadric->Square_Terms;
        const Vector &mx = quadric->Mixed_Terms;
        // Mixed terms count as well: Q = xy has no squares, yet a ray along (1, 1, 0) gets a = 1.
        // Were the flag false here, that ray would be solved as linear.
        quadric->Square_Terms_Present =
            sq.x != 0.0 || sq.y != 0.0 || sq.z != 0.0 || mx.x != 0.0 || mx.y != 0.0 || mx.z != 0.0;
        shape = quadric;
    }
    Parse_Shape_Modifiers(shape, END_QUADRIC_TOKEN);
    return shape;
}
