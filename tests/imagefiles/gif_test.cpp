/*
 * Checks what Read_Gif_Image makes of a file: pixels, palette, exit code and message. Some tests
 * read ready-made pictures from the data folder and compare them with a .ppm of the same base
 * name; the others build small files in memory. There a code list goes through Pack_Codes into the
 * Data of a Gif_File, Build joins the parts into bytes, and Read_Built writes them to a scratch
 * file and runs the reader on it. Pack_Codes carries its own copy of the decoder's width rule, so
 * the two have to change together.
 */
#include <gtest/gtest.h>

#include "driver/globals.h"
#include "imagefiles/gif.h"
#include "imagefiles/image.h"
#include "picture_fixtures.h"

namespace {

using namespace picture_fixtures;

// ---- pictures made by independent tools ----

struct Tool_Picture {
    const char *Gif;
    int Colours; // palette size in the file
};
// GoogleTest finds this overload through the type's namespace and prints the file name for a
// failed parameter; without it the failure text would show the raw bytes of the struct.
void PrintTo(const Tool_Picture &p, std::ostream *os) { *os << p.Gif; }

class Gif_Tool_Test : public ::testing::TestWithParam<Tool_Picture> {};

TEST_P(Gif_Tool_Test, ReadsExactlyWhatTheToolWrote)
{
    const Tool_Picture &p = GetParam();
    // Cuts the four characters of the extension, so "nb_c2.gif" gives "nb_c2" and the reference
    // picture is "nb_c2.ppm".
    std::string base = std::string(p.Gif).substr(0, std::string(p.Gif).size() - 4);
    Image image;
    // These two fields are set before the read and compared after it, so a reader that writes over
    // them fails here.
    image.Map_Type = 2;
    image.Once_Flag = 1;
    Outcome outcome = Run_Reader(Read_Gif_Image, image, Data_Path(p.Gif));
    ASSERT_EQ(outcome.Exit_Code, 0) << outcome.Message;
    EXPECT_EQ(outcome.Message, "");
    Expect_Tool_Picture(image, p.Colours, Data_Path(base + ".ppm"));
    EXPECT_EQ(image.Map_Type, 2);
    EXPECT_EQ(image.Once_Flag, 1);
}

INSTANTIATE_TEST_SUITE_P(Pictures, Gif_Tool_Test,
                         ::testing::Values(
                             // 87a with 2 (Pillow pads to 4), 16 and 256 colours, odd sizes
                             Tool_Picture{"pil_c2.gif", 4}, Tool_Picture{"nb_c2.gif", 2},
                             Tool_Picture{"pil_c16.gif", 16}, Tool_Picture{"nb_c16.gif", 16},
                             Tool_Picture{"pil_c256.gif", 256},
                             // 89a with extension blocks; interlaced (7 and 11 lines)
                             Tool_Picture{"im89_c16.gif", 16}, Tool_Picture{"im_interlaced_c2.gif", 2},
                             Tool_Picture{"im_interlaced_c256.gif", 256},
                             // wider than 2049 pixels
                             Tool_Picture{"pil_wide.gif", 256}, Tool_Picture{"im_wide.gif", 256}),
                         [](const auto &info) {
                             // GoogleTest takes only letters, digits and underscores in a test
                             // name, so the extension goes together with its dot: "im_wide.gif"
                             // becomes "im_wide".
                             std::string n = info.param.Gif;
                             return n.substr(0, n.size() - 4);
                         });

TEST(Gif_Reader, FoundAlongTheLibraryPaths)
{
    Reset_Globals();
    // The first folder does not exist, so the search has to go on to the second one. The bare file
    // name is passed below, not a Data_Path.
    Library_Paths = {"/no/such/folder", std::string(TAVIX_SOURCE_DIR) + "/tests/imagefiles/data"};
    Image image;
    Outcome outcome = Run_Reader(Read_Gif_Image, image, "nb_c2.gif");
    // Stands before the ASSERT, because a failed ASSERT returns at once and would skip it.
    Reset_Globals();
    ASSERT_EQ(outcome.Exit_Code, 0) << outcome.Message;
    EXPECT_EQ(image.Pixel_Width, 13);
}

// ---- hand-made files ----

// Packs LZW codes the way the decoder reads them: code widths follow the
// decoder's table (the first code after the start or a clear adds no entry).
Bytes Pack_Codes(int code_size, const std::vector<int> &codes)
{
    // Traced for Pack_Codes(2, {4, 1, 0, 6, 5}): codes 4, 1, 0 and 6 take 3 bits each; after 6 the
    // next free slot is 8, so 5 takes 4 bits. That makes 16 bits, the bytes 0x0c 0x5c, and the
    // result is {2, 2, 0x0c, 0x5c, 0}.
    const int clear = 1 << code_size, end = clear + 1;
    int width = code_size + 1, slot = clear + 2, top = 1 << width;
    bool after_clear = true;
    Bytes data;
    uint32_t bits = 0;
    int held = 0;
    for (int code : codes) {
        // The first code lies in the lowest bits. At most 7 bits are left over from earlier codes
        // and a code has at most 12, so 32 bits are enough.
        bits |= uint32_t(code) << held;
        held += width;
        while (held >= 8) {
            data.push_back(uint8_t(bits & 0xff));
            bits >>= 8;
            held -= 8;
        }
        // The clear code itself has already gone out at the old width; the reset counts from the
        // next code on.
        if (code == clear) {
            width = code_size + 1, slot = clear + 2, top = 1 << width, after_clear = true;
        } else if (code == end) {
            break;
        } else if (after_clear) {
            after_clear = false;
        } else {
            // Each further code takes one slot, and the width grows when the slot reaches the next
            // power of two. At 12 bits top stays at 4096 and slot stops there, so the width never
            // reaches 13.
            if (slot < top)
                slot++;
            if (slot >= top && width < 12)
                top <<= 1, width++;
        }
    }
    // The last byte is filled up with zero bits.
    if (held > 0)
        data.push_back(uint8_t(bits & 0xff));
    Bytes blocks{uint8_t(code_size)};
    // The data is cut into blocks of at most 255 bytes, each after its length, and a zero length
    // ends them: 600 bytes give blocks of 255, 255 and 90.
    for (size_t i = 0; i < data.size(); i += 255) {
        size_t n = std::min<size_t>(255, data.size() - i);
        blocks.push_back(uint8_t(n));
        blocks.insert(blocks.end(), data.begin() + long(i), data.begin() + long(i + n));
    }
    blocks.push_back(0);
    return blocks;
}

Bytes Palette(int entries, int seed)
{
    // The three components run differently, so swapped components or a table read from the wrong
    // place show up. Entry 7 of Palette(8, 30) is 37, 14, 248.
    Bytes p;
    for (int i = 0; i < entries; i++)
        p.insert(p.end(), {uint8_t(seed + i), uint8_t(2 * i), uint8_t(255 - i)});
    return p;
}

// As it stands this is a 2 x 2 picture without pixel data, so a test fills in Data. Nothing ties
// Flags to Global or Descriptor_Flags to Local: the low three bits n announce 2^(n+1) entries of 3
// bytes, and the test keeps table and flags in step.
struct Gif_File {
    std::string Signature = "GIF87a";
    int Flags = 0x81; // global table of 4 entries
    Bytes Global = Palette(4, 10);
    Bytes Before; // blocks before the picture (extensions)
    int Width = 2, Height = 2, Descriptor_Flags = 0;
    Bytes Local;
    Bytes Data;
    bool Picture = true;

    Bytes Build() const
    {
        // With a signature of 6 characters the palette starts at byte 13, which the cut positions
        // in BadFiles count on. Sizes go low byte first: a width of 300 is stored as 44, 1.
        Bytes b(Signature.begin(), Signature.end());
        b.insert(b.end(), {uint8_t(Width), uint8_t(Width >> 8), uint8_t(Height), uint8_t(Height >> 8),
                           uint8_t(Flags), 0, 0});
        b.insert(b.end(), Global.begin(), Global.end());
        b.insert(b.end(), Before.begin(), Before.end());
        if (Picture) {
            b.insert(b.end(), {',', 0, 0, 0, 0, uint8_t(Width), uint8_t(Width >> 8), uint8_t(Height),
                               uint8_t(Height >> 8), uint8_t(Descriptor_Flags)});
            b.insert(b.end(), Local.begin(), Local.end());
            b.insert(b.end(), Data.begin(), Data.end());
        }
        b.push_back(';');
        return b;
    }
};

Outcome Read_Built(const Gif_File &gif, Image &image)
{
    std::string path = Scratch_Path("built.gif");
    Write_File(path, gif.Build());
    return Run_Reader(Read_Gif_Image, image, path);
}

Bytes Row_Bytes(const Image &image, int y)
{
    // Fits palette pictures, which have one row of Pixel_Width bytes per line. A missing row
    // throws in at() instead of being read out of bounds.
    return Bytes(image.Rows.at(size_t(y)), image.Rows.at(size_t(y)) + image.Pixel_Width);
}

// Code streams and the pixels they give: code size 2 (clear 4, end 5, first
// free code 6).
TEST(Gif_Decoder, CodeStreams)
{
    // In the first case 1 and 0 are written as single pixels, and reading 0 enters the string {1,
    // 0} as code 6; code 6 then gives 1, 0 again.
    struct Case {
        const char *Name;
        std::vector<int> Codes;
        Bytes Pixels; // 2 x 2 picture
    } cases[] = {
        {"strings from the table", {4, 1, 0, 6, 5}, {1, 0, 1, 0}},
        // A code one past the table: the previous string and its first byte.
        {"code not yet in the table", {4, 2, 6, 3, 5}, {2, 2, 2, 3}},
        // Without a leading clear code the first code still adds no entry.
        {"no clear code first", {1, 0, 6, 5}, {1, 0, 1, 0}},
        {"clear codes mid-stream", {4, 3, 4, 4, 2, 1, 0, 5}, {3, 2, 1, 0}},
        // The data ends early: the rest of the picture is zero.
        {"end code early", {4, 3, 5}, {3, 0, 0, 0}},
        {"end code only", {4, 5}, {0, 0, 0, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        Gif_File gif;
        gif.Data = Pack_Codes(2, c.Codes);
        Image image;
        Outcome outcome = Read_Built(gif, image);
        ASSERT_EQ(outcome.Exit_Code, 0) << outcome.Message;
        EXPECT_EQ(Bytes({Row_Bytes(image, 0)[0], Row_Bytes(image, 0)[1], Row_Bytes(image, 1)[0],
                         Row_Bytes(image, 1)[1]}),
                  c.Pixels);
    }
}

// The table fills at 4096 entries and the code width stays at 12 bits: a
// long stream of single pixels without a clear code keeps decoding.
TEST(Gif_Decoder, FullTableKeepsTwelveBitCodes)
{
    // 5000 pixel codes are more than the table holds: the first adds nothing, the next 4090 fill
    // slots 6 to 4095, and the last 909 come with the table full.
    const int width = 100, height = 50;
    std::vector<int> codes{4};
    Bytes expected;
    for (int i = 0; i < width * height; i++) {
        // The i / 13 term breaks the plain cycle of four, so lost or shifted pixels do not fall
        // back onto the same pattern.
        int pixel = (i * 7 + i / 13) % 4;
        codes.push_back(pixel);
        expected.push_back(uint8_t(pixel));
    }
    codes.push_back(5);
    Gif_File gif;
    gif.Width = width, gif.Height = height;
    gif.Data = Pack_Codes(2, codes);
    Image image;
    Outcome outcome = Read_Built(gif, image);
    ASSERT_EQ(outcome.Exit_Code, 0) << outcome.Message;
    Bytes got;
    for (int y = 0; y < height; y++) {
        Bytes row = Row_Bytes(image, y);
        got.insert(got.end(), row.begin(), row.end());
    }
    EXPECT_EQ(got, expected);
}

TEST(Gif_Decoder, CodeSizeOutOfRangeLeavesTheRowsZero)
{
    for (int size : {1, 10}) {
        SCOPED_TRACE(size);
        Gif_File gif;
        // Written by hand as code size, one block of one byte, and the zero length. The reader
        // treats such a size as no error: the rows exist and no message appears.
        gif.Data = {uint8_t(size), 1, 0xff, 0};
        Image image;
        Outcome outcome = Read_Built(gif, image);
        EXPECT_EQ(outcome.Exit_Code, 0);
        EXPECT_EQ(outcome.Message, "");
        ASSERT_EQ(image.Rows.size(), 2u);
        EXPECT_EQ(Row_Bytes(image, 0), (Bytes{0, 0}));
        EXPECT_EQ(Row_Bytes(image, 1), (Bytes{0, 0}));
    }
}

// A local colour table is read (not taken as image data) and gives the
// picture's palette.
TEST(Gif_Reader, LocalColourTableReplacesTheGlobalOne)
{
    Gif_File gif;
    gif.Flags = 0x80; // global table of 2
    gif.Global = Palette(2, 200);
    gif.Descriptor_Flags = 0x82; // local table of 8
    gif.Local = Palette(8, 30);
    // Pixels 7 and 5 exist only in the local table. If that table were not read, its first byte,
    // 30, would be taken for the code size.
    gif.Data = Pack_Codes(3, {8, 7, 5, 0, 2, 9});
    Image image;
    Outcome outcome = Read_Built(gif, image);
    ASSERT_EQ(outcome.Exit_Code, 0) << outcome.Message;
    ASSERT_EQ(image.Colour_Map_Size, 8);
    EXPECT_EQ(image.Image_Colour_Map[7].Red, 37);
    EXPECT_EQ(image.Image_Colour_Map[7].Green, 14);
    EXPECT_EQ(image.Image_Colour_Map[7].Blue, 248);
    EXPECT_EQ(Row_Bytes(image, 0), (Bytes{7, 5}));
    EXPECT_EQ(Row_Bytes(image, 1), (Bytes{0, 2}));
}

// 89a extension blocks are skipped; the sort bit does not change the
// palette size; a file without a picture leaves the picture untouched.
TEST(Gif_Reader, BlocksAroundThePicture)
{
    Gif_File gif;
    gif.Signature = "GIF89a";
    // The value is 0x89. The low three bits are 1, which means 4 entries; with the sort bit
    // counted in they would be 9, or 1024 entries.
    gif.Flags = 0x80 | 0x08 | 0x01;
    // The second extension has two blocks, of 3 and 2 bytes, so the skipping has to go on until
    // the zero length.
    gif.Before = {'!', 0xf9, 4, 1, 2, 3, 4, 0, '!', 0xfe, 3, 'a', 'b', 'c', 2, 'd', 'e', 0};
    gif.Data = Pack_Codes(2, {4, 3, 2, 1, 0, 5});
    Image image;
    Outcome outcome = Read_Built(gif, image);
    ASSERT_EQ(outcome.Exit_Code, 0) << outcome.Message;
    EXPECT_EQ(image.Colour_Map_Size, 4);
    EXPECT_EQ(Row_Bytes(image, 0), (Bytes{3, 2}));
    EXPECT_EQ(Row_Bytes(image, 1), (Bytes{1, 0}));

    // The palette and the extensions are still in the file, yet none of it may reach the Image. A
    // fresh Image is used, since the first one is already filled.
    gif.Picture = false;
    Image empty;
    outcome = Read_Built(gif, empty);
    EXPECT_EQ(outcome.Exit_Code, 0);
    EXPECT_EQ(empty.Pixel_Width, 0);
    EXPECT_EQ(empty.Colour_Map_Size, 0);
    EXPECT_TRUE(empty.Rows.empty());
}

TEST(Gif_Reader, BadFiles)
{
    // Code size 4 makes 16 the clear code and 17 the end code; the pixels are 15, 3, 0 and 1.
    const Bytes good_data = Pack_Codes(4, {16, 15, 3, 0, 1, 17});
    auto with = [&](auto change) {
        Gif_File gif;
        gif.Flags = 0x83; // 16 colours
        gif.Global = Palette(16, 0);
        gif.Data = good_data;
        change(gif);
        return gif.Build();
    };
    const Bytes good = with([](Gif_File &) {});
    const char *invalid = "Invalid GIF file format: %s\n";
    const char *eof = "Premature End Of File reading GIF image\n";
    // The cuts fall inside one part each: byte 9 in the screen header, byte 40 in the palette of
    // bytes 13 to 60, and 13 + 48 + 5 halfway through the 10-byte descriptor. '{' and '@' are the
    // characters next to 'z' and 'A'.
    struct Case {
        const char *Name;
        Bytes File;
        const char *Message; // %s is the file name
    } cases[] = {
        {"not a gif", with([](Gif_File &g) { g.Signature = "JIF87a"; }), invalid},
        {"version letters", with([](Gif_File &g) { g.Signature = "GIFx7a"; }), invalid},
        {"version end", with([](Gif_File &g) { g.Signature = "GIF87{"; }), invalid},
        {"version end low", with([](Gif_File &g) { g.Signature = "GIF87@"; }), invalid},
        {"no global table", with([](Gif_File &g) { g.Flags = 0x03; }), invalid},
        {"empty", {}, eof},
        {"cut in the screen", Bytes(good.begin(), good.begin() + 9), eof},
        {"cut in the palette", Bytes(good.begin(), good.begin() + 40), eof},
        {"cut in the descriptor", Bytes(good.begin(), good.begin() + 13 + 48 + 5), eof},
        {"cut in the data", Bytes(good.begin(), good.end() - 4), eof},
        {"cut in an extension", with([](Gif_File &g) { g.Before = {'!', 1, 200, 1, 2}, g.Picture = false; }),
         eof},
        {"colour 16 of 16", with([](Gif_File &g) { g.Data = Pack_Codes(5, {32, 15, 16, 33}); }),
         "Error - GIF Image Map Colour out of range\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        std::string path = Scratch_Path("bad.gif");
        Write_File(path, c.File);
        Image image;
        Outcome outcome = Run_Reader(Read_Gif_Image, image, path);
        EXPECT_EQ(outcome.Exit_Code, 1);
        char expected[400];
        // The message serves as the format; those without %s ignore the extra argument.
        std::snprintf(expected, sizeof expected, c.Message, path.c_str());
        EXPECT_EQ(outcome.Message, expected);
    }

    // Colour 15 of 16 is the last one allowed.
    Gif_File last;
    last.Flags = 0x83, last.Global = Palette(16, 0), last.Width = 1, last.Height = 1;
    // Code size 5 is needed here and in the case above, because with size 4 the code 16 would be
    // the clear code and not a pixel.
    last.Data = Pack_Codes(5, {32, 15, 33});
    Image image;
    EXPECT_EQ(Read_Built(last, image).Exit_Code, 0);
    EXPECT_EQ(image.Rows[0][0], 15);

    std::string missing = Scratch_Path("missing.gif");
    // Removes what an earlier run may have left; it does not matter if there is nothing to remove.
    std::remove(missing.c_str());
    Outcome outcome = Run_Reader(Read_Gif_Image, image, missing);
    EXPECT_EQ(outcome.Exit_Code, 1);
    EXPECT_EQ(outcome.Message, "Cannot open GIF file " + missing + "\n");
}

} // namespace
