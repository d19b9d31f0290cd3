// The box, cylinder, cone, torus, disc and polygon: their blocks, where
// rays meet them, what they contain and their normals.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "language/scene_files.h"
#include "scene/csg.h"
#include "scene/geometry_fixtures.h"
#include "scene/vector.h"
#include "shapes/box.h"
#include "shapes/cone.h"
#include "shapes/disc.h"
#include "shapes/polygon.h"
#include "shapes/sphere.h"

namespace {

// Fixture for the tests below, which are mostly tables of cases. Read turns one block into a
// parsed shape; the test then calls the shape through its method table and ends the case with
// Free_Scene, so that the next block is read into an empty scene.
class Addition_Shapes : public Scene_Files {
  protected:
    void SetUp() override
    {
        Scene_Files::SetUp();
        // Readies the pool that pq_new takes its queues from, before a test shoots its first ray.
        pq_init();
    }

    // The shape of the scene's only object, read from its block.
    Shape *Read(const std::string &block)
    {
        // The block is wrapped in an OBJECT without a texture or other statements, so whatever the
        // parser reports comes from the shape's own words.
        Outcome o = Parse_Text("OBJECT " + block + " END_OBJECT\n");
        EXPECT_FALSE(o.Fatal) << block << "\n" << o.Err;
        // A failed parse gives null after the expectation above has logged the block and the
        // parser's message; the table tests then stop at ASSERT_NE instead of following the
        // pointer. The cast to Object holds because the text has a plain OBJECT at its top level,
        // not a composite. The shape still belongs to the scene, so the pointer must not be used
        // after Free_Scene.
        return o.Fatal ? nullptr : static_cast<Object *>(Frame.Objects)->Shape;
    }
};

// Depths worked by hand; the unit shapes are hit along the axes.
TEST_F(Addition_Shapes, RaysMeetEachShapeWhereItsGeometrySays)
{
    // Half the diagonal of the box's 2 by 2 cross-section. Turned 45 degrees, the box has its
    // edges on the z axis at -1.414 and 1.414, so a ray from z = -5 meets them at about 3.586 and
    // 6.414.
    const double root2 = std::sqrt(2.0);
    struct Case {
        const char *Name, *Shape;
        // Directions have length 1, so a depth is a distance in scene units. The slanted one is
        // normalized for that reason: from (0, 3, 0) the ray passes the open end y = 2 at x = 0.5,
        // where there is no surface, and leaves through the side at (1, 1, 0). That is a
        // displacement of (1, -2, 0), whose length is the square root of 5.
        Vector Origin, Direction;
        // Nearest first, and only hits in front of the origin: a ray from the middle of the box
        // has the single depth 1. An empty list is a miss. Two cases worked out: beside the cone's
        // tip, at y = 1.9, the radius is 1 - 1.9 / 2 = 0.05, which gives 4.95 and 5.05; the
        // stood-up torus is cut across its tube of radius 0.25, and the stretch by 3 along z makes
        // that 0.75 on either side of depth 5.
        std::vector<double> Depths;
    } cases[] = {
        {"box, through", "BOX <1 1 1> <-1 -1 -1> END_BOX", {0, 0, -5}, {0, 0, 1}, {4, 6}},
        {"box, from inside", "BOX <1 1 1> <-1 -1 -1> END_BOX", {0, 0, 0}, {0, 0, 1}, {1}},
        {"box, along a pair of faces, between them", "BOX <1 1 1> <-1 -1 -1> END_BOX", {0, 0.5, -5}, {0, 0, 1}, {4, 6}},
        {"box, along a pair of faces, beside them", "BOX <1 1 1> <-1 -1 -1> END_BOX", {0, 1.5, -5}, {0, 0, 1}, {}},
        {"box, behind the ray", "BOX <1 1 1> <-1 -1 -1> END_BOX", {0, 0, 5}, {0, 0, 1}, {}},
        {"box turned 45 degrees: corner first", "BOX <1 1 1> <-1 -1 -1> ROTATE <0 45 0> END_BOX", {0, 0, -5},
         {0, 0, 1}, {5 - root2, 5 + root2}},
        {"box scaled before it turns", "BOX <1 1 1> <-1 -1 -1> SCALE <2 1 1> ROTATE <0 90 0> END_BOX",
         {0, 0, -5}, {0, 0, 1}, {3, 7}},
        {"cylinder, across", "CYLINDER <0 -1 0> <0 1 0> 0.5 END_CYLINDER", {0, 0, -5}, {0, 0, 1}, {4.5, 5.5}},
        {"cylinder, down through its caps", "CYLINDER <0 -1 0> <0 1 0> 0.5 END_CYLINDER", {0.25, 5, 0}, {0, -1, 0},
         {4, 6}},
        {"open cylinder, down its inside", "CYLINDER <0 -1 0> <0 1 0> 0.5 OPEN END_CYLINDER", {0.25, 5, 0},
         {0, -1, 0}, {}},
        {"open cylinder, in at one end and out of its side", "CYLINDER <0 0 0> <0 2 0> 1 OPEN END_CYLINDER",
         {0, 3, 0}, VNormalize({0.5, -1, 0}), {std::sqrt(5.0)}},
        {"cylinder on a slanted axis", "CYLINDER <0 0 0> <2 2 0> 0.5 END_CYLINDER", {1, 1, -5}, {0, 0, 1},
         {4.5, 5.5}},
        {"cone, across its middle", "CONE <0 0 0> 1 <0 2 0> 0 END_CONE", {0, 1, -5}, {0, 0, 1}, {4.5, 5.5}},
        // Along the axis the side's quadratic has one double root, at the tip.
        {"cone, down its axis", "CONE <0 0 0> 1 <0 2 0> 0 END_CONE", {0, 5, 0}, {0, -1, 0}, {3, 5}},
        {"cone, beside the tip", "CONE <0 0 0> 1 <0 2 0> 0 END_CONE", {0, 1.9, -5}, {0, 0, 1}, {4.95, 5.05}},
        {"torus, through both sides of the tube", "TORUS 1 0.25 END_TORUS", {0, 0, -5}, {0, 0, 1},
         {3.75, 4.25, 5.75, 6.25}},
        {"torus, from its hole", "TORUS 1 0.25 END_TORUS", {0, 0, 0}, {0, 0, 1}, {0.75, 1.25}},
        {"torus, over it", "TORUS 1 0.25 END_TORUS", {0, 0.3, -5}, {0, 0, 1}, {}},
        {"torus, down through its tube", "TORUS 1 0.25 STURM END_TORUS", {1, 5, 0}, {0, -1, 0}, {4.75, 5.25}},
        // The quartic is written from where the ray enters the sphere around
        // the torus: from this far its roots keep their precision.
        {"torus, from far away", "TORUS 1 0.25 END_TORUS", {0, 0, -1e5}, {0, 0, 1},
         {1e5 - 1.25, 1e5 - 0.75, 1e5 + 0.75, 1e5 + 1.25}},
        {"torus, from far away with STURM", "TORUS 1 0.25 STURM END_TORUS", {0, 0, -1e5}, {0, 0, 1},
         {1e5 - 1.25, 1e5 - 0.75, 1e5 + 0.75, 1e5 + 1.25}},
        {"torus stood up and stretched", "TORUS 1 0.25 ROTATE <90 0 0> SCALE <1 1 3> END_TORUS", {1, 0, -5},
         {0, 0, 1}, {5 - 0.75, 5 + 0.75}},
        {"ring", "DISC <0 0 0> <0 1 0> 1 0.5 END_DISC", {0.75, 5, 0}, {0, -1, 0}, {5}},
        {"ring, through its hole", "DISC <0 0 0> <0 1 0> 1 0.5 END_DISC", {0.25, 5, 0}, {0, -1, 0}, {}},
        {"ring, beside it", "DISC <0 0 0> <0 1 0> 1 0.5 END_DISC", {1.5, 5, 0}, {0, -1, 0}, {}},
        {"inverted ring, beside it", "DISC <0 0 0> <0 1 0> 1 0.5 INVERSE END_DISC", {1.5, 5, 0}, {0, -1, 0}, {5}},
        {"inverted ring, through its hole", "DISC <0 0 0> <0 1 0> 1 0.5 INVERSE END_DISC", {0.25, 5, 0},
         {0, -1, 0}, {5}},
        {"inverted ring, on it", "DISC <0 0 0> <0 1 0> 1 0.5 INVERSE END_DISC", {0.75, 5, 0}, {0, -1, 0}, {}},
        {"disc scaled unevenly: an ellipse", "DISC <0 0 0> <0 1 0> 1 SCALE <3 1 1> END_DISC", {2.5, 5, 0},
         {0, -1, 0}, {5}},
        {"disc seen edge on", "DISC <0 0 0> <0 1 0> 1 END_DISC", {-5, 0, 0}, {1, 0, 0}, {}},
        // A square with a notch cut from the middle of one side to its centre.
        {"polygon", "POLYGON 5 <-1 0 -1> <1 0 -1> <1 0 1> <0 0 0> <-1 0 1> END_POLYGON", {0, 5, -0.5},
         {0, -1, 0}, {5}},
        {"polygon, in its notch", "POLYGON 5 <-1 0 -1> <1 0 -1> <1 0 1> <0 0 0> <-1 0 1> END_POLYGON",
         {0, 5, 0.5}, {0, -1, 0}, {}},
        {"inverted polygon, in its notch",
         "POLYGON 5 <-1 0 -1> <1 0 -1> <1 0 1> <0 0 0> <-1 0 1> INVERSE END_POLYGON", {0, 5, 0.5}, {0, -1, 0}, {5}},
        // A five-pointed star drawn in one stroke: its middle is crossed twice.
        {"star, in a point", "POLYGON 5 <0 0 1> <0.59 0 -0.81> <-0.95 0 0.31> <0.95 0 0.31> <-0.59 0 -0.81> END_POLYGON",
         {0, 5, 0.8}, {0, -1, 0}, {5}},
        {"star, in its middle",
         "POLYGON 5 <0 0 1> <0.59 0 -0.81> <-0.95 0 0.31> <0.95 0 0.31> <-0.59 0 -0.81> END_POLYGON", {0, 5, 0},
         {0, -1, 0}, {}},
        {"polygon turned onto its side",
         "POLYGON 5 <-1 0 -1> <1 0 -1> <1 0 1> <0 0 0> <-1 0 1> ROTATE <90 0 0> END_POLYGON", {0, 0.5, -5},
         {0, 0, 1}, {5}},
    };
    for (const Case &c : cases) {
        Shape *shape = Read(c.Shape);
        ASSERT_NE(shape, nullptr);
        Ray ray = Make_Test_Ray(c.Origin, c.Direction);
        std::vector<Intersection> hits = All_Hits(shape, &ray);
        // A wrong number of hits ends the test here, because the loop below indexes both lists
        // with the same i.
        ASSERT_EQ(hits.size(), c.Depths.size()) << c.Name;
        for (size_t i = 0; i < hits.size(); i++) {
            // The allowance grows with the depth: about 5e-9 for a hit at 4, but about 1e-4 for
            // the torus seen from 1e5 away, where a double has fewer digits left behind the point.
            EXPECT_NEAR(hits[i].Depth, c.Depths[i], 1e-9 * (1 + c.Depths[i])) << c.Name;
            EXPECT_EQ(hits[i].Shape, shape) << c.Name;
        }
        // The queue-free answer of the kinds that have one is the same.
        if (auto depths = shape->Methods->Depths_Method) {
            // Room for two depths, so a kind that fills in Depths_Method must never write more
            // than two. A torus, which a ray can cross four times, would not fit. The method is
            // optional, and kinds that leave it null skip this part.
            double d[2];
            int count = depths(shape, &ray, d);
            ASSERT_EQ(size_t(count), hits.size()) << c.Name;
            // Compared exactly and not within a tolerance: both ways of asking must arrive at the
            // same doubles in the same order.
            for (int i = 0; i < count; i++)
                EXPECT_EQ(d[i], hits[size_t(i)].Depth) << c.Name;
        }
        // Comes last in the case, since shape and the Shape pointers in the hits refer to the
        // scene.
        Free_Scene();
    }
}

// The solids take points within 0.001 of their surface, in scene units
// however they were scaled, and their inverses take the rest with the
// surface; the flat shapes contain nothing.
TEST_F(Addition_Shapes, InsideTests)
{
    // Points lie close to a limit on purpose. The box turned 45 degrees reaches 1.414 along x, so
    // 1.3 is inside and 1.5 is not. The scaled cases pin down the unit of the tolerance: 100.01 is
    // 0.01 outside the box scaled by 100, but only 0.0001 outside when measured before the
    // scaling, so a test of 0.001 in the shape's own space would wrongly take it in. The torus at
    // 125.01 checks the same.
    struct Case {
        const char *Name, *Shape;
        Vector Point;
        // For the torus with R = 0.5 and r = 1 the sign of (x^2 + y^2 + z^2 + R^2 - r^2)^2 - 4 R^2
        // (x^2 + z^2) decides. At (0, 0.3, 0) it is (0.09 - 0.75)^2 = 0.4356, positive and so
        // outside, although the point is only 0.58 from the tube's centre circle. At (1, 0.3, 0)
        // it is 0.34^2 - 1, negative and so inside.
        bool Inside;
    } cases[] = {
        {"box, middle", "BOX <-1 -1 -1> <1 1 1> END_BOX", {0.9, -0.9, 0.5}, true},
        {"box, just out of a face", "BOX <-1 -1 -1> <1 1 1> END_BOX", {1.0005, 0, 0}, true},
        {"box, out of a face", "BOX <-1 -1 -1> <1 1 1> END_BOX", {1.002, 0, 0}, false},
        {"inverted box, middle", "BOX <-1 -1 -1> <1 1 1> INVERSE END_BOX", {0.9, -0.9, 0.5}, false},
        {"inverted box, on a face", "BOX <-1 -1 -1> <1 1 1> INVERSE END_BOX", {0.9995, 0, 0}, true},
        {"box turned, out by a corner", "BOX <-1 -1 -1> <1 1 1> ROTATE <0 45 0> END_BOX", {1.3, 0, 0}, true},
        {"box turned, beyond the corner", "BOX <-1 -1 -1> <1 1 1> ROTATE <0 45 0> END_BOX", {1.5, 0, 0}, false},
        {"box scaled up by a turned space: just out", "BOX <-1 -1 -1> <1 1 1> ROTATE <0 90 0> SCALE <100 100 100> END_BOX",
         {100.0005, 0, 0}, true},
        {"box scaled up by a turned space: out", "BOX <-1 -1 -1> <1 1 1> ROTATE <0 90 0> SCALE <100 100 100> END_BOX",
         {100.01, 0, 0}, false},
        {"cylinder", "CYLINDER <0 -1 0> <0 1 0> 0.5 END_CYLINDER", {0.3, 0.9, 0.3}, true},
        {"cylinder, beyond a cap", "CYLINDER <0 -1 0> <0 1 0> 0.5 END_CYLINDER", {0, 1.01, 0}, false},
        {"cylinder, beside it", "CYLINDER <0 -1 0> <0 1 0> 0.5 END_CYLINDER", {0.51, 0, 0}, false},
        {"open cylinder: the same solid", "CYLINDER <0 -1 0> <0 1 0> 0.5 OPEN END_CYLINDER", {0, 0.5, 0}, true},
        {"inverted cylinder", "CYLINDER <0 -1 0> <0 1 0> 0.5 INVERSE END_CYLINDER", {0, 0.5, 0}, false},
        {"cone, near the tip", "CONE <0 0 0> 1 <0 2 0> 0 END_CONE", {0.04, 1.9, 0}, true},
        {"cone, beside the tip", "CONE <0 0 0> 1 <0 2 0> 0 END_CONE", {0.1, 1.9, 0}, false},
        {"torus, in the tube", "TORUS 1 0.25 END_TORUS", {0, 0.2, 1}, true},
        {"torus, in the hole", "TORUS 1 0.25 END_TORUS", {0, 0, 0}, false},
        {"inverted torus, in the hole", "TORUS 1 0.25 INVERSE END_TORUS", {0, 0, 0}, true},
        // With a tube wider than the hole the lens around the centre, inside
        // the tube from the other side, is left out, as the quartic's sign
        // leaves it out.
        {"torus through its axis, in the lens", "TORUS 0.5 1 END_TORUS", {0, 0.3, 0}, false},
        {"torus through its axis, in the tube", "TORUS 0.5 1 END_TORUS", {1, 0.3, 0}, true},
        {"torus scaled up: just out", "TORUS 1 0.25 SCALE <100 100 100> END_TORUS", {125.0005, 0, 0}, true},
        {"torus scaled up: out", "TORUS 1 0.25 SCALE <100 100 100> END_TORUS", {125.01, 0, 0}, false},
        {"disc", "DISC <0 0 0> <0 1 0> 1 END_DISC", {0, 0, 0}, false},
        {"inverted disc", "DISC <0 0 0> <0 1 0> 1 INVERSE END_DISC", {0, 0, 0}, false},
        {"polygon", "POLYGON 3 <0 0 0> <1 0 0> <0 0 1> END_POLYGON", {0.2, 0, 0.2}, false},
    };
    for (const Case &c : cases) {
        Shape *shape = Read(c.Shape);
        ASSERT_NE(shape, nullptr);
        // INVERSE turns the answer round for the solids only. An inverted disc still answers
        // false, even for its own centre.
        EXPECT_EQ(shape->Methods->Inside_Method(c.Point, shape), c.Inside) << c.Name;
        Free_Scene();
    }
}

// Several points sit near an edge, where the method has to choose between two surfaces: (0.45, 1,
// 0) is on the cylinder's cap but only 0.05 from its side. The stretched shapes check that a
// normal is divided by the scale where a point is multiplied by it. On the cylinder scaled by 2
// along x, the point at 45 degrees is (1.414, 0, 0.707) and its normal runs along (0.354, 0,
// 0.707).
TEST_F(Addition_Shapes, NormalsAreSquareToTheSurface)
{
    struct Case {
        const char *Name, *Shape;
        // Has to have length 1 for the comparison below, hence VNormalize on the slanted ones. The
        // polygon's is the cross product of its edges (1, 0, 0) and (0, 1, 1), which is (0, -1, 1)
        // before scaling to length 1.
        Vector Point, Normal; // up to its sign
    } cases[] = {
        {"box, top", "BOX <-1 -1 -1> <1 1 1> END_BOX", {0.9, 1, -0.9}, {0, 1, 0}},
        {"box, side", "BOX <-1 -1 -1> <1 1 1> END_BOX", {-1, 0.9, -0.9}, {1, 0, 0}},
        {"cylinder, cap", "CYLINDER <0 -1 0> <0 1 0> 0.5 END_CYLINDER", {0.45, 1, 0}, {0, 1, 0}},
        {"cylinder, side", "CYLINDER <0 -1 0> <0 1 0> 0.5 END_CYLINDER", {0, 0.95, 0.5}, {0, 0, 1}},
        // r = 1 - y / 2: the side leans back by atan(1/2).
        {"cone, side", "CONE <0 0 0> 1 <0 2 0> 0 END_CONE", {0.5, 1, 0}, VNormalize({1, 0.5, 0})},
        {"cone, base", "CONE <0 0 0> 1 <0 2 0> 0 END_CONE", {0.5, 0, 0.1}, {0, 1, 0}},
        {"torus, outside", "TORUS 1 0.25 END_TORUS", {0, 0, 1.25}, {0, 0, 1}},
        {"torus, top of the tube", "TORUS 1 0.25 END_TORUS", {1, 0.25, 0}, {0, 1, 0}},
        {"disc", "DISC <0 0 0> <0 0 2> 1 END_DISC", {0.5, 0, 0}, {0, 0, 1}},
        {"polygon", "POLYGON 3 <0 0 0> <1 0 0> <0 1 1> END_POLYGON", {0.2, 0.1, 0.1}, VNormalize({0, -1, 1})},
        // Turned, then stretched along x: the face x = 1 becomes the plane
        // through (2 cos 30, sin 30) with the direction (-2 sin 30, cos 30).
        {"box turned and stretched", "BOX <-1 -1 -1> <1 1 1> ROTATE <0 0 30> SCALE <2 1 1> END_BOX",
         {2 * std::cos(M_PI / 6), std::sin(M_PI / 6), 0}, VNormalize({std::cos(M_PI / 6) / 2, std::sin(M_PI / 6), 0})},
        {"cylinder squashed: an elliptic one", "CYLINDER <0 -1 0> <0 1 0> 1 SCALE <2 1 1> END_CYLINDER",
         {2 * std::cos(M_PI / 4), 0, std::sin(M_PI / 4)}, VNormalize({std::cos(M_PI / 4) / 2, 0, std::sin(M_PI / 4)})},
    };
    for (const Case &c : cases) {
        Shape *shape = Read(c.Shape);
        ASSERT_NE(shape, nullptr);
        Vector n;
        shape->Methods->Normal_Method(n, shape, c.Point);
        // Checked apart from the direction, because a normal that is too long and also tilted
        // could still give a product of 1 below. The disc is written with the normal <0 0 2>, so
        // the length from the scene text must not come through.
        EXPECT_NEAR(VLength(n), 1.0, 1e-12) << c.Name;
        // Between two unit vectors the dot product is the cosine of their angle, so 1 or -1 means
        // parallel. Within 1e-9 of that the angle is under about 5e-5 radians.
        EXPECT_NEAR(std::fabs(VDot(n, c.Normal)), 1.0, 1e-9) << c.Name;
        Free_Scene();
    }
}

// The words are identifiers to the tokenizer: they are taken as the shapes'
// words only where nothing of that name is declared, as reserved words are
// compared in the case mode, and a colour stops at an end word.
TEST_F(Addition_Shapes, BlocksAndTheirWords)
{
    struct Case {
        // A whole scene, with its own DECLARE and OBJECT words, which is why these cases go to
        // Parse_Text directly and not through Read.
        const char *Name, *Scene;
        // The address of the method table tells the kinds apart. It is compared with the shape of
        // the object at the head of Frame.Objects, which is the one written last: the scene with a
        // TORUS and then a DISC expects Disc_Methods.
        const Method_Table *Kind;
    } cases[] = {
        {"written in lower case", "OBJECT box <0 0 0> <1 1 1> end_box END_OBJECT", &Box_Methods},
        {"a colour before the end word", "OBJECT CYLINDER <0 0 0> <0 1 0> 1 COLOUR RED 1 END_CYLINDER END_OBJECT",
         &Cylinder_Methods},
        {"a declared value of its own kind",
         "DECLARE Tube = CONE <0 0 0> 1 <0 1 0> 0.5 END_CONE OBJECT CONE Tube OPEN END_CONE END_OBJECT", &Cone_Methods},
        {"declared numbers", "DECLARE R = 1 DECLARE C = <0 0 0> OBJECT TORUS R 0.25 STURM END_TORUS END_OBJECT\n"
                             "OBJECT DISC C <0 1 0> R END_DISC END_OBJECT", &Disc_Methods},
        {"a hole from a declared number", "DECLARE H = 0.5 OBJECT DISC <0 0 0> <0 1 0> 1 H END_DISC END_OBJECT",
         &Disc_Methods},
        {"a hole from an expression and the clock", "OBJECT DISC <0 0 0> <0 1 0> 1 (CLOCK + 0.5) END_DISC END_OBJECT",
         &Disc_Methods},
        {"in CSG and in bounds",
         "OBJECT UNION BOX <0 0 0> <1 1 1> END_BOX POLYGON 3 <0 0 0> <1 0 0> <0 1 0> END_POLYGON END_UNION\n"
         "  BOUNDED_BY BOX <-1 -1 -1> <2 2 2> END_BOX END_BOUND CLIPPED_BY TORUS 1 0.5 END_TORUS END_CLIP END_OBJECT",
         &CSG_Union_Methods},
        {"a tilted hexagon written to three places",
         "OBJECT POLYGON 6 <1 0 0> <0.5 0.814 0.296> <-0.5 0.814 0.296> <-1 0 0> <-0.5 -0.814 -0.296>\n"
         "  <0.5 -0.814 -0.296> END_POLYGON END_OBJECT",
         &Polygon_Methods},
        // A name declared before the word came into the language keeps its
        // meaning.
        {"a declared BOX", "DECLARE BOX = SPHERE <0 0 0> 1 END_SPHERE OBJECT SPHERE BOX END_SPHERE END_OBJECT",
         &Sphere_Methods},
    };
    for (const Case &c : cases) {
        Outcome o = Parse_Text(std::string(c.Scene) + "\n");
        // Stops the test on a failed parse, since the next line follows Frame.Objects without a
        // null check.
        ASSERT_FALSE(o.Fatal) << c.Name << "\n" << o.Err;
        EXPECT_EQ(static_cast<Object *>(Frame.Objects)->Shape->Methods, c.Kind) << c.Name;
        Free_Scene();
    }

    // The corners are given in mixed order and then mirrored in y, so Lower and Upper must be
    // sorted per axis afterwards. In x, -1 and 1 move by 1 to 0 and 2, so Lower.x is 0. In y, -2
    // and 2 change places under the scale of -1, and Upper.y has to be 2 again. In z, 3 and -3
    // stay as they are and Lower.z is -3.
    Shape *box = Read("BOX <1 -2 3> <-1 2 -3> SCALE <1 -1 1> TRANSLATE <1 0 0> END_BOX");
    const Box *b = static_cast<Box *>(box);
    EXPECT_EQ(b->Lower.x, 0.0);
    EXPECT_EQ(b->Upper.y, 2.0);
    EXPECT_EQ(b->Lower.z, -3.0);
    EXPECT_EQ(b->Space, nullptr) << "moves and scalings change the corners";
    Free_Scene();
    Shape *hole = Read("DISC <0 0 0> <0 1 0> 1 (CLOCK + 0.5) END_DISC");
    // The clock is 0 in this parse, so the expression gives 0.5. The kind alone, checked in the
    // table above, would not show that the value was stored as the hole.
    EXPECT_EQ(static_cast<Disc *>(hole)->Hole, 0.5);
}

TEST_F(Addition_Shapes, Errors)
{
    // Limits are tried at the value itself where that is refused: a cylinder radius of 0, and a
    // disc hole equal to the radius. A cone may have one radius of 0, as the pointed cones above
    // do, but not two. The fourth polygon point with z = 0.02 is far enough from the plane of the
    // others to be rejected.
    struct Case {
        const char *Text, *Err;
    } cases[] = {
        {"OBJECT BOX <0 0 0> <1 1 1> FOO END_OBJECT", "Error in file scene.dat line 0\nEND_BOX expected but IDENTIFIER found instead\n"},
        {"OBJECT BOX <0 0 0> <1 1 1> END_SPHERE END_OBJECT",
         "Error in file scene.dat line 0\nEND_BOX expected but END_SPHERE found instead\n"},
        {"CASE_SENSITIVE_YES OBJECT box <0 0 0> <1 1 1> END_BOX END_OBJECT",
         "Error in file scene.dat line 0\nUndeclared identifier box\n"},
        {"DECLARE BOX = 1 OBJECT BOX <0 0 0> <1 1 1> END_BOX END_OBJECT",
         "Error in file scene.dat line 0\nIdentifier BOX is the wrong type\n"},
        {"DECLARE P = PLANE <0 1 0> 0 END_PLANE\nOBJECT BOX P END_BOX END_OBJECT",
         "Error in file scene.dat line 1\nIdentifier P is the wrong type\n"},
        {"OBJECT CYLINDER <0 1 0> <0 1 0> 1 END_CYLINDER END_OBJECT",
         "Error in file scene.dat line 0\nCYLINDER base and cap are the same point\n"},
        {"OBJECT CYLINDER <0 0 0> <0 1 0> 0 END_CYLINDER END_OBJECT",
         "Error in file scene.dat line 0\nCYLINDER radius must be above 0\n"},
        {"OBJECT CONE <0 0 0> 0 <0 1 0> 0 END_CONE END_OBJECT",
         "Error in file scene.dat line 0\nCONE radii must not be negative, and one above 0\n"},
        {"OBJECT CONE <0 0 0> -1 <0 1 0> 1 END_CONE END_OBJECT",
         "Error in file scene.dat line 0\nCONE radii must not be negative, and one above 0\n"},
        {"OBJECT CYLINDER <0 0 0> <0 1 0> 1 OPEN OPEN END_CYLINDER END_OBJECT",
         "Error in file scene.dat line 0\nEND_CYLINDER expected but IDENTIFIER found instead\n"},
        {"OBJECT TORUS 1 0 END_TORUS END_OBJECT", "Error in file scene.dat line 0\nTORUS radii must be above 0\n"},
        {"OBJECT TORUS 1 END_TORUS END_OBJECT", "Error in file scene.dat line 0\nUndeclared identifier END_TORUS\n"},
        {"OBJECT DISC <0 0 0> <0 0 0> 1 END_DISC END_OBJECT", "Error in file scene.dat line 0\nDISC normal has no length\n"},
        {"OBJECT DISC <0 0 0> <0 1 0> 1 1 END_DISC END_OBJECT",
         "Error in file scene.dat line 0\nDISC hole must be at least 0 and below the radius\n"},
        {"OBJECT DISC <0 0 0> <0 1 0> -1 END_DISC END_OBJECT", "Error in file scene.dat line 0\nDISC radius must be above 0\n"},
        {"OBJECT POLYGON 2 <0 0 0> <1 0 0> END_POLYGON END_OBJECT",
         "Error in file scene.dat line 0\nPOLYGON needs a whole number of points, 3 or more\n"},
        {"OBJECT POLYGON 3.5 <0 0 0> <1 0 0> <0 1 0> END_POLYGON END_OBJECT",
         "Error in file scene.dat line 0\nPOLYGON needs a whole number of points, 3 or more\n"},
        {"OBJECT POLYGON 4 <0 0 0> <1 0 0> <0 1 0> END_POLYGON END_OBJECT",
         "Error in file scene.dat line 0\n< expected but END_POLYGON found instead\n"},
        {"OBJECT POLYGON 3 <0 0 0> <1 1 1> <2 2 2> END_POLYGON END_OBJECT",
         "Error in file scene.dat line 0\nPOLYGON points span no area\n"},
        {"OBJECT POLYGON 4 <0 0 0> <1 0 0> <1 1 0> <0 1 0.02> END_POLYGON END_OBJECT",
         "Error in file scene.dat line 0\nPOLYGON points are not in one plane\n"},
    };
    Expect_Parse_Failures(cases);
}

} // namespace
