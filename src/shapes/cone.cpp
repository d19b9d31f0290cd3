#include "shapes/cone.h"

#include <algorithm>
#include <cmath>

#include "driver/globals.h"
#include "language/parse.h"
#include "scene/bounds.h"
#include "scene/matrices.h"
#include "scene/objects.h"
#include "scene/vector.h"
#include "shapes/addition_block.h"
#include "shapes/shape_block.h"
#include "shapes/shape_hits.h"
#include "shapes/shape_space.h"
#include "textures/texture.h"

namespace {

// The point relative to the base: how far along the axis, and the part
// square to it.
struct Axial {
    double Along;
    Vector Across;
};

Axial Split(const Cone *cone, const Vector &v)
{
    double along = VDot(v, cone->Axis);
    return {along, VSub(v, VScale(cone->Axis, along))};
}

double Radius_At(const Cone *cone, double along) { return cone->Base_Radius + cone->Slope * along; }

// Each kind counts its own tests.
int Depths(Item *item, Ray *ray, double depths[2])
{
    Count_Table_Kind_Test(item);
    int count = Cone_Depths(static_cast<Cone *>(item), ray, depths);
    if (count > 0)
        Count_Table_Kind_Hit(item);
    return count;
}

bool All_Intersections(Item *item, Ray *ray, Priority_Queue *queue)
{
    double depths[2];
    int count = Depths(item, ray, depths);
    for (int i = 0; i < count; i++)
        Push_Shape_Hit(queue, static_cast<Cone *>(item), ray, depths[i]);
    return count > 0;
}

// The box around the two ends (each a disc square to the axis), grown by
// the inside test's tolerance.
Bounds Cone_Bounds(Item *item)
{
    Cone *cone = static_cast<Cone *>(item);
    if (cone->Inverted)
        return Everywhere();
    Bounds b = Nowhere();
    const Vector &a = cone->Axis;
    // How far a disc of radius 1 square to the axis reaches along each axis.
    Vector reach = {std::sqrt(std::max(0.0, 1.0 - a.x * a.x)), std::sqrt(std::max(0.0, 1.0 - a.y * a.y)),
                    std::sqrt(std::max(0.0, 1.0 - a.z * a.z))};
    const double slant = std::sqrt(1.0 + cone->Slope * cone->Slope);
    const double e = Space_Tolerance(cone->Space);
    for (auto [centre, radius] : {std::pair{cone->Base, cone->Base_Radius}, std::pair{cone->Cap, cone->Cap_Radius}}) {
        // The tolerance across the slanted side, and the radius beyond the
        // end where the inside test still takes points.
        double r = radius + 2.0 * e * slant;
        Vector out = VAdd(VScale(reach, r), Vector{e, e, e});
        Extend(b, VSub(centre, out));
        Extend(b, VAdd(centre, out));
    }
    return Space_Bounds(cone->Space, b.Lower, b.Upper);
}

// How far outside the solid the point is along the axis or across it (the
// distance across measured square to the slanted side); below 0 inside.
double Cone_Excess(const Cone *cone, const Vector &point)
{
    Axial p = Split(cone, VSub(point, cone->Base));
    double side = (VLength(p.Across) - Radius_At(cone, p.Along)) / std::sqrt(1.0 + cone->Slope * cone->Slope);
    return std::max({-p.Along, p.Along - cone->Length, side});
}

// Points on the surface (within the tolerance) are inside the solid and its
// inverse alike.
bool Inside_Cone(const Vector &point, Item *item)
{
    Cone *cone = static_cast<Cone *>(item);
    double excess = Cone_Excess(cone, Point_Into_Space(cone->Space, point));
    double tolerance = Space_Tolerance(cone->Space);
    return cone->Inverted ? excess >= -tolerance : excess <= tolerance;
}

// The normal of the part of the surface nearest the point: a cap, or the
// side.
void Cone_Normal(Vector &result, Item *item, const Vector &point)
{
    Cone *cone = static_cast<Cone *>(item);
    Axial p = Split(cone, VSub(Point_Into_Space(cone->Space, point), cone->Base));
    double slant = std::sqrt(1.0 + cone->Slope * cone->Slope);
    double across = VLength(p.Across);
    double side = std::fabs(across - Radius_At(cone, p.Along)) / slant;
    Vector normal;
    if (!cone->Open && std::fabs(p.Along) < side && std::fabs(p.Along) <= std::fabs(cone->Length - p.Along))
        normal = VScale(cone->Axis, -1.0);
    else if (!cone->Open && std::fabs(cone->Length - p.Along) < side)
        normal = cone->Axis;
    else if (across == 0.0) // on the axis: the tip of a cone
        normal = VScale(cone->Axis, cone->Slope > 0.0 ? -1.0 : 1.0);
    else
        normal = VSub(VScale(p.Across, 1.0 / across), VScale(cone->Axis, cone->Slope));
    result = Normal_Out_Of_Space(cone->Space, VNormalize(normal));
}

void Translate_Cone(Item *item, const Vector &v)
{
    Cone *cone = static_cast<Cone *>(item);
    if (cone->Space != nullptr)
        return Change_In_Space<Cone, SPACE_TRANSLATE>(item, v);
    cone->Base = VAdd(cone->Base, v);
    cone->Cap = VAdd(cone->Cap, v);
    Change_Texture(cone->Shape_Texture, SPACE_TRANSLATE, v);
}

void Rotate_Cone(Item *item, const Vector &v)
{
    Cone *cone = static_cast<Cone *>(item);
    if (cone->Space != nullptr)
        return Change_In_Space<Cone, SPACE_ROTATE>(item, v);
    Transformation t = Change_Of(SPACE_ROTATE, v);
    MTransformVector(cone->Base, cone->Base, t);
    MTransformVector(cone->Cap, cone->Cap, t);
    Compute_Cone(cone);
    Change_Texture(cone->Shape_Texture, SPACE_ROTATE, v);
}

// An even scaling keeps it round: only an uneven one needs the space.
void Scale_Cone(Item *item, const Vector &v)
{
    Cone *cone = static_cast<Cone *>(item);
    if (cone->Space != nullptr || v.x != v.y || v.x != v.z)
        return Change_In_Space<Cone, SPACE_SCALE>(item, v);
    cone->Base = VScale(cone->Base, v.x);
    cone->Cap = VScale(cone->Cap, v.x);
    cone->Base_Radius *= std::fabs(v.x);
    cone->Cap_Radius *= std::fabs(v.x);
    Compute_Cone(cone);
    Change_Texture(cone->Shape_Texture, SPACE_SCALE, v);
}

void Invert_Cone(Item *item)
{
    Cone *cone = static_cast<Cone *>(item);
    cone->Inverted = !cone->Inverted;
}

// Reads the numbers of the block: base, the base's radius (a cone's only),
// cap, radius, then OPEN.
Shape *Parse_Cone_Block(Cone *(*get)(), Shape *(*parse)(), const char *name, const char *end_word, bool two_radii)
{
    Shape *shape = Copy_Declared_Addition(parse);
    if (shape == nullptr) {
        Cone *cone = get();
        Parse_Vector(cone->Base);
        if (two_radii)
            cone->Base_Radius = Parse_Float();
        Parse_Vector(cone->Cap);
        cone->Cap_Radius = Parse_Float();
        if (!two_radii)
            cone->Base_Radius = cone->Cap_Radius;
        char message[80];
        if (!(cone->Base_Radius >= 0.0 && cone->Cap_Radius >= 0.0) ||
            (!(cone->Base_Radius > 0.0) && !(cone->Cap_Radius > 0.0))) {
            std::snprintf(message, sizeof message,
                          two_radii ? "%s radii must not be negative, and one above 0\n"
                                    : "%s radius must be above 0\n",
                          name);
            Error(message);
        }
        if (!Compute_Cone(cone)) {
            std::snprintf(message, sizeof message, "%s base and cap are the same point\n", name);
            Error(message);
        }
        shape = cone;
    }
    if (Optional_Word("OPEN"))
        static_cast<Cone *>(shape)->Open = true;
    Parse_Addition_Modifiers(shape, end_word);
    return shape;
}

// The two kinds have the same operations; their kind numbers keep their
// counters apart.
constexpr Method_Table Cone_Table = {
    .Intersection_Method = Object_Intersect,
    .All_Intersections_Method = All_Intersections,
    .Inside_Method = Inside_Cone,
    .Normal_Method = Cone_Normal,
    .Copy_Method = Copy_With_Space<Cone>,
    .Translate_Method = Translate_Cone,
    .Rotate_Method = Rotate_Cone,
    .Scale_Method = Scale_Cone,
    .Invert_Method = Invert_Cone,
    .Bounds_Method = Cone_Bounds,
    .Depths_Method = Depths,
};

} // namespace

const Method_Table Cylinder_Methods = Cone_Table;
const Method_Table Cone_Methods = Cone_Table;

bool Compute_Cone(Cone *cone)
{
    Vector axis = VSub(cone->Cap, cone->Base);
    double length = VLength(axis);
    if (!(length > 0.0))
        return false;
    cone->Axis = VScale(axis, 1.0 / length);
    cone->Length = length;
    cone->Slope = (cone->Cap_Radius - cone->Base_Radius) / length;
    return true;
}

// In the shape's space, with the ray split into its parts along the axis
// and across it, the side is |across(t)| = radius(along(t)): a quadratic in
// t. Its roots count where they fall between the ends (where the radius is
// never negative); a cap counts where the ray crosses its plane within its
// radius. A closed one is convex: of what the side and caps give (an edge
// gives the same point twice) the nearest and farthest are its hits.
int Cone_Depths(const Cone *cone, const Ray *ray, double depths[2])
{
    Vector o, d;
    Ray_Into_Space(cone->Space, ray, o, d);
    Axial po = Split(cone, VSub(o, cone->Base));
    Axial pd = Split(cone, d);
    double k = cone->Slope;
    double r0 = Radius_At(cone, po.Along);

    double found[4];
    int count = 0;
    auto on_side = [&](double t) {
        double along = po.Along + t * pd.Along;
        if (along >= 0.0 && along <= cone->Length && !Outside_Depth_Window(t))
            found[count++] = t;
    };
    double a = VDot(pd.Across, pd.Across) - k * k * pd.Along * pd.Along;
    double b = 2.0 * (VDot(po.Across, pd.Across) - k * pd.Along * r0);
    double c = VDot(po.Across, po.Across) - r0 * r0;
    if (a != 0.0) {
        double discriminant = b * b - 4.0 * a * c;
        if (discriminant >= 0.0) {
            double root = std::sqrt(discriminant);
            on_side((-b - root) / (2.0 * a));
            on_side((-b + root) / (2.0 * a));
        }
    } else if (b != 0.0) {
        on_side(-c / b);
    }

    if (!cone->Open && pd.Along != 0.0) {
        const double ends[2][2] = {{0.0, cone->Base_Radius}, {cone->Length, cone->Cap_Radius}};
        for (const auto &end : ends) {
            double t = (end[0] - po.Along) / pd.Along;
            Vector across = VAdd(po.Across, VScale(pd.Across, t));
            if (end[1] > 0.0 && VDot(across, across) <= end[1] * end[1] && !Outside_Depth_Window(t))
                found[count++] = t;
        }
    }
    if (count == 0)
        return 0;
    depths[0] = *std::min_element(found, found + count);
    depths[1] = *std::max_element(found, found + count);
    return depths[1] != depths[0] ? 2 : 1;
}

Cone *Get_Cylinder_Shape()
{
    Cone *cone = Get_Cone_Shape();
    cone->Methods = &Cylinder_Methods;
    cone->Type = Table_Kind_Type(Parse_Cylinder);
    cone->Cap_Radius = 1.0;
    Compute_Cone(cone);
    return cone;
}

Cone *Get_Cone_Shape()
{
    Cone *cone = New_Shape<Cone>();
    cone->Methods = &Cone_Methods;
    cone->Type = Table_Kind_Type(Parse_Cone);
    cone->Cap = {0.0, 1.0, 0.0};
    cone->Base_Radius = 1.0;
    Compute_Cone(cone);
    return cone;
}

Shape *Parse_Cylinder()
{
    return Parse_Cone_Block(Get_Cylinder_Shape, Parse_Cylinder, "CYLINDER", "END_CYLINDER", false);
}

Shape *Parse_Cone() { return Parse_Cone_Block(Get_Cone_Shape, Parse_Cone, "CONE", "END_CONE", true); }
