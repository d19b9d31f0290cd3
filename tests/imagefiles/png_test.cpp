// The PNG output handle: what a file cut anywhere gives back, and the
// continued file against the one written in one go.
#include <gtest/gtest.h>
#include <png.h>

#include <filesystem>
#include <string>
#include <vector>
#include <unistd.h>

#include "driver/globals.h"
#include "imagefiles/file_handle.h"
#include "imagefiles/png.h"
#include "picture_fixtures.h"
#include "scene/expect_fatal.h"

namespace {

namespace fs = std::filesystem;
using picture_fixtures::Bytes;
using picture_fixtures::Read_File;
using picture_fixtures::Write_File;

// Line y: every pixel different, every byte exact when read back.
std::vector<Colour> Line_Of(int width, int y)
{
    std::vector<Colour> line(size_t(width) + 1);
    for (int x = 0; x < width; x++)
        line[size_t(x)] = {(17 * y + 3 * x) / 255.0, (90 + x * y) / 255.0, (250 - 2 * y) / 255.0, 0.0};
    return line;
}

class Png_Handle : public testing::Test {
  protected:
    void SetUp() override
    {
        Reset_Globals();
        Dir = fs::temp_directory_path() /
              ("tavix_png_" + std::to_string(getpid()) + "_" +
               std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(Dir);
        fs::create_directories(Dir);
    }
    void TearDown() override
    {
        fs::remove_all(Dir);
        Reset_Globals();
    }

    // Writes lines First_Line..Last_Line-1 of a picture of the given size;
    // sizes receives the file's size after the header and after each line.
    void Write_Picture(const std::string &name, int width, int height, std::vector<uintmax_t> *sizes = nullptr)
    {
        auto h = Get_Png_File_Handle();
        ASSERT_EQ(h->Methods->Open_File(h.get(), name, width, height, 0, WRITE_MODE), 1);
        if (sizes)
            sizes->push_back(fs::file_size(name));
        for (int y = First_Line; y < Last_Line; y++) {
            h->Methods->Write_Line(h.get(), Line_Of(width, y).data(), y);
            if (sizes)
                sizes->push_back(fs::file_size(name));
        }
        h->Methods->Close_File(h.get());
    }

    // What the renderer does with +c: reads the file back (checking every
    // line's colours), then appends the lines after the last one read, up to
    // Last_Line. Returns the numbers of the lines read; status is the last
    // read's.
    std::vector<int> Continue(const std::string &name, int &status, int width = 1, int height = 1)
    {
        auto h = Get_Png_File_Handle();
        std::vector<int> numbers;
        EXPECT_EQ(h->Methods->Open_File(h.get(), name, width, height, 0, READ_MODE), 1);
        std::vector<Colour> line(size_t(width) + 1);
        int number = -1;
        while ((status = h->Methods->Read_Line(h.get(), line.data(), number)) == 1) {
            numbers.push_back(number);
            std::vector<Colour> expected = Line_Of(width, number);
            for (int x = 0; x < width; x++)
                EXPECT_TRUE(line[x].Red == expected[x].Red && line[x].Green == expected[x].Green &&
                            line[x].Blue == expected[x].Blue)
                    << "line " << number << " pixel " << x;
        }
        h->Methods->Close_File(h.get());
        const int first = numbers.empty() ? First_Line : numbers.back() + 1;
        EXPECT_EQ(h->Methods->Open_File(h.get(), name, width, height, 0, APPEND_MODE), 1);
        for (int y = first; y < Last_Line; y++)
            h->Methods->Write_Line(h.get(), Line_Of(width, y).data(), y);
        h->Methods->Close_File(h.get());
        return numbers;
    }

    std::string Path(const std::string &name) const { return (Dir / name).string(); }
    fs::path Dir;
};

// A killed render leaves its file cut at any byte. Every line whose chunk
// is whole comes back, the rest is rendered again, and the continued file
// is the whole file byte for byte.
// A line cut short is a read error after the whole lines; a cut between
// two chunks, or after the last line, is a clean end. Cut inside the header, or before the first chunk
// of lines says what it is, the file cannot be continued, as a Targa whose
// header is cut short.
TEST_F(Png_Handle, AFileCutAtAnyByteContinuesToTheWholeFile)
{
    const int width = 7, height = 9;
    Last_Line = height;
    const std::string whole = Path("whole.png");
    std::vector<uintmax_t> sizes;
    Write_Picture(whole, width, height, &sizes);
    const Bytes all = Read_File(whole);
    const std::string cut = Path("cut.png");
    for (size_t length = 0; length <= all.size(); length++) {
        SCOPED_TRACE("cut at " + std::to_string(length) + " of " + std::to_string(all.size()));
        Write_File(cut, Bytes(all.begin(), all.begin() + long(length)));
        if (length < sizes[0] + 8 && length != sizes[0]) {
            auto h = Get_Png_File_Handle();
            int w = 1, ht = 1;
            EXPECT_EQ(h->Methods->Open_File(h.get(), cut, w, ht, 0, READ_MODE), 0);
            continue;
        }
        size_t whole_lines = 0;
        while (whole_lines < size_t(height) && sizes[whole_lines + 1] <= length)
            whole_lines++;
        bool between_chunks = false;
        for (uintmax_t s : sizes)
            between_chunks = between_chunks || s == length;

        int status = 9;
        std::vector<int> numbers = Continue(cut, status);
        ASSERT_EQ(numbers.size(), whole_lines);
        for (size_t i = 0; i < numbers.size(); i++)
            EXPECT_EQ(numbers[i], int(i));
        EXPECT_EQ(status, whole_lines < size_t(height) && !between_chunks ? -1 : 0);
        ASSERT_TRUE(Read_File(cut) == all);
    }
}

// A band (lines 3 to 7 of 12) records its first line and the picture's
// height; continued without an end line it runs to the picture's end and
// equals that band written in one go.
TEST_F(Png_Handle, ABandRecordsItsPlaceAndGrowsWhenContinuedFurther)
{
    const int width = 5, height = 12;
    First_Line = 3;
    Last_Line = height;
    const std::string whole = Path("whole.png"), band = Path("band.png");
    Write_Picture(whole, width, height);
    Last_Line = 8;
    Write_Picture(band, width, height);

    First_Line = 0;
    Last_Line = height;
    int status = 9, w = 1, h = 1;
    auto handle = Get_Png_File_Handle();
    ASSERT_EQ(handle->Methods->Open_File(handle.get(), band, w, h, 0, READ_MODE), 1);
    EXPECT_EQ(w, width);
    EXPECT_EQ(h, height);
    handle->Methods->Close_File(handle.get());
    EXPECT_EQ(Continue(band, status, w, h), (std::vector<int>{3, 4, 5, 6, 7}));
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(Read_File(band) == Read_File(whole));
}

// A picture stopped early (a key hit, an error) is left without its end, as
// a killed one, and +c finishes it.
TEST_F(Png_Handle, APictureClosedEarlyIsLeftToContinue)
{
    const int width = 4, height = 6;
    Last_Line = height;
    const std::string whole = Path("whole.png"), early = Path("early.png");
    Write_Picture(whole, width, height);
    auto h = Get_Png_File_Handle();
    int w = width, ht = height;
    ASSERT_EQ(h->Methods->Open_File(h.get(), early, w, ht, 0, WRITE_MODE), 1);
    for (int y = 0; y < 4; y++)
        h->Methods->Write_Line(h.get(), Line_Of(width, y).data(), y);
    h->Methods->Close_File(h.get());
    int status = 9;
    EXPECT_EQ(Continue(early, status), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_TRUE(Read_File(early) == Read_File(whole));
}

// Files that cannot be continued: no PNG, a header cut short, PNG pictures
// of another kind than 8-bit RGB; and sizes a PNG cannot hold.
TEST_F(Png_Handle, OpenFailures)
{
    Last_Line = 2;
    Write_Picture(Path("good.png"), 3, 2);
    const Bytes good = Read_File(Path("good.png"));
    Write_File(Path("text.png"), Bytes{'n', 'o', 't', ' ', 'P', 'N', 'G'});
    Write_File(Path("short.png"), Bytes(good.begin(), good.begin() + 20));
    // A grey picture written by libpng itself.
    png_image grey{};
    grey.version = PNG_IMAGE_VERSION;
    grey.width = 3;
    grey.height = 2;
    grey.format = PNG_FORMAT_GRAY;
    const unsigned char grey_pixels[6] = {1, 2, 3, 4, 5, 6};
    ASSERT_NE(png_image_write_to_file(&grey, Path("grey.png").c_str(), 0, grey_pixels, 0, nullptr), 0);
    struct Case {
        std::string Name;
        int Mode, Width, Height, Last;
    } cases[] = {
        {Path("missing.png"), READ_MODE, 3, 2, 2},
        {Path("text.png"), READ_MODE, 3, 2, 2},
        {Path("short.png"), READ_MODE, 3, 2, 2},
        {Path("grey.png"), READ_MODE, 3, 2, 2},
        {Path("no/such/dir.png"), WRITE_MODE, 3, 2, 2},
        {Path("wide.png"), WRITE_MODE, 0, 2, 2},
        {Path("flat.png"), WRITE_MODE, 3, 2, 0},
        {Path("append.png"), APPEND_MODE, 3, 2, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        Last_Line = c.Last;
        auto h = Get_Png_File_Handle();
        int width = c.Width, height = c.Height;
        EXPECT_EQ(h->Methods->Open_File(h.get(), c.Name, width, height, 0, c.Mode), 0);
        h->Methods->Close_File(h.get());
    }
}

// A write that fails (the system's always-full device) ends the run with
// its message, with or without a buffer.
TEST_F(Png_Handle, AFailedWriteIsAnError)
{
    if (!fs::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    for (int buffer_size : {0, 4096}) {
        SCOPED_TRACE(buffer_size);
        Last_Line = 20;
        auto h = Get_Png_File_Handle();
        Expect_Fatal(
            [&] {
                int width = 400, height = 20;
                if (h->Methods->Open_File(h.get(), "/dev/full", width, height, buffer_size, WRITE_MODE) != 1)
                    return;
                // Noise, which does not compress below the buffer's size.
                std::vector<Colour> line(size_t(width) + 1);
                unsigned seed = 1;
                auto noise = [&seed] { return ((seed = seed * 1103515245u + 12345u) >> 16) % 256 / 255.0; };
                for (int y = 0; y < height; y++) {
                    for (Colour &c : line)
                        c = {noise(), noise(), noise(), 0.0};
                    h->Methods->Write_Line(h.get(), line.data(), y);
                }
            },
            "Error writing output file\n", 1, true);
        h->Methods->Close_File(h.get());
    }
}

} // namespace
