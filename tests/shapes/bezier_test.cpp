// The bicubic patch: its tree and grid, the hits of every method, the hit
// table, the smooth normals, copies, transformations and the block.
#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

#include "language/scene_files.h"
#include "render/render.h"
#include "scene/prioq.h"
#include "shapes/bezier.h"
#include "shapes/surfaces_fixtures.h"
#include "textures/texture.h"

using namespace surfaces;

namespace {

class Bicubic_Patch_Test : public Scene_Files {
  protected:
    void SetUp() override
    {
        Scene_Files::SetUp();
        pq_init();
    }

    // Every hit of the ray, nearest first.
    std::vector<Intersection> Hits(Bicubic_Patch *patch, Ray &ray)
    {
        Priority_Queue *queue = pq_new(128);
        All_Bicubic_Patch_Intersections(patch, &ray, queue);
        std::vector<Intersection> hits;
        while (Intersection *hit = pq_get_highest(queue)) {
            hits.push_back(*hit);
            pq_delete_highest(queue);
        }
        pq_free(queue);
        return hits;
    }

    Bicubic_Patch *First_Patch() { return static_cast<Bicubic_Patch *>(static_cast<Object *>(Frame.Objects)->Shape); }
};

bool Same(const Vector &a, const Vector &b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

// ------------------------------------------------------------------ tree

TEST_F(Bicubic_Patch_Test, PlanarNetIsOneLeafWithItsCorners)
{
    // Inner points off the even spacing but in the plane: still one plane.
    auto planar = [](int i, int j) {
        Vector p = Flat_Point(i, j, 0.5);
        if ((i == 1 || i == 2) && (j == 1 || j == 2))
            p.x += 0.3, p.z -= 0.2;
        return p;
    };
    // Steps 0 0 make a leaf whatever the shape and the flatness.
    struct Case {
        double Flatness;
        int Steps;
        std::function<Vector(int, int)> Point;
    } cases[] = {{0.1, 3, planar}, {1e-6, 5, planar}, {0.0, 0, Wave_Point}};
    for (const Case &c : cases) {
        Bicubic_Patch *p = Make_Patch(3, c.Flatness, c.Steps, c.Steps, c.Point);
        ASSERT_EQ(p->Node_Tree.size(), 1u);
        EXPECT_EQ(p->Node_Tree[0].Node_Type, BEZIER_LEAF_NODE);
        ASSERT_EQ(p->Tree_Vertices.size(), 4u);
        const Vector corners[4] = {c.Point(0, 0), c.Point(0, 3), c.Point(3, 3), c.Point(3, 0)};
        for (int k = 0; k < 4; k++)
            EXPECT_TRUE(Same(p->Tree_Vertices[size_t(k)], corners[k])) << k;
    }
}

// U_Steps limits the halvings in v, V_Steps those in u; the children come
// (v low, u high), (v low, u low), (v high, u high), (v high, u low).
TEST_F(Bicubic_Patch_Test, TreeHalvesInTheRuleOrderDownToTheStepLimits)
{
    struct Case {
        int U_Steps, V_Steps;
        std::vector<std::pair<double, double>> Children; // (u, v) where each child's net starts
    } cases[] = {
        {1, 1, {{0.5, 0}, {0, 0}, {0.5, 0.5}, {0, 0.5}}},
        {1, 0, {{0, 0}, {0, 0.5}}},
        {0, 1, {{0.5, 0}, {0, 0}}},
    };
    for (const Case &c : cases) {
        // Flatness 0: nothing is ever flat, so every child is a leaf at depth 1.
        Bicubic_Patch *p = Make_Patch(3, 0.0, c.U_Steps, c.V_Steps, Wave_Point);
        ASSERT_EQ(p->Node_Tree.size(), 1 + c.Children.size());
        const Bezier_Node &root = p->Node_Tree[0];
        ASSERT_EQ(root.Node_Type, BEZIER_INTERIOR_NODE);
        ASSERT_EQ(size_t(root.Count), c.Children.size());
        double du = c.V_Steps > 0 ? 0.5 : 1.0, dv = c.U_Steps > 0 ? 0.5 : 1.0;
        for (int k = 0; k < root.Count; k++) {
            const Bezier_Node &leaf = p->Node_Tree[size_t(root.Data + k)];
            ASSERT_EQ(leaf.Node_Type, BEZIER_LEAF_NODE);
            auto [u, v] = c.Children[size_t(k)];
            // Corners [0][0], [0][3], [3][3], [3][0] of the half net lie on
            // the surface.
            const Vector expected[4] = {Patch_Point(p, u, v), Patch_Point(p, u, v + dv),
                                        Patch_Point(p, u + du, v + dv), Patch_Point(p, u + du, v)};
            for (int n = 0; n < 4; n++) {
                const Vector &got = p->Tree_Vertices[size_t(leaf.Data + n)];
                EXPECT_NEAR(got.x, expected[n].x, 1e-12) << k << " " << n;
                EXPECT_NEAR(got.y, expected[n].y, 1e-12) << k << " " << n;
                EXPECT_NEAR(got.z, expected[n].z, 1e-12) << k << " " << n;
            }
        }
    }

    // Depth 0 splits both ways, depth 1 only in v, depth 2 ends: 1 + 4 + 8.
    EXPECT_EQ(Make_Patch(3, 0.0, 2, 1, Wave_Point)->Node_Tree.size(), 13u);
    // A flatness that a quarter reaches stops there.
    Bicubic_Patch *coarse = Make_Patch(3, 0.5, 6, 6, Wave_Point);
    Bicubic_Patch *fine = Make_Patch(3, 0.01, 6, 6, Wave_Point);
    EXPECT_LT(coarse->Node_Tree.size(), fine->Node_Tree.size());
    EXPECT_LT(fine->Node_Tree.size(), Make_Patch(3, 0.0, 6, 6, Wave_Point)->Node_Tree.size());
}

// --------------------------------------------------------------- grids

TEST_F(Bicubic_Patch_Test, GridHoldsTheSurfaceAndTwoPlanesPerCell)
{
    Bicubic_Patch *p = Make_Patch(4, 0.1, 3, 2, Wave_Point);
    ASSERT_EQ(p->Interpolated_Grid.size(), 4u * 3u);
    ASSERT_EQ(p->Interpolated_Normals.size(), 4u * 6u);
    ASSERT_EQ(p->Interpolated_D.size(), 4u * 6u);
    ASSERT_EQ(p->Smooth_Normals.size(), 4u * 3u);
    for (int i = 0; i <= 3; i++)
        for (int j = 0; j <= 2; j++) {
            EXPECT_TRUE(Same(p->Interpolated_Grid[size_t(i * 3 + j)], Patch_Point(p, i / 3.0, j / 2.0)));
            EXPECT_TRUE(Same(p->Smooth_Normals[size_t(i * 3 + j)], Patch_Normal_At(p, i / 3.0, j / 2.0)));
        }
    // Cell (1, 1): the planes of (P00, P01, P10) and (P10, P01, P11) pass
    // through their corners.
    const Vector &p00 = p->Interpolated_Grid[4], &p01 = p->Interpolated_Grid[5];
    const Vector &p10 = p->Interpolated_Grid[7], &p11 = p->Interpolated_Grid[8];
    const Vector *triangles[2][3] = {{&p00, &p01, &p10}, {&p10, &p01, &p11}};
    for (int k = 0; k < 2; k++) {
        const Vector &n = p->Interpolated_Normals[size_t(6 + 2 + k)];
        EXPECT_NEAR(VLength(n), 1.0, 1e-12);
        for (const Vector *corner : triangles[k])
            EXPECT_NEAR(VDot(n, *corner) + p->Interpolated_D[size_t(6 + 2 + k)], 0.0, 1e-12);
    }
    // Only method 4 keeps vertex normals; methods 0 and 2 keep no grid.
    EXPECT_TRUE(Make_Patch(1, 0.1, 3, 2, Wave_Point)->Smooth_Normals.empty());
    for (int type : {0, 2}) {
        Bicubic_Patch *q = Make_Patch(type, 0.1, 3, 2, Wave_Point);
        EXPECT_TRUE(q->Interpolated_Grid.empty() && q->Node_Tree.empty()) << type;
    }

    // A cell with two equal corners has an absent triangle: a zero normal
    // and constant.
    Bicubic_Patch *pinched = Make_Patch(1, 0.1, 1, 1, [](int i, int j) {
        return i == 0 ? Vector{0, 0, 0} : Flat_Point(i, j);
    });
    EXPECT_TRUE(Same(pinched->Interpolated_Normals[0], {0, 0, 0}));
    EXPECT_EQ(pinched->Interpolated_D[0], 0.0);
    EXPECT_NEAR(std::fabs(pinched->Interpolated_Normals[1].y), 1.0, 1e-12);
}

// ---------------------------------------------------------------- hits

TEST_F(Bicubic_Patch_Test, EveryMethodFindsTheSurface)
{
    // Rays down onto the wave at several places: each method hits within
    // the flatness of its triangles, the grid methods agree to the bit
    // (their triangles are the same), and so do the two subdividing ones.
    Bicubic_Patch *patches[5] = {
        Make_Patch(0, 0.1, 12, 12, Wave_Point),  Make_Patch(1, 0.1, 12, 12, Wave_Point),
        Make_Patch(2, 0.002, 6, 6, Wave_Point), Make_Patch(3, 0.002, 6, 6, Wave_Point),
        Make_Patch(4, 0.1, 12, 12, Wave_Point),
    };
    for (double u : {0.13, 0.5, 0.77})
        for (double v : {0.21, 0.64, 0.9}) {
            Vector target = Patch_Point(patches[0], u, v);
            Ray ray = Make_Test_Ray({target.x + 0.3, 5, target.z - 0.2}, target);
            double depth[5];
            for (int m = 0; m < 5; m++) {
                std::vector<Intersection> hits = Hits(patches[m], ray);
                ASSERT_EQ(hits.size(), 1u) << m << " at " << u << " " << v;
                depth[m] = hits[0].Depth;
                EXPECT_EQ(hits[0].Shape, patches[m]);
                EXPECT_NEAR(hits[0].Depth, VLength(VSub(target, ray.Initial)), 0.02) << m;
            }
            EXPECT_EQ(depth[0], depth[1]);
            EXPECT_EQ(depth[0], depth[4]);
            EXPECT_EQ(depth[2], depth[3]);
        }

    // A ray beside the patch, one from below through nothing, and one whose
    // hit would lie nearer than 0.001.
    Ray beside = Make_Test_Ray({3, 5, 0}, {3, -5, 0});
    Vector on = Patch_Point(patches[1], 0.4, 0.4);
    Ray leaving = Make_Test_Ray(on, {on.x, on.y + 1, on.z});
    for (Bicubic_Patch *p : patches) {
        EXPECT_TRUE(Hits(p, beside).empty());
        EXPECT_TRUE(Hits(p, leaving).empty());
    }
}

TEST_F(Bicubic_Patch_Test, OneRayGetsEveryCrossingOfAFoldedPatch)
{
    // Folded along x: y = 6u(1 - u)(1 - 2u) rises and falls back, so the
    // line y = 0.1 crosses it twice, on opposite slopes.
    auto fold = [](int i, int j) {
        const double y[4] = {0, 2, -2, 0};
        return Vector{-1.5 + i, y[i], -1.5 + j};
    };
    for (int type : {1, 3}) {
        Bicubic_Patch *p = Make_Patch(type, 0.001, 32, 32, fold);
        Ray ray = Make_Test_Ray({-3, 0.1, 0.1}, {3, 0.1, 0.1});
        std::vector<Intersection> hits = Hits(p, ray);
        ASSERT_EQ(hits.size(), 2u) << type;
        EXPECT_LT(hits[0].Depth, hits[1].Depth);
        // Each hit's normal is the one recorded with it.
        Vector n0, n1;
        Bicubic_Patch_Normal(n0, p, hits[0].Point);
        Bicubic_Patch_Normal(n1, p, hits[1].Point);
        EXPECT_LT(n0.x * n1.x, 0.0) << "the two crossings face opposite ways along x";
    }
}

// The table is emptied by a primary ray, filled by the other rays of the
// pixel up to 32 hits, and left uncounted by shadow rays.
TEST_F(Bicubic_Patch_Test, HitTableFillsPerPixelAndShadowRaysUseNoEntries)
{
    Bicubic_Patch *p = Make_Patch(1, 0.1, 2, 2, [](int i, int j) { return Flat_Point(i, j); });
    Ray primary = Make_Test_Ray({0.2, 3, 0.1}, {0.2, 0, 0.1});
    This_Thread.VP_Ray = &primary;
    Ray other = Make_Test_Ray({-0.4, 3, 0.3}, {-0.4, 0, 0.3});
    const Patch_Hit_Table &table = Hit_Table_Of(p);

    ASSERT_EQ(Hits(p, primary).size(), 1u);
    EXPECT_EQ(table.Intersection_Count, 1);

    This_Thread.Shadow_Test_Flag = 1;
    for (int k = 0; k < 40; k++)
        ASSERT_EQ(Hits(p, other).size(), 1u) << k;
    EXPECT_EQ(table.Intersection_Count, 1);
    This_Thread.Shadow_Test_Flag = 0;

    for (int k = 1; k < MAX_PATCH_HITS; k++)
        ASSERT_EQ(Hits(p, other).size(), 1u) << k;
    EXPECT_EQ(table.Intersection_Count, MAX_PATCH_HITS);
    EXPECT_TRUE(Hits(p, other).empty());
    This_Thread.Shadow_Test_Flag = 1;
    EXPECT_TRUE(Hits(p, other).empty());
    This_Thread.Shadow_Test_Flag = 0;

    // The next pixel's primary ray starts again.
    ASSERT_EQ(Hits(p, primary).size(), 1u);
    EXPECT_EQ(table.Intersection_Count, 1);
    EXPECT_EQ(Hits(p, other).size(), 1u);

    // Another patch keeps its own table.
    Bicubic_Patch *q = Make_Patch(1, 0.1, 2, 2, [](int i, int j) { return Flat_Point(i, j, 1); });
    EXPECT_EQ(Hits(q, other).size(), 1u);
    EXPECT_EQ(Hit_Table_Of(q).Intersection_Count, 1);
    // Making q may have moved the tables: look p's up again.
    EXPECT_EQ(Hit_Table_Of(p).Intersection_Count, 2);

    // So does every render thread.
    int thread_count = -1;
    std::thread([&] {
        pq_init();
        Prepare_Patch_Hit_Tables();
        EXPECT_NE(&Hit_Table_Of(p), &table);
        EXPECT_EQ(Hit_Table_Of(p).Intersection_Count, 0);
        Hits(p, other);
        thread_count = Hit_Table_Of(p).Intersection_Count;
    }).join();
    EXPECT_EQ(thread_count, 1);
    EXPECT_EQ(Hit_Table_Of(p).Intersection_Count, 2);
}

// A pixel whose primary ray never reaches the patch (its object's bounds
// turn that ray away) still starts with an empty table: the hits of earlier
// pixels' reflected rays do not pile up until the patch vanishes from the
// reflections of later pixels, and the picture does not depend on which
// pixels a render thread did before.
TEST_F(Bicubic_Patch_Test, EveryPixelStartsWithAnEmptyTable)
{
    Bicubic_Patch *p = Make_Patch(1, 0.1, 2, 2, [](int i, int j) { return Flat_Point(i, j); });
    Ray primary{};
    This_Thread.VP_Ray = &primary;
    Ray reflected = Make_Test_Ray({-0.4, 3, 0.3}, {-0.4, 0, 0.3});
    for (int pixel = 0; pixel < 2 * MAX_PATCH_HITS; pixel++) {
        Create_Ray(This_Thread.VP_Ray, 8, 8, pixel % 8, pixel / 8);
        ASSERT_EQ(Hits(p, reflected).size(), 1u) << pixel;
        ASSERT_EQ(Hits(p, reflected).size(), 1u) << pixel;
        EXPECT_EQ(Hit_Table_Of(p).Intersection_Count, 2) << pixel;
    }
}

TEST_F(Bicubic_Patch_Test, NormalOfAnUnknownPointIsXWithADebugLine)
{
    Bicubic_Patch *p = Make_Patch(1, 0.1, 2, 2, [](int i, int j) { return Flat_Point(i, j); });
    Ray ray = Make_Test_Ray({0.2, 3, 0.1}, {0.2, 0, 0.1});
    Intersection hit = Hits(p, ray).at(0);
    Vector known, unknown;
    Outcome quiet = Run_Capturing([&] {
        Bicubic_Patch_Normal(known, p, hit.Point);
        Bicubic_Patch_Normal(unknown, p, {hit.Point.x, hit.Point.y, hit.Point.z + 1e-15});
    });
    EXPECT_EQ(std::fabs(known.y), 1.0);
    EXPECT_TRUE(Same(unknown, {1, 0, 0}));
    EXPECT_EQ(quiet.Out, "");

    Options |= DEBUGGING;
    Outcome traced = Run_Capturing([&] { Bicubic_Patch_Normal(unknown, p, {9, 9, 9}); });
    EXPECT_EQ(traced.Out, "Bicubic patch normal for unknown intersection point\n");
    EXPECT_TRUE(Same(unknown, {1, 0, 0}));
}

// Method 4 blends the surface normals at the cell's corners: on a quarter
// cylinder it follows the true normal where the flat triangles of method 1
// are off by up to half a cell's turn.
TEST_F(Bicubic_Patch_Test, SmoothGridNormalsFollowTheSurface)
{
    const double k = 0.5522847498; // the cubic's handle for a quarter circle
    const Vector arc[4] = {{1, 0, 0}, {1, k, 0}, {k, 1, 0}, {0, 1, 0}};
    auto cylinder = [&](int i, int j) { return Vector{arc[i].x, arc[i].y, -1.0 + 2.0 * j / 3.0}; };
    Bicubic_Patch *smooth = Make_Patch(4, 0.1, 4, 2, cylinder);
    Bicubic_Patch *flat = Make_Patch(1, 0.1, 4, 2, cylinder);
    double worst_smooth = 0, worst_flat = 0;
    for (double angle = 3; angle < 88; angle += 4.1) {
        double a = angle * M_PI / 180;
        Vector axis_point{0, 0, 0.3}, out{std::cos(a), std::sin(a), 0};
        Ray ray = Make_Test_Ray(VAdd(axis_point, VScale(out, 3)), axis_point);
        for (auto [patch, worst] : {std::pair{smooth, &worst_smooth}, std::pair{flat, &worst_flat}}) {
            std::vector<Intersection> hits = Hits(patch, ray);
            ASSERT_EQ(hits.size(), 1u) << angle;
            Vector n;
            Bicubic_Patch_Normal(n, patch, hits[0].Point);
            EXPECT_NEAR(VLength(n), 1.0, 1e-12);
            *worst = std::max(*worst, std::acos(std::min(1.0, std::fabs(VDot(n, out)))) * 180 / M_PI);
        }
    }
    EXPECT_LT(worst_smooth, 0.5);
    EXPECT_GT(worst_flat, 5.0);
}

// ------------------------------------------------- copies, transformations

TEST_F(Bicubic_Patch_Test, CopiesBuildTheirOwnGridOrTree)
{
    for (int type : {1, 3, 4}) {
        Bicubic_Patch *p = Make_Patch(type, 0.05, 3, 3, Wave_Point);
        p->Shape_Texture = Get_Texture();
        p->Shape_Colour = Get_Colour();
        Bicubic_Patch *copy = static_cast<Bicubic_Patch *>(Copy_Bicubic_Patch(p));
        EXPECT_NE(copy->Shape_Texture, p->Shape_Texture);
        EXPECT_EQ(copy->Shape_Colour, p->Shape_Colour);
        EXPECT_NE(copy->Hit_Table_Number, p->Hit_Table_Number);
        EXPECT_EQ(copy->Interpolated_Grid.size(), p->Interpolated_Grid.size());
        EXPECT_EQ(copy->Node_Tree.size(), p->Node_Tree.size());
        // Moving the source leaves the copy where it was.
        Translate_Bicubic_Patch(p, {0, 0, 10});
        Ray ray = Make_Test_Ray({0.1, 5, 0.2}, {0.1, -5, 0.2});
        EXPECT_EQ(Hits(copy, ray).size(), 1u) << type;
        EXPECT_TRUE(Hits(p, ray).empty()) << type;
    }
}

// Each transformation moves the control points and rebuilds what the
// method keeps: the patch is then hit where the moved surface is.
TEST_F(Bicubic_Patch_Test, TransformationsRebuildTheGridAndTree)
{
    struct Case {
        void (*Transform)(Item *, const Vector &);
        Vector By;
        Vector Point_Of_Centre; // where P(0.5, 0.5) of the flat square at y = 0.5 goes
    } cases[] = {
        {Translate_Bicubic_Patch, {1, 2, 3}, {1, 2.5, 3}},
        {Scale_Bicubic_Patch, {2, 4, 1}, {0, 2, 0}},
        {Rotate_Bicubic_Patch, {0, 0, 90}, {-0.5, 0, 0}},
    };
    for (int type : {0, 1, 2, 3, 4})
        for (const Case &c : cases) {
            Bicubic_Patch *p = Make_Patch(type, 0.1, 2, 2, [](int i, int j) { return Flat_Point(i, j, 0.5); });
            c.Transform(p, c.By);
            Vector centre = Patch_Point(p, 0.5, 0.5);
            EXPECT_NEAR(centre.x, c.Point_Of_Centre.x, 1e-9);
            EXPECT_NEAR(centre.y, c.Point_Of_Centre.y, 1e-9);
            EXPECT_NEAR(centre.z, c.Point_Of_Centre.z, 1e-9);
            // A ray from beside the centre, along the moved normal, off the
            // grid lines.
            Vector across = VSub(Patch_Point(p, 0.5, 0.6), centre);
            Vector along = VSub(Patch_Point(p, 0.6, 0.5), centre);
            Vector n = VNormalize(VCross(across, along));
            Vector target = Patch_Point(p, 0.43, 0.58);
            Ray ray = Make_Test_Ray(VAdd(target, VScale(n, 4)), target);
            std::vector<Intersection> hits = Hits(p, ray);
            ASSERT_EQ(hits.size(), 1u) << type;
            EXPECT_NEAR(hits[0].Depth, 4.0, 1e-9) << type;
        }
}

// ------------------------------------------------------------- the block

TEST_F(Bicubic_Patch_Test, BlockReadsMethodFlatnessAndStepsAsTruncated)
{
    struct Case {
        std::string Numbers;
        int Type, U_Steps, V_Steps;
        double Flatness;
    } cases[] = {
        {"1.9 2.7 3", 1, 2, 3, 0.1},
        {"2 0.05 3 4", 2, 3, 4, 0.05},
        {"+3 0.2 -0.5 1", 3, 0, 1, 0.2},
        {"4 0 0", 4, 0, 0, 0.1},
        {"-0.6 5 5", 0, 5, 5, 0.1},
    };
    for (const Case &c : cases) {
        Outcome o = Parse_Text("OBJECT BICUBIC_PATCH " + c.Numbers + "\n" + Net_Text(Wave_Point) +
                               " INVERSE END_BICUBIC END_OBJECT\n");
        ASSERT_FALSE(o.Fatal) << c.Numbers << "\n" << o.Err;
        Bicubic_Patch *p = First_Patch();
        EXPECT_EQ(p->Type, BICUBIC_PATCH_TYPE);
        EXPECT_EQ(p->Patch_Type, c.Type) << c.Numbers;
        EXPECT_EQ(p->U_Steps, c.U_Steps) << c.Numbers;
        EXPECT_EQ(p->V_Steps, c.V_Steps) << c.Numbers;
        EXPECT_EQ(p->Flatness_Value, c.Flatness) << c.Numbers;
        EXPECT_EQ(p->Control_Points[2][1].y, 0.5);
        EXPECT_EQ(p->Parent_Object, Frame.Objects);
        EXPECT_FALSE(Inside_Bicubic_Patch({0, -5, 0}, p));
        Terminate_Tokenizer();
        Free_Scene();
    }
}

TEST_F(Bicubic_Patch_Test, DeclaredPatchUsedTwiceGivesIndependentCopies)
{
    Outcome o = Parse_Text("DECLARE Wave = BICUBIC_PATCH 3 0.05 3 3\n" + Net_Text(Wave_Point) +
                           " END_BICUBIC\n"
                           "OBJECT BICUBIC_PATCH Wave END_BICUBIC END_OBJECT\n"
                           "OBJECT BICUBIC_PATCH Wave TRANSLATE <0 0 10>\n"
                           "  TEXTURE COLOUR RED 1 END_TEXTURE COLOUR RED 0.5 END_BICUBIC END_OBJECT\n");
    ASSERT_FALSE(o.Fatal) << o.Err;
    Bicubic_Patch *moved = First_Patch();
    Bicubic_Patch *kept = static_cast<Bicubic_Patch *>(static_cast<Object *>(Frame.Objects->Next_Object)->Shape);
    ASSERT_NE(moved, kept);
    EXPECT_EQ(moved->Control_Points[0][0].z, 8.5);
    EXPECT_EQ(kept->Control_Points[0][0].z, -1.5);
    EXPECT_NEAR(moved->Node_Tree[0].Center.z - kept->Node_Tree[0].Center.z, 10.0, 1e-12);
    EXPECT_NE(moved->Node_Tree.data(), kept->Node_Tree.data());
    ASSERT_NE(moved->Shape_Texture, nullptr);
    EXPECT_EQ(moved->Shape_Colour->Red, 0.5);
    EXPECT_EQ(kept->Shape_Texture, nullptr);
}

TEST_F(Bicubic_Patch_Test, BlockErrors)
{
    const std::string net = Net_Text(Wave_Point);
    struct Case {
        std::string Text, Err;
    } cases[] = {
        {"OBJECT BICUBIC_PATCH <0 0 0> END_BICUBIC END_OBJECT\n",
         "Error in file scene.dat line 0\n< expected but < found instead\n"},
        {"OBJECT BICUBIC_PATCH END_BICUBIC END_OBJECT\n",
         "Error in file scene.dat line 0\n< expected but END_BICUBIC found instead\n"},
        {"OBJECT BICUBIC_PATCH 1 3 3\n" + net + "FOO END_BICUBIC END_OBJECT\n",
         "Error in file scene.dat line 5\nEND_BICUBIC expected but IDENTIFIER found instead\n"},
        {"DECLARE B = SPHERE <0 0 0> 1 END_SPHERE\nOBJECT BICUBIC_PATCH B END_BICUBIC END_OBJECT\n",
         "Error in file scene.dat line 1\nIdentifier B is the wrong type\n"},
        {"OBJECT BICUBIC_PATCH Nothing END_BICUBIC END_OBJECT\n",
         "Error in file scene.dat line 0\nUndeclared identifier Nothing\n"},
        // Methods other than 2 and 3 read no flatness: the next number is
        // a step count.
        {"OBJECT BICUBIC_PATCH 1 3 -2 2\n" + net + "END_BICUBIC END_OBJECT\n",
         "Error in file scene.dat line 0\nBicubic patch step count is negative\n"},
        {"OBJECT BICUBIC_PATCH 3 0.1 -1 2\n" + net + "END_BICUBIC END_OBJECT\n",
         "Error in file scene.dat line 0\nBicubic patch step count is negative\n"},
        {"OBJECT BICUBIC_PATCH 1 3e9 3e9\n" + net + "END_BICUBIC END_OBJECT\n",
         "Error in file scene.dat line 4\nFailed to allocate Interpolated_Grid"},
    };
    Expect_Parse_Failures(cases);
}

// Method 5 is read and gets a grid; its first ray ends the program with the
// place of the scene's last token.
TEST_F(Bicubic_Patch_Test, BadMethodEndsTheProgramAtTheFirstRay)
{
    Outcome o = Parse_Text("OBJECT BICUBIC_PATCH 5 2 2\n" + Net_Text(Wave_Point) + "END_BICUBIC END_OBJECT\n");
    ASSERT_FALSE(o.Fatal) << o.Err;
    Bicubic_Patch *p = First_Patch();
    EXPECT_EQ(p->Interpolated_Grid.size(), 9u);
    Ray ray = Make_Test_Ray({3, 5, 0}, {3, -5, 0}); // far from the patch
    Outcome first_ray = Run_Capturing([&] { Hits(p, ray); });
    EXPECT_TRUE(first_ray.Fatal);
    EXPECT_EQ(first_ray.Exit_Code, 1);
    EXPECT_EQ(first_ray.Err, "Error in file scene.dat line 5\nBad patch type\n");
}

} // namespace
