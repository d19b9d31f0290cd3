// A bounding volume hierarchy over boxes, built once with the surface area
// heuristic and walked without recursion.
//
// Nodes sit in one flat array of halves. A node of up to four children is
// one half, which holds their boxes side by side, so that they are tested
// all at once; a node of five to eight takes the room of two halves and
// lays its children out the same way (Bvh_Wide_Node), tested all at once
// where the processor has AVX2. A child is an inner node, a leaf (a run of
// a few ids in Ids), or absent.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "scene/bounds.h"

constexpr int BVH_WIDTH = 4; // children of a half
constexpr int BVH_MOST_CHILDREN = 2 * BVH_WIDTH; // of a node

struct alignas(64) Bvh_Node {
    // [axis][0 lower, 1 upper][child]: the children side by side, so that
    // all are tested with the same operations. The faces are single
    // precision, rounded outwards from the exact boxes (lower faces down,
    // upper faces up), so a stored box always holds the exact one. A half
    // takes 128 bytes: two cache lines.
    float Box[3][2][BVH_WIDTH];
    // Inner child: the place of its first half, Count BVH_ONE_HALF or
    // BVH_TWO_HALVES. Leaf: first entry in Ids, Count > 0. Absent: -1,
    // Count 0 (its box is empty, so no ray meets it).
    int Child[BVH_WIDTH];
    int Count[BVH_WIDTH];
};

constexpr int BVH_ONE_HALF = 0, BVH_TWO_HALVES = -1;

// A node of two halves lays its eight children out as a half does its
// four, over the room of both: a box test loads each face of all eight at
// once.
struct alignas(64) Bvh_Wide_Node {
    float Box[3][2][2 * BVH_WIDTH];
    int Child[2 * BVH_WIDTH];
    int Count[2 * BVH_WIDTH];
};
static_assert(sizeof(Bvh_Wide_Node) == 2 * sizeof(Bvh_Node));

// The node of two halves whose first is at n.
inline const Bvh_Wide_Node &Bvh_Wide(const Bvh_Node *n) { return *reinterpret_cast<const Bvh_Wide_Node *>(n); }
inline Bvh_Wide_Node &Bvh_Wide(Bvh_Node *n) { return *reinterpret_cast<Bvh_Wide_Node *>(n); }

// Child c of the node at n, of two halves or one: its place and its Count.
struct Bvh_Child_Of {
    int Child, Count;
};
inline Bvh_Child_Of Bvh_Child(const Bvh_Node *n, bool two, int c)
{
    if (two)
        return {Bvh_Wide(n).Child[c], Bvh_Wide(n).Count[c]};
    return {n->Child[c], n->Count[c]};
}
inline float Bvh_Face(const Bvh_Node *n, bool two, int axis, int side, int c)
{
    return two ? Bvh_Wide(n).Box[axis][side][c] : n->Box[axis][side][c];
}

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
    int Id;
    float Centre(int axis) const { return 0.5f * Box.B[0][axis] + 0.5f * Box.B[1][axis]; }
};

// The box in single precision, rounded outwards (for one that Bvh_Holds).
Bvh_Box Bvh_Box_Of(const Bounds &b);

// The primitives of ids, from boxes[id] (each one that Bvh_Holds). Once
// made, the boxes may go: a build needs only these.
std::vector<Bvh_Primitive> Bvh_Primitives(const std::vector<Bvh_Box> &boxes, const std::vector<int> &ids);
std::vector<Bvh_Primitive> Bvh_Primitives(const std::vector<Bounds> &boxes, const std::vector<int> &ids);

// Beyond this magnitude (2^100) of a face or of a ray's origin, the walk
// tests boxes in double precision; within it, in single precision (see
// Box_Ray).
constexpr double BVH_SINGLE_RANGE = 1.2676506002282294e30;

// How the build weighs leaves: the cost of a primitive's test in box tests
// (the surface area heuristic's weight of a leaf), and the most primitives
// a leaf holds (unless their centres cannot be told apart, or the tree is
// as deep as it goes). A run of at most Most primitives stays a leaf where
// no split pays for its box test. The defaults are the object index's: an
// object is tested through its operations.
struct Bvh_Leaves {
    double Primitive_Cost = 4.0;
    int Most = 4;
};

// The fewest ids of a tree whose nodes have up to eight children.
constexpr size_t BVH_WIDE_FROM = 4096;

struct Bvh {
    // Nodes[0] is the root's first half, laid out depth first (see the
    // builder); a tree whose ids all fit one leaf has a root of one half
    // with that leaf as its only child.
    std::unique_ptr<Bvh_Node[]> Nodes;
    std::unique_ptr<int[]> Ids;
    size_t Size = 0; // ids
    size_t Node_Count = 0; // halves in the tree (the room made for them may be more)
    int Root_Halves = BVH_ONE_HALF; // the root's Count, as a parent would give it
    // Whether its nodes may have eight children (BVH_WIDE_FROM ids or more)
    // rather than four.
    bool Wide = false;
    // Whether every face lies within BVH_SINGLE_RANGE.
    bool Single = false;

    // boxes[id] is the box of id, for each of ids, one that Bvh_Holds. With threads
    // above 1 the top of the tree is built on that many threads (the tree is
    // the same).
    void Build(const std::vector<Bounds> &boxes, const std::vector<int> &ids, int threads = 1)
    {
        Build(Bvh_Primitives(boxes, ids), threads);
    }
    // The same from the primitives, which the build takes over and frees,
    // with leaves as given.
    void Build(std::vector<Bvh_Primitive> &&prims, int threads = 1, const Bvh_Leaves &leaves = {});
    bool Empty() const { return Size == 0; }
    // The nodes moved into room of just their number, in the same order:
    // for a tree that is kept long (a mesh's), the room of a big build's
    // parts is never wholly used.
    void Compact();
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
//
// The box test in double precision takes the depths (face - Origin) x
// Inverse. The one in single precision is made never to miss a box that the
// double one meets: its origin is moved past the exact one to the side that
// moves each face's depth the safe way (near faces nearer, far faces
// farther), its inverses are shrunk (near faces) or stretched (far faces) by
// 2^-20, which outweighs the rounding of its two operations and of the
// double test's, and a far depth that is not a number (0 x an infinite
// inverse) counts as infinitely far. It may meet a few boxes that the double
// test passes by, never the other way round.
struct Box_Ray {
    double Origin[3];
    double Direction[3]; // the double test makes its inverse (Bvh_Inverse)
    // Offsets in a half's Box (seen as 24 floats) of the near and far faces
    // of child 0 along each axis; the other children's follow them. In a
    // node of two halves (Bvh_Wide_Node) they lie twice as far.
    int Near[3], Far[3];
#if defined(__SSE2__)
    // The same ray for the single-precision test, each axis's figure in
    // all four places.
    __m128 Near_Origin[3], Far_Origin[3], Near_Inverse[3], Far_Inverse[3];
#endif
    bool Single; // whether its origin lies within BVH_SINGLE_RANGE
    // The signs of its direction: bit a set where component a is below 0.
    int Negative;
};

void Prepare_Box_Ray(Box_Ray &r, const Vector &origin, const Vector &direction);
// Prepare_Box_Ray again, for an r that was prepared before: where the
// origin is r's own to the bit and the direction's signs are those of r's,
// the figures of the origin stay as they are (they are the same) and only
// those of the direction are made. Rays from one point (a frame's primary
// rays) are prepared in about half the work.
void Reaim_Box_Ray(Box_Ray &r, const Vector &origin, const Vector &direction);

// The inverse of a component of a ray's direction for the double test.
double Bvh_Inverse(double d);

inline double Larger(double a, double b) { return a > b ? a : b; }
inline double Smaller(double a, double b) { return a < b ? a : b; }

// The smallest float at or above v (an infinity above the range); v when
// it is not a number.
inline float Bvh_Float_Up(double v)
{
    // Without branches: whether v rounds down is anybody's guess. A float
    // below v is never +0 above a positive v that rounds to 0 (that is
    // +0, whose next float up is the least one), nor an infinity.
    const float f = float(v);
    const uint32_t bits = std::bit_cast<uint32_t>(f);
    const uint32_t up = uint32_t(double(f) < v), negative = bits >> 31;
    return std::bit_cast<float>(bits + up - 2 * (up & negative));
}

// Deep trees end in leaves, so that a walk's stack cannot overflow: every
// level of the tree is at least one halving of its parent's run, and a walk
// keeps at most BVH_MOST_CHILDREN - 1 children of each level on its stack.
constexpr int BVH_MAX_DEPTH = 60;
constexpr int BVH_STACK = (BVH_MOST_CHILDREN - 1) * (BVH_MAX_DEPTH + 2);

// The box test of a walk in double precision, the one the single-precision
// test stands for: the ray copied into locals so that the compiler keeps it
// in registers across the calls of the visitor.
struct Bvh_Double_Test {
    using Depth = double;
    using Limit = double;
    double Ox, Oy, Oz, Ix, Iy, Iz;
    int Nx, Ny, Nz, Fx, Fy, Fz;
    explicit Bvh_Double_Test(const Box_Ray &r)
        : Ox(r.Origin[0]), Oy(r.Origin[1]), Oz(r.Origin[2]), Ix(Bvh_Inverse(r.Direction[0])),
          Iy(Bvh_Inverse(r.Direction[1])), Iz(Bvh_Inverse(r.Direction[2])),
          Nx(r.Near[0]), Ny(r.Near[1]), Nz(r.Near[2]), Fx(r.Far[0]), Fy(r.Far[1]), Fz(r.Far[2])
    {
    }
    static double Limit_Of(double limit) { return limit; }
    static bool Beyond(double entry, double limit) { return entry > limit; }
    // The children of the node at n (of two halves or one) whose boxes the
    // ray meets at some depth in [0, limit] (bit c for child c), and the
    // depths at which it enters them (below 0 when it starts inside).
    [[gnu::always_inline]] unsigned Meet(const Bvh_Node *n, bool two, double limit,
                                         double entry[BVH_MOST_CHILDREN]) const
    {
        // A node of two halves has its faces twice as far apart.
        const int s = two ? 2 : 1;
        const float *b = &n->Box[0][0][0];
        unsigned meets = 0;
        for (int c = 0; c < s * BVH_WIDTH; c++) {
            double x0 = (b[s * Nx + c] - Ox) * Ix, x1 = (b[s * Fx + c] - Ox) * Ix;
            double y0 = (b[s * Ny + c] - Oy) * Iy, y1 = (b[s * Fy + c] - Oy) * Iy;
            double z0 = (b[s * Nz + c] - Oz) * Iz, z1 = (b[s * Fz + c] - Oz) * Iz;
            double near = Larger(Larger(x0, y0), z0);
            double far = Smaller(Smaller(Smaller(x1, y1), z1), limit);
            meets |= unsigned(near <= far && far >= 0.0) << c;
            entry[c] = near;
        }
        return meets;
    }
};

#if defined(__SSE2__)
// The box test in single precision, four children at once (see Box_Ray).
// Entry depths are those of the test, never below 0.
struct Bvh_Single_Test {
    using Depth = float;
    using Limit = __m128;
    // Read where it was prepared: a copy would cost as much as a few
    // nodes' tests.
    const Box_Ray &R;
    explicit Bvh_Single_Test(const Box_Ray &r) : R(r) {}
    // A limit that is not a number, or below 0, leaves every box to be met.
    static __m128 Limit_Of(double limit)
    {
        return _mm_set1_ps(limit >= 0.0 ? Bvh_Float_Up(limit) : HUGE_VALF);
    }
    static bool Beyond(float entry, __m128 limit) { return entry > _mm_cvtss_f32(limit); }
    [[gnu::always_inline]] unsigned Meet(const Bvh_Node *n, bool two, __m128 limit,
                                         float entry[BVH_MOST_CHILDREN]) const
    {
        const float *b = &n->Box[0][0][0];
        if (!two)
            return Meet(b, 1, limit, entry);
        // Each face of the eight, four at a time.
        return Meet(b, 2, limit, entry) | Meet(b + BVH_WIDTH, 2, limit, entry + BVH_WIDTH) << BVH_WIDTH;
    }
    // Four children whose faces lie as a half's do, s times as far apart.
    [[gnu::always_inline]] unsigned Meet(const float *b, int s, __m128 limit, float entry[BVH_WIDTH]) const
    {
        // Written out: a loop over the axes is not unrolled.
        auto depths = [&](int a, __m128 &tn, __m128 &tf) __attribute__((always_inline)) {
            tn = _mm_mul_ps(_mm_sub_ps(_mm_load_ps(b + s * R.Near[a]), R.Near_Origin[a]), R.Near_Inverse[a]);
            tf = _mm_mul_ps(_mm_sub_ps(_mm_load_ps(b + s * R.Far[a]), R.Far_Origin[a]), R.Far_Inverse[a]);
        };
        __m128 nx, fx, ny, fy, nz, fz;
        depths(0, nx, fx);
        depths(1, ny, fy);
        depths(2, nz, fz);
        // The second operand wins where either is not a number. Only far
        // depths can be one; one passed over counts as infinitely far, and
        // the last operand, with the limit, is always a number.
        const __m128 near = _mm_max_ps(_mm_max_ps(nx, ny), _mm_max_ps(nz, _mm_setzero_ps()));
        const __m128 far = _mm_min_ps(_mm_min_ps(fx, fy), _mm_min_ps(fz, limit));
        _mm_storeu_ps(entry, near);
        return unsigned(_mm_movemask_ps(_mm_cmple_ps(near, far)));
    }
};
#if defined(__x86_64__) || defined(__i386__)
// The same test for machines with AVX2 (chosen at run time: see
// Bvh_Wide_Chosen): a node of two halves is tested all at once, eight
// children, with the same operations in the same order as Bvh_Single_Test's
// (the property test holds them to the same bits).
struct Bvh_Wide_Test {
    using Depth = float;
    using Limit = __m256;
    // Read where it was prepared, as Bvh_Single_Test reads it.
    const Box_Ray &R;
    explicit Bvh_Wide_Test(const Box_Ray &r) : R(r) {}
    [[gnu::always_inline, gnu::target("avx2")]] static inline __m256 Limit_Of(double limit)
    {
        return _mm256_set1_ps(limit >= 0.0 ? Bvh_Float_Up(limit) : HUGE_VALF);
    }
    [[gnu::always_inline, gnu::target("avx2")]] static inline bool Beyond(float entry, __m256 limit)
    {
        return entry > _mm256_cvtss_f32(limit);
    }
    [[gnu::always_inline, gnu::target("avx2")]] inline unsigned Meet(const Bvh_Node *n, bool two, __m256 limit,
                                                                     float entry[BVH_MOST_CHILDREN]) const
    {
        const float *b = &n[0].Box[0][0][0];
        // A node of one half: the test of four, with its figures.
        if (!two)
            return Bvh_Single_Test(R).Meet(b, 1, _mm256_castps256_ps128(limit), entry);
        // A node of two halves has its faces twice as far apart; each
        // prepared figure is loaded into both halves of the eight places.
        auto depths = [&](int a, __m256 &tn, __m256 &tf) __attribute__((always_inline, target("avx2"))) {
            tn = _mm256_mul_ps(_mm256_sub_ps(_mm256_load_ps(b + 2 * R.Near[a]), _mm256_broadcast_ps(&R.Near_Origin[a])),
                               _mm256_broadcast_ps(&R.Near_Inverse[a]));
            tf = _mm256_mul_ps(_mm256_sub_ps(_mm256_load_ps(b + 2 * R.Far[a]), _mm256_broadcast_ps(&R.Far_Origin[a])),
                               _mm256_broadcast_ps(&R.Far_Inverse[a]));
        };
        __m256 nx, fx, ny, fy, nz, fz;
        depths(0, nx, fx);
        depths(1, ny, fy);
        depths(2, nz, fz);
        const __m256 near = _mm256_max_ps(_mm256_max_ps(nx, ny), _mm256_max_ps(nz, _mm256_setzero_ps()));
        const __m256 far = _mm256_min_ps(_mm256_min_ps(fx, fy), _mm256_min_ps(fz, limit));
        _mm256_storeu_ps(entry, near);
        return unsigned(_mm256_movemask_ps(_mm256_cmp_ps(near, far, _CMP_LE_OQ)));
    }
};

// Whether walks take Bvh_Wide_Test: set once at start where the machine has
// AVX2 (tests may clear it to walk with the narrower test).
extern bool Bvh_Wide_Chosen;
#define BVH_HAS_WIDE_TEST 1
#endif
#endif

// Whether a visit returns bool (and so can end the walk).
template <class Visit> constexpr bool Bvh_Visit_Stops()
{
    if constexpr (requires(Visit &v) { v.Leaf(0, 0); })
        return std::is_same_v<decltype(std::declval<Visit &>().Leaf(0, 0)), bool>;
    else
        return std::is_same_v<decltype(std::declval<Visit &>()(0)), bool>;
}

#define BVH_WALK Bvh_Walk_With
#define BVH_WALK_TARGET [[gnu::always_inline]]
#include "index/bvh_walk.h"
#undef BVH_WALK
#undef BVH_WALK_TARGET

#if defined(BVH_HAS_WIDE_TEST)
#define BVH_WALK Bvh_Walk_With_Wide
#define BVH_WALK_TARGET [[gnu::always_inline, gnu::target("avx2")]]
#include "index/bvh_walk.h"
#undef BVH_WALK
#undef BVH_WALK_TARGET

// The walk with the wide test, made for AVX2 with the visits in it.
template <bool In_Order, class Visit>
[[gnu::target("avx2")]] bool Bvh_Walk_Wide(const Bvh &bvh, const Box_Ray &box_ray, const double &limit, Visit &visit)
{
    return Bvh_Walk_With_Wide<In_Order, true>(bvh, Bvh_Wide_Test(box_ray), limit, visit);
}
#endif

// The walk in double precision, which few rays take: kept out of the way.
template <bool In_Order, class Visit>
[[gnu::noinline]] bool Bvh_Walk_In_Double(const Bvh &bvh, const Box_Ray &box_ray, const double &limit, Visit &visit)
{
    return Bvh_Walk_With<In_Order, true>(bvh, Bvh_Double_Test(box_ray), limit, visit);
}

#if defined(__SSE2__)
// The walk of a Wide tree four children at a time, for machines without
// AVX2: kept out of the way of the walk of trees of four-wide nodes.
template <bool In_Order, class Visit>
[[gnu::noinline]] bool Bvh_Walk_Two_Halves(const Bvh &bvh, const Box_Ray &box_ray, const double &limit, Visit &visit)
{
    return Bvh_Walk_With<In_Order, true>(bvh, Bvh_Single_Test(box_ray), limit, visit);
}
#endif

// Calls visit(id) for the ids of every leaf whose box the ray meets within
// [0, limit] (or visit.Leaf(first, count) once for each such leaf, with its
// places in Ids, where the visitor has Leaf), where limit is re-read after
// each visit: visit may lower it (the depth of the nearest hit so far), and
// boxes entered beyond it are skipped. Nearer children are walked first. A visit that returns bool ends
// the walk by returning true, and the walk then returns true. Every box
// that the test in double precision meets is met; the test in single
// precision, taken where it holds (see Box_Ray), may meet a few more.
template <bool In_Order = true, class Visit>
[[gnu::always_inline]] inline bool Bvh_Walk(const Bvh &bvh, const Box_Ray &box_ray, const double &limit, Visit visit)
{
    if (bvh.Empty())
        return false;
#if defined(__SSE2__)
    if (bvh.Single && box_ray.Single) {
        if (!bvh.Wide)
            return Bvh_Walk_With<In_Order, false>(bvh, Bvh_Single_Test(box_ray), limit, visit);
#if defined(BVH_HAS_WIDE_TEST)
        if (Bvh_Wide_Chosen)
            return Bvh_Walk_Wide<In_Order>(bvh, box_ray, limit, visit);
#endif
        return Bvh_Walk_Two_Halves<In_Order>(bvh, box_ray, limit, visit);
    }
#endif
    return Bvh_Walk_In_Double<In_Order>(bvh, box_ray, limit, visit);
}

// The same in whatever order the walk finds cheapest: for visits whose
// outcome does not hang on their order.
template <class Visit>
[[gnu::always_inline]] inline bool Bvh_Walk_Any_Order(const Bvh &bvh, const Box_Ray &box_ray, const double &limit,
                                                      Visit visit)
{
    return Bvh_Walk<false>(bvh, box_ray, limit, visit);
}

// Calls visit(id) for the ids of every leaf whose box, grown by pad on
// every side, holds the point p (x, y, z), in no particular order.
template <class Visit> void Bvh_Walk_Point(const Bvh &bvh, const double p[3], double pad, Visit visit)
{
    if (bvh.Empty())
        return;
    const Bvh_Node *nodes = bvh.Nodes.get();
    Bvh_Child_Of stack[BVH_STACK];
    int top = 0;
    Bvh_Child_Of current = {0, bvh.Root_Halves};
    for (;;) {
        const Bvh_Node *n = nodes + current.Child;
        const bool two = current.Count == BVH_TWO_HALVES;
        for (int c = 0; c < (two ? BVH_MOST_CHILDREN : BVH_WIDTH); c++) {
            // An absent child's box is empty: with any pad its faces give
            // no number that holds the point.
            bool holds = true;
            for (int a = 0; a < 3; a++)
                holds = holds && p[a] >= double(Bvh_Face(n, two, a, 0, c)) - pad &&
                        p[a] <= double(Bvh_Face(n, two, a, 1, c)) + pad;
            if (!holds)
                continue;
            const Bvh_Child_Of child = Bvh_Child(n, two, c);
            if (child.Count > 0) {
                for (int k = 0; k < child.Count; k++)
                    visit(bvh.Ids[size_t(child.Child + k)]);
            } else {
                stack[top++] = child;
            }
        }
        if (top == 0)
            return;
        current = stack[--top];
    }
}
