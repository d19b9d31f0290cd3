// A bounding volume hierarchy over boxes, built once with the surface area
// heuristic and walked without recursion.
//
// Nodes sit in one flat array and each holds the boxes of its two children,
// so one node load tests both. A child is an inner node, a leaf (a run of a
// few ids in Ids), or absent.
#pragma once

#include <cmath>
#include <memory>
#include <type_traits>
#include <vector>

#include "scene/bounds.h"

struct Bvh_Node {
    // [axis][0 lower, 1 upper][child]: the two children side by side, so
    // that both are tested with the same operations. The faces are those of
    // the build's single-precision boxes (Bvh_Box), held as doubles so that
    // a walk computes in double precision; the build rounds lower faces down
    // and upper faces up, so a stored box always holds the exact one. A node
    // takes 112 bytes: two cache lines.
    double Box[3][2][2];
    // Inner child: node index, Count 0. Leaf: first entry in Ids, Count > 0.
    // Absent: -1, Count 0 (its box is empty, so no ray meets it).
    int Child[2];
    int Count[2];
};

// What the build works on: an id's box as single-precision plain arrays
// ([0 lower, 1 upper][axis]) rounded outwards, so it holds the exact one,
// and its centre.
struct Bvh_Box {
    float B[2][3];
};

// The box that holds nothing, which any growth replaces.
inline Bvh_Box Bvh_Empty_Box()
{
    return {{{HUGE_VALF, HUGE_VALF, HUGE_VALF}, {-HUGE_VALF, -HUGE_VALF, -HUGE_VALF}}};
}

// b grown to hold o, or the point p.
inline void Bvh_Grow(Bvh_Box &b, const Bvh_Box &o)
{
    for (int a = 0; a < 3; a++) {
        b.B[0][a] = o.B[0][a] < b.B[0][a] ? o.B[0][a] : b.B[0][a];
        b.B[1][a] = o.B[1][a] > b.B[1][a] ? o.B[1][a] : b.B[1][a];
    }
}

inline void Bvh_Grow(Bvh_Box &b, const float p[3])
{
    for (int a = 0; a < 3; a++) {
        b.B[0][a] = p[a] < b.B[0][a] ? p[a] : b.B[0][a];
        b.B[1][a] = p[a] > b.B[1][a] ? p[a] : b.B[1][a];
    }
}

// The surface area, in double precision; 0 for an empty box.
inline double Bvh_Area(const Bvh_Box &b)
{
    double dx = double(b.B[1][0]) - b.B[0][0], dy = double(b.B[1][1]) - b.B[0][1],
           dz = double(b.B[1][2]) - b.B[0][2];
    if (!(dx >= 0.0 && dy >= 0.0 && dz >= 0.0))
        return 0.0;
    return 2.0 * (dx * dy + dy * dz + dz * dx);
}

struct Bvh_Primitive {
    Bvh_Box Box;
    float Centre[3];
    int Id;
};

// The primitives of ids, from boxes[id] (each one that Bvh_Holds). Once
// made, the boxes may go: a build needs only these.
std::vector<Bvh_Primitive> Bvh_Primitives(const std::vector<Bounds> &boxes, const std::vector<int> &ids);

struct Bvh {
    // Nodes[0] holds the root as its child 0. A tree over n ids needs at
    // most n nodes, laid out depth first (see the builder).
    std::unique_ptr<Bvh_Node[]> Nodes;
    std::unique_ptr<int[]> Ids;
    size_t Size = 0; // ids, and nodes

    // boxes[id] is the box of id, for each of ids, one that Bvh_Holds. With threads
    // above 1 the top of the tree is built on that many threads (the tree is
    // the same).
    void Build(const std::vector<Bounds> &boxes, const std::vector<int> &ids, int threads = 1)
    {
        Build(Bvh_Primitives(boxes, ids), threads);
    }
    // The same from the primitives, which the build takes over and frees.
    void Build(std::vector<Bvh_Primitive> &&prims, int threads = 1);
    bool Empty() const { return Size == 0; }
};

// Whether the tree can hold the box: every face a number that single
// precision holds. A face beyond that range rounds to an infinity, and the
// build's cost of a split would be infinite or not a number; such an item is
// tested by every ray instead.
bool Bvh_Holds(const Bounds &b);

// A ray prepared for box tests: the near face of a box along each axis is
// its lower face where the direction is positive. Directions that are 0 (or
// tiny) along an axis get a huge, finite inverse instead of an infinite one,
// so no 0 x infinity appears.
struct Box_Ray {
    double Origin[3];
    double Inverse[3];
    // Offsets in a node's Box (seen as 12 doubles) of the near and far
    // faces of child 0 along each axis; child 1's follow them.
    int Near[3], Far[3];
};

void Prepare_Box_Ray(Box_Ray &r, const Vector &origin, const Vector &direction);

inline double Larger(double a, double b) { return a > b ? a : b; }
inline double Smaller(double a, double b) { return a < b ? a : b; }

// The ray of a walk, copied into locals so that the compiler keeps it in
// registers across the calls of the visitor.
struct Walk_Ray {
    double Ox, Oy, Oz, Ix, Iy, Iz;
    int Nx, Ny, Nz, Fx, Fy, Fz;
    explicit Walk_Ray(const Box_Ray &r)
        : Ox(r.Origin[0]), Oy(r.Origin[1]), Oz(r.Origin[2]), Ix(r.Inverse[0]), Iy(r.Inverse[1]), Iz(r.Inverse[2]),
          Nx(r.Near[0]), Ny(r.Near[1]), Nz(r.Near[2]), Fx(r.Far[0]), Fy(r.Far[1]), Fz(r.Far[2])
    {
    }
};

// Whether the ray meets each child of the node at some depth in
// [0, limit]; entry receives the depths at which it enters their boxes
// (below 0 when it starts inside). The two children are worked side by side
// with the same operations, which the compiler pairs into vector ones: this
// is the walk's inner loop.
[[gnu::always_inline]] inline void Meet_Children(const Bvh_Node &n, const Walk_Ray &r, double limit, bool meets[2],
                                                 double entry[2])
{
    const double *b = &n.Box[0][0][0];
    double near[2], far[2];
    for (int c = 0; c < 2; c++) {
        double x0 = (b[r.Nx + c] - r.Ox) * r.Ix, x1 = (b[r.Fx + c] - r.Ox) * r.Ix;
        double y0 = (b[r.Ny + c] - r.Oy) * r.Iy, y1 = (b[r.Fy + c] - r.Oy) * r.Iy;
        double z0 = (b[r.Nz + c] - r.Oz) * r.Iz, z1 = (b[r.Fz + c] - r.Oz) * r.Iz;
        near[c] = Larger(Larger(x0, y0), z0);
        far[c] = Smaller(Smaller(Smaller(x1, y1), z1), limit);
    }
    meets[0] = near[0] <= far[0] && far[0] >= 0.0;
    meets[1] = near[1] <= far[1] && far[1] >= 0.0;
    entry[0] = near[0];
    entry[1] = near[1];
}

constexpr int BVH_STACK = 64;
// Trees are never deeper than this, so a walk's stack cannot overflow.
constexpr int BVH_MAX_DEPTH = BVH_STACK - 4;

// Calls visit(id) for the ids of every leaf whose box the ray meets within
// [0, limit], where limit is re-read before each box test: visit may lower
// it (the depth of the nearest hit so far), and boxes entered beyond it are
// skipped. Nearer children are walked first. A visit that returns bool ends
// the walk by returning true, and the walk then returns true.
template <class Visit> bool Bvh_Walk(const Bvh &bvh, const Box_Ray &box_ray, const double &limit, Visit visit)
{
    constexpr bool stops = std::is_same_v<decltype(visit(0)), bool>;
    if (bvh.Empty())
        return false;
    const Walk_Ray r(box_ray);
    const Bvh_Node *nodes = bvh.Nodes.get();
    const int *all_ids = bvh.Ids.get();
    struct Entry {
        int Node, Count;
        double Depth;
    };
    Entry stack[BVH_STACK];
    int top = 0;
    Entry current = {0, 0, 0.0};
    for (;;) {
        if (current.Count > 0) {
            const int *ids = all_ids + current.Node;
            for (int k = 0; k < current.Count; k++) {
                if constexpr (stops) {
                    if (visit(ids[k]))
                        return true;
                } else {
                    visit(ids[k]);
                }
            }
        } else {
            const Bvh_Node &n = nodes[current.Node];
            bool meets[2];
            double entry[2];
            Meet_Children(n, r, limit, meets, entry);
            if (meets[0] && meets[1]) {
                // Down the nearer child; the other waits on the stack.
                int near = entry[1] < entry[0] ? 1 : 0;
                stack[top++] = {n.Child[1 - near], n.Count[1 - near], entry[1 - near]};
                current = {n.Child[near], n.Count[near], entry[near]};
                continue;
            }
            if (meets[0] || meets[1]) {
                int c = meets[1] ? 1 : 0;
                current = {n.Child[c], n.Count[c], entry[c]};
                continue;
            }
        }
        // Next from the stack, unless it lies beyond the limit by now.
        do {
            if (top == 0)
                return false;
            current = stack[--top];
        } while (current.Depth > limit);
    }
}
