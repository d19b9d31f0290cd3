#include "index/bvh.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cmath>
#include <exception>
#include <limits>
#include <system_error>
#include <thread>

namespace {

// Costs of the surface area heuristic: a box test against one primitive
// test through its object's operations.
constexpr double TRAVERSAL_COST = 1.0;
constexpr double PRIMITIVE_COST = 4.0;
constexpr int MAX_LEAF = 4;
constexpr int BINS = 16;
// Runs this short are split by weighing every position in centre order.
constexpr int SMALL_RUN = 24;
// Runs at least this long are worth a thread of their own.
constexpr int PARALLEL_RUN = 2048;

// Boxes as plain arrays during the build: [0 lower, 1 upper][axis], in
// single precision rounded outwards, so every box holds the exact one (and
// the build touches half the memory).
using Box3 = Bvh_Box;
using Primitive = Bvh_Primitive;

float Round_Down(double v)
{
    float f = float(v);
    return double(f) > v ? std::nextafter(f, -HUGE_VALF) : f;
}

float Round_Up(double v)
{
    float f = float(v);
    return double(f) < v ? std::nextafter(f, HUGE_VALF) : f;
}

void Store_Box(Bvh_Node &n, int c, const Box3 &b)
{
    for (int a = 0; a < 3; a++) {
        n.Box[a][0][c] = b.B[0][a];
        n.Box[a][1][c] = b.B[1][a];
    }
}

// The bounds of a run of primitives: their boxes and their centres.
struct Run_Bounds {
    Box3 Box, Centres;
};

class Builder {
  public:
    Builder(std::vector<Primitive> &prims, Bvh &bvh) : Prims(prims), Tree(bvh) {}

    Run_Bounds Bounds_Of(int begin, int end) const
    {
        Run_Bounds r{Bvh_Empty_Box(), Bvh_Empty_Box()};
        for (int i = begin; i < end; i++) {
            Bvh_Grow(r.Box, Prims[size_t(i)].Box);
            Bvh_Grow(r.Centres, Prims[size_t(i)].Centre);
        }
        return r;
    }

    // Fills child slot c of node parent with the subtree of prims[begin,
    // end), whose bounds are given; its node, if it needs one, goes to
    // index at. A subtree over n prims has at most n - 1 nodes, so the first
    // child's subtree takes the indices right after its parent's and the
    // second child's those after as many as the first could need: depth
    // first, with gaps. Down to the given depth of halvings, big runs build
    // their halves on two threads; the tree is the same.
    void Build(int parent, int c, int at, int begin, int end, int depth, const Run_Bounds &bounds, int spawn)
    {
        Bvh_Node &slot = Tree.Nodes[size_t(parent)];
        Store_Box(slot, c, bounds.Box);
        Run_Bounds left, right;
        int split = end - begin > 1 && depth < BVH_MAX_DEPTH ? Split(begin, end, bounds, left, right) : -1;
        if (split < 0) {
            // Deep trees end in a leaf, however many primitives remain.
            slot.Child[c] = begin;
            slot.Count[c] = end - begin;
            return;
        }
        Tree.Nodes[size_t(at)] = Empty_Node();
        slot.Child[c] = at;
        slot.Count[c] = 0;
        const int first_at = at + 1, second_at = at + (split - begin);
        if (spawn > 0 && end - begin >= PARALLEL_RUN) {
            std::exception_ptr failure;
            std::thread other;
            try {
                other = std::thread([&] {
                    try {
                        Build(at, 0, first_at, begin, split, depth + 1, left, spawn - 1);
                    } catch (...) {
                        failure = std::current_exception();
                    }
                });
            } catch (const std::system_error &) {
                // No thread to be had: both halves here.
                Build(at, 0, first_at, begin, split, depth + 1, left, 0);
                Build(at, 1, second_at, split, end, depth + 1, right, 0);
                return;
            }
            try {
                Build(at, 1, second_at, split, end, depth + 1, right, spawn - 1);
            } catch (...) {
                other.join();
                throw;
            }
            other.join();
            if (failure)
                std::rethrow_exception(failure);
            return;
        }
        Build(at, 0, first_at, begin, split, depth + 1, left, 0);
        Build(at, 1, second_at, split, end, depth + 1, right, 0);
    }

    static Bvh_Node Empty_Node()
    {
        Bvh_Node n;
        for (int c = 0; c < 2; c++) {
            // An inverted box: no ray meets it (the ray's inverse direction
            // is never 0, so no 0 x infinity appears).
            for (int a = 0; a < 3; a++)
                n.Box[a][0][c] = HUGE_VAL, n.Box[a][1][c] = -HUGE_VAL;
            n.Child[c] = -1;
            n.Count[c] = 0;
        }
        return n;
    }

  private:
    // Halves the run in centre order along the axis, when no plane of the
    // bins separates it usefully.
    int Halve(int begin, int end, int axis, Run_Bounds &left, Run_Bounds &right)
    {
        int middle = begin + (end - begin) / 2;
        std::nth_element(Prims.begin() + begin, Prims.begin() + middle, Prims.begin() + end,
                         [axis](const Primitive &a, const Primitive &b) { return a.Centre[axis] < b.Centre[axis]; });
        left = Bounds_Of(begin, middle);
        right = Bounds_Of(middle, end);
        return middle;
    }

    // Small runs: sorted along the axis, every split position weighed.
    int Split_Small(int begin, int end, int axis, const Run_Bounds &bounds, Run_Bounds &left, Run_Bounds &right)
    {
        int count = end - begin;
        Primitive *p = Prims.data() + begin;
        for (int i = 1; i < count; i++) {
            Primitive v = p[i];
            int j = i;
            for (; j > 0 && p[j - 1].Centre[axis] > v.Centre[axis]; j--)
                p[j] = p[j - 1];
            p[j] = v;
        }
        double suffix_area[SMALL_RUN];
        Box3 acc = Bvh_Empty_Box();
        for (int i = count - 1; i > 0; i--) {
            Bvh_Grow(acc, p[i].Box);
            suffix_area[i] = Bvh_Area(acc);
        }
        double best_cost = HUGE_VAL;
        int best = -1;
        acc = Bvh_Empty_Box();
        for (int i = 1; i < count; i++) {
            Bvh_Grow(acc, p[i - 1].Box);
            double cost = Bvh_Area(acc) * i + suffix_area[i] * (count - i);
            if (cost < best_cost)
                best_cost = cost, best = i;
        }
        if (best < 0) {
            // No cost below infinity (never with boxes the tree holds): a
            // split must still lie inside the run.
            if (count <= MAX_LEAF)
                return -1;
            return Halve(begin, end, axis, left, right);
        }
        double area = Bvh_Area(bounds.Box);
        double split_cost = area > 0.0 ? TRAVERSAL_COST + PRIMITIVE_COST * best_cost / area : HUGE_VAL;
        if (count <= MAX_LEAF && PRIMITIVE_COST * count <= split_cost)
            return -1;
        left = Bounds_Of(begin, begin + best);
        right = Bounds_Of(begin + best, end);
        return begin + best;
    }

    // Partitions prims[begin, end) and returns the first index of the
    // second half (with the bounds of both halves), or -1 for a leaf.
    int Split(int begin, int end, const Run_Bounds &bounds, Run_Bounds &left, Run_Bounds &right)
    {
        int count = end - begin;
        int axis = 0;
        double extent = -1.0;
        for (int a = 0; a < 3; a++) {
            double e = double(bounds.Centres.B[1][a]) - bounds.Centres.B[0][a];
            if (e > extent)
                extent = e, axis = a;
        }
        if (!(extent > 0.0)) {
            // Every centre in one point: no plane separates them; halve the
            // run so that leaves stay small.
            if (count <= MAX_LEAF)
                return -1;
            return Halve(begin, end, axis, left, right);
        }
        if (count <= SMALL_RUN)
            return Split_Small(begin, end, axis, bounds, left, right);

        const double low = bounds.Centres.B[0][axis];
        const double scale = BINS / extent;
        auto bin_of = [&](const Primitive &p) {
            int b = int((p.Centre[axis] - low) * scale);
            return b < 0 ? 0 : b >= BINS ? BINS - 1 : b;
        };
        Run_Bounds bins[BINS];
        int counts[BINS] = {};
        for (Run_Bounds &b : bins)
            b = {Bvh_Empty_Box(), Bvh_Empty_Box()};
        for (int i = begin; i < end; i++) {
            const Primitive &p = Prims[size_t(i)];
            int b = bin_of(p);
            Bvh_Grow(bins[b].Box, p.Box);
            Bvh_Grow(bins[b].Centres, p.Centre);
            counts[b]++;
        }
        // Bounds and counts of every suffix of bins, then of every prefix.
        Run_Bounds suffix[BINS];
        int suffix_count[BINS];
        Run_Bounds acc{Bvh_Empty_Box(), Bvh_Empty_Box()};
        int n = 0;
        for (int b = BINS - 1; b > 0; b--) {
            Bvh_Grow(acc.Box, bins[b].Box);
            Bvh_Grow(acc.Centres, bins[b].Centres);
            n += counts[b];
            suffix[b] = acc;
            suffix_count[b] = n;
        }
        double best_cost = HUGE_VAL;
        int best_bin = -1;
        Run_Bounds best_prefix{};
        acc = {Bvh_Empty_Box(), Bvh_Empty_Box()};
        n = 0;
        for (int b = 1; b < BINS; b++) {
            Bvh_Grow(acc.Box, bins[b - 1].Box);
            Bvh_Grow(acc.Centres, bins[b - 1].Centres);
            n += counts[b - 1];
            if (n == 0 || suffix_count[b] == 0)
                continue;
            double cost = Bvh_Area(acc.Box) * n + Bvh_Area(suffix[b].Box) * suffix_count[b];
            if (cost < best_cost)
                best_cost = cost, best_bin = b, best_prefix = acc;
        }
        if (best_bin < 0)
            return Halve(begin, end, axis, left, right);
        auto middle = std::partition(Prims.begin() + begin, Prims.begin() + end,
                                     [&](const Primitive &p) { return bin_of(p) < best_bin; });
        left = best_prefix;
        right = suffix[best_bin];
        return int(middle - Prims.begin());
    }

    std::vector<Primitive> &Prims;
    Bvh &Tree;
};

} // namespace

std::vector<Bvh_Primitive> Bvh_Primitives(const std::vector<Bounds> &boxes, const std::vector<int> &ids)
{
    std::vector<Bvh_Primitive> prims(ids.size());
    for (size_t i = 0; i < ids.size(); i++) {
        const Bounds &b = boxes[size_t(ids[i])];
        Bvh_Primitive &p = prims[i];
        p.Box = {{{Round_Down(b.Lower.x), Round_Down(b.Lower.y), Round_Down(b.Lower.z)},
                  {Round_Up(b.Upper.x), Round_Up(b.Upper.y), Round_Up(b.Upper.z)}}};
        for (int a = 0; a < 3; a++)
            p.Centre[a] = 0.5f * p.Box.B[0][a] + 0.5f * p.Box.B[1][a];
        p.Id = ids[i];
    }
    return prims;
}

void Bvh::Build(std::vector<Bvh_Primitive> &&given, int threads)
{
    // Taken over here, and freed when the build ends.
    std::vector<Primitive> prims = std::move(given);
    Size = prims.size();
    Nodes.reset();
    Ids.reset();
    if (Size == 0)
        return;
    // Left uninitialised: only the nodes the build puts in place are read.
    Nodes.reset(new Bvh_Node[Size]);
    Nodes[0] = Builder::Empty_Node();
    int spawn = 0;
    while (spawn < 4 && (1 << spawn) < threads)
        spawn++;
    Builder builder(prims, *this);
    builder.Build(0, 0, 1, 0, int(Size), 0, builder.Bounds_Of(0, int(Size)), spawn);
    Ids.reset(new int[Size]);
    for (size_t i = 0; i < Size; i++)
        Ids[i] = prims[i].Id;
}

bool Bvh_Holds(const Bounds &b)
{
    for (double v : {b.Lower.x, b.Lower.y, b.Lower.z, b.Upper.x, b.Upper.y, b.Upper.z})
        if (!(std::fabs(v) <= double(std::numeric_limits<float>::max())))
            return false;
    return true;
}

namespace {

// One axis of Prepare_Box_Ray. A component of 0 (of either sign) gets a
// positive, finite inverse: the slab then holds every depth or none, as it
// should.
[[gnu::always_inline]] inline void Prepare_Axis(Box_Ray &r, int a, double d)
{
    const uint64_t bits = std::bit_cast<uint64_t>(d);
    // Without branches: the signs of a ray's direction are anybody's guess.
    const uint64_t negative = uint64_t(d < 0.0);
    double magnitude = std::bit_cast<double>(bits & ~(uint64_t(1) << 63));
    magnitude = magnitude < 1e-300 ? 1e-300 : magnitude;
    const double inverse = 1.0 / magnitude;
    r.Inverse[a] = std::bit_cast<double>(std::bit_cast<uint64_t>(inverse) ^ (negative << 63));
    // Box[a][side][child] is the double at a * 4 + side * 2 + child.
    const int near = a * 4 + int(negative) * 2;
    r.Near[a] = near;
    r.Far[a] = near ^ 2;
}

} // namespace

void Prepare_Box_Ray(Box_Ray &r, const Vector &origin, const Vector &direction)
{
    r.Origin[0] = origin.x, r.Origin[1] = origin.y, r.Origin[2] = origin.z;
    Prepare_Axis(r, 0, direction.x);
    Prepare_Axis(r, 1, direction.y);
    Prepare_Axis(r, 2, direction.z);
}
