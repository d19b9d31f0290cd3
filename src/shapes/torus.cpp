#include "shapes/torus.h"

#include <algorithm>
#include <cmath>

#include "driver/globals.h"
#include "language/parse.h"
#include "scene/matrices.h"
#include "scene/objects.h"
#include "scene/vector.h"
#include "shapes/addition_block.h"
#include "shapes/shape_block.h"
#include "shapes/shape_hits.h"
#include "shapes/shape_space.h"
#include "shapes/solvers.h"
#include "textures/texture.h"

namespace {

bool All_Torus_Intersections(Item *item, Ray *ray, Priority_Queue *queue)
{
    Torus *torus = static_cast<Torus *>(item);
    double depths[4];
    int count = Torus_Depths(torus, ray, depths);
    for (int i = 0; i < count; i++)
        Push_Shape_Hit(queue, torus, ray, depths[i]);
    return count > 0;
}

// Below 0 inside the tube. A torus whose tube is wider than its hole
// (Minor above Major) passes through the axis: the lens-shaped part around
// the centre, inside the tube from the far side, is outside the solid, as
// the quartic's sign says.
double Torus_Excess(const Torus *t, const Vector &p)
{
    double across = std::sqrt(p.x * p.x + p.z * p.z);
    double near = std::sqrt((across - t->Major) * (across - t->Major) + p.y * p.y) - t->Minor;
    double far = t->Minor - std::sqrt((across + t->Major) * (across + t->Major) + p.y * p.y);
    return std::max(near, far);
}

bool Inside_Torus(const Vector &point, Item *item)
{
    Torus *torus = static_cast<Torus *>(item);
    double excess = Torus_Excess(torus, Point_Into_Space(torus->Space, point));
    double tolerance = Space_Tolerance(torus->Space);
    return torus->Inverted ? excess >= -tolerance : excess <= tolerance;
}

// The gradient of (|p|^2 + R^2 - r^2)^2 - 4 R^2 (x^2 + z^2).
void Torus_Normal(Vector &result, Item *item, const Vector &point)
{
    Torus *t = static_cast<Torus *>(item);
    Vector p = Point_Into_Space(t->Space, point);
    double sum = VDot(p, p) + t->Major * t->Major - t->Minor * t->Minor;
    double ring = 2.0 * t->Major * t->Major;
    Vector gradient = {p.x * (sum - ring), p.y * sum, p.z * (sum - ring)};
    if (VLength(gradient) == 0.0)
        gradient = {0.0, 1.0, 0.0};
    result = Normal_Out_Of_Space(t->Space, VNormalize(gradient));
}

Bounds Torus_Bounds(Item *item)
{
    Torus *t = static_cast<Torus *>(item);
    if (t->Inverted)
        return Everywhere();
    double e = Space_Tolerance(t->Space);
    double across = t->Major + t->Minor + e, up = t->Minor + e;
    return Space_Bounds(t->Space, {-across, -up, -across}, {across, up, across});
}

void Invert_Torus(Item *item)
{
    Torus *torus = static_cast<Torus *>(item);
    torus->Inverted = !torus->Inverted;
}

} // namespace

const Method_Table Torus_Methods = {
    .Intersection_Method = Object_Intersect,
    .All_Intersections_Method = All_Torus_Intersections,
    .Inside_Method = Inside_Torus,
    .Normal_Method = Torus_Normal,
    .Copy_Method = Copy_With_Space<Torus>,
    .Translate_Method = Change_In_Space<Torus, SPACE_TRANSLATE>,
    .Rotate_Method = Change_In_Space<Torus, SPACE_ROTATE>,
    .Scale_Method = Change_In_Space<Torus, SPACE_SCALE>,
    .Invert_Method = Invert_Torus,
    .Bounds_Method = Torus_Bounds,
};

// The ray first meets the sphere around the whole torus. The quartic is
// then written for a ray of unit length that starts where it enters that
// sphere (or where it starts, inside it): its coefficients stay of the
// torus's size however far away the ray comes from, so the roots keep
// their precision.
int Torus_Depths(const Torus *torus, const Ray *ray, double depths[4])
{
    Count_Table_Kind_Test(torus);
    Vector o, d;
    Ray_Into_Space(torus->Space, ray, o, d);
    double length = VLength(d);
    if (!(length > 0.0))
        return 0;
    d = VScale(d, 1.0 / length);

    const double R = torus->Major, r = torus->Minor;
    const double outer = R + r;
    double closest = -VDot(o, d);
    double miss = VDot(o, o) - closest * closest;
    if (miss > outer * outer)
        return 0;
    double half_chord = std::sqrt(outer * outer - miss);
    if (closest + half_chord < 0.0)
        return 0;
    double start = std::max(0.0, closest - half_chord);
    o = VAdd(o, VScale(d, start));

    // (|o + s d|^2 + R^2 - r^2)^2 = 4 R^2 ((ox + s dx)^2 + (oz + s dz)^2)
    double b = 2.0 * VDot(o, d);
    double c = VDot(o, o) + R * R - r * r;
    double ring = 4.0 * R * R;
    const double coefficients[5] = {
        1.0,
        2.0 * b,
        b * b + 2.0 * c - ring * (d.x * d.x + d.z * d.z),
        2.0 * b * c - 2.0 * ring * (o.x * d.x + o.z * d.z),
        c * c - ring * (o.x * o.x + o.z * o.z),
    };
    double roots[4];
    int found = torus->Sturm ? polysolve(4, coefficients, roots) : solve_quartic(coefficients, roots);

    int count = 0;
    for (int i = 0; i < found; i++) {
        double depth = (start + roots[i]) / length;
        if (Outside_Depth_Window(depth) || std::find(depths, depths + count, depth) != depths + count)
            continue;
        depths[count++] = depth;
    }
    if (count > 0)
        Count_Table_Kind_Hit(torus);
    return count;
}

Torus *Get_Torus_Shape()
{
    Torus *torus = New_Shape<Torus>();
    torus->Methods = &Torus_Methods;
    torus->Type = Table_Kind_Type(Parse_Torus);
    torus->Major = 1.0;
    torus->Minor = 0.25;
    return torus;
}

Shape *Parse_Torus()
{
    Shape *shape = Copy_Declared_Addition(Parse_Torus);
    if (shape == nullptr) {
        Torus *torus = Get_Torus_Shape();
        torus->Major = Parse_Float();
        torus->Minor = Parse_Float();
        if (!(torus->Major > 0.0 && torus->Minor > 0.0))
            Error("TORUS radii must be above 0\n");
        shape = torus;
    }
    Get_Token();
    if (Token.Token_Id == STURM_TOKEN)
        static_cast<Torus *>(shape)->Sturm = true;
    else
        Unget_Token();
    Parse_Addition_Modifiers(shape, "END_TORUS");
    return shape;
}
