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
    // [child][0 lower, 1 upper][axis]
    double Box[2][2][3];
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

// Whether the ray meets child c of the node at some depth in [0, limit];
// entry receives the depth at which it enters the box (clamped at 0).
inline bool Meets_Child(const Bvh_Node &n, int c, const Box_Ray &r, double limit, double &entry)
{
    const double(*b)[3] = n.Box[c];
    double t0x = (b[r.Near[0]][0] - r.Origin[0]) * r.Inverse[0];
    double t1x = (b[1 - r.Near[0]][0] - r.Origin[0]) * r.Inverse[0];
    double t0y = (b[r.Near[1]][1] - r.Origin[1]) * r.Inverse[1];
    double t1y = (b[1 - r.Near[1]][1] - r.Origin[1]) * r.Inverse[1];
    double t0z = (b[r.Near[2]][2] - r.Origin[2]) * r.Inverse[2];
    double t1z = (b[1 - r.Near[2]][2] - r.Origin[2]) * r.Inverse[2];
    double t0 = t0x > t0y ? t0x : t0y;
    t0 = t0 > t0z ? t0 : t0z;
    t0 = t0 > 0.0 ? t0 : 0.0;
    double t1 = t1x < t1y ? t1x : t1y;
    t1 = t1 < t1z ? t1 : t1z;
    t1 = t1 < limit ? t1 : limit;
    entry = t0;
    return t0 <= t1;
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
    int stack_node[BVH_STACK];
    int stack_count[BVH_STACK];
    double stack_entry[BVH_STACK];
    int top = 0;
    stack_node[0] = 0;
    stack_count[0] = 0;
    stack_entry[0] = 0.0;
    top = 1;
    while (top > 0) {
        top--;
        if (stack_entry[top] > limit)
            continue;
        int node = stack_node[top];
        if (stack_count[top] > 0) {
            const int *ids = bvh.Ids.data() + node;
            for (int k = 0; k < stack_count[top]; k++)
                visit(ids[k]);
            continue;
        }
        const Bvh_Node &n = bvh.Nodes[size_t(node)];
        double e0, e1;
        bool m0 = Meets_Child(n, 0, r, limit, e0);
        bool m1 = Meets_Child(n, 1, r, limit, e1);
        // The far child goes on the stack first, so the near one comes off
        // first.
        if (m0 && m1 && e1 < e0) {
            stack_node[top] = n.Child[0], stack_count[top] = n.Count[0], stack_entry[top] = e0, top++;
            stack_node[top] = n.Child[1], stack_count[top] = n.Count[1], stack_entry[top] = e1, top++;
        } else {
            if (m1)
                stack_node[top] = n.Child[1], stack_count[top] = n.Count[1], stack_entry[top] = e1, top++;
            if (m0)
                stack_node[top] = n.Child[0], stack_count[top] = n.Count[0], stack_entry[top] = e0, top++;
        }
    }
}
