// The object index: the hierarchy's walk against testing every box, the
// boxes of the shapes against the hits the shapes report, and a ray that is
// not made of numbers.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <set>
#include <vector>

#include "index/index.h"
#include "scene/bounds.h"
#include "index/bvh.h"
#include "language/scene_files.h"
#include "render/render_fixtures.h"
#include "scene/csg.h"
#include "shapes/triangle.h"

namespace {

// Where the ray enters the box within [0, limit], or nothing (the plain
// slab test).
bool Meets(const Bounds &b, const Vector &o, const Vector &d, double limit, double &entry)
{
    double t0 = 0.0, t1 = limit;
    const double lo[3] = {b.Lower.x, b.Lower.y, b.Lower.z}, hi[3] = {b.Upper.x, b.Upper.y, b.Upper.z};
    const double oo[3] = {o.x, o.y, o.z}, dd[3] = {d.x, d.y, d.z};
    for (int a = 0; a < 3; a++) {
        if (dd[a] == 0.0) {
            if (oo[a] < lo[a] || oo[a] > hi[a])
                return false;
            continue;
        }
        double n = (lo[a] - oo[a]) / dd[a], f = (hi[a] - oo[a]) / dd[a];
        if (n > f)
            std::swap(n, f);
        t0 = std::max(t0, n);
        t1 = std::min(t1, f);
    }
    entry = t0;
    return t0 <= t1;
}

void Expect_Walks_Find_Every_Box()
{
    std::mt19937 random(7);
    std::uniform_real_distribution<double> place(-10.0, 10.0), size(0.0, 1.5), unit(-1.0, 1.0);
    // The last tree is big enough for nodes of eight children.
    for (int count : {1, 2, 5, 40, 3000, int(BVH_WIDE_FROM) + 100}) {
        SCOPED_TRACE(count);
        std::vector<Bounds> boxes;
        std::vector<int> ids;
        for (int i = 0; i < count; i++) {
            Vector c{place(random), place(random), place(random)};
            // Some boxes twice, so that entries tie; some flat.
            if (i % 7 == 3)
                c = boxes[size_t(i - 1)].Lower;
            double s = i % 11 == 5 ? 0.0 : size(random);
            boxes.push_back({c, {c.x + s, c.y + size(random), c.z + s}});
            ids.push_back(i);
        }
        Bvh bvh;
        bvh.Build(boxes, ids, 4);
        EXPECT_EQ(bvh.Wide, size_t(count) >= BVH_WIDE_FROM);
        for (int r = 0; r < 300; r++) {
            Vector o{place(random), place(random), place(random)};
            // The walk of a point finds every box that holds it.
            const double point[3] = {o.x, o.y, o.z};
            std::set<int> holding;
            Bvh_Walk_Point(bvh, point, 0.0, [&](int id) { holding.insert(id); });
            for (int i = 0; i < count; i++) {
                const Bounds &b = boxes[size_t(i)];
                if (o.x >= b.Lower.x && o.x <= b.Upper.x && o.y >= b.Lower.y && o.y <= b.Upper.y &&
                    o.z >= b.Lower.z && o.z <= b.Upper.z) {
                    EXPECT_EQ(holding.count(i), 1u) << "point " << r << " box " << i;
                }
            }
            Vector d = VNormalize({unit(random), unit(random), r % 5 == 0 ? 0.0 : unit(random)});
            double limit = r % 3 == 0 ? HUGE_VAL : 8.0;
            Box_Ray box_ray;
            Prepare_Box_Ray(box_ray, o, d);

            std::multiset<int> walked;
            Bvh_Walk(bvh, box_ray, limit, [&](int id) { walked.insert(id); });
            std::set<int> met;
            for (int i = 0; i < count; i++) {
                double entry;
                if (Meets(boxes[size_t(i)], o, d, limit, entry))
                    met.insert(i);
            }
            // Every box met is walked, once; leaves may bring along a
            // neighbour the ray passes by.
            for (int i : met)
                EXPECT_EQ(walked.count(i), 1u) << "ray " << r << " box " << i;
            EXPECT_EQ(std::set<int>(walked.begin(), walked.end()).size(), walked.size());
            // In any order, the same leaves.
            std::multiset<int> any;
            Bvh_Walk_Any_Order(bvh, box_ray, limit, [&](int id) { any.insert(id); });
            EXPECT_EQ(any, walked) << "ray " << r;

            // The nearest box entry, taking each box's entry as its hit and
            // lowering the limit as the walk goes.
            double best = HUGE_VAL;
            int best_id = -1;
            Bvh_Walk(bvh, box_ray, best, [&](int id) {
                double entry;
                if (Meets(boxes[size_t(id)], o, d, HUGE_VAL, entry) &&
                    (entry < best || (entry == best && id < best_id)))
                    best = entry, best_id = id;
            });
            double expected = HUGE_VAL;
            int expected_id = -1;
            for (int i : std::set<int>(met)) {
                double entry;
                Meets(boxes[size_t(i)], o, d, HUGE_VAL, entry);
                if (entry < expected)
                    expected = entry, expected_id = i;
            }
            if (limit == HUGE_VAL) {
                EXPECT_EQ(best_id, expected_id) << "ray " << r;
            }
        }
    }
}

TEST(Bvh, WalkFindsEveryBoxTheRayMeetsAndTheNearestFirstInIdOrderOnTies)
{
    Expect_Walks_Find_Every_Box();
#if defined(BVH_HAS_WIDE_TEST)
    // The machine's choice of box test above; the SSE one here.
    if (Bvh_Wide_Chosen) {
        Bvh_Wide_Chosen = false;
        Expect_Walks_Find_Every_Box();
        Bvh_Wide_Chosen = true;
    }
#endif
}

#if defined(BVH_HAS_WIDE_TEST)
// The AVX2 test, from functions made for the machines it is chosen on.
[[gnu::target("avx2")]] unsigned Wide_Meet(const Box_Ray &r, const Bvh_Node *node, bool two, double limit,
                                           float *entry)
{
    return Bvh_Wide_Test(r).Meet(node, two, Bvh_Wide_Test::Limit_Of(limit), entry);
}

[[gnu::target("avx2")]] bool Wide_Beyond(float entry, double limit)
{
    return Bvh_Wide_Test::Beyond(entry, Bvh_Wide_Test::Limit_Of(limit));
}
#endif

// The walk's single-precision box test never misses a box that the test
// in double precision meets, nor leaves one on the stack as entered beyond
// a limit the double test would take it within: rays that start on faces,
// graze them, run along them, have components of 0, of either sign, or tiny,
// and origins a float cannot hold.
TEST(Bvh, SinglePrecisionTestMeetsEveryBoxTheDoubleTestMeets)
{
#if defined(__SSE2__)
    std::mt19937 random(11);
    std::uniform_real_distribution<double> place(-3.0, 3.0), unit(-1.0, 1.0);
    std::uniform_int_distribution<int> pick(0, 9);
    const double faces[] = {-1.0, -0.1, 0.0, 0.3, 1.0 / 3.0, 2.0, 1e-30, 1e6};
    auto face = [&] { return pick(random) < 5 ? faces[pick(random) % 8] : place(random); };
    auto component = [&](double v) {
        switch (pick(random)) {
        case 0: return 0.0;
        case 1: return -0.0;
        case 2: return v * 1e-200;
        case 3: return v * 1e-40;
        default: return v;
        }
    };
#if defined(BVH_HAS_WIDE_TEST)
    const bool wide_test = Bvh_Wide_Chosen;
#endif
    int met = 0, tested = 0;
    for (int k = 0; k < 20000; k++) {
        // A node of two halves, and one of one half with its first four
        // children.
        Bvh_Wide_Node two_halves;
        Bvh_Node one_half;
        for (int c = 0; c < BVH_MOST_CHILDREN; c++)
            for (int a = 0; a < 3; a++) {
                float lo = float(face()), hi = pick(random) == 0 ? lo : float(face());
                two_halves.Box[a][0][c] = std::min(lo, hi);
                two_halves.Box[a][1][c] = std::max(lo, hi);
                if (c < BVH_WIDTH) {
                    one_half.Box[a][0][c] = two_halves.Box[a][0][c];
                    one_half.Box[a][1][c] = two_halves.Box[a][1][c];
                }
            }
        // The origin on a face, a hair beside one, or anywhere; the ray
        // aimed at a corner or an edge of a box, or anywhere.
        const float *b = &two_halves.Box[0][0][0];
        double o[3];
        for (int a = 0; a < 3; a++) {
            double f = b[a * 16 + pick(random) % 16];
            int how = pick(random);
            o[a] = how < 3 ? f : how < 5 ? std::nextafter(f, how == 3 ? HUGE_VAL : -HUGE_VAL) : how < 6 ? f + 1e-12 : place(random);
        }
        const int aim = (pick(random) * 10 + pick(random)) % BVH_MOST_CHILDREN;
        double p[3];
        for (int a = 0; a < 3; a++)
            p[a] = pick(random) < 7 ? b[a * 16 + (pick(random) & 1) * 8 + aim] : place(random);
        double limit_at = std::sqrt((p[0] - o[0]) * (p[0] - o[0]) + (p[1] - o[1]) * (p[1] - o[1]) + (p[2] - o[2]) * (p[2] - o[2]));
        Vector d = pick(random) < 6 && limit_at > 0.0 ? VNormalize({p[0] - o[0], p[1] - o[1], p[2] - o[2]})
                                                      : VNormalize({unit(random), unit(random), unit(random)});
        d = {component(d.x), component(d.y), component(d.z)};
        if (d.x == 0.0 && d.y == 0.0 && d.z == 0.0)
            d.x = 1.0;
        Box_Ray r;
        Prepare_Box_Ray(r, {o[0], o[1], o[2]}, d);
        ASSERT_TRUE(r.Single);
        const double limits[] = {HUGE_VAL, 2.0, 0.0, limit_at, std::nextafter(limit_at, 0.0)};
        for (bool two : {true, false})
            for (double limit : limits) {
                const Bvh_Node *node = two ? reinterpret_cast<const Bvh_Node *>(&two_halves) : &one_half;
                const int children = two ? BVH_MOST_CHILDREN : BVH_WIDTH;
                double wide[BVH_MOST_CHILDREN];
                float narrow[BVH_MOST_CHILDREN];
                unsigned exact = Bvh_Double_Test(r).Meet(node, two, limit, wide);
                const __m128 bound = Bvh_Single_Test::Limit_Of(limit);
                unsigned single = Bvh_Single_Test(r).Meet(node, two, bound, narrow);
#if defined(BVH_HAS_WIDE_TEST)
                // The AVX2 test answers as the SSE one does, bit for bit.
                if (wide_test) {
                    float eight[BVH_MOST_CHILDREN];
                    ASSERT_EQ(Wide_Meet(r, node, two, limit, eight), single) << "ray " << k << " limit " << limit;
                    for (int c = 0; c < children; c++)
                        ASSERT_EQ(std::bit_cast<uint32_t>(eight[c]), std::bit_cast<uint32_t>(narrow[c]));
                    for (double lower : limits)
                        ASSERT_EQ(Wide_Beyond(narrow[0], lower),
                                  Bvh_Single_Test::Beyond(narrow[0], Bvh_Single_Test::Limit_Of(lower)));
                }
#endif
                tested += children;
                for (int c = 0; c < children; c++) {
                    if ((exact >> c & 1) == 0)
                        continue;
                    met++;
                    EXPECT_TRUE(single >> c & 1) << "ray " << k << " child " << c << " limit " << limit;
                    for (double lower : limits) {
                        if (lower >= 0.0 && wide[c] <= lower) {
                            EXPECT_FALSE(Bvh_Single_Test::Beyond(narrow[c], Bvh_Single_Test::Limit_Of(lower)))
                                << "ray " << k << " child " << c;
                        }
                    }
                }
            }
    }
    // The cases are not all misses.
    EXPECT_GT(met, tested / 16);
#else
    GTEST_SKIP() << "no single-precision test on this machine";
#endif
}

// A box in single precision holds the exact one, and no float box inside
// that holds it: each face is the nearest float on its outer side (itself
// where it is a float), zeros and faces near the ends of the range too.
TEST(Bvh, BoxesAreRoundedOutwardsToTheNearestFloats)
{
    std::mt19937 random(5);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::uniform_int_distribution<int> pick(0, 5);
    auto face = [&]() {
        switch (pick(random)) {
        case 0: return 0.0;
        case 1: return double(float(unit(random)));
        case 2: return unit(random) * 1e-40;
        case 3: return unit(random) * 3e38;
        default: return unit(random) * 1000.0;
        }
    };
    for (int k = 0; k < 20000; k++) {
        const double v[6] = {face(), face(), face(), face(), face(), face()};
        const Bvh_Box box = Bvh_Box_Of({{v[0], v[1], v[2]}, {v[3], v[4], v[5]}});
        for (int a = 0; a < 3; a++) {
            const float lower = box.B[0][a], upper = box.B[1][a];
            EXPECT_LE(double(lower), v[a]);
            EXPECT_GT(double(std::nextafter(lower, HUGE_VALF)), v[a]) << v[a];
            EXPECT_GE(double(upper), v[3 + a]);
            EXPECT_LT(double(std::nextafter(upper, -HUGE_VALF)), v[3 + a]) << v[3 + a];
        }
    }
}

// The tree holds a box whose every face a float holds, whichever face it is.
TEST(Bvh, HoldsBoxesWithinTheRangeOfFloats)
{
    const double most = std::numeric_limits<float>::max();
    const struct {
        double Face;
        bool Held;
    } cases[] = {{0.0, true}, {-0.0, true}, {most, true}, {-most, true}, {1e-300, true},
                 {std::nextafter(most, HUGE_VAL), false}, {-1e39, false}, {HUGE_VAL, false},
                 {-HUGE_VAL, false}, {std::nan(""), false}};
    for (const auto &c : cases)
        for (int at = 0; at < 6; at++) {
            double faces[6] = {-1.0, -2.0, -3.0, 1.0, 2.0, 3.0};
            faces[at] = c.Face;
            EXPECT_EQ(Bvh_Holds({{faces[0], faces[1], faces[2]}, {faces[3], faces[4], faces[5]}}), c.Held)
                << c.Face << " at " << at;
        }
}

// Boxes or rays beyond the range of the single-precision test are walked in
// double precision: the walk still finds every box the ray meets.
TEST(Bvh, FacesAndOriginsBeyondSinglePrecisionAreWalkedInDouble)
{
    std::vector<Bounds> boxes;
    std::vector<int> ids;
    for (int i = 0; i < 40; i++) {
        double x = i * 2.0;
        boxes.push_back({{x, 0, 0}, {x + 1, 1, 1}});
        ids.push_back(i);
    }
    for (double far : {1.0, 1e35}) {
        std::vector<Bounds> all = boxes;
        all.push_back({{far, -far, -far}, {2 * far, far, far}});
        std::vector<int> all_ids = ids;
        all_ids.push_back(40);
        Bvh bvh;
        bvh.Build(all, all_ids);
        EXPECT_EQ(bvh.Single, far < 1e30);
        for (double start : {-1.0, -1e31}) {
            Box_Ray r;
            Prepare_Box_Ray(r, {start, 0.5, 0.5}, {1, 0, 0});
            EXPECT_EQ(r.Single, start > -1e30);
            std::set<int> walked;
            Bvh_Walk(bvh, r, HUGE_VAL, [&](int id) { walked.insert(id); });
            for (int i = 0; i <= 40; i++)
                EXPECT_EQ(walked.count(i), 1u) << "far " << far << " start " << start << " box " << i;
        }
    }
}

// A light's test turns away no ray that meets its box within the limit:
// rays from near and far (inside the box too) aimed at points of the box,
// its corners and faces among them, with the limit at the entry itself.
TEST(Light_Member, NoRayThatMeetsTheBoxIsTurnedAway)
{
    std::mt19937 random(11);
    std::uniform_real_distribution<double> unit(-1.0, 1.0), share(0.0, 1.0);
    int met = 0, turned_away = 0;
    for (double scale : {1e-3, 1.0, 1e3, 1e6}) {
        for (int b = 0; b < 200; b++) {
            const Vector lower{unit(random) * scale, unit(random) * scale, unit(random) * scale};
            // Some boxes flat along an axis.
            const Vector size{share(random) * scale, b % 5 == 0 ? 0.0 : share(random) * scale, share(random) * scale};
            const Bounds box{lower, VAdd(lower, size)};
            const Light_Member light = Make_Light_Member(0, Bvh_Box_Of(box));
            for (int r = 0; r < 50; r++) {
                // A corner, a point on a face, or one inside.
                Vector aim = lower;
                double along[3] = {share(random), share(random), share(random)};
                if (r % 3 == 0)
                    for (double &a : along)
                        a = a < 0.5 ? 0.0 : 1.0;
                else if (r % 3 == 1)
                    along[r % 2] = 0.0;
                aim = VAdd(aim, {size.x * along[0], size.y * along[1], size.z * along[2]});
                const double from = scale * (r % 4 == 0 ? 0.3 : 20.0);
                Ray ray{};
                ray.Initial = VAdd(aim, {unit(random) * from, unit(random) * from, unit(random) * from});
                ray.Direction = r % 7 == 0 ? VNormalize({unit(random), unit(random), unit(random)})
                                           : VNormalize(VSub(aim, ray.Initial));
                double entry;
                if (!Meets(box, ray.Initial, ray.Direction, HUGE_VAL, entry)) {
                    turned_away += !Light_May_Be_Met(light, &ray, HUGE_VAL);
                    continue;
                }
                met++;
                const double limit = std::max(entry, 0.0);
                EXPECT_TRUE(Light_May_Be_Met(light, &ray, limit)) << "scale " << scale << " box " << b << " ray " << r;
                EXPECT_TRUE(Light_May_Be_Met(light, &ray, HUGE_VAL));
            }
        }
    }
    EXPECT_GT(met, 30000);
    // It is a test: rays that pass by are turned away.
    EXPECT_GT(turned_away, 1000);
}

// The frame's lights, and only they, are kept out of the trees: plain
// triangles (kept in compact records, which have no light flag), a full
// object, a light in a composite and one without a box stay where they were.
using Index_Scene = Scene_Files;

TEST_F(Index_Scene, OnlyTheFramesBoundedLightsAreKeptOutOfTheTrees)
{
    std::string text = "OBJECT SPHERE <0 5 0> 0.1 END_SPHERE LIGHT_SOURCE END_OBJECT\n";
    for (int i = 0; i < 20; i++)
        text += "OBJECT TRIANGLE <" + std::to_string(i) + " 0 0> <" + std::to_string(i + 1) + " 0 0> <" +
                std::to_string(i) + " 1 0> END_TRIANGLE TEXTURE COLOUR RED 1 END_TEXTURE END_OBJECT\n";
    text += "OBJECT SPHERE <0 0 0> 1 END_SPHERE END_OBJECT\n"
            "COMPOSITE OBJECT SPHERE <3 5 0> 0.1 END_SPHERE LIGHT_SOURCE END_OBJECT END_COMPOSITE\n"
            "OBJECT PLANE <0 1 0> 0 END_PLANE LIGHT_SOURCE END_OBJECT\n"
            "OBJECT SPHERE <0 5 9> 0.1 END_SPHERE LIGHT_SOURCE END_OBJECT\n";
    Parse_Ok(text);
    Scene_Index index(1);
    const auto &top = *static_cast<Member_Index *>(Frame.Top_Item);
    ASSERT_EQ(top.Items.size(), 25u);
    ASSERT_EQ(top.Lights.size(), 2u);
    for (const Light_Member &light : top.Lights) {
        const auto *o = static_cast<const Object *>(top.Items[size_t(light.Id)]);
        EXPECT_TRUE(o->Form == 0 && o->Light_Source_Flag && o->Shape->Type == SPHERE_TYPE);
    }
    EXPECT_EQ(top.Unbounded.size(), 1u);
    EXPECT_EQ(top.Pruned.Size, 22u);
    // The walk reaches the plain triangles through their shapes; a light
    // keeps the way that asks whether it is a light ray's own light.
    int triangles = 0;
    for (size_t place = 0; place < top.Pruned.Size; place++)
        triangles += (top.Pruned_Shapes[place] & THROUGH_MASK) == THROUGH_TRIANGLE;
    EXPECT_EQ(triangles, 20);
    EXPECT_EQ(top.Unbounded_Shapes, std::vector<uintptr_t>{THROUGH_MEMBER});
}

using Bounds_Test = Render_Test;

// Hits and inside points of every bounded kind lie in its box.
TEST_F(Bounds_Test, HitsAndInsidePointsLieInTheBox)
{
    Sphere *sphere = Test_Sphere({1, 2, 3}, 0.5);
    Plane *plane = Test_Plane({0, 1, 0}, 2);
    Triangle *triangle = Get_Triangle_Shape();
    triangle->P1 = {0, 0, 0};
    triangle->P2 = {2, 0.5, 0};
    triangle->P3 = {0.5, 2, 1};
    ASSERT_TRUE(Compute_Triangle(triangle));
    CSG *both = Get_CSG_Intersection();
    Sphere *a = Test_Sphere({0, 0, 0}, 1), *b = Test_Sphere({0.8, 0, 0}, 1);
    a->Next_Object = b;
    both->Shapes = a;
    const Item *shapes[] = {sphere, triangle, both};

    std::mt19937 random(3);
    std::uniform_real_distribution<double> place(-4.0, 4.0);
    for (const Item *item : shapes) {
        Item *shape = const_cast<Item *>(item);
        Bounds box = Item_Bounds(shape);
        ASSERT_TRUE(Is_Finite(box));
        int hits = 0;
        for (int k = 0; k < 3000; k++) {
            Ray ray = Test_Ray({place(random), place(random), place(random)},
                               VNormalize({place(random), place(random), place(random)}));
            Priority_Queue *queue = pq_new(PQ_SIZE);
            shape->Methods->All_Intersections_Method(shape, &ray, queue);
            for (Intersection *h = pq_get_highest(queue); h != nullptr; h = pq_get_highest(queue)) {
                const Vector &p = h->Point;
                EXPECT_TRUE(p.x >= box.Lower.x && p.y >= box.Lower.y && p.z >= box.Lower.z && p.x <= box.Upper.x &&
                            p.y <= box.Upper.y && p.z <= box.Upper.z);
                hits++;
                pq_delete_highest(queue);
            }
            pq_free(queue);
            Vector p = ray.Initial;
            if (shape->Methods->Inside_Method(p, shape)) {
                EXPECT_TRUE(p.x >= box.Lower.x && p.y >= box.Lower.y && p.z >= box.Lower.z && p.x <= box.Upper.x &&
                            p.y <= box.Upper.y && p.z <= box.Upper.z);
            }
        }
        EXPECT_GT(hits, 20);
    }
    // A plane is a half-space; turned over, a sphere bounds nothing.
    Bounds half = Item_Bounds(plane);
    EXPECT_FALSE(Is_Finite(half));
    EXPECT_NEAR(half.Upper.y, 2.001, 1e-6);
    EXPECT_EQ(half.Lower.y, -HUGE_VAL);
    sphere->Methods->Invert_Method(sphere);
    EXPECT_FALSE(Is_Finite(Item_Bounds(sphere)));
}

using Index_Test = Render_Test;

// A ray whose direction is not a number meets no box; the objects are
// tested anyway, as without the index.
TEST_F(Index_Test, ARayThatIsNotANumberTestsEveryObject)
{
    for (int i = 0; i < 12; i++)
        Add_Object(Test_Sphere({double(i), 0, 5}, 0.4), Plain_Texture({1, 0, 0, 0}, 1.0));
    Ray ray = Primary({0, 0, 1});
    ray.Direction.x = std::numeric_limits<double>::quiet_NaN();
    Colour plain, indexed;
    Trace(&ray, plain);
    long plain_tests = This_Thread.Stats.Ray_Sphere_Tests;
    {
        Scene_Index index(1);
        Set_Up_Render_Thread(index.Candidate_Capacity());
        Trace(&ray, indexed);
    }
    EXPECT_EQ(This_Thread.Stats.Ray_Sphere_Tests, 2 * plain_tests);
    EXPECT_EQ(std::memcmp(&plain, &indexed, sizeof plain), 0);
}

} // namespace
