#include <gtest/gtest.h>

#include "driver/globals.h"
#include "scene/frame.h"
#include "textures/texture.h"

// The shared headers of basic and composite objects must coincide so that an
// object list can be walked without knowing which kind each member is.
TEST(Records, ObjectHeadersCoincide)
{
    Object o{};
    Composite_Object c{};
    Object_Header *ho = &o, *hc = &c;
    EXPECT_EQ(static_cast<void *>(ho), static_cast<void *>(&o));
    EXPECT_EQ(static_cast<void *>(hc), static_cast<void *>(&c));
}

TEST(Records, ResetGivesStartValues)
{
    Reset_Globals();
    EXPECT_EQ(Frame.Screen_Width, 100);
    EXPECT_EQ(Frame.Screen_Height, 100);
    EXPECT_EQ(Quality, 9);
    EXPECT_EQ(Last_Line, -1);
    EXPECT_DOUBLE_EQ(Antialias_Threshold, 0.3);
    EXPECT_EQ(Input_File_Name, "object.dat");
}
