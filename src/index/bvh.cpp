#include "index/bvh.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <exception>
#include <limits>
#include <system_error>
#include <thread>
#include <utility>

namespace {

// The cost of the surface area heuristic's box test (a primitive test's
// is the build's).
constexpr double TRAVERSAL_COST = 1.0;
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

template <class Node> void Store_Box(Node &n, int c, const Box3 &b)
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

#if defined(__SSE2__)
// Run_Bounds grown four floats at a time: x, y and z side by side (the
// fourth place is never read). A primitive's lower and upper faces load as
// they lie; each minimum and maximum picks as Bvh_Grow does (the primitive's
// figure only where it is strictly beyond), so the bounds are the same.
struct Wide_Bounds {
    __m128 Lower = _mm_set1_ps(HUGE_VALF), Upper = _mm_set1_ps(-HUGE_VALF);
    __m128 Centre_Lower = _mm_set1_ps(HUGE_VALF), Centre_Upper = _mm_set1_ps(-HUGE_VALF);

    // A primitive's faces as they load, and its centre.
    struct Faces {
        __m128 Lower, Upper, Centre;
        // The centre along the axis, as Bvh_Primitive::Centre gives it.
        float Centre_At(int axis) const
        {
            alignas(16) float c[4];
            _mm_store_ps(c, Centre);
            return c[axis];
        }
    };

    [[gnu::always_inline]] static Faces Faces_Of(const Primitive &p)
    {
        static_assert(sizeof(Primitive) >= 7 * sizeof(float) && offsetof(Primitive, Box) == 0);
        const __m128 lower = _mm_loadu_ps(&p.Box.B[0][0]), upper = _mm_loadu_ps(&p.Box.B[1][0]);
        const __m128 half = _mm_set1_ps(0.5f);
        return {lower, upper, _mm_add_ps(_mm_mul_ps(half, lower), _mm_mul_ps(half, upper))};
    }

    [[gnu::always_inline]] void Grow(const Faces &f)
    {
        Lower = _mm_min_ps(f.Lower, Lower);
        Upper = _mm_max_ps(f.Upper, Upper);
        Centre_Lower = _mm_min_ps(f.Centre, Centre_Lower);
        Centre_Upper = _mm_max_ps(f.Centre, Centre_Upper);
    }

    [[gnu::always_inline]] void Grow(const Primitive &p) { Grow(Faces_Of(p)); }

    Run_Bounds Bounds() const
    {
        alignas(16) float v[4][4];
        _mm_store_ps(v[0], Lower);
        _mm_store_ps(v[1], Upper);
        _mm_store_ps(v[2], Centre_Lower);
        _mm_store_ps(v[3], Centre_Upper);
        Run_Bounds r;
        for (int a = 0; a < 3; a++) {
            r.Box.B[0][a] = v[0][a], r.Box.B[1][a] = v[1][a];
            r.Centres.B[0][a] = v[2][a], r.Centres.B[1][a] = v[3][a];
        }
        return r;
    }
};

// A box grown four floats at a time, as Wide_Bounds grows its own, and its
// area as Bvh_Area gives it.
struct Wide_Box {
    __m128 Lower = _mm_set1_ps(HUGE_VALF), Upper = _mm_set1_ps(-HUGE_VALF);

    [[gnu::always_inline]] void Grow(const Primitive &p)
    {
        Lower = _mm_min_ps(_mm_loadu_ps(&p.Box.B[0][0]), Lower);
        Upper = _mm_max_ps(_mm_loadu_ps(&p.Box.B[1][0]), Upper);
    }

    [[gnu::always_inline]] double Area() const
    {
        // The sides in double precision (the fourth place is never read).
        const __m128d xy = _mm_sub_pd(_mm_cvtps_pd(Upper), _mm_cvtps_pd(Lower));
        const __m128d z = _mm_sub_sd(_mm_cvtss_sd(_mm_setzero_pd(), _mm_movehl_ps(Upper, Upper)),
                                     _mm_cvtss_sd(_mm_setzero_pd(), _mm_movehl_ps(Lower, Lower)));
        const double dx = _mm_cvtsd_f64(xy), dy = _mm_cvtsd_f64(_mm_unpackhi_pd(xy, xy)), dz = _mm_cvtsd_f64(z);
        if (!(dx >= 0.0 && dy >= 0.0 && dz >= 0.0))
            return 0.0;
        return 2.0 * (dx * dy + dy * dz + dz * dx);
    }
};
#else
struct Wide_Box {
    Box3 B = Bvh_Empty_Box();
    void Grow(const Primitive &p) { Bvh_Grow(B, p.Box); }
    double Area() const { return Bvh_Area(B); }
};

struct Point3 {
    float P[3];
};

Point3 Centre_Of(const Primitive &p) { return {{p.Centre(0), p.Centre(1), p.Centre(2)}}; }

struct Wide_Bounds {
    Run_Bounds R{Bvh_Empty_Box(), Bvh_Empty_Box()};

    struct Faces {
        const Primitive *P;
        float Centre_At(int axis) const { return P->Centre(axis); }
    };

    static Faces Faces_Of(const Primitive &p) { return {&p}; }

    void Grow(const Faces &f) { Grow(*f.P); }

    void Grow(const Primitive &p)
    {
        Bvh_Grow(R.Box, p.Box);
        Bvh_Grow(R.Centres, Centre_Of(p).P);
    }

    Run_Bounds Bounds() const { return R; }
};
#endif

// A run of primitives, and how it splits: Split is the first index of its
// second half (whose bounds are Left and Right), or -1 for a leaf. Depth
// counts the halvings above it.
struct Run {
    int Begin, End, Depth;
    Run_Bounds Bounds;
    int Split;
    Run_Bounds Left, Right;
};

// The most nodes of a tree over count primitives that splits at its root.
// Halves, that is. A node has eight children in two halves, or two to
// seven that are all leaves in one half (up to four) or two; every node of
// one half whose children are two leaves is a full node's child (or the
// root). So 3 x halves <= 2 x leaves - 1; and the room of a node's children
// that split, with its own, is never more than its room.
size_t Node_Room(int count) { return (size_t(count) * 2 - 1) / 3; }

// Below this many levels of wide nodes, the children of a run at least
// PARALLEL_RUN long get room for as many nodes as they could need, one after
// the other, and each may be built on a thread of its own; the layout does
// not depend on the threads. Room never used is never touched.
constexpr int APART_LEVELS = 2;

class Builder {
  public:
    Builder(std::vector<Primitive> &prims, Bvh_Node *nodes, const Bvh_Leaves &leaves, int widest)
        : Prims(prims), Nodes(nodes), Primitive_Cost(leaves.Primitive_Cost), Max_Leaf(leaves.Most), Widest(widest)
    {
    }

    Run_Bounds Bounds_Of(int begin, int end) const
    {
        Wide_Bounds r;
        for (int i = begin; i < end; i++)
            r.Grow(Prims[size_t(i)]);
        return r.Bounds();
    }

    // The run prims[begin, end) with the given bounds, split unless it
    // stays a leaf. Deep trees end in a leaf, however many primitives
    // remain.
    Run Make_Run(int begin, int end, int depth, const Run_Bounds &bounds)
    {
        Run r{begin, end, depth, bounds, -1, {}, {}};
        if (end - begin > 1 && depth < BVH_MAX_DEPTH)
            r.Split = Split(begin, end, bounds, r.Left, r.Right);
        return r;
    }

    // Makes the node over the run, which splits, from next on: its halves,
    // then the nodes of its children that split, depth first; next moves
    // past them. Its children are the run's halves, and the halves of the
    // largest of those that split in turn, up to Widest of them;
    // with more than BVH_WIDTH it takes two halves. Returns the Count its
    // parent gives it. With spawn above 0, children given room of their own
    // (see APART_LEVELS) are built on threads; the tree is the same.
    int Build(const Run &run, int &next, int level, int spawn)
    {
        Run children[BVH_MOST_CHILDREN];
        const int count = Open(run, children);
        const bool two = count > BVH_WIDTH;
        const int at = next;
        next += two ? 2 : 1;
        Bvh_Node narrow = Empty_Node<Bvh_Node>();
        Bvh_Wide_Node wide = Empty_Node<Bvh_Wide_Node>();
        int *const places = two ? wide.Child : narrow.Child;
        int *const counts = two ? wide.Count : narrow.Count;
        auto child = [&](int c, int node, int count) {
            places[c] = node;
            counts[c] = count;
        };
        for (int c = 0; c < count; c++) {
            if (two)
                Store_Box(wide, c, children[c].Bounds.Box);
            else
                Store_Box(narrow, c, children[c].Bounds.Box);
            child(c, children[c].Begin, children[c].End - children[c].Begin);
        }
        if (level < APART_LEVELS && run.End - run.Begin >= PARALLEL_RUN) {
            int rooms[BVH_MOST_CHILDREN], kinds[BVH_MOST_CHILDREN];
            for (int c = 0; c < count; c++) {
                if (children[c].Split < 0)
                    continue;
                rooms[c] = next;
                next += int(Node_Room(children[c].End - children[c].Begin));
            }
            Build_Apart(rooms, children, count, level + 1, spawn, kinds);
            for (int c = 0; c < count; c++)
                if (children[c].Split >= 0)
                    child(c, rooms[c], kinds[c]);
        } else {
            for (int c = 0; c < count; c++) {
                if (children[c].Split < 0)
                    continue;
                const int place = next;
                child(c, place, Build(children[c], next, level + 1, 0));
            }
        }
        if (two)
            Bvh_Wide(Nodes + at) = wide;
        else
            Nodes[at] = narrow;
        return two ? BVH_TWO_HALVES : BVH_ONE_HALF;
    }

    template <class Node = Bvh_Node> static Node Empty_Node()
    {
        Node n;
        for (int c = 0; c < int(sizeof n.Child / sizeof n.Child[0]); c++) {
            // An inverted box: no ray meets it (the ray's inverse direction
            // is never 0, so no 0 x infinity appears).
            for (int a = 0; a < 3; a++)
                n.Box[a][0][c] = HUGE_VALF, n.Box[a][1][c] = -HUGE_VALF;
            n.Child[c] = -1;
            n.Count[c] = 0;
        }
        return n;
    }

  private:
    // The children of a run that splits: its halves, and while there is
    // room, the halves of the child of largest area that splits.
    int Open(const Run &run, Run children[BVH_MOST_CHILDREN])
    {
        int count = 0;
        children[count++] = Make_Run(run.Begin, run.Split, run.Depth + 1, run.Left);
        children[count++] = Make_Run(run.Split, run.End, run.Depth + 1, run.Right);
        while (count < Widest) {
            int widest = -1;
            double widest_area = -1.0;
            for (int c = 0; c < count; c++) {
                double area = Bvh_Area(children[c].Bounds.Box);
                if (children[c].Split >= 0 && area > widest_area)
                    widest = c, widest_area = area;
            }
            if (widest < 0)
                break;
            const Run opened = children[widest];
            for (int c = count; c > widest + 1; c--)
                children[c] = children[c - 1];
            count++;
            children[widest] = Make_Run(opened.Begin, opened.Split, opened.Depth + 1, opened.Left);
            children[widest + 1] = Make_Run(opened.Split, opened.End, opened.Depth + 1, opened.Right);
        }
        return count;
    }

    // The children that split, each in its room, each on a thread of its
    // own (the first here) while spawn is above 0; their Counts in kinds.
    void Build_Apart(const int rooms[BVH_MOST_CHILDREN], const Run children[BVH_MOST_CHILDREN], int count,
                     int level, int spawn, int kinds[BVH_MOST_CHILDREN])
    {
        std::exception_ptr failures[BVH_MOST_CHILDREN];
        auto build = [&](int c) {
            try {
                int next = rooms[c];
                kinds[c] = Build(children[c], next, level, spawn > 0 ? spawn - 1 : 0);
            } catch (...) {
                failures[c] = std::current_exception();
            }
        };
        std::thread threads[BVH_MOST_CHILDREN];
        bool first = true;
        for (int c = 0; c < count; c++) {
            if (children[c].Split < 0 || spawn == 0)
                continue;
            if (first) {
                first = false;
                continue;
            }
            try {
                threads[c] = std::thread(build, c);
            } catch (const std::system_error &) {
                // No thread to be had: built here.
            }
        }
        for (int c = 0; c < count; c++)
            if (children[c].Split >= 0 && !threads[c].joinable())
                build(c);
        for (std::thread &t : threads)
            if (t.joinable())
                t.join();
        for (const std::exception_ptr &e : failures)
            if (e)
                std::rethrow_exception(e);
    }

    // Halves the run in centre order along the axis, when no plane of the
    // bins separates it usefully.
    int Halve(int begin, int end, int axis, Run_Bounds &left, Run_Bounds &right)
    {
        int middle = begin + (end - begin) / 2;
        std::nth_element(Prims.begin() + begin, Prims.begin() + middle, Prims.begin() + end,
                         [axis](const Primitive &a, const Primitive &b) { return a.Centre(axis) < b.Centre(axis); });
        left = Bounds_Of(begin, middle);
        right = Bounds_Of(middle, end);
        return middle;
    }

    // Small runs: sorted along the axis, every split position weighed.
    int Split_Small(int begin, int end, int axis, const Run_Bounds &bounds, Run_Bounds &left, Run_Bounds &right)
    {
        int count = end - begin;
        Primitive *p = Prims.data() + begin;
        // The centres along the axis move with their primitives.
        float centre[SMALL_RUN];
        for (int i = 0; i < count; i++)
            centre[i] = p[i].Centre(axis);
        for (int i = 1; i < count; i++) {
            const Primitive v = p[i];
            const float key = centre[i];
            int j = i;
            for (; j > 0 && centre[j - 1] > key; j--)
                p[j] = p[j - 1], centre[j] = centre[j - 1];
            p[j] = v, centre[j] = key;
        }
        double suffix_area[SMALL_RUN];
        Wide_Box suffix;
        for (int i = count - 1; i > 0; i--) {
            suffix.Grow(p[i]);
            suffix_area[i] = suffix.Area();
        }
        double best_cost = HUGE_VAL;
        int best = -1;
        Wide_Box prefix;
        for (int i = 1; i < count; i++) {
            prefix.Grow(p[i - 1]);
            double cost = prefix.Area() * i + suffix_area[i] * (count - i);
            if (cost < best_cost)
                best_cost = cost, best = i;
        }
        if (best < 0) {
            // No cost below infinity (never with boxes the tree holds): a
            // split must still lie inside the run.
            if (count <= Max_Leaf)
                return -1;
            return Halve(begin, end, axis, left, right);
        }
        double area = Bvh_Area(bounds.Box);
        double split_cost = area > 0.0 ? TRAVERSAL_COST + Primitive_Cost * best_cost / area : HUGE_VAL;
        if (count <= Max_Leaf && Primitive_Cost * count <= split_cost)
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
            if (count <= Max_Leaf)
                return -1;
            return Halve(begin, end, axis, left, right);
        }
        if (count <= SMALL_RUN)
            return Split_Small(begin, end, axis, bounds, left, right);

        const double low = bounds.Centres.B[0][axis];
        const double scale = BINS / extent;
        Wide_Bounds wide[BINS];
        int counts[BINS] = {};
        for (int i = begin; i < end; i++) {
            // The centre worked out once, for its bin and its bounds.
            const Wide_Bounds::Faces f = Wide_Bounds::Faces_Of(Prims[size_t(i)]);
            int b = int((f.Centre_At(axis) - low) * scale);
            b = b < 0 ? 0 : b >= BINS ? BINS - 1 : b;
            wide[b].Grow(f);
            counts[b]++;
        }
        Run_Bounds bins[BINS];
        for (int b = 0; b < BINS; b++)
            bins[b] = wide[b].Bounds();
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
        // The bin of p below best_bin, without the conversion: the bins below
        // best_bin (at least 1, at most BINS - 1) are those whose scaled
        // offset is below it, the clamped ones included.
        const double bound = best_bin;
        auto middle = std::partition(Prims.begin() + begin, Prims.begin() + end, [&](const Primitive &p) {
            return (p.Centre(axis) - low) * scale < bound;
        });
        left = best_prefix;
        right = suffix[best_bin];
        return int(middle - Prims.begin());
    }

    std::vector<Primitive> &Prims;
    Bvh_Node *Nodes;
    const double Primitive_Cost;
    const int Max_Leaf;
    // The most children of a node (BVH_WIDTH or BVH_MOST_CHILDREN).
    const int Widest;
};

} // namespace

#if defined(__SSE2__)
namespace {

// Bvh_Float_Up of two doubles at once, in the lower two places.
[[gnu::always_inline]] inline __m128i Float_Up_Bits(__m128d v)
{
    const __m128 f = _mm_cvtpd_ps(v);
    const __m128i rounds_down = _mm_srli_epi32(
        _mm_shuffle_epi32(_mm_castpd_si128(_mm_cmplt_pd(_mm_cvtps_pd(f), v)), _MM_SHUFFLE(3, 3, 2, 0)), 31);
    const __m128i bits = _mm_castps_si128(f);
    const __m128i negative = _mm_srli_epi32(bits, 31);
    return _mm_sub_epi32(_mm_add_epi32(bits, rounds_down), _mm_slli_epi32(_mm_and_si128(rounds_down, negative), 1));
}

} // namespace
#endif

Bvh_Box Bvh_Box_Of(const Bounds &b)
{
#if defined(__SSE2__)
    // The six faces in their order (lower x, y, z, upper x, y, z), two at a
    // time; a lower face is rounded down as minus the upper rounding of
    // minus it.
    static_assert(sizeof(Bounds) == 6 * sizeof(double) && sizeof(Bvh_Box) == 6 * sizeof(float));
    const __m128d minus = _mm_set1_pd(-0.0), first = _mm_set_sd(-0.0);
    const __m128i flip = _mm_set1_epi32(int(0x80000000u)), flip_first = _mm_set_epi32(0, 0, 0, int(0x80000000u));
    const double *faces = &b.Lower.x;
    const __m128i lower_xy = _mm_xor_si128(Float_Up_Bits(_mm_xor_pd(_mm_loadu_pd(faces), minus)), flip);
    const __m128i z_x = _mm_xor_si128(Float_Up_Bits(_mm_xor_pd(_mm_loadu_pd(faces + 2), first)), flip_first);
    const __m128i upper_yz = Float_Up_Bits(_mm_loadu_pd(faces + 4));
    Bvh_Box box;
    float *to = &box.B[0][0];
    _mm_storel_epi64(reinterpret_cast<__m128i *>(to), lower_xy);
    _mm_storel_epi64(reinterpret_cast<__m128i *>(to + 2), z_x);
    _mm_storel_epi64(reinterpret_cast<__m128i *>(to + 4), upper_yz);
    return box;
#else
    auto down = [](double v) { return -Bvh_Float_Up(-v); };
    return {{{down(b.Lower.x), down(b.Lower.y), down(b.Lower.z)},
             {Bvh_Float_Up(b.Upper.x), Bvh_Float_Up(b.Upper.y), Bvh_Float_Up(b.Upper.z)}}};
#endif
}

std::vector<Bvh_Primitive> Bvh_Primitives(const std::vector<Bvh_Box> &boxes, const std::vector<int> &ids)
{
    std::vector<Bvh_Primitive> prims(ids.size());
    for (size_t i = 0; i < ids.size(); i++)
        prims[i] = {boxes[size_t(ids[i])], ids[i]};
    return prims;
}

std::vector<Bvh_Primitive> Bvh_Primitives(const std::vector<Bounds> &boxes, const std::vector<int> &ids)
{
    std::vector<Bvh_Box> rounded(boxes.size());
    for (int id : ids)
        rounded[size_t(id)] = Bvh_Box_Of(boxes[size_t(id)]);
    return Bvh_Primitives(rounded, ids);
}

void Bvh::Build(std::vector<Bvh_Primitive> &&given, int threads, const Bvh_Leaves &leaves)
{
    // Taken over here, and freed when the build ends.
    std::vector<Primitive> prims = std::move(given);
    Size = prims.size();
    Nodes.reset();
    Ids.reset();
    Single = false;
    Wide = false;
    Root_Halves = BVH_ONE_HALF;
    Node_Count = 0;
    if (Size == 0)
        return;
    // Each level of wide nodes may give each child a thread.
    int spawn = 0;
    while (spawn < APART_LEVELS && (1 << (3 * spawn)) < threads)
        spawn++;
    // Left uninitialised: only the nodes the build puts in place are read,
    // and only those take memory.
    Nodes.reset(new Bvh_Node[std::max<size_t>(Node_Room(int(Size)), 1)]);
    // Nodes of up to eight children pay on big trees (fewer levels to walk
    // down); on small ones a test of eight costs more than it saves.
    Wide = Size >= BVH_WIDE_FROM;
    Builder builder(prims, Nodes.get(), leaves, Wide ? BVH_MOST_CHILDREN : BVH_WIDTH);
    const Run root = builder.Make_Run(0, int(Size), 0, builder.Bounds_Of(0, int(Size)));
    if (root.Split < 0) {
        Nodes[0] = Builder::Empty_Node();
        Store_Box(Nodes[0], 0, root.Bounds.Box);
        Nodes[0].Child[0] = 0;
        Nodes[0].Count[0] = int(Size);
        Root_Halves = BVH_ONE_HALF;
    } else {
        int next = 0;
        Root_Halves = builder.Build(root, next, 0, spawn);
    }
    Single = true;
    for (int side = 0; side < 2; side++)
        for (int a = 0; a < 3; a++)
            if (!(std::fabs(root.Bounds.Box.B[side][a]) <= BVH_SINGLE_RANGE))
                Single = false;
    Ids.reset(new int[Size]);
    for (size_t i = 0; i < Size; i++)
        Ids[i] = prims[i].Id;
    // The halves in place: the root's and every inner child's.
    std::vector<std::pair<int, int>> stack = {{0, Root_Halves}};
    while (!stack.empty()) {
        const auto [at, halves] = stack.back();
        stack.pop_back();
        const bool two = halves == BVH_TWO_HALVES;
        Node_Count += two ? 2 : 1;
        for (int c = 0; c < (two ? BVH_MOST_CHILDREN : BVH_WIDTH); c++) {
            const Bvh_Child_Of child = Bvh_Child(&Nodes[size_t(at)], two, c);
            if (child.Child >= 0 && child.Count <= 0)
                stack.push_back({child.Child, child.Count});
        }
    }
}

namespace {

// The node whose first half is old in from (halves as its parent's Count
// says), and the nodes below it, placed depth first in to from next on;
// where it went.
int Place_Node(const Bvh_Node *from, int old, int halves, Bvh_Node *to, int &next)
{
    const int at = next;
    auto place = [&](auto n) {
        for (int c = 0; c < int(sizeof n.Child / sizeof n.Child[0]); c++)
            if (n.Child[c] >= 0 && n.Count[c] <= 0)
                n.Child[c] = Place_Node(from, n.Child[c], n.Count[c], to, next);
        return n;
    };
    if (halves == BVH_TWO_HALVES) {
        next += 2;
        Bvh_Wide(to + at) = place(Bvh_Wide(from + old));
    } else {
        next += 1;
        to[at] = place(from[old]);
    }
    return at;
}

} // namespace

void Bvh::Compact()
{
    if (Size == 0)
        return;
    std::unique_ptr<Bvh_Node[]> packed(new Bvh_Node[Node_Count]);
    int next = 0;
    Place_Node(Nodes.get(), 0, Root_Halves, packed.get(), next);
    Nodes = std::move(packed);
}

bool Bvh_Holds(const Bounds &b)
{
#if defined(__SSE2__)
    // The six faces two at a time: a magnitude not above the most a float
    // holds (none that is not a number is).
    const double *faces = &b.Lower.x;
    const __m128d magnitude = _mm_castsi128_pd(_mm_set1_epi64x(0x7fffffffffffffff));
    const __m128d most = _mm_set1_pd(double(std::numeric_limits<float>::max()));
    auto held = [&](int at) { return _mm_cmple_pd(_mm_and_pd(_mm_loadu_pd(faces + at), magnitude), most); };
    return _mm_movemask_pd(_mm_and_pd(_mm_and_pd(held(0), held(2)), held(4))) == 3;
#else
    for (double v : {b.Lower.x, b.Lower.y, b.Lower.z, b.Upper.x, b.Upper.y, b.Upper.z})
        if (!(std::fabs(v) <= double(std::numeric_limits<float>::max())))
            return false;
    return true;
#endif
}

#if defined(__SSE2__)
namespace {

// Each of the axes x, y and z of v in all four places of its own.
[[gnu::always_inline]] inline void Spread(__m128 v, __m128 axes[3])
{
    axes[0] = _mm_shuffle_ps(v, v, 0x00);
    axes[1] = _mm_shuffle_ps(v, v, 0x55);
    axes[2] = _mm_shuffle_ps(v, v, 0xaa);
}

} // namespace
#endif

namespace {

// For each set of signs of a direction (bit a set where component a is
// below 0): the offsets of the near and far faces along each axis
// (Box[a][side][child] is the float at a * 8 + side * 4 + child), and all
// ones in place a where component a is below 0.
struct Ray_Sides {
    alignas(16) int32_t Negative[4];
    int Near[3], Far[3];
};

constexpr Ray_Sides Sides_Of(int negative)
{
    static_assert(sizeof(Bvh_Node::Box) == 3 * 2 * 4 * sizeof(float));
    Ray_Sides s{};
    for (int a = 0; a < 3; a++) {
        const int below = negative >> a & 1;
        s.Negative[a] = -below;
        s.Near[a] = a * 8 + below * 4;
        s.Far[a] = s.Near[a] ^ 4;
    }
    return s;
}

constexpr Ray_Sides RAY_SIDES[8] = {Sides_Of(0), Sides_Of(1), Sides_Of(2), Sides_Of(3),
                                    Sides_Of(4), Sides_Of(5), Sides_Of(6), Sides_Of(7)};

} // namespace

#if defined(BVH_HAS_WIDE_TEST)
namespace {

bool Has_Avx2()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}

} // namespace

bool Bvh_Wide_Chosen = Has_Avx2();
#endif

// A component of 0 (of either sign) gets a positive, finite inverse: the
// slab then holds every depth or none, as it should.
double Bvh_Inverse(double d)
{
    const uint64_t negative = uint64_t(d < 0.0);
    double magnitude = std::bit_cast<double>(std::bit_cast<uint64_t>(d) & ~(uint64_t(1) << 63));
    magnitude = magnitude < 1e-300 ? 1e-300 : magnitude;
    return std::bit_cast<double>(std::bit_cast<uint64_t>(1.0 / magnitude) ^ (negative << 63));
}

namespace {

// The signs of a direction: bit a set where component a is below 0.
// Without branches: the signs of a ray's direction are anybody's guess.
[[gnu::always_inline]] inline int Negative_Of(const Vector &direction)
{
#if defined(__SSE2__)
    const __m128d zero = _mm_setzero_pd();
    return _mm_movemask_pd(_mm_cmplt_pd(_mm_loadu_pd(&direction.x), zero)) |
           _mm_movemask_pd(_mm_cmplt_sd(_mm_load_sd(&direction.z), zero)) << 2;
#else
    return int(direction.x < 0.0) | int(direction.y < 0.0) << 1 | int(direction.z < 0.0) << 2;
#endif
}

#if defined(__SSE2__)
// The fourth of each figure is not used: told apart from the other three,
// a figure is loaded at once instead of spread from one float.
alignas(16) constexpr float MINUS_ZERO[4] = {-0.0f, -0.0f, -0.0f, 0.0f};

// All ones in place a where component a of the direction is below 0.
[[gnu::always_inline]] inline __m128 Sides(const Ray_Sides &faces)
{
    return _mm_castsi128_ps(_mm_load_si128(reinterpret_cast<const __m128i *>(faces.Negative)));
}
#endif

// The figures of r that depend on the origin (and on the signs of the
// direction, faces).
[[gnu::always_inline]] inline void Prepare_Origin(Box_Ray &r, const Vector &origin, const Ray_Sides &faces)
{
    r.Origin[0] = origin.x, r.Origin[1] = origin.y, r.Origin[2] = origin.z;
    std::memcpy(r.Near, faces.Near, sizeof r.Near);
    std::memcpy(r.Far, faces.Far, sizeof r.Far);
#if defined(__SSE2__)
    // Each magnitude within the range (none that is not a number is), two
    // at a time.
    const __m128d magnitude = _mm_castsi128_pd(_mm_set1_epi64x(0x7fffffffffffffff));
    const __m128d range = _mm_set1_pd(BVH_SINGLE_RANGE);
    const int within = _mm_movemask_pd(_mm_cmple_pd(_mm_and_pd(_mm_loadu_pd(&origin.x), magnitude), range)) |
                       _mm_movemask_pd(_mm_cmple_sd(_mm_and_pd(_mm_load_sd(&origin.z), magnitude), range)) << 2;
    r.Single = (within & 7) == 7;
#else
    r.Single = std::fabs(origin.x) <= BVH_SINGLE_RANGE && std::fabs(origin.y) <= BVH_SINGLE_RANGE &&
               std::fabs(origin.z) <= BVH_SINGLE_RANGE;
#endif
#if defined(__SSE2__)
    alignas(16) static const float OUT[4] = {0x1p-22f, 0x1p-22f, 0x1p-22f, 1.0f},
                                   LITTLE[4] = {0x1p-120f, 0x1p-120f, 0x1p-120f, 1.0f};
    const __m128 minus_zero = _mm_load_ps(MINUS_ZERO);
    const __m128 sides = Sides(faces);
    const __m128 o = _mm_movelh_ps(_mm_cvtpd_ps(_mm_loadu_pd(&origin.x)), _mm_cvtpd_ps(_mm_load_sd(&origin.z)));
    // Along a positive direction a larger origin brings every face nearer.
    // The float nearest the origin moved out by 2^-22 of itself (and a
    // little more, for one that is 0 or tiny) lies beyond the origin on
    // either side, for any origin within BVH_SINGLE_RANGE.
    const __m128 margin = _mm_add_ps(_mm_mul_ps(_mm_andnot_ps(minus_zero, o), _mm_load_ps(OUT)), _mm_load_ps(LITTLE));
    const __m128 up = _mm_add_ps(o, margin), down = _mm_sub_ps(o, margin);
    const __m128 near_origin = _mm_or_ps(_mm_and_ps(sides, down), _mm_andnot_ps(sides, up));
    const __m128 far_origin = _mm_or_ps(_mm_and_ps(sides, up), _mm_andnot_ps(sides, down));
    Spread(near_origin, r.Near_Origin);
    Spread(far_origin, r.Far_Origin);
#endif
}

// The figures of r that depend on the direction, whose signs are faces.
[[gnu::always_inline]] inline void Prepare_Direction(Box_Ray &r, const Vector &direction, int negative,
                                                     const Ray_Sides &faces)
{
    r.Direction[0] = direction.x, r.Direction[1] = direction.y, r.Direction[2] = direction.z;
    r.Negative = negative;
#if defined(__SSE2__)
    // The three axes side by side. The signs are the double test's: a
    // component too small for single precision keeps its own.
    alignas(16) static const float LEAST[4] = {0x1p-100f, 0x1p-100f, 0x1p-100f, 1.0f},
                                   ONE[4] = {1.0f, 1.0f, 1.0f, 2.0f},
                                   SHRINK[4] = {1.0f - 0x1p-20f, 1.0f - 0x1p-20f, 1.0f - 0x1p-20f, 1.0f},
                                   STRETCH[4] = {1.0f + 0x1p-20f, 1.0f + 0x1p-20f, 1.0f + 0x1p-20f, 1.0f},
                                   INFINITE[4] = {HUGE_VALF, HUGE_VALF, HUGE_VALF, 1.0f};
    const __m128 minus_zero = _mm_load_ps(MINUS_ZERO);
    const __m128 signs = _mm_and_ps(Sides(faces), minus_zero);
    const __m128 d = _mm_movelh_ps(_mm_cvtpd_ps(_mm_loadu_pd(&direction.x)), _mm_cvtpd_ps(_mm_load_sd(&direction.z)));
    // The inverse of the magnitude, from 2^-100 on (below, the near faces
    // take 2^100 and the far ones infinity), shrunk and stretched by 2^-20,
    // which outweighs its two roundings and those of the products.
    const __m128 least = _mm_load_ps(LEAST);
    const __m128 magnitude = _mm_andnot_ps(minus_zero, d);
    const __m128 tiny = _mm_cmplt_ps(magnitude, least);
    const __m128 inverse = _mm_div_ps(_mm_load_ps(ONE), _mm_max_ps(magnitude, least));
    const __m128 shrunk = _mm_mul_ps(inverse, _mm_load_ps(SHRINK));
    const __m128 stretched = _mm_or_ps(_mm_andnot_ps(tiny, _mm_mul_ps(inverse, _mm_load_ps(STRETCH))),
                                       _mm_and_ps(tiny, _mm_load_ps(INFINITE)));
    Spread(_mm_xor_ps(shrunk, signs), r.Near_Inverse);
    Spread(_mm_xor_ps(stretched, signs), r.Far_Inverse);
#endif
}

} // namespace

void Prepare_Box_Ray(Box_Ray &r, const Vector &given_origin, const Vector &given_direction)
{
    // Read once: what is written to r then need not be read again.
    const Vector origin = given_origin, direction = given_direction;
    const int negative = Negative_Of(direction);
    const Ray_Sides &faces = RAY_SIDES[negative];
    Prepare_Origin(r, origin, faces);
    Prepare_Direction(r, direction, negative, faces);
}

void Reaim_Box_Ray(Box_Ray &r, const Vector &given_origin, const Vector &given_direction)
{
    const Vector origin = given_origin, direction = given_direction;
    const int negative = Negative_Of(direction);
    const Ray_Sides &faces = RAY_SIDES[negative];
    // The same origin to the bit (a zero keeps its sign in Origin).
#if defined(__SSE2__)
    const __m128i xy = _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i *>(&origin.x)),
                                       _mm_loadu_si128(reinterpret_cast<const __m128i *>(r.Origin)));
    const bool same = _mm_movemask_epi8(xy) == 0xffff &&
                      std::bit_cast<uint64_t>(origin.z) == std::bit_cast<uint64_t>(r.Origin[2]);
#else
    const bool same = std::bit_cast<uint64_t>(origin.x) == std::bit_cast<uint64_t>(r.Origin[0]) &&
                      std::bit_cast<uint64_t>(origin.y) == std::bit_cast<uint64_t>(r.Origin[1]) &&
                      std::bit_cast<uint64_t>(origin.z) == std::bit_cast<uint64_t>(r.Origin[2]);
#endif
    if (!same || negative != r.Negative)
        Prepare_Origin(r, origin, faces);
    Prepare_Direction(r, direction, negative, faces);
}
