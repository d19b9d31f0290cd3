#include "shapes/bezier.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <exception>
#include <new>

#include "driver/console.h"
#include "driver/error.h"
#include "driver/globals.h"
#include "language/parse.h"
#include "scene/bounds.h"
#include "scene/matrices.h"
#include "scene/objects.h"
#include "scene/prioq.h"
#include "scene/vector.h"
#include "shapes/shape_block.h"
#include "textures/texture.h"

namespace {

// A patch lies within the hull of its control points, and so do the
// triangles it is rendered with (their corners are points of the surface).
Bounds Patch_Bounds(Item *item)
{
    const Bicubic_Patch *p = static_cast<Bicubic_Patch *>(item);
    Bounds b = {p->Control_Points[0][0], p->Control_Points[0][0]};
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++)
            Extend(b, p->Control_Points[i][j]);
    return Padded(b);
}

} // namespace

// The patch records in its hit table (the normal's source) the hits of the
// rays that test it.
const Method_Table Bicubic_Patch_Methods = {
    .Intersection_Method = Object_Intersect,
    .All_Intersections_Method = All_Bicubic_Patch_Intersections,
    .Inside_Method = Inside_Bicubic_Patch,
    .Normal_Method = Bicubic_Patch_Normal,
    .Copy_Method = Copy_Bicubic_Patch,
    .Translate_Method = Translate_Bicubic_Patch,
    .Rotate_Method = Rotate_Bicubic_Patch,
    .Scale_Method = Scale_Bicubic_Patch,
    .Invert_Method = Invert_Bicubic_Patch,
    .Bounds_Method = Patch_Bounds,
    .Records_Hits = true,
};

namespace {

constexpr double EPS = 1e-10;
// Nearer hits are dropped, so a ray leaving the surface does not meet it
// again at its own start.
constexpr double PATCH_DEPTH_TOLERANCE = 1e-3;

// Patches are made only while the scene is read, by one thread.
int Number_Of_Patches = 0;
// Numbers are never handed out twice, so a table is never left over from an
// earlier scene of the same process.

// ------------------------------------------------------------ the surface

void Bernstein(double t, double b[4])
{
    double s = 1.0 - t;
    b[0] = s * s * s;
    b[1] = 3.0 * t * s * s;
    b[2] = 3.0 * t * t * s;
    b[3] = t * t * t;
}

void Bernstein_Derivative(double t, double d[4])
{
    double s = 1.0 - t;
    d[0] = -3.0 * s * s;
    d[1] = 3.0 * s * (1.0 - 3.0 * t);
    d[2] = 3.0 * t * (2.0 - 3.0 * t);
    d[3] = 3.0 * t * t;
}

Vector Weighted_Sum(const Control_Net &net, const double wu[4], const double wv[4])
{
    Vector p{0.0, 0.0, 0.0};
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++) {
            double w = wu[i] * wv[j];
            p.x += w * net[i][j].x;
            p.y += w * net[i][j].y;
            p.z += w * net[i][j].z;
        }
    return p;
}

Vector Unit_Or_X(const Vector &t)
{
    if (VDot(t, t) < EPS)
        return {1.0, 0.0, 0.0};
    return VNormalize(t);
}

// -------------------------------------------------------------- geometry

// The plane N.X + D = 0 through three points, N of unit length. False for a
// degenerate triangle (N is then <1, 0, 0> and D = -V1.x).
bool Triangle_Plane(const Vector &v1, const Vector &v2, const Vector &v3, Vector &n, double &d)
{
    n = VCross(VSub(v1, v2), VSub(v3, v2));
    double length = VLength(n);
    if (length < EPS) {
        n = {1.0, 0.0, 0.0};
        d = -v1.x;
        return false;
    }
    n = {n.x / length, n.y / length, n.z / length};
    d = -VDot(n, v1);
    return true;
}

void Sphere_Around_Points(const Vector *points, int count, Vector &center, double &radius_squared)
{
    Vector sum{0.0, 0.0, 0.0};
    for (int k = 0; k < count; k++)
        sum = VAdd(sum, points[k]);
    center = {sum.x / count, sum.y / count, sum.z / count};
    radius_squared = 0.0;
    for (int k = 0; k < count; k++) {
        Vector offset = VSub(points[k], center);
        double distance_squared = VDot(offset, offset);
        if (distance_squared > radius_squared)
            radius_squared = distance_squared;
    }
}

void Sphere_Around_Control_Points(const Control_Net &net, Vector &center, double &radius_squared)
{
    Sphere_Around_Points(&net[0][0], 16, center, radius_squared);
}

// The sign of O.D is not looked at: a sphere behind the ray's start on its
// line counts as met, and the triangle test then drops the hit by its depth.
bool Ray_Meets_Sphere(const Ray &ray, const Vector &center, double radius_squared)
{
    Vector offset = VSub(center, ray.Initial);
    double distance_squared = VDot(offset, offset);
    if (distance_squared < radius_squared)
        return true;
    double along = VDot(offset, ray.Direction);
    double k = along * along;
    return k > 0.0 && distance_squared - k < radius_squared;
}

bool All_Zero(const Vector &v) { return v.x == 0.0 && v.y == 0.0 && v.z == 0.0; }

// ---------------------------------------------------- halving control nets

// De Casteljau at t = 1/2.
void Split_Curve(const Vector &p0, const Vector &p1, const Vector &p2, const Vector &p3, Vector low[4],
                 Vector high[4])
{
    Vector m01 = VScale(VAdd(p0, p1), 0.5);
    Vector m12 = VScale(VAdd(p1, p2), 0.5);
    Vector m23 = VScale(VAdd(p2, p3), 0.5);
    Vector m012 = VScale(VAdd(m01, m12), 0.5);
    Vector m123 = VScale(VAdd(m12, m23), 0.5);
    Vector m = VScale(VAdd(m012, m123), 0.5);
    low[0] = p0, low[1] = m01, low[2] = m012, low[3] = m;
    high[0] = m, high[1] = m123, high[2] = m23, high[3] = p3;
}

// Halves every row [i][0..3]: the split is in v.
void Split_Rows(const Control_Net &net, Control_Net &low, Control_Net &high)
{
    for (int i = 0; i < 4; i++)
        Split_Curve(net[i][0], net[i][1], net[i][2], net[i][3], low[i], high[i]);
}

// Halves every column [0..3][j]: the split is in u.
void Split_Columns(const Control_Net &net, Control_Net &low, Control_Net &high)
{
    for (int j = 0; j < 4; j++) {
        Vector l[4], h[4];
        Split_Curve(net[0][j], net[1][j], net[2][j], net[3][j], l, h);
        for (int i = 0; i < 4; i++) {
            low[i][j] = l[i];
            high[i][j] = h[i];
        }
    }
}

double Distance_To_Plane(const Vector &point, const Vector &n, double d)
{
    double length = VLength(n);
    if (length < EPS)
        return 0.0;
    return (VDot(n, point) + d) / length;
}

// The largest distance of a control point from the plane of three corners,
// or -1 when no three distinct corners give a plane.
double Patch_Flatness(const Control_Net &net)
{
    Vector v0 = net[0][0];
    Vector v1 = net[0][3];
    if (VLength(VSub(v0, v1)) < EPS) {
        v1 = net[3][3];
        if (VLength(VSub(v0, v1)) < EPS)
            return -1.0;
    }
    Vector v2 = net[3][0];
    if (VLength(VSub(v0, v2)) < EPS) {
        v2 = net[3][3];
        if (VLength(VSub(v0, v2)) < EPS)
            return -1.0;
    }
    if (VLength(VSub(v1, v2)) < EPS)
        return -1.0;

    Vector n;
    double d;
    if (!Triangle_Plane(v0, v1, v2, n, d))
        return -1.0;
    double largest = 0.0;
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++) {
            double distance = std::fabs(Distance_To_Plane(net[i][j], n, d));
            if (distance > largest)
                largest = distance;
        }
    return largest;
}

// A failed flatness is never flat: such a net is halved to the step limits.
bool Is_Flat(const Bicubic_Patch *patch, const Control_Net &net)
{
    double flatness = Patch_Flatness(net);
    return flatness >= 0.0 && flatness < patch->Flatness_Value;
}

// The halves of a net that is not flat, at the given depth, in the order
// they are searched (which matters once the hit table fills up). U_Steps
// limits the halvings in v, V_Steps those in u. 0 for a leaf.
int Halve_Net(const Bicubic_Patch *patch, const Control_Net &net, int depth, Control_Net halves[4])
{
    bool split_v = depth < patch->U_Steps;
    bool split_u = depth < patch->V_Steps;
    if (split_v && split_u) {
        Control_Net v_low, v_high;
        Split_Rows(net, v_low, v_high);
        Split_Columns(v_low, halves[1], halves[0]);
        Split_Columns(v_high, halves[3], halves[2]);
        return 4;
    }
    if (split_v) {
        Split_Rows(net, halves[0], halves[1]);
        return 2;
    }
    if (split_u) {
        Split_Columns(net, halves[1], halves[0]);
        return 2;
    }
    return 0;
}

// ------------------------------------------------------------ ray tests

// The hits one ray finds on one patch: they go to the hit table from the
// first free entry on, their depths to Depths.
struct Patch_Search {
    const Ray *Ray_Tested;
    Patch_Hit_Table *Table;
    int First;
    int Found;
    double Depths[MAX_PATCH_HITS];

    bool Full() const { return First + Found >= MAX_PATCH_HITS; }
    void Record(double depth, const Vector &point, const Vector &normal)
    {
        Table->Hit_Points[First + Found] = point;
        Table->Hit_Normals[First + Found] = normal;
        Depths[Found++] = depth;
    }
};

// The ray against the plane N.X + D = 0, then the crossing test in the two
// coordinates left after dropping the one in which N is largest.
bool Intersect_Patch_Triangle(const Ray &ray, const Vector &v1, const Vector &v2, const Vector &v3,
                              const Vector &n, double d, double &depth, Vector &point)
{
    double n_dot_d = VDot(n, ray.Direction);
    if (n_dot_d == 0.0)
        return false;
    depth = -(d + VDot(n, ray.Initial)) / n_dot_d;
    if (depth < PATCH_DEPTH_TOLERANCE)
        return false;
    point = VAdd(ray.Initial, VScale(ray.Direction, depth));

    enum { DROP_X, DROP_Y, DROP_Z } drop;
    if (std::fabs(n.x) > std::fabs(n.y))
        drop = std::fabs(n.x) > std::fabs(n.z) ? DROP_X : DROP_Z;
    else
        drop = std::fabs(n.y) > std::fabs(n.z) ? DROP_Y : DROP_Z;

    const Vector *vertices[3] = {&v1, &v2, &v3};
    double a[3], b[3];
    for (int k = 0; k < 3; k++) {
        Vector s = VSub(*vertices[k], point);
        switch (drop) {
        case DROP_X:
            a[k] = s.y, b[k] = s.z;
            break;
        case DROP_Y:
            a[k] = s.x, b[k] = s.z;
            break;
        case DROP_Z:
            a[k] = s.x, b[k] = s.y;
            break;
        }
    }

    // Edges crossing the positive a half-axis; a b of 0 counts as positive.
    int crossings = 0;
    for (int p = 0; p < 3; p++) {
        int q = (p + 1) % 3;
        if ((b[p] >= 0.0) == (b[q] >= 0.0))
            continue;
        bool a_p = a[p] > 0.0, a_q = a[q] > 0.0;
        if (a_p && a_q)
            crossings++;
        else if (a_p != a_q && a[p] - b[p] * (a[q] - a[p]) / (b[q] - b[p]) > 0.0)
            crossings++;
    }
    return crossings == 1;
}

// The normal at a point of the triangle, blended from its vertex normals:
// first along the two edges from V1 by the fraction s of the way to the
// opposite edge, then across by the place t of the line V1-I on that edge.
Vector Interpolated_Normal(const Vector &v1, const Vector &v2, const Vector &v3, const Vector &m1,
                           const Vector &m2, const Vector &m3, const Vector &point)
{
    Vector e = VNormalize(VSub(v2, v3));
    Vector w = VSub(v1, v3);
    Vector p = VNormalize(VSub(VScale(e, VDot(w, e)), w));
    double h = -1.0 / VDot(w, p);
    Vector from_v1 = VSub(point, v1);
    double s = VDot(from_v1, p) * h;
    if (s < EPS)
        return m1;

    Vector q = VAdd(v1, {from_v1.x / s, from_v1.y / s, from_v1.z / s});
    Vector edge = VSub(v3, v2);
    double dx = std::fabs(edge.x), dy = std::fabs(edge.y), dz = std::fabs(edge.z);
    double t;
    if (dx > dy && dx > dz)
        t = (q.x - v2.x) / (v3.x - v2.x);
    else if (dx <= dy && dy > dz)
        t = (q.y - v2.y) / (v3.y - v2.y);
    else
        t = (q.z - v2.z) / (v3.z - v2.z);

    Vector a = VAdd(m1, VScale(VSub(m2, m1), s));
    Vector b = VAdd(m1, VScale(VSub(m3, m1), s));
    return VNormalize(VAdd(a, VScale(VSub(b, a), t)));
}

// A triangle with its plane known, recorded with that plane's normal.
void Test_Flat_Triangle(Patch_Search &search, const Vector &v1, const Vector &v2, const Vector &v3,
                        const Vector &n, double d)
{
    if (search.Full())
        return;
    double depth;
    Vector point;
    if (Intersect_Patch_Triangle(*search.Ray_Tested, v1, v2, v3, n, d, depth, point))
        search.Record(depth, point, n);
}

// A degenerate triangle is never hit.
void Test_Triangle(Patch_Search &search, const Vector &v1, const Vector &v2, const Vector &v3)
{
    Vector n;
    double d;
    if (Triangle_Plane(v1, v2, v3, n, d))
        Test_Flat_Triangle(search, v1, v2, v3, n, d);
}

void Test_Smooth_Triangle(Patch_Search &search, const Vector &v1, const Vector &v2, const Vector &v3,
                          const Vector &n, double d, const Vector &m1, const Vector &m2, const Vector &m3)
{
    if (search.Full())
        return;
    double depth;
    Vector point;
    if (Intersect_Patch_Triangle(*search.Ray_Tested, v1, v2, v3, n, d, depth, point))
        search.Record(depth, point, Interpolated_Normal(v1, v2, v3, m1, m2, m3, point));
}

// The two triangles through the corners of a net.
void Intersect_Flat_Patch(Patch_Search &search, const Control_Net &net)
{
    Test_Triangle(search, net[0][0], net[0][3], net[3][3]);
    Test_Triangle(search, net[0][0], net[3][3], net[3][0]);
}

// The grid parameter of step i of n; a patch of 0 steps has no cells, and
// its one grid point stands at 0.
double Grid_Parameter(int i, int n) { return n == 0 ? 0.0 : double(i) / double(n); }

void Evaluated_Grid(const Bicubic_Patch *patch, Patch_Search &search)
{
    for (int i = 0; i < patch->U_Steps; i++) {
        double ua = Grid_Parameter(i, patch->U_Steps), ub = Grid_Parameter(i + 1, patch->U_Steps);
        for (int j = 0; j < patch->V_Steps; j++) {
            double va = Grid_Parameter(j, patch->V_Steps), vb = Grid_Parameter(j + 1, patch->V_Steps);
            Vector p00 = Patch_Point(patch, ua, va);
            Vector p10 = Patch_Point(patch, ub, va);
            Vector p01 = Patch_Point(patch, ua, vb);
            Vector p11 = Patch_Point(patch, ub, vb);
            Test_Triangle(search, p00, p01, p10);
            Test_Triangle(search, p10, p01, p11);
            if (search.Full())
                return;
        }
    }
}

struct Grid_Cell {
    const Vector *P00, *P10, *P01, *P11;
    size_t Plane; // index of the first triangle's plane
};

Grid_Cell Cell_Of(const Bicubic_Patch *patch, int i, int j)
{
    size_t columns = size_t(patch->V_Steps) + 1;
    const Vector *row = &patch->Interpolated_Grid[size_t(i) * columns];
    const Vector *next = row + columns;
    return {row + j, next + j, row + j + 1, next + j + 1, size_t(i) * 2 * columns + 2 * size_t(j)};
}

void Stored_Grid(const Bicubic_Patch *patch, Patch_Search &search)
{
    for (int i = 0; i < patch->U_Steps; i++)
        for (int j = 0; j < patch->V_Steps; j++) {
            Grid_Cell c = Cell_Of(patch, i, j);
            Vector corners[4] = {*c.P00, *c.P10, *c.P01, *c.P11};
            Vector center;
            double radius_squared;
            Sphere_Around_Points(corners, 4, center, radius_squared);
            if (!Ray_Meets_Sphere(*search.Ray_Tested, center, radius_squared))
                continue;
            for (size_t k = 0; k < 2; k++) {
                const Vector &n = patch->Interpolated_Normals[c.Plane + k];
                if (All_Zero(n))
                    continue;
                if (k == 0)
                    Test_Flat_Triangle(search, *c.P00, *c.P01, *c.P10, n, patch->Interpolated_D[c.Plane]);
                else
                    Test_Flat_Triangle(search, *c.P10, *c.P01, *c.P11, n, patch->Interpolated_D[c.Plane + 1]);
            }
            if (search.Full())
                return;
        }
}

// Each vertex normal is turned to the side of the triangle's own normal.
Vector Facing(const Vector &vertex_normal, const Vector &n)
{
    return VDot(vertex_normal, n) < 0.0 ? VScale(vertex_normal, -1.0) : vertex_normal;
}

void Smooth_Grid(const Bicubic_Patch *patch, Patch_Search &search)
{
    size_t columns = size_t(patch->V_Steps) + 1;
    for (int i = 0; i < patch->U_Steps; i++)
        for (int j = 0; j < patch->V_Steps; j++) {
            Grid_Cell c = Cell_Of(patch, i, j);
            const Vector *normals = &patch->Smooth_Normals[size_t(i) * columns + size_t(j)];
            Vector n_a = normals[0], n_c = normals[1];
            Vector n_b = normals[columns], n_d = normals[columns + 1];
            const Vector &n1 = patch->Interpolated_Normals[c.Plane];
            if (!All_Zero(n1)) {
                n_a = Facing(n_a, n1), n_b = Facing(n_b, n1), n_c = Facing(n_c, n1);
                Test_Smooth_Triangle(search, *c.P00, *c.P01, *c.P10, n1, patch->Interpolated_D[c.Plane], n_a, n_c,
                                     n_b);
            }
            const Vector &n2 = patch->Interpolated_Normals[c.Plane + 1];
            if (!All_Zero(n2)) {
                n_b = Facing(n_b, n2), n_c = Facing(n_c, n2), n_d = Facing(n_d, n2);
                Test_Smooth_Triangle(search, *c.P10, *c.P01, *c.P11, n2, patch->Interpolated_D[c.Plane + 1], n_b,
                                     n_c, n_d);
            }
            if (search.Full())
                return;
        }
}

void Subdivide_Patch(const Bicubic_Patch *patch, Patch_Search &search, const Control_Net &net, int depth)
{
    if (search.Full())
        return;
    Vector center;
    double radius_squared;
    Sphere_Around_Control_Points(net, center, radius_squared);
    if (!Ray_Meets_Sphere(*search.Ray_Tested, center, radius_squared))
        return;
    Control_Net halves[4];
    int count = Is_Flat(patch, net) ? 0 : Halve_Net(patch, net, depth, halves);
    if (count == 0) {
        Intersect_Flat_Patch(search, net);
        return;
    }
    for (int k = 0; k < count; k++)
        Subdivide_Patch(patch, search, halves[k], depth + 1);
}

void Walk_Patch_Tree(const Bicubic_Patch *patch, Patch_Search &search, int index)
{
    if (search.Full())
        return;
    const Bezier_Node &node = patch->Node_Tree[size_t(index)];
    if (!Ray_Meets_Sphere(*search.Ray_Tested, node.Center, node.Radius_Squared))
        return;
    if (node.Node_Type == BEZIER_INTERIOR_NODE) {
        for (int k = 0; k < node.Count; k++)
            Walk_Patch_Tree(patch, search, node.Data + k);
        return;
    }
    const Vector *c = &patch->Tree_Vertices[size_t(node.Data)];
    Test_Triangle(search, c[0], c[1], c[2]);
    Test_Triangle(search, c[0], c[2], c[3]);
}

// ------------------------------------------------------------- preparing

// The tree's messages go to the standard output with no place, as the
// program always gave them.
[[noreturn]] void Tree_Allocation_Failure(const char *message)
{
    Console_Print(stdout, "%s", message);
    std::fflush(stdout);
    Fatal(1);
}

// Fills node `index` (already in Node_Tree) from the net. Children take
// consecutive slots, made before they are built.
void Build_Patch_Tree(Bicubic_Patch *patch, const Control_Net &net, int depth, size_t index)
{
    Bezier_Node node{};
    Sphere_Around_Control_Points(net, node.Center, node.Radius_Squared);
    Control_Net halves[4];
    int count = Is_Flat(patch, net) ? 0 : Halve_Net(patch, net, depth, halves);
    if (count == 0) {
        node.Node_Type = BEZIER_LEAF_NODE;
        node.Data = int(patch->Tree_Vertices.size());
        try {
            for (const Vector &corner : {net[0][0], net[0][3], net[3][3], net[3][0]})
                patch->Tree_Vertices.push_back(corner);
        } catch (const std::exception &) {
            Tree_Allocation_Failure("Failed to allocate Bezier vertices\n");
        }
    } else {
        node.Node_Type = BEZIER_INTERIOR_NODE;
        node.Count = count;
        size_t first = patch->Node_Tree.size();
        if (first > size_t(INT_MAX) - 4)
            Tree_Allocation_Failure("Failed to allocate Bezier children\n");
        node.Data = int(first);
        try {
            patch->Node_Tree.resize(first + size_t(count));
        } catch (const std::exception &) {
            Tree_Allocation_Failure("Failed to allocate Bezier children\n");
        }
        for (int k = 0; k < count; k++)
            Build_Patch_Tree(patch, halves[k], depth + 1, first + size_t(k));
    }
    // Written last: building the children may have moved the array.
    patch->Node_Tree[index] = node;
}

void Rebuild_Patch_Tree(Bicubic_Patch *patch)
{
    patch->Node_Tree.clear();
    patch->Tree_Vertices.clear();
    try {
        patch->Node_Tree.resize(1);
    } catch (const std::exception &) {
        Tree_Allocation_Failure("Failed to allocate Bezier node\n");
    }
    Build_Patch_Tree(patch, patch->Control_Points, 0, 0);
}

// Arrays that exist are kept: the step counts never change.
template <class T> void Make_Grid_Array(std::vector<T> &array, size_t rows, size_t columns, const char *message)
{
    if (!array.empty())
        return;
    try {
        if (columns != 0 && rows > array.max_size() / columns)
            throw std::bad_alloc();
        array.resize(rows * columns);
    } catch (const std::exception &) {
        Error(message);
    }
}

// Every grid point is evaluated once, at u = i / U_Steps and v = j /
// V_Steps, so neighbouring cells share their corners exactly.
void Build_Grid(Bicubic_Patch *patch)
{
    size_t rows = size_t(patch->U_Steps) + 1, columns = size_t(patch->V_Steps) + 1;
    bool smooth = patch->Patch_Type == 4;
    Make_Grid_Array(patch->Interpolated_Grid, rows, columns, "Failed to allocate Interpolated_Grid");
    Make_Grid_Array(patch->Interpolated_Normals, rows, 2 * columns, "Failed to allocate Interpolated_Normals");
    if (smooth)
        Make_Grid_Array(patch->Smooth_Normals, rows, columns, "Failed to allocate Smooth_Normals");
    Make_Grid_Array(patch->Interpolated_D, rows, 2 * columns, "Failed to allocate Interpolated_D");

    for (size_t i = 0; i < rows; i++)
        for (size_t j = 0; j < columns; j++) {
            double u = Grid_Parameter(int(i), patch->U_Steps), v = Grid_Parameter(int(j), patch->V_Steps);
            patch->Interpolated_Grid[i * columns + j] = Patch_Point(patch, u, v);
            if (smooth)
                patch->Smooth_Normals[i * columns + j] = Patch_Normal_At(patch, u, v);
        }

    for (int i = 0; i < patch->U_Steps; i++)
        for (int j = 0; j < patch->V_Steps; j++) {
            Grid_Cell c = Cell_Of(patch, i, j);
            Vector *n = &patch->Interpolated_Normals[c.Plane];
            double *d = &patch->Interpolated_D[c.Plane];
            if (!Triangle_Plane(*c.P00, *c.P01, *c.P10, n[0], d[0]))
                n[0] = {0.0, 0.0, 0.0}, d[0] = 0.0;
            if (!Triangle_Plane(*c.P10, *c.P01, *c.P11, n[1], d[1]))
                n[1] = {0.0, 0.0, 0.0}, d[1] = 0.0;
        }
}

int Parse_Step_Count()
{
    int steps = Truncate(Parse_Float());
    if (steps < 0)
        Error("Bicubic patch step count is negative\n");
    return steps;
}

} // namespace

// ------------------------------------------------------------ the surface

Vector Patch_Point(const Bicubic_Patch *patch, double u, double v)
{
    double bu[4], bv[4];
    Bernstein(u, bu);
    Bernstein(v, bv);
    return Weighted_Sum(patch->Control_Points, bu, bv);
}

Vector Patch_Normal_At(const Bicubic_Patch *patch, double u, double v)
{
    double bu[4], bv[4], du[4], dv[4];
    Bernstein(u, bu);
    Bernstein(v, bv);
    Bernstein_Derivative(u, du);
    Bernstein_Derivative(v, dv);
    Vector tu = Unit_Or_X(Weighted_Sum(patch->Control_Points, du, bv));
    Vector tv = Unit_Or_X(Weighted_Sum(patch->Control_Points, bu, dv));
    return VCross(tu, tv);
}

Patch_Hit_Table &Hit_Table_Of(const Bicubic_Patch *patch)
{
    size_t number = size_t(patch->Hit_Table_Number);
    if (number >= This_Thread.Patch_Hit_Table_Count)
        Prepare_Patch_Hit_Tables();
    Patch_Hit_Table &table = This_Thread.Patch_Hit_Tables[number];
    if (table.Primary_Ray != This_Thread.Primary_Ray_Serial) {
        table.Primary_Ray = This_Thread.Primary_Ray_Serial;
        table.Intersection_Count = 0;
    }
    return table;
}

void Prepare_Patch_Hit_Tables() { Make_Patch_Hit_Tables(size_t(Number_Of_Patches)); }

void Precompute_Patch_Values(Bicubic_Patch *patch)
{
    Sphere_Around_Control_Points(patch->Control_Points, patch->Bounding_Center, patch->Bounding_Radius_Squared);
    switch (patch->Patch_Type) {
    case 0:
    case 2:
        return;
    case 3:
        Rebuild_Patch_Tree(patch);
        return;
    default:
        Build_Grid(patch);
        return;
    }
}

// --------------------------------------------------------------- methods

bool All_Bicubic_Patch_Intersections(Item *item, Ray *ray, Priority_Queue *queue)
{
    Bicubic_Patch *patch = static_cast<Bicubic_Patch *>(item);
    This_Thread.Stats.Ray_Bicubic_Tests++;

    Patch_Hit_Table &table = Hit_Table_Of(patch);
    if (ray == This_Thread.VP_Ray)
        table.Intersection_Count = 0;

    Patch_Search search;
    search.Ray_Tested = ray;
    search.Table = &table;
    search.First = table.Intersection_Count;
    search.Found = 0;

    auto meets_bound = [&] { return Ray_Meets_Sphere(*ray, patch->Bounding_Center, patch->Bounding_Radius_Squared); };
    switch (patch->Patch_Type) {
    case 0:
        if (meets_bound())
            Evaluated_Grid(patch, search);
        break;
    case 1:
        if (meets_bound())
            Stored_Grid(patch, search);
        break;
    case 2:
        // The first step of the subdivision tests the sphere of the whole
        // net, which is the bounding sphere.
        Subdivide_Patch(patch, search, patch->Control_Points, 0);
        break;
    case 3:
        Walk_Patch_Tree(patch, search, 0);
        break;
    case 4:
        if (meets_bound())
            Smooth_Grid(patch, search);
        break;
    default:
        Error("Bad patch type\n");
    }

    if (search.Found == 0)
        return false;
    This_Thread.Stats.Ray_Bicubic_Tests_Succeeded++;

    // Shadow rays leave their hits uncounted, so the next ray overwrites them.
    for (int k = 0; k < search.Found; k++) {
        if (!This_Thread.Shadow_Test_Flag)
            table.Intersection_Count++;
        Intersection hit;
        hit.Depth = search.Depths[k];
        hit.Object = patch->Parent_Object;
        hit.Point = table.Hit_Points[search.First + k];
        hit.Shape = patch;
        pq_add(queue, hit);
    }
    return true;
}

bool Inside_Bicubic_Patch(const Vector &, Item *) { return false; }

// The normal is given as it was recorded, not turned toward the ray.
void Bicubic_Patch_Normal(Vector &result, Item *item, const Vector &point)
{
    const Patch_Hit_Table &table = Hit_Table_Of(static_cast<Bicubic_Patch *>(item));
    for (int k = 0; k < table.Intersection_Count; k++) {
        const Vector &p = table.Hit_Points[k];
        if (p.x == point.x && p.y == point.y && p.z == point.z) {
            result = table.Hit_Normals[k];
            return;
        }
    }
    if (Options & DEBUGGING) {
        Console_Print(stdout, "Bicubic patch normal for unknown intersection point\n");
        std::fflush(stdout);
    }
    result = {1.0, 0.0, 0.0};
}

Item *Copy_Bicubic_Patch(Item *item)
{
    const Bicubic_Patch *source = static_cast<Bicubic_Patch *>(item);
    Bicubic_Patch *copy = Get_Bicubic_Patch_Shape();
    copy->Parent_Object = source->Parent_Object;
    copy->Shape_Colour = source->Shape_Colour;
    if (source->Shape_Texture != nullptr)
        copy->Shape_Texture = Copy_Texture(source->Shape_Texture);
    copy->Patch_Type = source->Patch_Type;
    copy->U_Steps = source->U_Steps;
    copy->V_Steps = source->V_Steps;
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++)
            copy->Control_Points[i][j] = source->Control_Points[i][j];
    copy->Flatness_Value = source->Flatness_Value;
    Precompute_Patch_Values(copy);
    return copy;
}

void Translate_Bicubic_Patch(Item *item, const Vector &v)
{
    Bicubic_Patch *patch = static_cast<Bicubic_Patch *>(item);
    for (auto &row : patch->Control_Points)
        for (Vector &p : row)
            p = VAdd(p, v);
    Precompute_Patch_Values(patch);
    if (patch->Shape_Texture != nullptr)
        Translate_Texture(&patch->Shape_Texture, v);
}

void Rotate_Bicubic_Patch(Item *item, const Vector &v)
{
    Bicubic_Patch *patch = static_cast<Bicubic_Patch *>(item);
    Transformation t;
    Get_Rotation_Transformation(t, v);
    for (auto &row : patch->Control_Points)
        for (Vector &p : row)
            MTransformVector(p, p, t);
    Precompute_Patch_Values(patch);
    if (patch->Shape_Texture != nullptr)
        Rotate_Texture(&patch->Shape_Texture, v);
}

void Scale_Bicubic_Patch(Item *item, const Vector &v)
{
    Bicubic_Patch *patch = static_cast<Bicubic_Patch *>(item);
    for (auto &row : patch->Control_Points)
        for (Vector &p : row)
            p = VEvaluate(p, v);
    Precompute_Patch_Values(patch);
    if (patch->Shape_Texture != nullptr)
        Scale_Texture(&patch->Shape_Texture, v);
}

void Invert_Bicubic_Patch(Item *) {}

Bicubic_Patch *Get_Bicubic_Patch_Shape()
{
    Bicubic_Patch *patch = New_Shape<Bicubic_Patch>();
    patch->Methods = &Bicubic_Patch_Methods;
    patch->Type = BICUBIC_PATCH_TYPE;
    patch->Hit_Table_Number = Number_Of_Patches++;
    // The reading thread, which also renders in a single-threaded run, makes
    // the patch's table now rather than at its first ray.
    try {
        Hit_Table_Of(patch);
    } catch (const std::bad_alloc &) {
        Error("Cannot allocate shape");
    }
    return patch;
}

Shape *Parse_Bicubic_Patch()
{
    Get_Token();
    Shape *shape = Copy_Declared_Shape(BICUBIC_PATCH_CONSTANT);
    if (shape == nullptr) {
        if (!Starts_Float(Token.Token_Id))
            Parse_Error(LEFT_ANGLE_TOKEN);
        Unget_Token();
        Bicubic_Patch *patch = Get_Bicubic_Patch_Shape();
        patch->Patch_Type = Truncate(Parse_Float());
        // Only the subdividing methods read a flatness.
        if (patch->Patch_Type == 2 || patch->Patch_Type == 3)
            patch->Flatness_Value = Parse_Float();
        else
            patch->Flatness_Value = 0.1;
        patch->U_Steps = Parse_Step_Count();
        patch->V_Steps = Parse_Step_Count();
        for (auto &row : patch->Control_Points)
            for (Vector &p : row)
                Parse_Vector(p);
        Precompute_Patch_Values(patch);
        shape = patch;
    }
    Parse_Shape_Modifiers(shape, END_BICUBIC_TOKEN);
    return shape;
}
