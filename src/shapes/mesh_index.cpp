// The mesh's index: the object index's tree (its builder and its walk)
// over the boxes of the triangles. The corners are floats already, so the
// boxes hold them exactly.
#include <climits>
#include <cmath>
#include <new>

#include "index/bvh.h"
#include "shapes/mesh.h"
#include "shapes/triangle.h"

namespace {

// Leaves of up to eight triangles, weighed light: a triangle's test is made
// inline, cheaper than an object's, and bigger leaves keep the index small
// (on a knot of 400,000 triangles its nodes and ids take 19.5 bytes a
// triangle; leaves weighed as a triangle's test is, 2 box tests, would take
// 49 for 3 % fewer instructions of tracing).
constexpr Bvh_Leaves MESH_LEAVES = {0.35, 8};

// The triangle as a TRIANGLE with these corners is made: false where it
// would be degenerate.
bool Spans_Area(const float *a, const float *b, const float *c)
{
    Triangle t{};
    t.Type = TRIANGLE_TYPE;
    t.P1 = {a[0], a[1], a[2]};
    t.P2 = {b[0], b[1], b[2]};
    t.P3 = {c[0], c[1], c[2]};
    for (const float *p : {a, b, c})
        for (int k = 0; k < 3; k++)
            if (!std::isfinite(p[k]))
                return false;
    return Compute_Triangle(&t);
}

} // namespace

void Build_Mesh_Index(Mesh_Data &data)
{
    const float *points = data.Points.data();
    // The triangles kept, in the file's order, numbered from 0.
    size_t kept = 0;
    for (size_t t = 0; 3 * t < data.Corners.size(); t++) {
        const uint32_t *c = &data.Corners[3 * t];
        if (Spans_Area(points + 3 * size_t(c[0]), points + 3 * size_t(c[1]), points + 3 * size_t(c[2]))) {
            for (int k = 0; k < 3; k++)
                data.Corners[3 * kept + size_t(k)] = c[k];
            kept++;
        }
    }
    data.Corners.resize(3 * kept);
    data.Corners.shrink_to_fit();

    // The tree numbers its ids with ints.
    if (kept > size_t(INT_MAX))
        throw std::bad_alloc();
    std::vector<Bvh_Primitive> prims(kept);
    data.Box = Bvh_Empty_Box();
    for (size_t t = 0; t < kept; t++) {
        Bvh_Box b = Bvh_Empty_Box();
        for (int k = 0; k < 3; k++)
            Bvh_Grow(b, points + 3 * size_t(data.Corners[3 * t + size_t(k)]));
        prims[t] = {b, int(t)};
        Bvh_Grow(data.Box, b);
    }
    data.Tree.Build(std::move(prims), 1, MESH_LEAVES);
    data.Tree.Compact();
    // The triangles put in the order of the leaves, in place, so that a
    // leaf's are read one after the other: triangle Ids[i] moves to i, and
    // the ids become the places.
    int *ids = data.Tree.Ids.get();
    for (size_t i = 0; i < kept; i++) {
        if (size_t(ids[i]) == i)
            continue;
        uint32_t first[3] = {data.Corners[3 * i], data.Corners[3 * i + 1], data.Corners[3 * i + 2]};
        size_t j = i;
        for (;;) {
            const size_t k = size_t(ids[j]);
            ids[j] = int(j);
            const uint32_t *from = k == i ? first : &data.Corners[3 * k];
            for (int c = 0; c < 3; c++)
                data.Corners[3 * j + size_t(c)] = from[c];
            if (k == i)
                break;
            j = k;
        }
    }
}
