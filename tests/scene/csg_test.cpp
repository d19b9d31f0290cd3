#include <gtest/gtest.h>

#include "scene/csg.h"
#include "scene/geometry_fixtures.h"

namespace {

class Csg : public Geometry {
  protected:
    // Unit spheres A at x = -0.5 and B at x = +0.5, overlapping on x in
    // -0.5..0.5; the ray runs along x from x = -5.
    Sphere *A = nullptr, *B = nullptr;
    Ray ray = Make_Test_Ray({-5, 0, 0}, {1, 0, 0});

    // csg with new members A and B, in that order.
    CSG *Of(CSG *csg)
    {
        A = Make_Sphere({-0.5, 0, 0}, 1);
        B = Make_Sphere({0.5, 0, 0}, 1);
        Push_Front(B, &csg->Shapes);
        Push_Front(A, &csg->Shapes);
        return csg;
    }
};

} // namespace

TEST_F(Csg, UnionKeepsInnerSurfacesIntersectionKeepsSharedOnes)
{
    CSG *u = Of(Get_CSG_Union());
    EXPECT_EQ(Depths(All_Hits(u, &ray)), (std::vector<double>{3.5, 4.5, 5.5, 6.5}));

    CSG *i = Of(Get_CSG_Intersection());
    std::vector<Intersection> hits = All_Hits(i, &ray);
    EXPECT_EQ(Depths(hits), (std::vector<double>{4.5, 5.5}));
    EXPECT_EQ(hits[0].Shape, B); // B's near side lies inside A
    EXPECT_EQ(hits[1].Shape, A);
    EXPECT_EQ(Object_Intersect(i, &ray)->Depth, 4.5);

    Ray apart = Make_Test_Ray({-5, 0.95, 0}, {1, 0, 0}); // crosses each sphere but not both at once
    EXPECT_TRUE(All_Hits(i, &apart).empty());
}

TEST_F(Csg, InsideTests)
{
    CSG *u = Of(Get_CSG_Union());
    CSG *i = Of(Get_CSG_Intersection());
    struct Case {
        Vector Point;
        bool In_Union, In_Intersection;
    } cases[] = {
        {{0, 0, 0}, true, true},
        {{-1, 0, 0}, true, false},
        {{1, 0, 0}, true, false},
        {{5, 0, 0}, false, false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(Inside_CSG_Union(c.Point, u), c.In_Union);
        EXPECT_EQ(Inside_CSG_Intersection(c.Point, i), c.In_Intersection);
    }
}

// not (A or B) = not A and not B; inverting twice gives the union back.
TEST_F(Csg, InvertingSwapsUnionAndIntersection)
{
    CSG *u = Of(Get_CSG_Union());
    Invert_CSG(u);
    EXPECT_EQ(u->Type, CSG_INTERSECTION_TYPE);
    EXPECT_EQ(u->Methods, &CSG_Intersection_Methods);
    EXPECT_TRUE(A->Inverted && B->Inverted);
    EXPECT_TRUE(u->Methods->Inside_Method({5, 0, 0}, u));
    EXPECT_FALSE(u->Methods->Inside_Method({-1, 0, 0}, u));
    EXPECT_FALSE(u->Methods->Inside_Method({0, 0, 0}, u));
    // Seen from outside both, the inverted union's surfaces are the outer
    // sides of the two spheres.
    EXPECT_EQ(Depths(All_Hits(u, &ray)), (std::vector<double>{3.5, 6.5}));

    Invert_CSG(u);
    EXPECT_EQ(u->Type, CSG_UNION_TYPE);
    EXPECT_EQ(u->Methods, &CSG_Union_Methods);
    EXPECT_FALSE(A->Inverted || B->Inverted);
    EXPECT_FALSE(u->Methods->Inside_Method({5, 0, 0}, u));
}

TEST_F(Csg, CopyKeepsKindAndReversesMembers)
{
    CSG *source = Of(Get_CSG_Intersection());
    CSG *copy = static_cast<CSG *>(Copy_CSG(source));
    EXPECT_EQ(copy->Type, CSG_INTERSECTION_TYPE);
    EXPECT_EQ(copy->Methods, &CSG_Intersection_Methods);
    Sphere *first = static_cast<Sphere *>(copy->Shapes);
    Sphere *second = static_cast<Sphere *>(first->Next_Object);
    EXPECT_NE(first, B);
    EXPECT_EQ(first->Center.x, 0.5);
    EXPECT_EQ(second->Center.x, -0.5);
    EXPECT_EQ(second->Next_Object, nullptr);

    Translate_CSG(copy, {0, 0, 1});
    EXPECT_EQ(first->Center.z, 1.0);
    EXPECT_EQ(second->Center.z, 1.0);
    EXPECT_EQ(A->Center.z, 0.0);
}
