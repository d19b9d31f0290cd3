/*
 * Checks colour arithmetic against literal values; clamping, adding and scaling pass one colour as
 * both operand and result, so in-place use is covered too.
 */
#include <gtest/gtest.h>

#include "scene/colour.h"

TEST(Colour, ClipClampsAllFourComponents)
{
    Colour c{1.5, -0.2, 0.5, 2.0};
    Clip_Colour(c, c);
    EXPECT_EQ(c.Red, 1.0);
    EXPECT_EQ(c.Green, 0.0);
    EXPECT_EQ(c.Blue, 0.5);
    EXPECT_EQ(c.Alpha, 1.0);
}

TEST(Colour, DistanceIgnoresAlpha)
{
    EXPECT_EQ(Colour_Distance({0.1, 0.2, 0.3, 0.0}, {0.1, 0.2, 0.3, 1.0}), 0.0);
    // |1-0| + |0-0.25| + |0.5-1| = 1.75; the 0.7 between the alphas adds nothing.
    EXPECT_DOUBLE_EQ(Colour_Distance({1, 0, 0.5, 0}, {0, 0.25, 1, 0.7}), 1.75);
}

TEST(Colour, AddAndScaleTouchAlphaToo)
{
    Colour c{0.25, 0.5, 1.0, 0.5};
    Add_Colour(c, c, {0.25, 0.0, 1.0, 0.25});
    EXPECT_EQ(c.Red, 0.5);
    EXPECT_EQ(c.Blue, 2.0);
    EXPECT_EQ(c.Alpha, 0.75);
    Scale_Colour(c, c, 2.0);
    EXPECT_EQ(c.Red, 1.0);
    EXPECT_EQ(c.Green, 1.0);
    EXPECT_EQ(c.Alpha, 1.5);
}
