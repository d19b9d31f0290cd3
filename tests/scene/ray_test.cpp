/*
 * Checks the products Make_Ray derives from a ray's origin and direction, and the stack of
 * textures a ray carries through nested refracting objects. Initialize_Ray_Containers has to run
 * before the first Ray_Enter, since it sets the index to -1, the empty stack. Going past either
 * end of the stack is a fatal error, so those cases run under Expect_Fatal.
 */
#include <gtest/gtest.h>

#include <functional>

#include "scene/expect_fatal.h"
#include "scene/ray.h"
#include "textures/texture.h"

TEST(Ray, MakeRayFillsTheQuadricProducts)
{
    Ray r{};
    r.Initial = {1, 2, 3};
    r.Direction = {4, 5, 6};
    Make_Ray(&r);
    auto eq = [](const Vector &a, Vector b) { return a.x == b.x && a.y == b.y && a.z == b.z; };
    EXPECT_TRUE(eq(r.Initial_2, {1, 4, 9}));
    EXPECT_TRUE(eq(r.Direction_2, {16, 25, 36}));
    EXPECT_TRUE(eq(r.Initial_Direction, {4, 10, 18}));
    // Mixed products come in the order xy, xz, yz: here 1*2, 1*3 and 2*3. Mixed_Init_Dir adds both
    // cross terms of a pair, so its xy part is 2*4 + 1*5 = 13.
    EXPECT_TRUE(eq(r.Mixed_Initial_Initial, {2, 3, 6}));
    EXPECT_TRUE(eq(r.Mixed_Dir_Dir, {20, 24, 30}));
    EXPECT_TRUE(eq(r.Mixed_Init_Dir, {2 * 4 + 1 * 5, 3 * 4 + 1 * 6, 3 * 5 + 2 * 6}));
    EXPECT_EQ(r.Quadric_Constants_Cached, 1);
}

TEST(Ray, ContainersStackTexturesAndIndices)
{
    Texture textures[10]{};
    Ray r{};
    Initialize_Ray_Containers(&r);
    EXPECT_EQ(r.Containing_Index, -1);
    for (int i = 0; i < 10; i++) {
        textures[i].Index_Of_Refraction = 1.0 + i / 10.0;
        Ray_Enter(&r, &textures[i]);
    }
    EXPECT_EQ(r.Containing_Index, 9);
    Ray copy{};
    Copy_Ray_Containers(&copy, &r);
    EXPECT_EQ(copy.Containing_Index, 9);
    for (int i = 0; i < 10; i++) {
        EXPECT_EQ(copy.Containing_Textures[i], &textures[i]);
        EXPECT_EQ(copy.Containing_IORs[i], 1.0 + i / 10.0);
    }
    for (int i = 0; i < 10; i++)
        Ray_Exit(&copy);
    EXPECT_EQ(copy.Containing_Index, -1);
}

TEST(Ray, ContainerLimitsAreFatal)
{
    Texture texture{};
    struct Case {
        std::function<void(Ray &)> Body;
        const char *Message;
    } cases[] = {
        {[&](Ray &r) {
             for (int i = 0; i < 11; i++)
                 Ray_Enter(&r, &texture);
         },
         "Too many nested refracting objects\n"},
        {[](Ray &r) { Ray_Exit(&r); }, "Too many exits from refractions\n"},
        {[](Ray &r) {
             Ray dest{};
             // Set by hand, because Ray_Enter already stops at an eleventh texture; the highest
             // index it can leave is 9.
             r.Containing_Index = 10;
             Copy_Ray_Containers(&dest, &r);
         },
         "ERROR - Containing Index too high\n"},
    };
    for (const Case &c : cases) {
        Ray r{};
        Initialize_Ray_Containers(&r);
        Expect_Fatal([&] { c.Body(r); }, c.Message, 1, true);
    }
}
