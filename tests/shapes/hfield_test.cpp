// The height field: heights from GIF and POT pictures, the box, the cell
// walk, normals, transformations, copies and the block.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "driver/globals.h"
#include "imagefiles/image.h"
#include "language/scene_files.h"
#include "scene/matrices.h"
#include "scene/prioq.h"
#include "shapes/hfield.h"
#include "shapes/surfaces_fixtures.h"

using namespace surfaces;

namespace {

class Height_Field_Test : public Scene_Files {
  protected:
    void SetUp() override
    {
        Scene_Files::SetUp();
        pq_init();
    }

    // A field from a picture of width x height pixels, pixel(column, line)
    // with line 0 at the top, as the block would set it up.
    Height_Field *Field(int width, int height, const std::function<int(int, int)> &pixel, int type = HEIGHT_FIELD_GIF)
    {
        Image *image = Scene_New<Image>();
        image->Start_Rows(width, height, size_t(height));
        image->Colour_Map_Size = 256;
        for (int y = 0; y < height; y++) {
            unsigned char *row = image->New_Row(size_t(y));
            for (int x = 0; x < width; x++)
                row[x] = static_cast<unsigned char>(pixel(x, y));
        }
        Height_Field *f = Get_Height_Field_Shape();
        f->Image_Type = type;
        f->Height_Image = image;
        f->Grid_Width = type == HEIGHT_FIELD_POT ? width / 2 : width;
        f->Grid_Height = height;
        f->Box_Distances[0] = -f->Grid_Width;
        f->Box_Distances[2] = -256.0;
        f->Box_Distances[3] = 0.0;
        f->Box_Distances[4] = -f->Grid_Height;
        return f;
    }

    Height_Field *Flat(int size, int height)
    {
        return Field(size, size, [=](int, int) { return height; });
    }

    // The depth of the field's one hit along the ray, or -1.
    double Depth(Height_Field *f, Ray ray)
    {
        Priority_Queue *queue = pq_new(128);
        double depth = -1;
        if (All_HeightFld_Intersections(f, &ray, queue)) {
            EXPECT_EQ(queue->Current_Entry, 1);
            const Intersection &hit = *pq_get_highest(queue);
            EXPECT_EQ(hit.Shape, f);
            Vector along = VAdd(ray.Initial, VScale(ray.Direction, hit.Depth));
            EXPECT_TRUE(along.x == hit.Point.x && along.y == hit.Point.y && along.z == hit.Point.z);
            depth = hit.Depth;
        }
        pq_free(queue);
        return depth;
    }

    Height_Field *First_Field() { return static_cast<Height_Field *>(static_cast<Object *>(Frame.Objects)->Shape); }
};

// ---------------------------------------------------------------- heights

TEST_F(Height_Field_Test, HeightsComeFromThePictureBottomLineFirst)
{
    Height_Field *f = Field(3, 2, [](int x, int y) { return 10 * y + x; });
    // Line 1, the last of the picture, is z = 0.
    EXPECT_EQ(Get_Height(0, 0, f), 10.0);
    EXPECT_EQ(Get_Height(2, 0, f), 12.0);
    EXPECT_EQ(Get_Height(1, 1, f), 1.0);
    for (auto [x, z] : {std::pair{-1, 0}, {3, 0}, {0, 2}, {0, -1}})
        EXPECT_EQ(Get_Height(x, z, f), 0.0) << x << " " << z;

    // POT: the left half holds the whole part, the right half 256ths.
    Height_Field *pot = Field(200, 2, [](int x, int y) { return x < 100 ? x + y : 255 - x + 100; }, HEIGHT_FIELD_POT);
    EXPECT_EQ(pot->Grid_Width, 100);
    EXPECT_EQ(Get_Height(7, 0, pot), 8.0 + 248.0 / 256.0);
    EXPECT_EQ(Get_Height(99, 1, pot), 99.0 + 156.0 / 256.0);
    EXPECT_EQ(Get_Height(100, 1, pot), 0.0);

    Options |= DEBUGGING;
    Outcome traced = Run_Capturing([&] { Get_Height(1, 1, f); });
    EXPECT_EQ(traced.Out, "Returning vertex height as 1.000000");
}

// ------------------------------------------------------------------- hits

TEST_F(Height_Field_Test, FlatFieldIsHitAtItsHeightFromEveryDirection)
{
    Height_Field *f = Flat(8, 40);
    struct Case {
        Vector From, To;
    } cases[] = {
        {{3.3, 100, 4.6}, {3.3, 40, 4.6}},   // straight down
        {{0.5, 90, 2.5}, {6.2, 40, 5.1}},    // towards +x and +z
        {{7.5, 90, 6.5}, {1.2, 40, 3.3}},    // towards -x and -z
        {{1.0, 90, 7.8}, {4.9, 40, 0.4}},    // z leads, towards -z
        {{2.0, 80, 3.0}, {5.5, 40, 6.5}},    // along a cell diagonal
        {{-5.0, 60, 1.0}, {2.5, 40, 3.5}},   // entering through a side
        {{3.2, 300, 3.9}, {3.7, 40, 4.1}},   // through the top of the box
    };
    for (const Case &c : cases) {
        Ray ray = Make_Test_Ray(c.From, c.To);
        EXPECT_NEAR(Depth(f, ray), VLength(VSub(c.To, c.From)), 1e-9) << c.From.x << " " << c.From.z;
    }
    // A ray that starts under the surface inside the box meets it from below.
    EXPECT_NEAR(Depth(f, Make_Test_Ray({3, 20, 3}, {3, 30, 3})), 20.0, 1e-9);
    // Rays that miss the box, and one that passes over the terrain in it.
    for (const Case &c : {Case{{9, 50, 3}, {12, 30, 3}}, Case{{-1, 50, -1}, {-1, 30, 20}}, Case{{1, 60, 1}, {7, 50, 7}}})
        EXPECT_EQ(Depth(f, Make_Test_Ray(c.From, c.To)), -1.0) << c.From.x;
}

// The walk covers every cell from the box's entry to its exit. Here it
// starts at x = 0.9 and leaves through the bottom at x = 2.5: counting
// whole lengths of the 1.6 cells travelled would stop in cell 1, before
// the terrain (at y = 1) is met in cell 2.
TEST_F(Height_Field_Test, WalkReachesTheCellWhereTheRayLeavesTheBox)
{
    Height_Field *f = Flat(4, 1);
    Vector from{0.9, 10, 2.5}, exit{2.5, 0, 2.5};
    Ray ray = Make_Test_Ray(from, exit);
    EXPECT_NEAR(Depth(f, ray), VLength(VSub(exit, from)) * 0.9, 1e-9);
    // The same with z leading, towards -z.
    Ray along_z = Make_Test_Ray({2.5, 10, 3.1}, {2.5, 0, 1.5});
    EXPECT_NEAR(Depth(f, along_z), VLength(Vector{0, 10, 1.6}) * 0.9, 1e-9);
}

TEST_F(Height_Field_Test, MissedBoxReadsNoHeight)
{
    Height_Field *f = Flat(4, 10);
    Options |= DEBUGGING;
    Outcome o = Run_Capturing([&] { Depth(f, Make_Test_Ray({6, 50, 2}, {8, 0, 2})); });
    EXPECT_EQ(o.Out, "");
    o = Run_Capturing([&] { Depth(f, Make_Test_Ray({2, 50, 2}, {2, 0, 2})); });
    EXPECT_NE(o.Out.find("Returning vertex height as 10.000000"), std::string::npos);
}

// The water level raises the bottom of the box: terrain below it is never
// found by rays that come from above, not even by a steep one whose height
// window reaches far below the box.
TEST_F(Height_Field_Test, WaterLevelHidesTheTerrainBelowIt)
{
    Height_Field *f = Field(8, 8, [](int x, int) { return x < 4 ? 100 : 200; });
    Ray low = Make_Test_Ray({1.5, 250, 3.5}, {2.0, 100, 3.5});
    Ray high = Make_Test_Ray({5.5, 250, 3.5}, {5.0, 200, 3.5});
    EXPECT_GT(Depth(f, low), 0.0);
    f->Box_Distances[3] = 128;
    EXPECT_EQ(Depth(f, low), -1.0);
    EXPECT_NEAR(Depth(f, high), VLength(Vector{0.5, 50, 0}), 1e-9);
}

// The scene ray is taken into grid space; the depth comes back along the
// scene ray's own unit direction.
TEST_F(Height_Field_Test, TransformationsAccumulateInOrder)
{
    Height_Field *f = Flat(4, 100);
    Scale_HeightFld(f, {1, 0.01, 1});  // the surface at y = 1
    Translate_HeightFld(f, {0, 2, 0}); // then at y = 3
    Rotate_HeightFld(f, {0, 90, 0});   // and turned about y
    ASSERT_NE(f->Height_Field_Transformation, nullptr);
    // After a turn of 90 degrees about y, grid (x, z) lies at scene (z, -x).
    Vector grid_point{1.5, 100, 2.5}, scene;
    MTransformVector(scene, grid_point, *f->Height_Field_Transformation);
    EXPECT_NEAR(scene.y, 3.0, 1e-12);
    Ray ray = Make_Test_Ray({scene.x + 1, 10, scene.z}, scene);
    EXPECT_NEAR(Depth(f, ray), VLength(Vector{1, 7, 0}), 1e-9);
    Vector n;
    HeightFld_Normal(n, f, VAdd(ray.Initial, VScale(ray.Direction, Depth(f, ray))));
    EXPECT_NEAR(n.y, 1.0, 1e-12);
}

// The normal is that of the triangle under the point, taken to the scene:
// a ramp rising 10 per cell in x, squeezed to 1 per cell, slopes at 45
// degrees.
TEST_F(Height_Field_Test, NormalIsTheFlatNormalOfTheTriangleUnderThePoint)
{
    Height_Field *f = Field(6, 6, [](int x, int y) { return 10 * x + (y == 0 && x == 2 ? 5 : 0); });
    Vector n;
    HeightFld_Normal(n, f, {1.2, 12, 1.3});
    EXPECT_NEAR(n.x, -10 / std::sqrt(101.0), 1e-12);
    EXPECT_NEAR(n.y, 1 / std::sqrt(101.0), 1e-12);
    EXPECT_NEAR(n.z, 0.0, 1e-12);
    Scale_HeightFld(f, {1, 0.1, 1});
    HeightFld_Normal(n, f, {1.2, 1.2, 1.3});
    EXPECT_NEAR(n.x, -std::sqrt(0.5), 1e-12);
    EXPECT_NEAR(n.y, std::sqrt(0.5), 1e-12);
    // Cell (2, 4) has the raised sample (2, 5) (picture line 0) in its
    // triangle 1, not in triangle 2.
    Vector n1, n2;
    HeightFld_Normal(n1, f, {2.2, 2.2, 4.3});
    HeightFld_Normal(n2, f, {2.8, 2.8, 4.7});
    EXPECT_GT(std::fabs(n1.z), 0.1);
    EXPECT_NEAR(n2.z, 0.0, 1e-12);
}

// --------------------------------------------------------------- the block

TEST_F(Height_Field_Test, BlockReadsGifAndPotPictures)
{
    Write_Gif((Dir / "land.gif").string(), 6, 4, std::vector<unsigned char>(24, 7));
    Write_Gif((Dir / "pot.gif").string(), 9, 3, std::vector<unsigned char>(27, 3));
    Outcome o = Parse_Text("OBJECT HEIGHT_FIELD GIF \"land.gif\" WATER_LEVEL 2.5 INVERSE END_HEIGHT_FIELD END_OBJECT\n"
                           "OBJECT HEIGHT_FIELD POT \"pot.gif\" TEXTURE COLOUR RED 1 END_TEXTURE END_HEIGHT_FIELD "
                           "END_OBJECT\n");
    ASSERT_FALSE(o.Fatal) << o.Err;
    Height_Field *pot = First_Field();
    Height_Field *gif = static_cast<Height_Field *>(static_cast<Object *>(Frame.Objects->Next_Object)->Shape);
    EXPECT_EQ(gif->Type, HEIGHT_FIELD_TYPE);
    EXPECT_EQ(gif->Image_Type, HEIGHT_FIELD_GIF);
    EXPECT_EQ(gif->Grid_Width, 6);
    EXPECT_EQ(gif->Grid_Height, 4);
    const double gif_box[6] = {-6, 0, -256, 2.5, -4, 0};
    for (int k = 0; k < 6; k++)
        EXPECT_EQ(gif->Box_Distances[k], gif_box[k]) << k;
    EXPECT_EQ(Get_Height(2, 2, gif), 7.0);
    EXPECT_EQ(gif->Height_Field_Transformation, nullptr);
    EXPECT_FALSE(Inside_HeightFld({1, 1, 1}, gif));

    EXPECT_EQ(pot->Image_Type, HEIGHT_FIELD_POT);
    EXPECT_EQ(pot->Grid_Width, 4);
    EXPECT_EQ(pot->Box_Distances[0], -4.0);
    EXPECT_EQ(pot->Box_Distances[3], 0.0);
    EXPECT_EQ(Get_Height(3, 0, pot), 3.0 + 3.0 / 256.0);
    EXPECT_NE(pot->Shape_Texture, nullptr);
}

TEST_F(Height_Field_Test, CopiesShareThePictureAndMoveApart)
{
    Write_Gif((Dir / "land.gif").string(), 4, 4, std::vector<unsigned char>(16, 50));
    Outcome o = Parse_Text("DECLARE Land = HEIGHT_FIELD GIF \"land.gif\" SCALE <1 0.1 1> END_HEIGHT_FIELD\n"
                           "OBJECT HEIGHT_FIELD Land TRANSLATE <10 0 0> END_HEIGHT_FIELD END_OBJECT\n"
                           "OBJECT HEIGHT_FIELD Land END_HEIGHT_FIELD END_OBJECT\n");
    ASSERT_FALSE(o.Fatal) << o.Err;
    Height_Field *kept = First_Field();
    Height_Field *moved = static_cast<Height_Field *>(static_cast<Object *>(Frame.Objects->Next_Object)->Shape);
    EXPECT_EQ(kept->Height_Image, moved->Height_Image);
    ASSERT_NE(kept->Height_Field_Transformation, moved->Height_Field_Transformation);
    EXPECT_NEAR(Depth(kept, Make_Test_Ray({2, 9, 2}, {2, 0, 2})), 4.0, 1e-9);
    EXPECT_EQ(Depth(moved, Make_Test_Ray({2, 9, 2}, {2, 0, 2})), -1.0);
    EXPECT_NEAR(Depth(moved, Make_Test_Ray({12, 9, 2}, {12, 0, 2})), 4.0, 1e-9);
}

TEST_F(Height_Field_Test, BlockErrors)
{
    Write_Gif((Dir / "land.gif").string(), 2, 2, std::vector<unsigned char>(4, 1));
    struct Case {
        std::string Text, Err;
    } cases[] = {
        {"OBJECT HEIGHT_FIELD \"land.gif\" END_HEIGHT_FIELD END_OBJECT\n",
         "Error in file scene.dat line 0\nGIF expected but STRING found instead\n"},
        {"OBJECT HEIGHT_FIELD GIF land END_HEIGHT_FIELD END_OBJECT\n",
         "Error in file scene.dat line 0\nSTRING expected but IDENTIFIER found instead\n"},
        {"OBJECT HEIGHT_FIELD GIF \"land.gif\"\n WATER_LEVEL 3 BUMPY END_HEIGHT_FIELD END_OBJECT\n",
         "Error in file scene.dat line 1\nEND_HEIGHT_FIELD expected but IDENTIFIER found instead\n"},
        {"DECLARE S = SPHERE <0 0 0> 1 END_SPHERE\nOBJECT HEIGHT_FIELD S END_HEIGHT_FIELD END_OBJECT\n",
         "Error in file scene.dat line 1\nIdentifier S is the wrong type\n"},
        {"OBJECT HEIGHT_FIELD GIF \"none.gif\" END_HEIGHT_FIELD END_OBJECT\n", "Cannot open GIF file none.gif\n"},
    };
    Expect_Parse_Failures(cases);
}

} // namespace
