/*
 * Checks what Read_Iff_Image makes of a file, first with ready-made pictures and then with files
 * put together in memory. For the latter, Plane_Rows turns pixel values into plane rows,
 * Body_Stored or Body_Packed makes the picture chunk from them, and Form wraps it with the header
 * and colour map. Read_Bytes_As_Iff writes the result to a scratch file and runs the reader. The
 * compression and plane count given to Bmhd have to agree with how the body was built. The last
 * test changes the budget of the shared scene arena and puts it back.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "imagefiles/iff.h"
#include "imagefiles/image.h"
#include "scene/arena.h"
#include "picture_fixtures.h"

namespace {

using namespace picture_fixtures;

// ---- pictures made by ppmtoilbm, against ilbmtoppm's dump ----

struct Tool_Picture {
    const char *Iff;
    int Colours; // 0: a true-colour picture
    bool Ham = false;
};
// Makes GoogleTest show the file name for a failed parameter in place of the struct's raw bytes.
void PrintTo(const Tool_Picture &p, std::ostream *os) { *os << p.Iff; }

class Iff_Tool_Test : public ::testing::TestWithParam<Tool_Picture> {};

TEST_P(Iff_Tool_Test, ReadsExactlyWhatTheToolWrote)
{
    const Tool_Picture &p = GetParam();
    std::string base = std::string(p.Iff).substr(0, std::string(p.Iff).size() - 4);
    Image image;
    // Set before the read and compared at the end, so a reader that overwrites this field fails.
    image.Interpolation_Type = 3;
    Outcome outcome = Run_Reader(Read_Iff_Image, image, Data_Path(p.Iff));
    ASSERT_EQ(outcome.Exit_Code, 0) << outcome.Message;
    EXPECT_EQ(outcome.Message, "");
    Expect_Tool_Picture(image, p.Colours, Data_Path(base + ".ppm"), p.Ham);
    EXPECT_EQ(image.Interpolation_Type, 3);
}

// The colour count is given for each file and does not follow from the planes: the 5-plane picture
// has 16 colours and the 8-plane one 196.
INSTANTIATE_TEST_SUITE_P(Pictures, Iff_Tool_Test,
                         ::testing::Values(Tool_Picture{"nb_1plane.iff", 2},
                                           Tool_Picture{"nb_1plane_stored.iff", 2},
                                           Tool_Picture{"nb_4planes.iff", 16},
                                           Tool_Picture{"nb_4planes_stored.iff", 16},
                                           Tool_Picture{"nb_5planes.iff", 16},
                                           Tool_Picture{"nb_8planes.iff", 196},
                                           Tool_Picture{"nb_ham6.iff", 0, true},
                                           Tool_Picture{"nb_ham6_stored.iff", 0, true},
                                           Tool_Picture{"nb_24planes.iff", 0},
                                           Tool_Picture{"nb_24planes_stored.iff", 0}),
                         [](const auto &info) {
                             // The dot is not allowed in a GoogleTest name, so "nb_ham6.iff"
                             // becomes "nb_ham6".
                             std::string n = info.param.Iff;
                             return n.substr(0, n.size() - 4);
                         });

// ---- hand-made files ----

Bytes Be(uint32_t value, int bytes)
{
    // Highest byte first: Be(0x800, 4) gives 0, 0, 8, 0. Bits that do not fit into the given
    // number of bytes are dropped.
    Bytes b;
    for (int i = bytes - 1; i >= 0; i--)
        b.push_back(uint8_t(value >> (8 * i)));
    return b;
}

Bytes Chunk(const char *id, const Bytes &data, bool pad = true)
{
    // The id must have four characters. The length counts the data without the pad byte: the 9
    // bytes of Cmap(3) get length 9 and take up 18 bytes in all. The pad is not zero, so a reader
    // that forgets it finds 0xee at the start of the next id.
    Bytes b(id, id + 4);
    Bytes len = Be(uint32_t(data.size()), 4);
    b.insert(b.end(), len.begin(), len.end());
    b.insert(b.end(), data.begin(), data.end());
    if (pad && data.size() % 2)
        b.push_back(0xee);
    return b;
}

Bytes Bmhd(int width, int height, int planes, int masking = 0, int compression = 0)
{
    // The data comes to 20 bytes and the chunk to 28, so in a Form that starts with it the next
    // chunk begins at byte 40. The cuts in BadFiles rely on this.
    Bytes d = Be(uint32_t(width), 2);
    for (Bytes part : {Be(uint32_t(height), 2), Be(0, 4),
                       Bytes{uint8_t(planes), uint8_t(masking), uint8_t(compression), 0}, Be(0, 2),
                       Bytes{10, 11}, Be(320, 2), Be(200, 2)})
        d.insert(d.end(), part.begin(), part.end());
    return Chunk("BMHD", d);
}

Bytes Form(const std::vector<Bytes> &chunks, const char *type = "ILBM")
{
    // The type counts towards the FORM length, as do the chunks with their own headers and pad
    // bytes.
    Bytes inner(type, type + 4);
    for (const Bytes &c : chunks)
        inner.insert(inner.end(), c.begin(), c.end());
    return Chunk("FORM", inner, false);
}

Bytes Cmap(int colours)
{
    Bytes d;
    // Entry 2 is 33, 102, 244. Red reaches 241 at entry 15, so up to 16 colours fit without
    // wrapping.
    for (int i = 0; i < colours; i++)
        d.insert(d.end(), {uint8_t(16 * i + 1), uint8_t(100 + i), uint8_t(250 - 3 * i)});
    return Chunk("CMAP", d);
}

// The stored plane rows of a picture given as pixel values: for each line,
// for each plane from 0, 2 * ceil(width / 16) bytes, leftmost pixel in the
// top bit. The pad byte of each row is filled with junk.
std::vector<Bytes> Plane_Rows(const std::vector<std::vector<uint32_t>> &values, int planes)
{
    std::vector<Bytes> rows;
    for (const auto &line : values) {
        // Rows are rounded up to whole 16-bit words: width 100 gives 7 words, or 14 bytes, and
        // width 3 gives 2 bytes.
        size_t width = line.size(), row_bytes = 2 * ((width + 15) / 16);
        for (int p = 0; p < planes; p++) {
            Bytes row(row_bytes, 0);
            // Plane p takes bit p of each value. For the line {1, 0, 1} plane 0 becomes 0xa0,
            // followed by the junk byte 0xa5.
            for (size_t x = 0; x < width; x++)
                if (line[x] >> p & 1)
                    row[x / 8] |= uint8_t(0x80 >> (x % 8));
            for (size_t i = (width + 7) / 8; i < row_bytes; i++)
                row[i] = 0xa5;
            rows.push_back(row);
        }
    }
    return rows;
}

Bytes Body_Stored(const std::vector<Bytes> &rows)
{
    Bytes d;
    for (const Bytes &r : rows)
        d.insert(d.end(), r.begin(), r.end());
    return Chunk("BODY", d);
}

// ByteRun1 with the awkward runs: a no-op control, then each row as one
// copy run that is 3 bytes too long (the extra bytes are junk the reader
// must read over), or, for a row of equal bytes, a repeat run 5 too long.
Bytes Body_Packed(const std::vector<Bytes> &rows)
{
    Bytes d;
    for (const Bytes &r : rows) {
        // Control 128 carries no data. A reader that took it for a run would lose its place in the
        // first row.
        d.push_back(128);
        // A control c above 128 repeats the next byte 257 - c times. The mask row {0xff, 0xff}
        // gets control 250, which is 7 copies for a row of 2. A row must not be empty, as r[0] is
        // read, and may have at most 123 bytes for the control to stay above 128.
        if (std::all_of(r.begin(), r.end(), [&](unsigned char b) { return b == r[0]; })) {
            d.push_back(uint8_t(257 - (r.size() + 5)));
            d.push_back(r[0]);
        } else {
            // A control c below 128 copies the next c + 1 bytes: a 14-byte row gets 16, which
            // takes in 17 bytes, the last three being the junk. Rows up to 125 bytes fit.
            d.push_back(uint8_t(r.size() + 3 - 1));
            d.insert(d.end(), r.begin(), r.end());
            d.insert(d.end(), {0x11, 0x22, 0x33});
        }
    }
    return Chunk("BODY", d);
}

Outcome Read_Bytes_As_Iff(const Bytes &file, Image &image)
{
    std::string path = Scratch_Path("built.iff");
    Write_File(path, file);
    return Run_Reader(Read_Iff_Image, image, path);
}

// Width 100: plane rows of 14 bytes of which 13 hold pixels; a 9-byte colour
// map with its pad byte; two planes, plane 0 the low bit; stored and packed.
TEST(Iff_Reader, PaletteRowsStoredAndPacked)
{
    std::vector<std::vector<uint32_t>> values(3, std::vector<uint32_t>(100));
    // The values stay within 0 to 2, so they fit both the two planes and the three colours.
    for (int y = 0; y < 3; y++)
        for (int x = 0; x < 100; x++)
            values[y][x] = uint32_t((x * 7 + y * 5 + x / 9) % 3);
    values[2].assign(100, 2); // rows of equal bytes: repeat runs
    std::vector<Bytes> rows = Plane_Rows(values, 2);
    // The same plane rows go through both forms and must give the same pixels. The ANNO chunk has
    // 3 bytes, so its pad byte has to be skipped as well.
    for (int compression : {0, 1}) {
        SCOPED_TRACE(compression);
        Bytes body = compression ? Body_Packed(rows) : Body_Stored(rows);
        Image image;
        Outcome outcome = Read_Bytes_As_Iff(
            Form({Bmhd(100, 3, 2, 0, compression), Chunk("ANNO", {'h', 'i', '!'}), Cmap(3), body}), image);
        ASSERT_EQ(outcome.Exit_Code, 0) << outcome.Message;
        ASSERT_EQ(image.Colour_Map_Size, 3);
        EXPECT_EQ(image.Image_Colour_Map[2].Red, 33);
        EXPECT_EQ(image.Image_Colour_Map[2].Green, 102);
        EXPECT_EQ(image.Image_Colour_Map[2].Blue, 244);
        EXPECT_EQ(image.Image_Colour_Map[2].Alpha, 0);
        ASSERT_EQ(image.Rows.size(), 3u);
        for (int y = 0; y < 3; y++)
            for (int x = 0; x < 100; x++)
                ASSERT_EQ(image.Rows[y][x], values[y][x]) << x << ", " << y;
    }
}

// HAM: a modify control changes one component of the held colour by a
// 4-bit level * 17; the held colour goes on from the end of the line above.
TEST(Iff_Reader, HamHoldsTheColourAcrossLines)
{
    // The upper two bits are the control, the lower four the level. 0x03 takes palette entry 3,
    // (49, 103, 241); 0x2a sets red to 10 * 17 = 170; 0x15 on the next line sets blue to 5 * 17 =
    // 85; 0x3f sets green to 255.
    std::vector<std::vector<uint32_t>> values = {{0x03, 0x2a}, {0x15, 0x3f}};
    Image image;
    Outcome outcome = Read_Bytes_As_Iff(
        Form({Bmhd(2, 2, 6), Chunk("CAMG", Be(0x800, 4)), Cmap(16), Body_Stored(Plane_Rows(values, 6))}),
        image);
    ASSERT_EQ(outcome.Exit_Code, 0) << outcome.Message;
    EXPECT_EQ(image.Colour_Map_Size, 0);
    EXPECT_TRUE(image.Image_Colour_Map.empty());
    // The result is a true-colour picture without a palette: three rows for each of the two lines.
    ASSERT_EQ(image.Rows.size(), 6u);
    const int expected[2][2][3] = {{{49, 103, 241}, {170, 103, 241}}, {{170, 103, 85}, {170, 255, 85}}};
    for (int y = 0; y < 2; y++)
        for (int x = 0; x < 2; x++) {
            int rgb[3];
            Pixel_Colour(image, x, y, rgb);
            // Compared as vectors, because plain arrays would be compared by address.
            EXPECT_EQ(std::vector<int>(rgb, rgb + 3), std::vector<int>(expected[y][x], expected[y][x] + 3))
                << x << ", " << y;
        }
}

// 24 planes: red in planes 0-7, green 8-15, blue 16-23; a mask plane after
// the colour planes of each line is read over.
TEST(Iff_Reader, TrueColourAndMaskPlane)
{
    // Plane 0 is the lowest bit, so 0x563412 is red 0x12, green 0x34 and blue 0x56. The one line
    // comes back as three rows, in the order red, green, blue.
    std::vector<std::vector<uint32_t>> values = {{0x563412, 0x0000ff, 0xff0000}};
    std::vector<Bytes> rows = Plane_Rows(values, 24);
    Image image;
    Outcome outcome = Read_Bytes_As_Iff(Form({Bmhd(3, 1, 24), Body_Stored(rows)}), image);
    ASSERT_EQ(outcome.Exit_Code, 0) << outcome.Message;
    EXPECT_EQ(image.Colour_Map_Size, 0);
    ASSERT_EQ(image.Rows.size(), 3u);
    EXPECT_EQ(Bytes(image.Rows[0], image.Rows[0] + 3), (Bytes{0x12, 0xff, 0x00}));
    EXPECT_EQ(Bytes(image.Rows[1], image.Rows[1] + 3), (Bytes{0x34, 0x00, 0x00}));
    EXPECT_EQ(Bytes(image.Rows[2], image.Rows[2] + 3), (Bytes{0x56, 0x00, 0xff}));

    std::vector<std::vector<uint32_t>> two_lines = {{1, 0, 1}, {0, 1, 1}};
    std::vector<Bytes> colour = Plane_Rows(two_lines, 1), with_mask;
    // Each colour row is followed by a mask row of ones. If the mask were taken for picture data,
    // the second line would read 1, 1, 1 and not 0, 1, 1.
    for (const Bytes &r : colour) {
        with_mask.push_back(r);
        with_mask.push_back(Bytes{0xff, 0xff});
    }
    Image masked;
    outcome = Read_Bytes_As_Iff(Form({Bmhd(3, 2, 1, 1, 1), Cmap(2), Body_Packed(with_mask)}), masked);
    ASSERT_EQ(outcome.Exit_Code, 0) << outcome.Message;
    EXPECT_EQ(Bytes(masked.Rows[0], masked.Rows[0] + 3), (Bytes{1, 0, 1}));
    EXPECT_EQ(Bytes(masked.Rows[1], masked.Rows[1] + 3), (Bytes{0, 1, 1}));
}

TEST(Iff_Reader, BadFiles)
{
    // Width 4 gives plane rows of 2 bytes, the second one junk. The body ends with such a junk
    // byte, and a file that lacks only this byte is still refused.
    std::vector<std::vector<uint32_t>> values = {{0, 1, 2, 1}, {2, 2, 0, 1}};
    const Bytes body = Body_Stored(Plane_Rows(values, 2));
    const Bytes good = Form({Bmhd(4, 2, 2), Cmap(3), body});
    const char *invalid = "Invalid IFF file\n";
    const char *range = "Error - IFF Image Map Colour out of range\n";
    // The cuts count from the 12 bytes of the FORM header: 16 falls after the id of BMHD, 30 after
    // 10 of its 20 data bytes, and 50 after 2 bytes of the colour map. One entry is shortened by
    // its index below the table, so new cases before it would shift that index.
    struct Case {
        const char *Name;
        Bytes File;
        const char *Message;
    } cases[] = {
        {"empty", {}, invalid},
        {"not an ILBM", Form({Bmhd(4, 2, 2), Cmap(3), body}, "8SVX"), invalid},
        {"cut in a chunk header", Bytes(good.begin(), good.begin() + 16), invalid},
        {"cut in the header", Bytes(good.begin(), good.begin() + 30), invalid},
        {"cut in the colour map", Bytes(good.begin(), good.begin() + 50), invalid},
        {"cut in the picture", Bytes(good.begin(), good.end() - 1), invalid},
        {"cut in a skipped chunk", Form({Bmhd(4, 2, 2), Chunk("ANNO", Bytes(40, 'x'))}), invalid},
        {"no picture", Form({Bmhd(4, 2, 2), Cmap(3)}), invalid},
        {"no planes", Form({Bmhd(4, 2, 0), Cmap(3), Chunk("BODY", {})}), invalid},
        {"width 0", Form({Bmhd(0, 2, 2), Cmap(3), Chunk("BODY", {})}), invalid},
        {"height 0", Form({Bmhd(4, 0, 2), Cmap(3), body}), invalid},
        {"colour 3 of 3", Form({Bmhd(4, 2, 2), Cmap(3), Body_Stored(Plane_Rows({{0, 3, 0, 0}, {0, 0, 0, 0}}, 2))}),
         range},
        {"no colour map", Form({Bmhd(4, 2, 2), body}), range},
    };
    // A skipped chunk whose length runs past the end of the file.
    cases[6].File.resize(cases[6].File.size() - 10);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        Image image;
        Outcome outcome = Read_Bytes_As_Iff(c.File, image);
        EXPECT_EQ(outcome.Exit_Code, 1);
        EXPECT_EQ(outcome.Message, c.Message);
    }
    Image image;
    std::string missing = Scratch_Path("missing.iff");
    // A file left by an earlier run would let the open succeed.
    std::remove(missing.c_str());
    Outcome outcome = Run_Reader(Read_Iff_Image, image, missing);
    EXPECT_EQ(outcome.Exit_Code, 1);
    EXPECT_EQ(outcome.Message, "Cannot open IFF file " + missing + "\n");
}

// A picture's rows are scene memory: a file of 32 KB whose packed rows
// spread to 16 MiB of pixels gets the reader's allocation message under a
// budget of 1 MiB, and reads whole under the usual one.
TEST(Iff_Reader, RowsCountToTheSceneBudget)
{
    // A line is 4096 / 8 = 512 bytes, made of four runs. Control 129 repeats its byte 128 times,
    // the longest run there is, so 4096 lines take 4096 * 4 * 2 = 32768 bytes.
    Bytes body;
    for (int y = 0; y < 4096; y++)
        for (int run = 0; run < 4; run++)
            body.insert(body.end(), {uint8_t(257 - 128), uint8_t(y % 2 ? 0xff : 0)});
    const Bytes file = Form({Bmhd(4096, 4096, 1, 0, 1), Cmap(2), Chunk("BODY", body)});
    Scene_Arena &arena = Scene_Records();
    const size_t budget = arena.Budget;
    for (size_t limit : {size_t(1) << 20, budget}) {
        SCOPED_TRACE(limit);
        // Empties the arena before the limit is set, so what earlier reads took does not count
        // against it.
        Free_Scene();
        arena.Budget = limit;
        Image image;
        Outcome outcome = Read_Bytes_As_Iff(file, image);
        // Put back before the checks: a failed ASSERT returns from the test, and the small budget
        // would stay in force for the tests that follow.
        arena.Budget = budget;
        if (limit < budget) {
            EXPECT_EQ(outcome.Exit_Code, 1);
            EXPECT_EQ(outcome.Message, "Cannot allocate memory for picture\n");
        } else {
            ASSERT_EQ(outcome.Exit_Code, 0) << outcome.Message;
            EXPECT_EQ(image.Rows[4095][4095], 1);
        }
    }
    // The Image of the last pass is out of scope here, so it no longer refers to the rows being
    // freed.
    Free_Scene();
}

} // namespace
