// The PNG and JPEG picture readers: every kind of file against the pixels
// independent tools give, and bad files against their messages.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <string>

#include "driver/globals.h"
#include "imagefiles/image.h"
#include "imagefiles/jpeg_image.h"
#include "imagefiles/png_image.h"
#include "picture_fixtures.h"

namespace {

using namespace picture_fixtures;

struct Png_Case {
    const char *Name;  // png_<Name>.png with its pixels in png_<Name>.ppm
    int Palette_Size;  // 0: a picture without a palette
};
void PrintTo(const Png_Case &c, std::ostream *os) { *os << c.Name; }

class Png_Picture : public testing::TestWithParam<Png_Case> {};

// Map settings given before the picture is read stay as they were.
TEST_P(Png_Picture, ReadsThePixelsTheToolWrote)
{
    const std::string base = std::string("png_") + GetParam().Name;
    Image image;
    image.Map_Type = 2;
    image.Use_Colour_Flag = 1;
    EXPECT_EQ(Read_Png_Image(&image, Data_Path(base + ".png").c_str()), "");
    Expect_Tool_Picture(image, GetParam().Palette_Size, Data_Path(base + ".ppm"));
    EXPECT_EQ(image.Map_Type, 2);
    EXPECT_EQ(image.Use_Colour_Flag, 1);
}

INSTANTIATE_TEST_SUITE_P(Kinds, Png_Picture,
                         testing::Values(
                             // true colour: 8 and 16 bits, alpha left out, interlaced
                             Png_Case{"rgb8", 0}, Png_Case{"rgb16", 0}, Png_Case{"rgba8", 0},
                             Png_Case{"rgb_interlaced", 0},
                             // grey as three equal channels, 1 to 16 bits, with alpha
                             Png_Case{"grey1", 0}, Png_Case{"grey2", 0}, Png_Case{"grey4", 0},
                             Png_Case{"grey8", 0}, Png_Case{"grey16", 0}, Png_Case{"greyalpha8", 0},
                             // palettes of 1 to 8 bits a pixel, with transparency, interlaced
                             Png_Case{"palette1", 2}, Png_Case{"palette2", 4}, Png_Case{"palette4", 16},
                             Png_Case{"palette8", 256}, Png_Case{"palette_transparent", 16},
                             Png_Case{"palette_interlaced", 16}),
                         [](const auto &info) { return std::string(info.param.Name); });

// A JPEG as tavix reads it is the picture djpeg decodes from it.
TEST(Jpeg_Picture, ReadsThePixelsDjpegDecodes)
{
    if (std::system("command -v djpeg >/dev/null") != 0)
        GTEST_SKIP() << "djpeg missing (scripts/setup.sh installs it)";
    for (const char *name : {"baseline", "444", "progressive", "grey", "restart"}) {
        SCOPED_TRACE(name);
        const std::string jpeg = Data_Path(std::string("jpeg_") + name + ".jpg");
        const std::string ppm = Scratch_Path(std::string(name) + ".ppm");
        // -rgb: a grey picture too as red, green and blue, as tavix keeps it.
        ASSERT_EQ(std::system(("djpeg -rgb -ppm '" + jpeg + "' >'" + ppm + "'").c_str()), 0);
        Image image;
        EXPECT_EQ(Read_Jpeg_Image(&image, jpeg.c_str()), "");
        Expect_Tool_Picture(image, 0, ppm);
    }
}

TEST(Png_Jpeg_Picture, FoundAlongTheLibraryPaths)
{
    Reset_Globals();
    Library_Paths = {"/no/such/folder", std::string(TAVIX_SOURCE_DIR) + "/tests/imagefiles/data"};
    Image png, jpeg;
    EXPECT_EQ(Read_Png_Image(&png, "png_rgb8.png"), "");
    EXPECT_EQ(Read_Jpeg_Image(&jpeg, "jpeg_baseline.jpg"), "");
    Reset_Globals();
    EXPECT_EQ(png.Pixel_Width, 13);
    EXPECT_EQ(jpeg.Pixel_Height, 7);
}

// Files that are no picture of the format, cut short or spoilt: the
// reader's message names the file and the reason, and no picture is left.
TEST(Png_Jpeg_Picture, BadFilesGiveTheirMessage)
{
    const Bytes png = Read_File(Data_Path("png_rgb8.png"));
    const Bytes jpeg = Read_File(Data_Path("jpeg_baseline.jpg"));
    Bytes png_bad_crc = png;
    png_bad_crc[png.size() - 14] ^= 0x55; // the checksum of the last IDAT, before IEND
    // png_palette4.png with its palette of 16 entries cut to 3: its indices
    // up to 15 no longer all have a colour. (PLTE follows the signature and
    // IHDR, at byte 33.)
    const Bytes palette = Read_File(Data_Path("png_palette4.png"));
    ASSERT_EQ(std::string(palette.begin() + 37, palette.begin() + 41), "PLTE");
    ASSERT_EQ(palette[36], 48);
    Bytes short_palette(palette.begin(), palette.begin() + 33);
    Bytes three = {0, 0, 0, 9, 'P', 'L', 'T', 'E', 1, 2, 3, 4, 5, 6, 7, 8, 9};
    const uLong crc = crc32(0, three.data() + 4, 13);
    for (int shift = 24; shift >= 0; shift -= 8)
        three.push_back(static_cast<unsigned char>(crc >> shift));
    short_palette.insert(short_palette.end(), three.begin(), three.end());
    short_palette.insert(short_palette.end(), palette.begin() + 33 + 12 + 48, palette.end());
    struct Case {
        const char *Kind;
        std::string File;
        Bytes Contents; // written to File when not empty
        std::string Reason;
    };
    const std::string scratch = Scratch_Path("");
    const Case cases[] = {
        {"PNG", scratch + "missing.png", {}, "No such file or directory"},
        {"PNG", scratch + "text.png", {'n', 'o', ' ', 'p', 'i', 'c', 't', 'u', 'r', 'e'}, "Not a PNG file"},
        {"PNG", scratch + "header.png", Bytes(png.begin(), png.begin() + 30), "the file ends too early"},
        {"PNG", scratch + "cut.png", Bytes(png.begin(), png.end() - 30), "the file ends too early"},
        {"PNG", scratch + "crc.png", png_bad_crc, "IDAT: CRC error"},
        {"PNG", scratch + "jpeg.png", jpeg, "Not a PNG file"},
        {"PNG", scratch + "palette.png", short_palette, "a colour index beyond the palette"},
        {"JPEG", scratch + "missing.jpg", {}, "No such file or directory"},
        {"JPEG", scratch + "empty.jpg", Bytes{}, "Empty input file"},
        {"JPEG", scratch + "png.jpg", png, "Not a JPEG file: starts with 0x89 0x50"},
        {"JPEG", scratch + "cut.jpg", Bytes(jpeg.begin(), jpeg.end() - 200), "Premature end of JPEG file"},
        {"JPEG", Data_Path("jpeg_cmyk.jpg"), {}, "Unsupported color conversion request"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.File);
        if (!c.Contents.empty() || c.File.ends_with("empty.jpg"))
            Write_File(c.File, c.Contents);
        Image image;
        auto reader = std::string(c.Kind) == "PNG" ? Read_Png_Image : Read_Jpeg_Image;
        EXPECT_EQ(reader(&image, c.File.c_str()),
                  std::string(c.File.ends_with("missing.png") || c.File.ends_with("missing.jpg") ? "Cannot open "
                                                                                                 : "Cannot read ") +
                      c.Kind + " file " + c.File + ": " + c.Reason + "\n");
        EXPECT_EQ(image.Pixel_Width, 0);
        EXPECT_EQ(image.Colour_Map_Size, 0);
    }
}

} // namespace
