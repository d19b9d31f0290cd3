/*
 * Builds a binary tree of boxes over a set of primitives by the surface area heuristic, and
 * prepares rays for testing against such boxes. Bvh::Build pairs each box with its centre and id,
 * makes a root node and hands the whole run to Builder, which fills one child slot at a time. Each
 * step either copies the run's ids into a leaf or reorders the run in place and recurses into its
 * two halves. Nodes and leaves refer to each other by index into the growing Nodes and Ids arrays.
 */
#include "render/bvh.h"

#include <algorithm>
#include <cmath>

namespace {

// Costs of the surface area heuristic: a box test against one primitive
// test through its object's operations.
constexpr double TRAVERSAL_COST = 1.0;
constexpr double PRIMITIVE_COST = 4.0;
constexpr int MAX_LEAF = 4;
constexpr int BINS = 16;

// Partitioning moves these whole, so a box, its centre and its id stay together.
struct Primitive {
    Bounds Box;
    Vector Centre;
    int Id;
};

// An empty box counts as 0: the infinite sides of Nowhere() would otherwise multiply to an
// infinite area.
double Area(const Bounds &b)
{
    if (Is_Empty(b))
        return 0.0;
    double dx = b.Upper.x - b.Lower.x, dy = b.Upper.y - b.Lower.y, dz = b.Upper.z - b.Lower.z;
    return 2.0 * (dx * dy + dy * dz + dz * dx);
}

double Axis(const Vector &v, int a) { return a == 0 ? v.x : a == 1 ? v.y : v.z; }

void Store_Box(Bvh_Node &n, int c, const Bounds &b)
{
    n.Box[c][0][0] = b.Lower.x, n.Box[c][0][1] = b.Lower.y, n.Box[c][0][2] = b.Lower.z;
    n.Box[c][1][0] = b.Upper.x, n.Box[c][1][1] = b.Upper.y, n.Box[c][1][2] = b.Upper.z;
}

// Both halves of a split stay contiguous in Prims, so a subtree is just a range of indices, and
// sibling calls never touch each other's range.
class Builder {
  public:
    Builder(std::vector<Primitive> &prims, Bvh &bvh) : Prims(prims), Tree(bvh) {}

    // Fills child slot c of node parent with the subtree of prims[begin, end).
    void Build(int parent, int c, int begin, int end, int depth)
    {
        Bounds box = Nowhere(), centres = Nowhere();
        for (int i = begin; i < end; i++) {
            box = Bounds_Union(box, Prims[size_t(i)].Box);
            centres = Bounds_Union(centres, {Prims[size_t(i)].Centre, Prims[size_t(i)].Centre});
        }
        Store_Box(Tree.Nodes[size_t(parent)], c, box);
        int count = end - begin;

        int split = count > 1 && depth < BVH_MAX_DEPTH ? Choose_Split(begin, end, box, centres) : -1;
        if (split < 0) {
            // Deep trees end in a leaf, however many primitives remain.
            Make_Leaf(parent, c, begin, end);
            return;
        }
        // push_back may move the nodes, so the parent is looked up by index again rather than held
        // by reference across it.
        int node = int(Tree.Nodes.size());
        Tree.Nodes.push_back(Empty_Node());
        Tree.Nodes[size_t(parent)].Child[c] = node;
        // A count of 0 marks Child as a node index; in a leaf the count is positive and Child is
        // the first position in Ids.
        Tree.Nodes[size_t(parent)].Count[c] = 0;
        Build(node, 0, begin, split, depth + 1);
        Build(node, 1, split, end, depth + 1);
    }

    static Bvh_Node Empty_Node()
    {
        Bvh_Node n{};
        for (int c = 0; c < 2; c++) {
            // An inverted finite box: no ray meets it, and the box test
            // never sees an infinity.
            for (int a = 0; a < 3; a++)
                n.Box[c][0][a] = 1e300, n.Box[c][1][a] = -1e300;
            n.Child[c] = -1;
            n.Count[c] = 0;
        }
        return n;
    }

  private:
    void Make_Leaf(int parent, int c, int begin, int end)
    {
        Tree.Nodes[size_t(parent)].Child[c] = int(Tree.Ids.size());
        Tree.Nodes[size_t(parent)].Count[c] = end - begin;
        for (int i = begin; i < end; i++)
            Tree.Ids.push_back(Prims[size_t(i)].Id);
    }

    // Partitions prims[begin, end) and returns the first index of the
    // second half, or -1 for a leaf.
    int Choose_Split(int begin, int end, const Bounds &box, const Bounds &centres)
    {
        int count = end - begin;
        int axis = 0;
        double extent = -1.0;
        for (int a = 0; a < 3; a++) {
            double e = Axis(centres.Upper, a) - Axis(centres.Lower, a);
            if (e > extent)
                extent = e, axis = a;
        }
        if (!(extent > 0.0)) {
            // Every centre in one point: no plane separates them; halve the
            // run so that leaves stay small.
            if (count <= MAX_LEAF)
                return -1;
            return begin + count / 2;
        }

        double low = Axis(centres.Lower, axis);
        // With centres from 0 to 8 the scale is 2: a centre at 3 falls in bin 6, and the one at 8
        // gives 16, which bin_of brings back to 15.
        double scale = BINS / extent;
        auto bin_of = [&](const Primitive &p) {
            int b = int((Axis(p.Centre, axis) - low) * scale);
            return b < 0 ? 0 : b >= BINS ? BINS - 1 : b;
        };
        Bounds bins[BINS];
        int counts[BINS] = {};
        for (Bounds &b : bins)
            b = Nowhere();
        for (int i = begin; i < end; i++) {
            int b = bin_of(Prims[size_t(i)]);
            bins[b] = Bounds_Union(bins[b], Prims[size_t(i)].Box);
            counts[b]++;
        }
        // Areas and counts of every prefix and suffix of bins.
        double right_area[BINS];
        int right_count[BINS];
        Bounds acc = Nowhere();
        int n = 0;
        // Entry b covers bins b to 15, the right side of a split before bin b. Entry 0 is left
        // unset, since the sweep below starts at 1.
        for (int b = BINS - 1; b > 0; b--) {
            acc = Bounds_Union(acc, bins[b]);
            n += counts[b];
            right_area[b] = Area(acc);
            right_count[b] = n;
        }
        double best_cost = HUGE_VAL;
        int best_bin = -1;
        acc = Nowhere();
        n = 0;
        for (int b = 1; b < BINS; b++) {
            acc = Bounds_Union(acc, bins[b - 1]);
            n += counts[b - 1];
            // A split with an empty side would recurse on the same run without shrinking it.
            if (n == 0 || right_count[b] == 0)
                continue;
            double cost = Area(acc) * n + right_area[b] * right_count[b];
            if (cost < best_cost)
                best_cost = cost, best_bin = b;
        }
        double area = Area(box);
        double leaf_cost = PRIMITIVE_COST * count;
        // Two unit cubes at the ends of a 10 x 1 x 1 box: areas 6 and 6 within 42 give 1 + 4 * 12
        // / 42, about 2.1, against 8 for a leaf, so they are split.
        double split_cost = area > 0.0 ? TRAVERSAL_COST + PRIMITIVE_COST * best_cost / area : HUGE_VAL;
        if (best_bin < 0 || (count <= MAX_LEAF && leaf_cost <= split_cost)) {
            if (count <= MAX_LEAF)
                return -1;
            // No useful plane: halve along the axis by centre order.
            std::nth_element(Prims.begin() + begin, Prims.begin() + begin + count / 2, Prims.begin() + end,
                             [axis](const Primitive &a, const Primitive &b) {
                                 return Axis(a.Centre, axis) < Axis(b.Centre, axis);
                             });
            return begin + count / 2;
        }
        // Uses the same bin_of as the counting, so the halves hold exactly the counts that were
        // costed and neither is empty.
        auto middle = std::partition(Prims.begin() + begin, Prims.begin() + end,
                                     [&](const Primitive &p) { return bin_of(p) < best_bin; });
        return int(middle - Prims.begin());
    }

    std::vector<Primitive> &Prims;
    Bvh &Tree;
};

} // namespace

// boxes[i] belongs to ids[i]. Boxes must be finite: an axis running from minus to plus infinity
// would have NaN for its centre.
void Bvh::Build(const std::vector<Bounds> &boxes, const std::vector<int> &ids)
{
    Nodes.clear();
    Ids.clear();
    if (ids.empty())
        return;
    std::vector<Primitive> prims;
    prims.reserve(ids.size());
    for (size_t i = 0; i < ids.size(); i++) {
        const Bounds &b = boxes[i];
        Vector centre = {0.5 * (b.Lower.x + b.Upper.x), 0.5 * (b.Lower.y + b.Upper.y), 0.5 * (b.Lower.z + b.Upper.z)};
        prims.push_back({b, centre, ids[i]});
    }
    // Only an estimate, 52 nodes for 100 ids; the array may still grow.
    Nodes.reserve(2 * ids.size() / MAX_LEAF + 2);
    Ids.reserve(ids.size());
    Nodes.push_back(Builder::Empty_Node());
    // The whole tree hangs from slot 0 of the root; slot 1 keeps its inverted box. Even a single
    // primitive thus has a node above its leaf.
    Builder(prims, *this).Build(0, 0, 0, int(prims.size()), 0);
    Nodes.shrink_to_fit();
}

void Prepare_Box_Ray(Box_Ray &r, const Vector &origin, const Vector &direction)
{
    const double o[3] = {origin.x, origin.y, origin.z};
    const double d[3] = {direction.x, direction.y, direction.z};
    for (int a = 0; a < 3; a++) {
        r.Origin[a] = o[a];
        double magnitude = std::fabs(d[a]);
        // Keeps the inverse finite for a ray parallel to a face, where zero times infinity would
        // give NaN.
        if (magnitude < 1e-300)
            magnitude = 1e-300;
        // Negative zero is taken as positive, so Inverse and Near agree on the sign. A direction
        // of -0.5 gives -2 and 1, the upper side in Store_Box's order, which such a ray reaches
        // first.
        bool negative = std::signbit(d[a]) && d[a] != 0.0;
        r.Inverse[a] = negative ? -1.0 / magnitude : 1.0 / magnitude;
        r.Near[a] = negative ? 1 : 0;
    }
}
