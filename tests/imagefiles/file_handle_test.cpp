/*
 * Drives the Targa, dump and raw output handles through their method tables, then reads dump files
 * as pictures with Read_Dump_Image. Most round trips go through Write_Lines and Read_Back, which
 * share Test_Line: a line's colours follow from its number, so what is read can be checked without
 * keeping what was written. A handle is opened, used and closed, and may then be opened again in
 * another mode. The global First_Line must be set before a file is made, since it numbers the
 * first line of a band; the fixture resets the globals around each test.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include <unistd.h>

#include "driver/error.h"
#include "driver/globals.h"
#include "imagefiles/dump.h"
#include "imagefiles/file_handle.h"
#include "imagefiles/image.h"
#include "scene/expect_fatal.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;

// A file that cannot be opened gives an empty result rather than an error, so comparing it with
// expected bytes fails in the ordinary way.
Bytes Read_File(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// The stream is closed on return, so the bytes can be read by whatever opens the file next. An
// empty vector still creates the file, which OpenFailures needs for two.r8.
void Write_File(const fs::path &path, const Bytes &bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
}

// Make is a factory rather than a handle, so each pass of a loop starts with a fresh handle and no
// state from the format before.
struct Format {
    const char *Name;
    std::unique_ptr<File_Handle> (*Make)();
};
const Format Formats[] = {
    {"targa", Get_Targa_File_Handle},
    {"dump", Get_Dump_File_Handle},
    {"raw", Get_Raw_File_Handle},
};

// Line y of a test picture: every pixel different, all bytes exact.
std::vector<Colour> Test_Line(int width, int y)
{
    // One colour longer than the width, like the other line buffers here; the extra one keeps its
    // default value.
    std::vector<Colour> line(size_t(width) + 1);
    // At y 2, x 3 the bytes are red 23, green 103 and blue 198. Red and green must stay within 255
    // for a line to read back unchanged, so keep pictures that are read back small.
    for (int x = 0; x < width; x++)
        line[x] = {(10 * y + x) / 255.0, (100 + x) / 255.0, (200 - y) / 255.0, 0.0};
    return line;
}

// Gives each test a directory of its own and default globals, so that neither files nor a changed
// First_Line carry over into the next test.
class File_Handle_Test : public ::testing::Test {
  protected:
    void SetUp() override
    {
        Reset_Globals();
        // The process id and the test name together keep tests running at the same time in
        // separate processes out of each other's files.
        Dir = fs::temp_directory_path() /
              ("tavix_fh_" + std::to_string(getpid()) + "_" +
               std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        // A run that was killed may have left a directory of the same name behind, as process ids
        // are reused.
        fs::remove_all(Dir);
        fs::create_directories(Dir);
    }
    void TearDown() override
    {
        fs::remove_all(Dir);
        Reset_Globals();
    }
    std::string Path(const std::string &name) const { return (Dir / name).string(); }

    // Opens, writes lines first..last-1, closes.
    static void Write_Lines(File_Handle *h, const std::string &name, int width, int height, int mode,
                            int first, int last, int buffer_size = 0)
    {
        // Width and height are copies here, so a caller never sees a change made by Open_File. A
        // failed assertion leaves only this helper; the calling test goes on.
        ASSERT_EQ(h->Methods->Open_File(h, name, width, height, buffer_size, mode), 1);
        // The temporary line lives until the end of the statement, so its pointer is good for the
        // length of the Write_Line call.
        for (int y = first; y < last; y++)
            h->Methods->Write_Line(h, Test_Line(width, y).data(), y);
        h->Methods->Close_File(h);
    }
    // Reads every line back; returns the line numbers and checks the colours.
    static std::vector<int> Read_Back(File_Handle *h, const std::string &name, int &width, int &height,
                                      int &last_status)
    {
        // The file is left open when this returns, so that the caller can look at the status
        // first; the caller must then call Close_File.
        std::vector<int> numbers;
        EXPECT_EQ(h->Methods->Open_File(h, name, width, height, 0, READ_MODE), 1);
        // Sized after opening, because Open_File may have replaced the width with the one in the
        // file's header.
        std::vector<Colour> line(size_t(width) + 1);
        // No expected list contains -99, so a Read_Line that reports success without setting the
        // number shows up.
        int number = -99;
        // 1 means a line was read. The value that ends the loop is kept for the caller: 0 at a
        // clean end, -1 for a line cut short.
        while ((last_status = h->Methods->Read_Line(h, line.data(), number)) == 1) {
            numbers.push_back(number);
            // Built from the number the file reported, so a line with the wrong number fails on
            // its colours too.
            std::vector<Colour> expected = Test_Line(width, number);
            for (int x = 0; x < width; x++) {
                // Exact comparison of doubles works because both sides are the same byte divided
                // by 255.0.
                EXPECT_EQ(line[x].Red, expected[x].Red) << "line " << number << " x " << x;
                EXPECT_EQ(line[x].Green, expected[x].Green);
                EXPECT_EQ(line[x].Blue, expected[x].Blue);
            }
        }
        return numbers;
    }

    fs::path Dir;
};

TEST_F(File_Handle_Test, DefaultNamesAndTables)
{
    EXPECT_STREQ(Get_Targa_File_Handle()->Methods->Default_File_Name(), "data.tga");
    EXPECT_STREQ(Get_Dump_File_Handle()->Methods->Default_File_Name(), "data.dis");
    EXPECT_STREQ(Get_Raw_File_Handle()->Methods->Default_File_Name(), "data");
    EXPECT_EQ(Get_Dump_File_Handle()->Methods->Read_Image, &Read_Dump_Image);
    // Read_Image is null for Targa and raw, so code that uses the table has to test the pointer
    // before calling through it.
    EXPECT_EQ(Get_Targa_File_Handle()->Methods->Read_Image, nullptr);
    EXPECT_EQ(Get_Raw_File_Handle()->Methods->Read_Image, nullptr);
}

// A 2 x 1 picture of pure red, in every format, byte for byte; the Targa y
// origin is the first line at the time the file is made.
TEST_F(File_Handle_Test, TwoPixelsOfRedAreByteExact)
{
    // 258 is 1 * 256 + 2, which gives the bytes 2, 1 in the Targa header. As the two differ, a
    // swapped byte order would be noticed.
    First_Line = 258;
    // The fourth component, 0.7, must leave no trace in any of the files; as a byte it would be
    // 178.
    const Colour red[3] = {{1, 0, 0, 0.7}, {1, 0, 0, 0}, {}};
    for (const Format &format : Formats) {
        SCOPED_TRACE(format.Name);
        auto h = format.Make();
        int width = 2, height = 1;
        std::string name = Path(std::string("red_") + format.Name);
        ASSERT_EQ(h->Methods->Open_File(h.get(), name, width, height, 0, WRITE_MODE), 1);
        h->Methods->Write_Line(h.get(), red, 0);
        h->Methods->Close_File(h.get());
        // The Targa pixels are stored blue first, hence 0, 0, 255 for red. The dump has the size,
        // the line number and then whole runs of red, green and blue, while raw has bare colour
        // bytes without a header.
        if (std::string(format.Name) == "targa") {
            EXPECT_EQ(Read_File(name), (Bytes{0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 2, 1, 2, 0, 1, 0, 24, 32,
                                              0, 0, 255, 0, 0, 255}));
        } else if (std::string(format.Name) == "dump") {
            EXPECT_EQ(Read_File(name), (Bytes{2, 0, 1, 0, 0, 0, 255, 255, 0, 0, 0, 0}));
        } else {
            EXPECT_EQ(Read_File(name + ".r8"), (Bytes{255, 255}));
            EXPECT_EQ(Read_File(name + ".g8"), (Bytes{0, 0}));
            EXPECT_EQ(Read_File(name + ".b8"), (Bytes{0, 0}));
        }
    }
}

TEST_F(File_Handle_Test, ComponentsAreFlooredAndReadBackOver255)
{
    // 0.5 * 255 = 127.5 -> 127; just below 1 stays 254; 1/255 stays 1.
    const Colour line[3] = {{0.5, 254.99 / 255, 1.0 / 255, 0}, {0.999, 0.0, 1.0, 0}, {}};
    auto h = Get_Dump_File_Handle();
    int width = 2, height = 1;
    std::string name = Path("floor.dis");
    ASSERT_EQ(h->Methods->Open_File(h.get(), name, width, height, 0, WRITE_MODE), 1);
    h->Methods->Write_Line(h.get(), line, 7);
    h->Methods->Close_File(h.get());
    // After the size and the line number come red 127, 254, green 254, 0 and blue 1, 255. 0.999 *
    // 255 is 254.745, so it too is cut to 254.
    EXPECT_EQ(Read_File(name), (Bytes{2, 0, 1, 0, 7, 0, 127, 254, 254, 0, 1, 255}));

    ASSERT_EQ(h->Methods->Open_File(h.get(), name, width, height, 0, READ_MODE), 1);
    Colour back[3];
    int number = -1;
    ASSERT_EQ(h->Methods->Read_Line(h.get(), back, number), 1);
    EXPECT_EQ(number, 7);
    EXPECT_EQ(back[0].Red, 127 / 255.0);
    EXPECT_EQ(back[0].Green, 254 / 255.0);
    EXPECT_EQ(back[1].Blue, 1.0);
    EXPECT_EQ(h->Methods->Read_Line(h.get(), back, number), 0);
    h->Methods->Close_File(h.get());
}

// Write part of a picture, read it back (every line, its number, then a clean
// end), append the rest, read it all back: for every format.
TEST_F(File_Handle_Test, ReadBackThenAppendContinuesThePicture)
{
    for (const Format &format : Formats) {
        SCOPED_TRACE(format.Name);
        auto h = format.Make();
        std::string name = Path(std::string("cont_") + format.Name);
        Write_Lines(h.get(), name, 5, 7, WRITE_MODE, 0, 4);

        // The Targa and dump files give their own size; raw keeps the options'.
        int width = 5, height = 7, status = 9;
        // Wrong on purpose: the 5 and 7 checked below can then only have come from the header,
        // which holds the full height although just four lines were written.
        if (std::string(format.Name) != "raw")
            width = 1, height = 1;
        EXPECT_EQ(Read_Back(h.get(), name, width, height, status), (std::vector<int>{0, 1, 2, 3}));
        EXPECT_EQ(status, 0);
        EXPECT_EQ(width, 5);
        EXPECT_EQ(height, 7);
        h->Methods->Close_File(h.get());

        Write_Lines(h.get(), name, width, height, APPEND_MODE, 4, 7);
        EXPECT_EQ(Read_Back(h.get(), name, width, height, status),
                  (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));
        EXPECT_EQ(status, 0);
        h->Methods->Close_File(h.get());
    }
}

TEST_F(File_Handle_Test, RawReadKeepsTheSizeFromTheOptions)
{
    auto h = Get_Raw_File_Handle();
    std::string name = Path("size");
    Write_Lines(h.get(), name, 4, 2, WRITE_MODE, 0, 2);
    // Each colour file holds 2 * 4 = 8 bytes, and 8 / 2 gives the four lines. Reading ends cleanly
    // where the bytes end, though the height of 9 is not reached.
    int width = 2, height = 9, status = 0;
    // Read as 2 wide, the two 4-byte lines are four lines.
    ASSERT_EQ(h->Methods->Open_File(h.get(), name, width, height, 0, READ_MODE), 1);
    EXPECT_EQ(width, 2);
    EXPECT_EQ(height, 9);
    std::vector<Colour> line(3);
    int number = 0, count = 0;
    while ((status = h->Methods->Read_Line(h.get(), line.data(), number)) == 1)
        EXPECT_EQ(number, count++);
    EXPECT_EQ(count, 4);
    EXPECT_EQ(status, 0);
    h->Methods->Close_File(h.get());
}

// A last line cut short reads as an error after the complete lines.
TEST_F(File_Handle_Test, LineCutShortIsAReadError)
{
    // Format is just a label for the trace; Make chooses the handle.
    struct Cut {
        const char *Format;
        std::unique_ptr<File_Handle> (*Make)();
        const char *File; // the file to shorten (raw: one of the three)
        size_t Remove;
    };
    // At width 4 a Targa line takes 12 bytes and a dump record 2 + 12 = 14, so removing 11 or 13
    // leaves a single byte of the last one. Removing 4 from .b8 takes away a whole blue line: with
    // red and green still there, that must count as an error and not as the end.
    const Cut cuts[] = {
        {"targa", Get_Targa_File_Handle, "", 1},
        {"targa", Get_Targa_File_Handle, "", 11},
        {"dump", Get_Dump_File_Handle, "", 1},
        {"dump", Get_Dump_File_Handle, "", 13}, // one byte of the line number is left
        {"raw red", Get_Raw_File_Handle, ".r8", 2},
        {"raw blue", Get_Raw_File_Handle, ".b8", 1},
        {"raw blue line", Get_Raw_File_Handle, ".b8", 4},
    };
    for (const Cut &cut : cuts) {
        SCOPED_TRACE(std::string(cut.Format) + " -" + std::to_string(cut.Remove));
        auto h = cut.Make();
        std::string name = Path("cut");
        Write_Lines(h.get(), name, 4, 3, WRITE_MODE, 0, 3);
        fs::path shortened = name + cut.File;
        fs::resize_file(shortened, fs::file_size(shortened) - cut.Remove);
        int width = 4, height = 3, status = 0;
        EXPECT_EQ(Read_Back(h.get(), name, width, height, status), (std::vector<int>{0, 1}));
        EXPECT_EQ(status, -1);
        h->Methods->Close_File(h.get());
    }
}

TEST_F(File_Handle_Test, OpenFailures)
{
    // One byte less than the 18-byte Targa header; the dump file below has three of its four
    // header bytes.
    Write_File(Path("short.tga"), Bytes(17, 0));
    Write_File(Path("short.dis"), Bytes{1, 0, 1});
    Write_File(Path("two.r8"), Bytes{});
    struct Case {
        std::unique_ptr<File_Handle> (*Make)();
        std::string Name;
        int Mode;
    };
    const Case cases[] = {
        {Get_Targa_File_Handle, Path("missing.tga"), READ_MODE},
        {Get_Targa_File_Handle, Path("short.tga"), READ_MODE},
        {Get_Dump_File_Handle, Path("short.dis"), READ_MODE},
        {Get_Raw_File_Handle, Path("two"), READ_MODE}, // no .g8
        {Get_Dump_File_Handle, Path("no/such/dir.dis"), WRITE_MODE},
        {Get_Targa_File_Handle, Path("no/such/dir.tga"), APPEND_MODE},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        auto h = c.Make();
        int width = 3, height = 3;
        EXPECT_EQ(h->Methods->Open_File(h.get(), c.Name, width, height, 0, c.Mode), 0);
        // Closing comes after a failed open as well, so Close_File must cope with a handle that
        // has no file open.
        h->Methods->Close_File(h.get());
    }
}

// Without a buffer size each finished line is on disk at once (a crash
// loses nothing); with one, closing still writes everything.
TEST_F(File_Handle_Test, LinesReachTheDisk)
{
    for (const Format &format : Formats) {
        SCOPED_TRACE(format.Name);
        for (int buffer_size : {0, 65536}) {
            auto h = format.Make();
            // The same name serves every pass, so opening for writing has to discard the old
            // contents or the final sizes would not fit.
            std::string name = Path("disk");
            std::string on_disk = std::string(format.Name) == "raw" ? name + ".b8" : name;
            int width = 3, height = 2;
            ASSERT_EQ(h->Methods->Open_File(h.get(), name, width, height, buffer_size, WRITE_MODE), 1);
            // The size just after opening is the baseline, whether or not the header has already
            // left the buffer.
            uintmax_t header = fs::file_size(on_disk);
            h->Methods->Write_Line(h.get(), Test_Line(3, 0).data(), 0);
            // One line of width 3 is far smaller than 65536 bytes, so with the buffer it must not
            // have reached the file yet.
            if (buffer_size == 0)
                EXPECT_GT(fs::file_size(on_disk), header);
            else
                EXPECT_EQ(fs::file_size(on_disk), header);
            h->Methods->Close_File(h.get());
            // Three pixels make 9 bytes: 18 + 9 for Targa, 4 + 2 + 9 for the dump with its line
            // number, and 3 for a single raw colour file.
            EXPECT_EQ(fs::file_size(on_disk), std::string(format.Name) == "targa" ? 18 + 9u
                                              : std::string(format.Name) == "dump" ? 4 + 11u
                                                                                    : 3u);
        }
    }
}

// A write that fails (a full disk: the system's always-full device here)
// ends the run with its message, with or without a buffer: a line that did
// not reach the file is not passed over in silence.
TEST_F(File_Handle_Test, FailedWriteIsAnError)
{
    if (!fs::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    // Raw is not in the list because it adds an extension to the name, and /dev/full.r8 is not the
    // device.
    for (auto make : {Get_Targa_File_Handle, Get_Dump_File_Handle}) {
        for (int buffer_size : {0, 4096}) {
            SCOPED_TRACE(buffer_size);
            auto h = make();
            // Twenty lines of 1200 colour bytes make 24000, well over the 4096 buffer, so the
            // error has to come up during the writes and not first at closing.
            int width = 400, height = 20;
            ASSERT_EQ(h->Methods->Open_File(h.get(), "/dev/full", width, height, buffer_size, WRITE_MODE), 1);
            Expect_Fatal(
                [&] {
                    for (int y = 0; y < height; y++)
                        h->Methods->Write_Line(h.get(), Test_Line(width, y).data(), y);
                },
                "Error writing output file\n", 1, true);
            // Close_File must return normally even after a write has failed, or the loop would end
            // here.
            h->Methods->Close_File(h.get());
        }
    }
}

// A band begun at line 5 and stopped after line 7, continued from the
// header's first line, equals the band written in one go.
TEST_F(File_Handle_Test, TargaBandContinuesFromItsFirstLine)
{
    const int width = 4, height = 12;
    First_Line = 5;
    auto whole = Get_Targa_File_Handle();
    Write_Lines(whole.get(), Path("whole.tga"), width, height, WRITE_MODE, 5, 12);

    auto h = Get_Targa_File_Handle();
    std::string name = Path("band.tga");
    Write_Lines(h.get(), name, width, height, WRITE_MODE, 5, 8);

    // With the global back at 0, the numbers 5, 6 and 7 below can only come from the header.
    First_Line = 0; // the continued run reads the file's own first line
    int w = 1, ht = 1, status = 0;
    EXPECT_EQ(Read_Back(h.get(), name, w, ht, status), (std::vector<int>{5, 6, 7}));
    EXPECT_EQ(status, 0);
    h->Methods->Close_File(h.get());
    Write_Lines(h.get(), name, w, ht, APPEND_MODE, 8, 12);
    // The whole file is compared, header included, so appending must leave the header as it was
    // first written.
    EXPECT_EQ(Read_File(name), Read_File(Path("whole.tga")));
}

TEST_F(File_Handle_Test, RawBandContinuesFromTheFirstLineOption)
{
    // Raw files store neither a header nor line numbers, so First_Line has to keep its value for
    // reading: the two lines are then numbered 3 and 4.
    First_Line = 3;
    auto h = Get_Raw_File_Handle();
    std::string name = Path("band");
    Write_Lines(h.get(), name, 2, 8, WRITE_MODE, 3, 5);
    int width = 2, height = 8, status = 0;
    EXPECT_EQ(Read_Back(h.get(), name, width, height, status), (std::vector<int>{3, 4}));
    h->Methods->Close_File(h.get());
}

// Independent readers accept our Targa: identify reports its size and
// type, and tgatoppm gives back every pixel.
TEST_F(File_Handle_Test, IndependentReadersAcceptOurTarga)
{
    if (std::system("command -v identify >/dev/null && command -v tgatoppm >/dev/null") != 0)
        GTEST_SKIP() << "identify or tgatoppm missing (scripts/setup.sh installs them)";
    const int width = 5, height = 3;
    std::string name = Path("check.tga");
    auto h = Get_Targa_File_Handle();
    Write_Lines(h.get(), name, width, height, WRITE_MODE, 0, height);

    std::string info = Path("info.txt"), ppm = Path("check.ppm");
    ASSERT_EQ(std::system(("identify -format '%m %w %h %z' '" + name + "' >'" + info + "'").c_str()), 0);
    Bytes text = Read_File(info);
    EXPECT_EQ(std::string(text.begin(), text.end()), "TGA 5 3 8");
    ASSERT_EQ(std::system(("tgatoppm '" + name + "' >'" + ppm + "' 2>/dev/null").c_str()), 0);
    Bytes pixels = Read_File(ppm);
    const std::string head = "P6\n5 3\n255\n";
    // The text header is 11 bytes and the pixels 5 * 3 * 3 = 45, so 56 in all. Checked first, as
    // the indexing below relies on it.
    ASSERT_EQ(pixels.size(), head.size() + width * height * 3u);
    EXPECT_EQ(std::string(pixels.begin(), pixels.begin() + long(head.size())), head);
    for (int y = 0; y < height; y++) {
        std::vector<Colour> line = Test_Line(width, y);
        for (int x = 0; x < width; x++) {
            // Pixels run from the top line down; x 2, y 1 is pixel 7 and starts at byte 11 + 21 =
            // 32. Red comes first here, unlike in the Targa itself.
            const unsigned char *p = &pixels[head.size() + 3 * size_t(y * width + x)];
            EXPECT_EQ(p[0], Colour_Byte(line[x].Red));
            EXPECT_EQ(p[1], Colour_Byte(line[x].Green));
            EXPECT_EQ(p[2], Colour_Byte(line[x].Blue));
        }
    }
}

// ---- the dump file as a picture ----

struct Dump_Record {
    // Each colour should hold one byte per pixel, but nothing enforces it; a shorter one makes a
    // truncated record.
    int Line;
    Bytes Red, Green, Blue;
};

Bytes Dump_Bytes(int width, int height, const std::vector<Dump_Record> &records)
{
    Bytes b{static_cast<unsigned char>(width % 256), static_cast<unsigned char>(width / 256),
            static_cast<unsigned char>(height % 256), static_cast<unsigned char>(height / 256)};
    for (const Dump_Record &r : records) {
        b.push_back(static_cast<unsigned char>(r.Line % 256));
        b.push_back(static_cast<unsigned char>(r.Line / 256));
        b.insert(b.end(), r.Red.begin(), r.Red.end());
        b.insert(b.end(), r.Green.begin(), r.Green.end());
        b.insert(b.end(), r.Blue.begin(), r.Blue.end());
    }
    return b;
}

// Gives 0 if the picture was read, otherwise the exit code carried by the Fatal_Error. The message
// is whatever went to stderr in between.
int Read_Dump_Status(const std::string &name, Image &image, std::string &message)
{
    ::testing::internal::CaptureStderr();
    int code = 0;
    try {
        Read_Dump_Image(&image, name.c_str());
    } catch (const Fatal_Error &e) {
        code = e.Exit_Code;
        EXPECT_TRUE(e.Run_Close_All);
    }
    // Reached on both paths, since the capture has to be ended before the next one can start.
    message = ::testing::internal::GetCapturedStderr();
    return code;
}

TEST_F(File_Handle_Test, DumpPictureFromTheOutputHandle)
{
    auto h = Get_Dump_File_Handle();
    std::string name = Path("pic.dis");
    Write_Lines(h.get(), name, 3, 2, WRITE_MODE, 0, 2);
    Image image;
    // Set beforehand and checked again after reading: the reader must leave these two fields
    // alone.
    image.Map_Type = 4;
    image.Use_Colour_Flag = 1;
    std::string message;
    ASSERT_EQ(Read_Dump_Status(name, image, message), 0);
    EXPECT_EQ(message, "");
    EXPECT_EQ(image.Pixel_Width, 3);
    EXPECT_EQ(image.Pixel_Height, 2);
    EXPECT_EQ(image.Width, 3.0);
    EXPECT_EQ(image.Height, 2.0);
    EXPECT_EQ(image.Colour_Map_Size, 0);
    EXPECT_TRUE(image.Image_Colour_Map.empty());
    EXPECT_EQ(image.Map_Type, 4);
    EXPECT_EQ(image.Use_Colour_Flag, 1);
    // Three rows per line, in the order red, green, blue: colour c of line y is row 3 * y + c, and
    // its entries are plain bytes, not fractions.
    ASSERT_EQ(image.Rows.size(), 6u);
    for (int y = 0; y < 2; y++)
        for (int x = 0; x < 3; x++) {
            EXPECT_EQ(image.Rows[3 * y][x], 10 * y + x);
            EXPECT_EQ(image.Rows[3 * y + 1][x], 100 + x);
            EXPECT_EQ(image.Rows[3 * y + 2][x], 200 - y);
        }
}

// Line numbers from the file are not trusted: records at or past the height
// are passed over, rows without a record are zero, a repeated line replaces
// the earlier record.
TEST_F(File_Handle_Test, HostileDumpLineNumbers)
{
    std::string name = Path("hostile.dis");
    Write_File(name, Dump_Bytes(2, 3,
                                {{3, {9, 9}, {9, 9}, {9, 9}},
                                 {65535, {8, 8}, {8, 8}, {8, 8}},
                                 {2, {1, 2}, {3, 4}, {5, 6}},
                                 {0, {7, 7}, {7, 7}, {7, 7}},
                                 {0, {10, 11}, {12, 13}, {14, 15}}}));
    Image image;
    std::string message;
    ASSERT_EQ(Read_Dump_Status(name, image, message), 0);
    ASSERT_EQ(image.Rows.size(), 9u);
    const Bytes expected[9] = {{10, 11}, {12, 13}, {14, 15}, {0, 0}, {0, 0}, {0, 0},
                               {1, 2},   {3, 4},   {5, 6}};
    for (int r = 0; r < 9; r++)
        EXPECT_EQ(Bytes(image.Rows[r], image.Rows[r] + 2), expected[r]) << "row " << r;
}

TEST_F(File_Handle_Test, DumpPictureFailures)
{
    // 4 header bytes and two records of 2 + 6 make 20. The first 13 bytes therefore end after one
    // byte of the second line number.
    Bytes good = Dump_Bytes(2, 2, {{0, {1, 2}, {3, 4}, {5, 6}}, {1, {1, 2}, {3, 4}, {5, 6}}});
    struct Case {
        const char *Name;
        Bytes Content;
        const char *Message;
    };
    const Case cases[] = {
        {"empty.dis", {}, "Cannot open dump file %s\n"},
        {"header.dis", {2, 0, 2}, "Cannot open dump file %s\n"},
        {"cut_number.dis", Bytes(good.begin(), good.begin() + 13), ""},
        {"cut_row.dis", Bytes(good.begin(), good.end() - 1), ""},
        {"cut_skipped.dis", Dump_Bytes(2, 1, {{5, {1, 2}, {3, 4}, {5}}}), ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        std::string name = Path(c.Name);
        Write_File(name, c.Content);
        Image image;
        std::string message;
        EXPECT_EQ(Read_Dump_Status(name, image, message), 1);
        char expected[300];
        // An empty pattern ignores the name and gives an empty string. The text is cut at 299
        // characters, so a very long temporary path would make the comparison fail.
        std::snprintf(expected, sizeof expected, c.Message, name.c_str());
        EXPECT_EQ(message, expected);
    }
    Image image;
    std::string message;
    std::string missing = Path("missing.dis");
    EXPECT_EQ(Read_Dump_Status(missing, image, message), 1);
    EXPECT_EQ(message, "Cannot open dump file " + missing + "\n");
}

} // namespace
