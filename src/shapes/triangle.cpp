/*
 * Supplies the operations of flat and smooth triangles through two method tables and reads both
 * kinds from the scene text. Compute_Triangle turns the vertices into the plane, the dropped axis,
 * an ordered set of edges and, for smooth triangles, the interpolation data; the ray test and the
 * normals rely on these fields. It therefore has to run once the vertices are filled in, and again
 * after a rotation or a scaling. Both kinds share the hit test, bounds and inversion, and differ
 * in normals, copying and transformations.
 */
#include "shapes/triangle.h"

#include <cmath>
#include <cstdio>
#include <utility>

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
#include "textures/texture.h"

namespace {

Bounds Triangle_Bounds(Item *item)
{
    const Triangle *t = static_cast<Triangle *>(item);
    // Inverted, the triangle stands for the rest of its unbounded plane, so no finite box holds
    // it.
    if (t->Inverted)
        return Everywhere();
    Bounds b = {t->P1, t->P1};
    Extend(b, t->P2);
    Extend(b, t->P3);
    // A triangle lying in an axis plane, say with y = 2 at all three vertices, has a box without
    // thickness until it is padded.
    return Padded(b);
}

} // namespace

const Method_Table Triangle_Methods = {
    .Intersection_Method = Object_Intersect,
    .All_Intersections_Method = All_Triangle_Intersections,
    .Inside_Method = Inside_Triangle,
    .Normal_Method = Triangle_Normal,
    .Copy_Method = Copy_Triangle,
    .Translate_Method = Translate_Triangle,
    .Rotate_Method = Rotate_Triangle,
    .Scale_Method = Scale_Triangle,
    .Invert_Method = Invert_Smooth_Triangle,
    .Bounds_Method = Triangle_Bounds,
    .Depths_Method = Triangle_Depths,
};

// Smoothness changes the shading normal and not the surface, so hits and bounds are those of the
// flat kind. Copying needs its own method, because an assignment as Triangle would leave out the
// vertex normals and the interpolation fields.
const Method_Table Smooth_Triangle_Methods = {
    .Intersection_Method = Object_Intersect,
    .All_Intersections_Method = All_Triangle_Intersections,
    .Inside_Method = Inside_Triangle,
    .Normal_Method = Smooth_Triangle_Normal,
    .Copy_Method = Copy_Smooth_Triangle,
    .Translate_Method = Translate_Smooth_Triangle,
    .Rotate_Method = Rotate_Smooth_Triangle,
    .Scale_Method = Scale_Smooth_Triangle,
    .Invert_Method = Invert_Smooth_Triangle,
    .Bounds_Method = Triangle_Bounds,
    .Depths_Method = Triangle_Depths,
};

static double Component(const Vector &v, unsigned axis)
{
    switch (axis) {
    case X_AXIS:
        return v.x;
    case Y_AXIS:
        return v.y;
    default:
        return v.z;
    }
}

// Ties go to the later axis: y over x, z over both.
static unsigned Largest_Axis(const Vector &v)
{
    double x = std::fabs(v.x), y = std::fabs(v.y), z = std::fabs(v.z);
    if (x > y)
        return x > z ? X_AXIS : Z_AXIS;
    return y > z ? Y_AXIS : Z_AXIS;
}

void Find_Triangle_Dominant_Axis(Triangle *triangle)
{
    // Dropping the largest component keeps the projection from collapsing to a line: in a unit
    // normal it is at least about 0.577, and the projected area is that share of the true one.
    triangle->Dominant_Axis = Largest_Axis(triangle->Normal_Vector);
}

void Compute_Smooth_Triangle(Smooth_Triangle *t)
{
    Vector edge = VSub(t->P3, t->P2);
    // Edge_Delta becomes a divisor in Smooth_Triangle_Normal. The largest component is the one
    // furthest from 0, and it is not 0 as long as P2 and P3 differ.
    t->Edge_Axis = Largest_Axis(edge);
    t->Edge_Delta = Component(edge, t->Edge_Axis);

    Vector u = VSub(t->P2, t->P3);
    double length = VLength(u);
    u = {u.x / length, u.y / length, u.z / length};
    Vector w = VSub(t->P1, t->P3);
    // From P1 to the foot of its perpendicular on the line P2 P3.
    Vector foot = VSub(VScale(u, VDot(w, u)), w);
    // This length is the height h of P1 over the edge, and the dot product below is then -h, so
    // the gradient is the unit foot vector divided by h. With P1 = (0,2,0), P2 = (0,0,0) and P3 =
    // (4,0,0), foot becomes (0,-1,0), the gradient (0,-0.5,0) and Edge_Delta 4.
    length = VLength(foot);
    foot = {foot.x / length, foot.y / length, foot.z / length};
    t->Fraction_Gradient = VScale(foot, -1.0 / VDot(w, foot));
}

bool Compute_Triangle(Triangle *t)
{
    Vector normal = VCross(VSub(t->P1, t->P2), VSub(t->P3, t->P2));
    // Twice the area of the triangle, so repeated or collinear vertices bring it to about 0. The
    // early return then leaves every field as it was and avoids the division.
    double length = VLength(normal);
    if (length < DEGENERATE_TOLERANCE)
        return false;

    t->Normal_Vector = {normal.x / length, normal.y / length, normal.z / length};
    t->Distance = -VDot(t->Normal_Vector, t->P1);
    Find_Triangle_Dominant_Axis(t);

    // Make the edge tests one-sided: the interior is then inside all three
    // directed edges. The normal is not recomputed after the swap.
    double a1, b1, a2, b2, a3, b3;
    Triangle_Project(t->P1, t->Dominant_Axis, a1, b1);
    Triangle_Project(t->P2, t->Dominant_Axis, a2, b2);
    Triangle_Project(t->P3, t->Dominant_Axis, a3, b3);
    // Type decides the cast to Smooth_Triangle below, so it must be set before this call, as the
    // Get functions do.
    bool smooth = t->Type == SMOOTH_TRIANGLE_TYPE;
    // With kept coordinates (0,0), (1,0), (0,1) the third vertex gives -1 > 0, which is false, and
    // the order stays. With (0,0), (0,1), (1,0) it gives 0 > -1, and the first two vertices change
    // places.
    if (Outside_Edge(a1, b1, a2, b2, a3, b3)) {
        std::swap(t->P1, t->P2);
        if (smooth) {
            Smooth_Triangle *s = static_cast<Smooth_Triangle *>(t);
            // Each vertex normal must stay with its vertex, or the shading would be mirrored.
            std::swap(s->N1, s->N2);
        }
    }

    // Has to follow the swap, because the gradient is measured from whichever vertex ends up as
    // P1.
    if (smooth)
        Compute_Smooth_Triangle(static_cast<Smooth_Triangle *>(t));
    return true;
}

bool Triangle_Hit(const Ray *ray, Triangle *t, double &depth) { return Triangle_Test(ray, t, depth); }

// The test with its counters, in the one call the index makes for each
// candidate triangle it does not reach directly.
int Triangle_Depths(Item *item, Ray *ray, double depths[1])
{
    return Triangle_Test_Depths(ray, static_cast<Triangle *>(item), depths);
}

bool All_Triangle_Intersections(Item *item, Ray *ray, Priority_Queue *queue)
{
    double depth[1];
    if (Triangle_Depths(item, ray, depth) == 0)
        return false;
    Push_Shape_Hit(queue, static_cast<Triangle *>(item), ray, depth[0]);
    return true;
}

bool Inside_Triangle(const Vector &, Item *) { return false; }

void Triangle_Normal(Vector &result, Item *item, const Vector &)
{
    result = static_cast<Triangle *>(item)->Normal_Vector;
}

void Smooth_Triangle_Normal(Vector &result, Item *item, const Vector &point)
{
    Smooth_Triangle *t = static_cast<Smooth_Triangle *>(item);
    Vector r = VSub(point, t->P1);
    double d = VDot(r, t->Fraction_Gradient);
    // At P1 the division by d below would fail. Points behind P1, which an inverted triangle can
    // be hit at, have a negative d and take N1 as well.
    if (d < DEGENERATE_TOLERANCE) {
        result = t->N1;
        return;
    }

    // Where the line from P1 through the point meets the edge P2 P3, as the
    // fraction of the way from P2 to P3.
    unsigned axis = t->Edge_Axis;
    // Dividing r by d stretches it from P1 as far as the edge. For P1 = (0,2,0), P2 = (0,0,0), P3
    // = (4,0,0) and the point (1,1,0), d is 0.5, the edge is met at x = 2, and u is 2 / 4 = 0.5.
    double u = (Component(r, axis) / d + Component(t->P1, axis) - Component(t->P2, axis)) / t->Edge_Delta;

    // Blends from N1 towards N2 and towards N3 by d, then between the two results by u. With d = u
    // = 0.5 the weights are 0.5, 0.25 and 0.25. The blend of unit vectors is usually shorter than
    // 1, hence the division at the end.
    Vector a = VAdd(t->N1, VScale(VSub(t->N2, t->N1), d));
    Vector b = VAdd(t->N1, VScale(VSub(t->N3, t->N1), d));
    Vector n = VAdd(a, VScale(VSub(b, a), u));
    double length = VLength(n);
    result = {n.x / length, n.y / length, n.z / length};
}

Item *Copy_Triangle(Item *item)
{
    Triangle *copy = Get_Triangle_Shape();
    *copy = *static_cast<Triangle *>(item);
    copy->Next_Object = nullptr;
    if (copy->Shape_Texture != nullptr)
        copy->Shape_Texture = Copy_Texture(copy->Shape_Texture);
    return copy;
}

Item *Copy_Smooth_Triangle(Item *item)
{
    Smooth_Triangle *copy = Get_Smooth_Triangle_Shape();
    *copy = *static_cast<Smooth_Triangle *>(item);
    copy->Next_Object = nullptr;
    if (copy->Shape_Texture != nullptr)
        copy->Shape_Texture = Copy_Texture(copy->Shape_Texture);
    return copy;
}

static void Move_Triangle(Triangle *t, const Vector &v)
{
    // Keeps N.P + D = 0 for the moved points: with N = (0,1,0) and D = -3, a move of 2 along y
    // gives D = -5, the plane y = 5. The normal, dropped axis and edge order do not depend on
    // position.
    t->Distance -= VDot(t->Normal_Vector, v);
    t->P1 = VAdd(t->P1, v);
    t->P2 = VAdd(t->P2, v);
    t->P3 = VAdd(t->P3, v);
    if (t->Shape_Texture != nullptr)
        Translate_Texture(&t->Shape_Texture, v);
}

static void Turn_Triangle(Triangle *t, const Transformation &rotation)
{
    // Distance is left alone, which holds for a rotation about the origin. The caller still has to
    // run Compute_Triangle, since another axis may now be the dominant one.
    MTransformVector(t->Normal_Vector, t->Normal_Vector, rotation);
    MTransformVector(t->P1, t->P1, rotation);
    MTransformVector(t->P2, t->P2, rotation);
    MTransformVector(t->P3, t->P3, rotation);
}

static void Stretch_Triangle(Triangle *t, const Vector &v)
{
    // Normals scale by the inverse factors to stay perpendicular to the stretched plane. Dividing
    // Distance by the same length keeps the equation true: N = (0,1,0), D = -3 and a y factor of 2
    // give length 0.5 and D = -6, the plane y = 6.
    Vector n = {t->Normal_Vector.x / v.x, t->Normal_Vector.y / v.y, t->Normal_Vector.z / v.z};
    double length = VLength(n);
    t->Normal_Vector = {n.x / length, n.y / length, n.z / length};
    t->Distance /= length;
    t->P1 = VEvaluate(t->P1, v);
    t->P2 = VEvaluate(t->P2, v);
    t->P3 = VEvaluate(t->P3, v);
}

void Translate_Triangle(Item *item, const Vector &v) { Move_Triangle(static_cast<Triangle *>(item), v); }

void Rotate_Triangle(Item *item, const Vector &v)
{
    Triangle *t = static_cast<Triangle *>(item);
    Transformation rotation;
    Get_Rotation_Transformation(rotation, v);
    Turn_Triangle(t, rotation);
    Compute_Triangle(t);
    if (t->Shape_Texture != nullptr)
        Rotate_Texture(&t->Shape_Texture, v);
}

// The vertex order and the dropped axis are made afresh after scaling too:
// a scale that mirrors the two kept coordinates would otherwise leave an
// order in which no interior point passes the edge tests.
void Scale_Triangle(Item *item, const Vector &v)
{
    Triangle *t = static_cast<Triangle *>(item);
    Stretch_Triangle(t, v);
    Compute_Triangle(t);
    if (t->Shape_Texture != nullptr)
        Scale_Texture(&t->Shape_Texture, v);
}

void Translate_Smooth_Triangle(Item *item, const Vector &v)
{
    Triangle *t = static_cast<Triangle *>(item);
    Move_Triangle(t, v);
    Compute_Triangle(t);
}

void Rotate_Smooth_Triangle(Item *item, const Vector &v)
{
    Smooth_Triangle *t = static_cast<Smooth_Triangle *>(item);
    Transformation rotation;
    Get_Rotation_Transformation(rotation, v);
    Turn_Triangle(t, rotation);
    MTransformVector(t->N1, t->N1, rotation);
    MTransformVector(t->N2, t->N2, rotation);
    MTransformVector(t->N3, t->N3, rotation);
    Compute_Triangle(t);
    if (t->Shape_Texture != nullptr)
        Rotate_Texture(&t->Shape_Texture, v);
}

// The vertex normals are left as they are.
void Scale_Smooth_Triangle(Item *item, const Vector &v)
{
    Triangle *t = static_cast<Triangle *>(item);
    Stretch_Triangle(t, v);
    Compute_Triangle(t);
    if (t->Shape_Texture != nullptr)
        Scale_Texture(&t->Shape_Texture, v);
}

void Invert_Smooth_Triangle(Item *item)
{
    Triangle *t = static_cast<Triangle *>(item);
    // No derived field depends on the flag; the ray test compares it with the result of the edge
    // tests.
    t->Inverted = !t->Inverted;
}

Triangle *Get_Triangle_Shape()
{
    Triangle *t = New_Shape<Triangle>();
    t->Methods = &Triangle_Methods;
    t->Type = TRIANGLE_TYPE;
    // Starting values only: Distance and Dominant_Axis are not derived here, so Compute_Triangle
    // must run once the real vertices are in place.
    t->Normal_Vector = {0.0, 1.0, 0.0};
    t->P2 = {1.0, 0.0, 0.0};
    t->P3 = {0.0, 1.0, 0.0};
    return t;
}

Smooth_Triangle *Get_Smooth_Triangle_Shape()
{
    Smooth_Triangle *t = New_Shape<Smooth_Triangle>();
    t->Methods = &Smooth_Triangle_Methods;
    t->Type = SMOOTH_TRIANGLE_TYPE;
    t->Normal_Vector = {0.0, 1.0, 0.0};
    t->P2 = {1.0, 0.0, 0.0};
    t->P3 = {0.0, 1.0, 0.0};
    t->N1 = t->N2 = t->N3 = {0.0, 1.0, 0.0};
    return t;
}

// Every degenerate triangle is reported with its line; the scene reader
// stops once the whole scene has been read.
static void Prepare_Read_Triangle(Triangle *t)
{
    if (!Compute_Triangle(t)) {
        // The line is the one reading has reached after the last vertex, which in a block spread
        // over several lines is not where the block began.
        Console_Print(stderr, "Degenerate triangle on line %d.  Please remove.\n", Token.Line_Number);
        Degenerate_Triangles = true;
    }
}

Shape *Parse_Triangle()
{
    Get_Token();
    Shape *shape = Copy_Declared_Shape(TRIANGLE_CONSTANT);
    if (shape == nullptr) {
        if (Token.Token_Id != LEFT_ANGLE_TOKEN)
            Parse_Error(LEFT_ANGLE_TOKEN);
        Unget_Token();
        Triangle *t = Get_Triangle_Shape();
        Parse_Vector(t->P1);
        Parse_Vector(t->P2);
        Parse_Vector(t->P3);
        // Needs all three vertices, so it comes after the last one is read. A copied declaration
        // does not pass through here.
        Prepare_Read_Triangle(t);
        shape = t;
    }
    Parse_Shape_Modifiers(shape, END_TRIANGLE_TOKEN);
    return shape;
}

static void Parse_Unit_Normal(Vector &n)
{
    // The blend in Smooth_Triangle_Normal weighs the three normals fairly only when their lengths
    // are equal; (0,3,4) is stored as (0,0.6,0.8).
    Parse_Vector(n);
    double length = VLength(n);
    n = {n.x / length, n.y / length, n.z / length};
}

Shape *Parse_Smooth_Triangle()
{
    Get_Token();
    Shape *shape = Copy_Declared_Shape(SMOOTH_TRIANGLE_CONSTANT);
    if (shape == nullptr) {
        if (Token.Token_Id != LEFT_ANGLE_TOKEN)
            Parse_Error(LEFT_ANGLE_TOKEN);
        Unget_Token();
        Smooth_Triangle *t = Get_Smooth_Triangle_Shape();
        // Each vertex is followed directly by its own normal in the text, so the order of these
        // reads is the block's syntax.
        Parse_Vector(t->P1);
        Parse_Unit_Normal(t->N1);
        Parse_Vector(t->P2);
        Parse_Unit_Normal(t->N2);
        Parse_Vector(t->P3);
        Parse_Unit_Normal(t->N3);
        Prepare_Read_Triangle(t);
        shape = t;
    }

    // Either end word closes the block.
    for (;;) {
        Get_Token();
        if (Token.Token_Id == END_SMOOTH_TRIANGLE_TOKEN || Token.Token_Id == END_TRIANGLE_TOKEN)
            return shape;
        // Works on the token just read; one it does not accept as a modifier is reported as a
        // missing end word.
        if (!Parse_Shape_Modifier(shape))
            Parse_Error(END_SMOOTH_TRIANGLE_TOKEN);
    }
}
