/*
 * Checks how objects and composites combine their shapes with bounds and clips, and how inverting,
 * copying and transforming reach all of these parts. A bound is tested first and can reject the
 * whole object; hits that remain are then kept only where the clipping shapes contain them. The
 * tests build shapes by hand, fire rays mostly along z from z = -5, and compare depths, owners and
 * the counters in This_Thread.Stats.
 */
#include <gtest/gtest.h>

#include <string>

#include "scene/csg.h"
#include "scene/geometry_fixtures.h"
#include "scene/objects.h"
#include "textures/texture.h"

namespace {
// Geometry resets the globals and frees the scene around each test, so the tests never release the
// shapes they build.
class Objects : public Geometry {};
} // namespace

// A ray that misses a bounding shape passes when it starts inside it; one
// that misses it from outside rejects the object after one test.
TEST_F(Objects, BoundingTestAcceptsRaysStartingInside)
{
    struct Case {
        Shape *Bound;
        bool Hit;
        long Succeeded;
    } cases[] = {
        // The half-space z >= -10, parallel to the ray: no hit, origin inside.
        {Make_Plane({0, 0, -1}, 10), true, 1},
        // Far off to the side: no hit, origin outside.
        {Make_Sphere({10, 0, 0}, 1), false, 0},
        // Around the object: hit.
        {Make_Sphere({0, 0, 0}, 2), true, 1},
    };
    for (const Case &c : cases) {
        Object *o = Make_Object(Make_Sphere({0, 0, 0}, 1));
        o->Bounding_Shapes = c.Bound;
        Ray ray = Make_Test_Ray({0, 0, -5}, {0, 0, 1});
        // Cleared for each case, because the counts below are for a single ray.
        This_Thread.Stats = Statistics{};
        std::optional<Intersection> hit = Object_Intersect(o, &ray);
        ASSERT_EQ(hit.has_value(), c.Hit);
        if (c.Hit) {
            // The ray starts at z = -5 and meets the unit sphere at z = -1.
            EXPECT_EQ(hit->Depth, 4.0);
            EXPECT_EQ(hit->Object, o);
            EXPECT_EQ(hit->Shape, o->Shape);
        }
        EXPECT_EQ(This_Thread.Stats.Bounding_Region_Tests, 1);
        EXPECT_EQ(This_Thread.Stats.Bounding_Region_Tests_Succeeded, c.Succeeded);
    }
}

// Sphere of radius 2 clipped to z <= 0 and x <= 0.5: along x = 0 only the
// near hit survives; along x = 1 the near hit is cut away by the second clip.
TEST_F(Objects, HitSurvivesOnlyInsideEveryClippingShape)
{
    Object *o = Make_Object(Make_Sphere({0, 0, 0}, 2));
    Push_Front(Make_Plane({1, 0, 0}, 0.5), &o->Clipping_Shapes);
    // Pushed last, so it heads the list and is the first clip tested; the counts below depend on
    // this order.
    Push_Front(Make_Plane({0, 0, 1}, 0), &o->Clipping_Shapes);

    Ray centre = Make_Test_Ray({0, 0, -5}, {0, 0, 1});
    EXPECT_EQ(Depths(All_Hits(o, &centre)), (std::vector<double>{3}));
    // The near hit at z = -2 passes both planes, two tests; the far hit at z = 2 fails z <= 0 and
    // the second plane is not tried. That makes three tests, two of them passed.
    EXPECT_EQ(This_Thread.Stats.Clipping_Region_Tests, 3);
    EXPECT_EQ(This_Thread.Stats.Clipping_Region_Tests_Succeeded, 2);

    Ray side = Make_Test_Ray({1, 0, -5}, {0, 0, 1});
    // At x = 1 the near hit has z of about -1.73 and passes the first plane but not x <= 0.5; the
    // far hit already fails the first.
    EXPECT_TRUE(All_Hits(o, &side).empty());
    EXPECT_FALSE(Object_Intersect(o, &side).has_value());

    EXPECT_TRUE(Inside_Basic_Object({0, 0, -1}, o));
    EXPECT_FALSE(Inside_Basic_Object({0, 0, 1}, o));
    // This point is within the sphere, at distance 1.41 of 2, and passes z <= 0, so only the x <=
    // 0.5 clip excludes it.
    EXPECT_FALSE(Inside_Basic_Object({1, 0, -1}, o));
}

TEST_F(Objects, DebugLinesForClippingTests)
{
    Options |= DEBUGGING;
    Object *clipped = Make_Object(Make_Sphere({0, 0, 0}, 2));
    Push_Front(Make_Plane({1, 0, 0}, 0.5), &clipped->Clipping_Shapes);
    Push_Front(Make_Plane({0, 0, 1}, 0), &clipped->Clipping_Shapes);
    Object *plain = Make_Object(Make_Sphere({0, 0, 0}, 2));
    Ray ray = Make_Test_Ray({0, 0, -5}, {0, 0, 1});

    testing::internal::CaptureStdout();
    All_Hits(clipped, &ray);
    All_Hits(plain, &ray);
    // One "Test" line is printed for each clipping test, then one verdict for each hit. The last
    // two "ok" lines come from the plain object, whose two hits pass with no clip to test.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Test (0.0000, 0.0000, -2.0000)\n"
                                                      "Test (0.0000, 0.0000, -2.0000)\n"
                                                      "ok\n"
                                                      "Test (0.0000, 0.0000, 2.0000)\n"
                                                      "not ok\n"
                                                      "ok\n"
                                                      "ok\n");

    Options &= ~DEBUGGING;
    testing::internal::CaptureStdout();
    All_Hits(clipped, &ray);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

// Two spheres along z in a composite clipped to z <= 4: only the farther
// sphere's far side is cut away.
TEST_F(Objects, CompositeGathersMembersThenClips)
{
    Composite_Object *c = Get_Composite_Object();
    Object *near = Make_Object(Make_Sphere({0, 0, 0}, 1));
    Object *far = Make_Object(Make_Sphere({0, 0, 4}, 1));
    far->Next_Object = c->Objects;
    c->Objects = far;
    near->Next_Object = c->Objects;
    c->Objects = near;
    // Belongs to the composite, not to a member, so it applies to the hits gathered from both
    // spheres.
    Push_Front(Make_Plane({0, 0, 1}, 4), &c->Clipping_Shapes);

    Ray ray = Make_Test_Ray({0, 0, -5}, {0, 0, 1});
    std::vector<Intersection> hits = All_Hits(c, &ray);
    // The spheres span z = -1..1 and 3..5, giving depths 4, 6, 8 and 10; the last lies at z = 5,
    // beyond the clip.
    EXPECT_EQ(Depths(hits), (std::vector<double>{4, 6, 8}));
    EXPECT_EQ(hits[0].Object, near);
    EXPECT_EQ(hits[2].Object, far);
    EXPECT_EQ(Object_Intersect(c, &ray)->Depth, 4.0);

    EXPECT_TRUE(Inside_Composite_Object({0, 0, 3.5}, c));
    EXPECT_FALSE(Inside_Composite_Object({0, 0, 4.5}, c)); // clipped away
    EXPECT_FALSE(Inside_Composite_Object({0, 0, 2}, c));   // between the members

    // The ray misses this bound and starts outside it, so the composite is rejected although its
    // members lie on the ray. The inside test fails as well, since the bound does not contain the
    // point.
    Push_Front(Make_Sphere({20, 0, 0}, 1), &c->Bounding_Shapes);
    EXPECT_FALSE(Object_Intersect(c, &ray).has_value());
    EXPECT_FALSE(Inside_Composite_Object({0, 0, 0}, c));
}

TEST_F(Objects, InvertingAnObjectInvertsItsBoundsToo)
{
    Sphere *bound = Make_Sphere({0, 0, 0}, 2);
    Object *o = Make_Object(Make_Sphere({0, 0, 0}, 1));
    o->Bounding_Shapes = bound;
    EXPECT_TRUE(Inside_Basic_Object({0, 0, 0}, o));
    EXPECT_FALSE(Inside_Basic_Object({5, 0, 0}, o));
    Invert_Basic_Object(o);
    EXPECT_TRUE(bound->Inverted);
    EXPECT_FALSE(Inside_Basic_Object({0, 0, 0}, o));
    // After inversion a point must be outside both spheres: 1.5 is beyond radius 1 but still
    // within radius 2, while 5 is beyond both.
    EXPECT_FALSE(Inside_Basic_Object({1.5, 0, 0}, o)); // outside the shape, inside the bound
    EXPECT_TRUE(Inside_Basic_Object({5, 0, 0}, o));
}

// Every primitive of a copied object belongs to the copy, at every depth
// of CSG nesting and in CSG bounds as well; the source is left alone.
TEST_F(Objects, CopyGivesEveryPrimitiveTheNewParent)
{
    CSG *inner = Get_CSG_Intersection();
    Push_Front(Make_Sphere({0, 0, 0}, 1), &inner->Shapes);
    Push_Front(Make_Plane({0, 1, 0}, 0), &inner->Shapes);
    CSG *outer = Get_CSG_Union();
    Push_Front(inner, &outer->Shapes);
    Push_Front(Make_Sphere({3, 0, 0}, 1), &outer->Shapes);
    CSG *bound = Get_CSG_Union();
    Push_Front(Make_Sphere({0, 0, 0}, 10), &bound->Shapes);

    Object *source = Get_Object();
    source->Shape = outer;
    // Make_Object would set the parent of the CSG node alone; this call reaches the primitives
    // nested below it, which the last check on the source confirms.
    Set_CSG_Parents(outer, source);
    source->Bounding_Shapes = bound;
    Set_CSG_Parents(bound, source);
    source->Light_Source_Flag = 1;
    source->Object_Center = {1, 2, 3};
    source->Object_Texture = Get_Texture();

    Object *copy = static_cast<Object *>(Copy_Basic_Object(source));
    EXPECT_EQ(copy->Type, OBJECT_TYPE);
    EXPECT_EQ(copy->Light_Source_Flag, 1);
    EXPECT_EQ(copy->Object_Center.z, 3.0);
    EXPECT_NE(copy->Object_Texture, source->Object_Texture);

    int primitives = 0;
    // A lambda cannot call itself by name, so it is passed to itself as self. CSG nodes are only
    // walked through; the parent is compared on the primitives.
    auto check = [&](auto &&self, Shape *list, Object *parent) -> void {
        for (Shape *s = list; s != nullptr; s = static_cast<Shape *>(s->Next_Object)) {
            if (s->Type == CSG_UNION_TYPE || s->Type == CSG_INTERSECTION_TYPE) {
                self(self, static_cast<CSG *>(s)->Shapes, parent);
            } else {
                EXPECT_EQ(s->Parent_Object, parent);
                primitives++;
            }
        }
    };
    check(check, static_cast<CSG *>(copy->Shape)->Shapes, copy);
    check(check, static_cast<CSG *>(copy->Bounding_Shapes)->Shapes, copy);
    // Two primitives in the inner CSG, one in the outer and one in the bound. The count keeps the
    // check from passing on lists that came out empty or short.
    EXPECT_EQ(primitives, 4);
    primitives = 0;
    check(check, outer->Shapes, source);
    EXPECT_EQ(primitives, 3);
    EXPECT_NE(copy->Shape, source->Shape);

    // The copy hits like the source, and the hit names the copy.
    Ray ray = Make_Test_Ray({3, 0, -5}, {0, 0, 1});
    // At x = 3 the ray meets only the sphere added directly to the outer union. It starts about
    // 5.8 from the origin, inside the bound of radius 10.
    EXPECT_EQ(Object_Intersect(copy, &ray)->Object, copy);
    EXPECT_EQ(Object_Intersect(source, &ray)->Object, source);
}

// Copied lists come out in reverse order.
TEST_F(Objects, CopiedListsAreReversed)
{
    Composite_Object *c = Get_Composite_Object();
    Object *a = Make_Object(Make_Sphere({1, 0, 0}, 1));
    Object *b = Make_Object(Make_Sphere({2, 0, 0}, 1));
    b->Next_Object = nullptr;
    a->Next_Object = b;
    c->Objects = a;
    Push_Front(Make_Sphere({0, 0, 0}, 20), &c->Bounding_Shapes);
    // The source list now reads 10, 20, so a reversed copy must start with radius 20.
    Push_Front(Make_Sphere({0, 0, 0}, 10), &c->Bounding_Shapes);

    Composite_Object *copy = static_cast<Composite_Object *>(Copy_Composite_Object(c));
    Object *first = static_cast<Object *>(copy->Objects);
    Object *second = static_cast<Object *>(first->Next_Object);
    EXPECT_EQ(static_cast<Sphere *>(first->Shape)->Center.x, 2.0);
    EXPECT_EQ(static_cast<Sphere *>(second->Shape)->Center.x, 1.0);
    EXPECT_EQ(first->Shape->Parent_Object, first);
    EXPECT_EQ(second->Next_Object, nullptr);
    EXPECT_EQ(static_cast<Sphere *>(copy->Bounding_Shapes)->Radius, 20.0);
    EXPECT_NE(copy->Bounding_Shapes, c->Bounding_Shapes);
}

TEST_F(Objects, TransformationsReachEveryPart)
{
    Sphere *shape = Make_Sphere({1, 0, 0}, 1);
    Sphere *bound = Make_Sphere({1, 0, 0}, 2);
    Plane *clip = Make_Plane({0, 1, 0}, 0);
    Object *o = Make_Object(shape);
    o->Bounding_Shapes = bound;
    o->Clipping_Shapes = clip;
    o->Object_Center = {1, 0, 0};
    Composite_Object *c = Get_Composite_Object();
    c->Objects = o;
    Sphere *composite_bound = Make_Sphere({1, 0, 0}, 3);
    c->Bounding_Shapes = composite_bound;

    // One call on the composite must move its own bound and also the member's shape, bound, clip
    // and centre. The three spheres go from <1,0,0> to <2,2,3>.
    Translate_Composite_Object(c, {1, 2, 3});
    for (Sphere *s : {shape, bound, composite_bound})
        EXPECT_EQ(s->Center.z, 3.0);
    // Make_Plane stores the distance negated, so the plane y = 0 moved up by 2 holds -2.
    EXPECT_EQ(clip->Distance, -2.0);
    EXPECT_EQ(o->Object_Center.y, 2.0);

    Rotate_Basic_Object(o, {0, 0, 90}); // <2,2,3> goes to <-2,2,3>
    for (Sphere *s : {shape, bound}) {
        EXPECT_NEAR(s->Center.x, -2.0, 1e-9);
        EXPECT_NEAR(s->Center.y, 2.0, 1e-9);
    }
    EXPECT_NEAR(o->Object_Center.x, -2.0, 1e-9);
    EXPECT_NEAR(clip->Normal_Vector.x, -1.0, 1e-9);
    // Only the member was rotated, so the composite's own bound stays where the translation put
    // it.
    EXPECT_NEAR(composite_bound->Center.x, 2.0, 1e-9);

    Scale_Composite_Object(c, {2, 2, 2});
    EXPECT_NEAR(o->Object_Center.x, -4.0, 1e-9);
    // Exact, unlike x: the turn about z left z at 3, and doubling gives 6.
    EXPECT_EQ(o->Object_Center.z, 6.0);
    EXPECT_EQ(shape->Radius, 2.0);
    EXPECT_EQ(composite_bound->Radius, 6.0);
}
