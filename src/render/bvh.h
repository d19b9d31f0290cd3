// A bounding volume hierarchy over boxes, built once with the surface area
// heuristic and walked without recursion.
//
// Nodes sit in one flat array and each holds the boxes of its two children,
// so one node load tests both. A child is an inner node, a leaf (a run of a
// few ids in Ids), or absent.
#pragma once

#include <vector>

#include "render/bounds.h"

struct Bvh_Node {
    // [axis][0 lower, 1 upper][child]: the two children side by side, so
    // that both are tested with the same operations. Single precision keeps
    // a node in one cache line; lower faces are rounded down and upper faces
    // up, so a stored box always holds the exact one.
    double Box[3][2][2];
    // Inner child: node index, Count 0. Leaf: first entry in Ids, Count > 0.
    // Absent: -1, Count 0 (its box is empty, so no ray meets it).
    int Child[2];
    int Count[2];
};

struct Bvh {
    std::vector<Bvh_Node> Nodes; // Nodes[0] holds the root as its child 0
    std::vector<int> Ids;

    // boxes[i] is the finite box of ids[i].
    void Build(const std::vector<Bounds> &boxes, const std::vector<int> &ids);
    bool Empty() const { return Ids.empty(); }
};

// A ray prepared for box tests: the near face of a box along each axis is
// its lower face where the direction is positive. Directions that are 0 (or
// tiny) along an axis get a huge, finite inverse instead of an infinite one,
// so no 0 x infinity appears.
struct Box_Ray {
    double Origin[3];
    double Inverse[3];
    int Near[3]; // 0 lower, 1 upper
};

void Prepare_Box_Ray(Box_Ray &r, const Vector &origin, const Vector &direction);

// Whether the ray meets each child of the node at some depth in
// [0, limit]; entry receives the depths at which it enters their boxes
// (clamped at 0).
inline void Meet_Children(const Bvh_Node &n, const Box_Ray &r, double limit, bool meets[2], double entry[2])
{
    double t0[2] = {0.0, 0.0}, t1[2] = {limit, limit};
    for (int a = 0; a < 3; a++) {
        const double *near = n.Box[a][r.Near[a]], *far = n.Box[a][1 - r.Near[a]];
        const double o = r.Origin[a], inv = r.Inverse[a];
        for (int c = 0; c < 2; c++) {
            double tn = (double(near[c]) - o) * inv, tf = (double(far[c]) - o) * inv;
            t0[c] = tn > t0[c] ? tn : t0[c];
            t1[c] = tf < t1[c] ? tf : t1[c];
        }
    }
    meets[0] = t0[0] <= t1[0];
    meets[1] = t0[1] <= t1[1];
    entry[0] = t0[0];
    entry[1] = t0[1];
}

constexpr int BVH_STACK = 64;
// Trees are never deeper than this, so a walk's stack cannot overflow.
constexpr int BVH_MAX_DEPTH = BVH_STACK - 4;

// Calls visit(id) for the ids of every leaf whose box the ray meets within
// [0, limit], where limit is re-read before each box test: visit may lower
// it (the depth of the nearest hit so far), and boxes entered beyond it are
// skipped. Nearer children are walked first.
template <class Visit> void Bvh_Walk(const Bvh &bvh, const Box_Ray &r, const double &limit, Visit visit)
{
    if (bvh.Nodes.empty())
        return;
    struct Entry {
        int Node, Count;
        double Depth;
    };
    Entry stack[BVH_STACK];
    int top = 0;
    stack[top++] = {0, 0, 0.0};
    while (top > 0) {
        const Entry e = stack[--top];
        if (e.Depth > limit)
            continue;
        if (e.Count > 0) {
            const int *ids = bvh.Ids.data() + e.Node;
            for (int k = 0; k < e.Count; k++)
                visit(ids[k]);
            continue;
        }
        const Bvh_Node &n = bvh.Nodes[size_t(e.Node)];
        bool meets[2];
        double entry[2];
        Meet_Children(n, r, limit, meets, entry);
        // The far child goes on the stack first, so the near one comes off
        // first.
        // An absent child's box is empty, but a ray with a NaN direction (a
        // shadow ray from a light's very centre) meets every box.
        meets[0] = meets[0] && n.Child[0] >= 0;
        meets[1] = meets[1] && n.Child[1] >= 0;
        int near = meets[0] && meets[1] && entry[1] < entry[0] ? 1 : 0;
        if (meets[1 - near])
            stack[top++] = {n.Child[1 - near], n.Count[1 - near], entry[1 - near]};
        if (meets[near])
            stack[top++] = {n.Child[near], n.Count[near], entry[near]};
    }
}
