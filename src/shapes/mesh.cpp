#include "shapes/mesh.h"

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
#include "shapes/triangle.h"
#include "textures/texture.h"

namespace {

Vector Point(const Mesh_Data &data, uint32_t vertex)
{
    const float *p = &data.Points[3 * size_t(vertex)];
    return {p[0], p[1], p[2]};
}

// Triangle t of the mesh as the TRIANGLE record with its corners.
void Fill_Triangle(const Mesh_Data &data, uint32_t t, Triangle &triangle)
{
    const uint32_t *c = &data.Corners[3 * size_t(t)];
    triangle.P1 = Point(data, c[0]);
    triangle.P2 = Point(data, c[1]);
    triangle.P3 = Point(data, c[2]);
}

bool All_Mesh_Intersections(Item *item, Ray *ray, Priority_Queue *queue)
{
    Mesh *mesh = static_cast<Mesh *>(item);
    const Mesh_Data &data = *mesh->Data;
    // One test a ray, whatever the index and the triangles it meets.
    Count_Table_Kind_Test(mesh);
    // Only the start and the direction of the ray are read by the triangle
    // test.
    Ray local;
    Ray_Into_Space(mesh->Space, ray, local.Initial, local.Direction);
    bool found = false;
    // Every hit goes into the queue: the limit stays where it is.
    Box_Ray box_ray;
    Prepare_Box_Ray(box_ray, local.Initial, local.Direction);
    const double limit = MAX_DISTANCE;
    Bvh_Walk_Any_Order(data.Tree, box_ray, limit, [&](int t) {
        Triangle triangle{};
        triangle.Type = TRIANGLE_TYPE;
        Fill_Triangle(data, uint32_t(t), triangle);
        double depth;
        // A space flattened along some axis carries rays into it with
        // directions of no number, and their depths are none either.
        if (Compute_Triangle(&triangle) && Triangle_Hit(&local, &triangle, depth) && !std::isnan(depth)) {
            Push_Shape_Hit(queue, mesh, ray, depth);
            found = true;
        }
    });
    if (found)
        Count_Table_Kind_Hit(mesh);
    return found;
}

bool Inside_Mesh(const Vector &, Item *) { return false; }

// The square of the distance from p to the triangle abc.
double Distance_Squared(const Vector &p, const Vector &a, const Vector &b, const Vector &c)
{
    Vector ab = VSub(b, a), ac = VSub(c, a), ap = VSub(p, a);
    double d1 = VDot(ab, ap), d2 = VDot(ac, ap);
    auto to = [&p](const Vector &q) { Vector v = VSub(p, q); return VDot(v, v); };
    if (d1 <= 0.0 && d2 <= 0.0)
        return to(a);
    Vector bp = VSub(p, b);
    double d3 = VDot(ab, bp), d4 = VDot(ac, bp);
    if (d3 >= 0.0 && d4 <= d3)
        return to(b);
    double vc = d1 * d4 - d3 * d2;
    if (vc <= 0.0 && d1 >= 0.0 && d3 <= 0.0)
        return to(VAdd(a, VScale(ab, d1 / (d1 - d3))));
    Vector cp = VSub(p, c);
    double d5 = VDot(ab, cp), d6 = VDot(ac, cp);
    if (d6 >= 0.0 && d5 <= d6)
        return to(c);
    double vb = d5 * d2 - d1 * d6;
    if (vb <= 0.0 && d2 >= 0.0 && d6 <= 0.0)
        return to(VAdd(a, VScale(ac, d2 / (d2 - d6))));
    double va = d3 * d6 - d5 * d4;
    if (va <= 0.0 && d4 - d3 >= 0.0 && d5 - d6 >= 0.0)
        return to(VAdd(b, VScale(VSub(c, b), (d4 - d3) / ((d4 - d3) + (d5 - d6)))));
    double denominator = 1.0 / (va + vb + vc);
    return to(VAdd(a, VAdd(VScale(ab, vb * denominator), VScale(ac, vc * denominator))));
}

// The triangle a point of the surface lies on: the nearest of those whose
// boxes (grown a little for the rounding of the hit point) hold it; every
// triangle when none does. Of two as near, the first in the index's order.
uint32_t Triangle_At(const Mesh_Data &data, const Vector &p)
{
    double size = 0.0;
    for (int a = 0; a < 3; a++)
        size = std::max({size, std::fabs(double(data.Box.B[0][a])), std::fabs(double(data.Box.B[1][a]))});
    uint32_t best = 0;
    double nearest = HUGE_VAL;
    auto visit = [&](int id) {
        const uint32_t t = uint32_t(id);
        const uint32_t *c = &data.Corners[3 * size_t(t)];
        double d = Distance_Squared(p, Point(data, c[0]), Point(data, c[1]), Point(data, c[2]));
        if (d < nearest || (d == nearest && t < best)) {
            nearest = d;
            best = t;
        }
    };
    const double point[3] = {p.x, p.y, p.z};
    Bvh_Walk_Point(data.Tree, point, 1e-7 * (1.0 + size), visit);
    if (nearest == HUGE_VAL)
        Bvh_Walk_Point(data.Tree, point, HUGE_VAL, visit);
    return best;
}

Vector Normal_Of(const Mesh_Data &data, uint32_t vertex)
{
    const float *n = &data.Normals[3 * size_t(vertex)];
    return {n[0], n[1], n[2]};
}

// As a TRIANGLE or SMOOTH_TRIANGLE with the triangle's corners (and unit
// vertex normals) gives it. A vertex normal of no length (a smooth file's
// zero, or normals around a vertex that cancel) leaves the triangle flat.
void Mesh_Normal(Vector &result, Item *item, const Vector &point)
{
    Mesh *mesh = static_cast<Mesh *>(item);
    const Mesh_Data &data = *mesh->Data;
    Vector p = Point_Into_Space(mesh->Space, point);
    uint32_t t = Triangle_At(data, p);
    Smooth_Triangle triangle{};
    triangle.Type = TRIANGLE_TYPE;
    Fill_Triangle(data, t, triangle);
    Vector normal = {0.0, 1.0, 0.0};
    if (!data.Normals.empty()) {
        const uint32_t *c = &data.Corners[3 * size_t(t)];
        Vector *n[3] = {&triangle.N1, &triangle.N2, &triangle.N3};
        bool smooth = true;
        for (int k = 0; k < 3; k++) {
            *n[k] = Normal_Of(data, c[k]);
            double length = VLength(*n[k]);
            smooth = smooth && length > 0.0 && std::isfinite(length);
            if (smooth)
                *n[k] = VScale(*n[k], 1.0 / length);
        }
        if (smooth)
            triangle.Type = SMOOTH_TRIANGLE_TYPE;
    }
    if (Compute_Triangle(&triangle)) {
        if (triangle.Type == SMOOTH_TRIANGLE_TYPE)
            Smooth_Triangle_Normal(normal, &triangle, p);
        else
            normal = triangle.Normal_Vector;
    }
    result = Normal_Out_Of_Space(mesh->Space, normal);
}

void Invert_Mesh(Item *) {}

Bounds Mesh_Bounds(Item *item)
{
    Mesh *mesh = static_cast<Mesh *>(item);
    const Mesh_Data &data = *mesh->Data;
    if (data.Tree.Empty())
        return Nowhere();
    return Space_Bounds(mesh->Space, {data.Box.B[0][0], data.Box.B[0][1], data.Box.B[0][2]},
                        {data.Box.B[1][0], data.Box.B[1][1], data.Box.B[1][2]});
}

} // namespace

const Method_Table Mesh_Methods = {
    .Intersection_Method = Object_Intersect,
    .All_Intersections_Method = All_Mesh_Intersections,
    .Inside_Method = Inside_Mesh,
    .Normal_Method = Mesh_Normal,
    .Copy_Method = Copy_With_Space<Mesh>,
    .Translate_Method = Change_In_Space<Mesh, SPACE_TRANSLATE>,
    .Rotate_Method = Change_In_Space<Mesh, SPACE_ROTATE>,
    .Scale_Method = Change_In_Space<Mesh, SPACE_SCALE>,
    .Invert_Method = Invert_Mesh,
    .Bounds_Method = Mesh_Bounds,
};

Mesh *Get_Mesh_Shape()
{
    Mesh *mesh = New_Shape<Mesh>();
    mesh->Methods = &Mesh_Methods;
    mesh->Type = Table_Kind_Type(Parse_Mesh);
    return mesh;
}

Shape *Parse_Mesh()
{
    Shape *shape = Copy_Declared_Addition(Parse_Mesh);
    if (shape == nullptr) {
        Get_Token();
        if (Token.Token_Id != STRING_TOKEN)
            Parse_Error(STRING_TOKEN);
        std::string name = Token.Text;
        bool smooth = Optional_Word("SMOOTH");
        Mesh *mesh = Get_Mesh_Shape();
        mesh->Data = Read_Mesh_File(name.c_str(), smooth);
        shape = mesh;
    }
    Parse_Addition_Modifiers(shape, "END_MESH");
    return shape;
}
