// Picture maps seen in rendered images: tavix run on tiny scenes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/run_tavix.h"
#include "textures/picture_fixtures.h"

namespace {

// The camera sits at the origin looking along +z at a wall z = 1; pixel
// (x, y) of a W x H image sees the wall at ((x - W/2) / W, (H-1-y - H/2) / H).
// Translating the texture by -(1/2 + 1/2W, 1/2 + 1/2H) puts that point in
// the middle of picture column x, line y (line y is flipped to
// H - (v + 0.001), hence the half line up), so with only ambient light of
// weight 1 the image is the picture, texel for texel, and a dump output file
// is the same bytes as the dump picture it was made from.
TEST(Maps_Render, ImageMapReproducesItsPictureTexelForTexel)
{
    const int width = 4, height = 3;
    std::vector<Rgb> pixels;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels.push_back(Rgb{static_cast<unsigned char>(10 + 20 * x + 80 * y),
                                 static_cast<unsigned char>(255 - 7 * x - 50 * y),
                                 static_cast<unsigned char>((37 * (x + width * y)) % 256)});
    const std::string picture = Dump_Bytes(width, height, pixels);

    Temp_Dir dir;
    Write_File(dir.Path / "textures_picture.dis", picture);
    Write_File(dir.Path / "textures_image_map.dat",
               "OBJECT PLANE <0 0 1> 1 END_PLANE\n"
               "  TEXTURE\n"
               "    IMAGEMAP DUMP \"textures_picture.dis\" END_MAP\n"
               "    TRANSLATE <-0.625 -0.66666667 0>\n"
               "    AMBIENT 1 DIFFUSE 0\n"
               "  END_TEXTURE\n"
               "END_OBJECT\n");
    Run_Result r = Run_Tavix(dir.Path, {"+itextures_image_map.dat", "+w4", "+h3", "+fd", "+oout.dis"});
    ASSERT_EQ(r.Exit_Code, 0) << r.Err;
    EXPECT_EQ(Read_File(dir.Path / "out.dis"), picture);
}

TEST(Maps_Render, ClearOutsideOfAOnceMapShowsTheLayerBehind)
{
    // A 1 x 1 picture of pure green over a red layer. The two pixels see the
    // wall at x = -0.5 and 0, y = -0.5; in texture space that is x = -0.25,
    // off the picture, and 0.25, on it, both at y = 0.5.
    Temp_Dir dir;
    Write_File(dir.Path / "textures_green.dis", Dump_Bytes(1, 1, {{0, 255, 0}}));
    Write_File(dir.Path / "textures_once.dat",
               "OBJECT PLANE <0 0 1> 1 END_PLANE\n"
               "  TEXTURE COLOUR RED 1 AMBIENT 1 DIFFUSE 0 END_TEXTURE\n"
               "  TEXTURE IMAGEMAP DUMP \"textures_green.dis\" ONCE END_MAP\n"
               "    TRANSLATE <-0.25 -1 0> AMBIENT 1 DIFFUSE 0 END_TEXTURE\n"
               "END_OBJECT\n");
    Run_Result r = Run_Tavix(dir.Path, {"+itextures_once.dat", "+w2", "+h1", "+fd", "+oout.dis"});
    ASSERT_EQ(r.Exit_Code, 0) << r.Err;
    // Line 0: reds, greens, blues of the two pixels.
    std::string expected = Dump_Bytes(2, 1, {{255, 0, 0}, {0, 255, 0}});
    EXPECT_EQ(Read_File(dir.Path / "out.dis"), expected);
}

} // namespace
