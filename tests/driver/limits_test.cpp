// Runs that ask for more than the program can hold: each ends with its
// message and exit code 1, never with an abort or a file that contradicts
// itself.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "driver/run_tavix.h"

#if defined(__SANITIZE_ADDRESS__)
#define TAVIX_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TAVIX_UNDER_ASAN 1
#endif
#endif

namespace {

// Runs tavix in dir on a scene of one ball with the words.
Run_Result Run_On_Ball(const Temp_Dir &dir, const std::vector<std::string> &words, const std::string &launcher = "")
{
    Write_File(dir.Path / "ball.dat", "OBJECT SPHERE <0 0 0> 1 END_SPHERE COLOUR RED 1 END_OBJECT\n");
    std::vector<std::string> args = {"+iball.dat"};
    args.insert(args.end(), words.begin(), words.end());
    return Run_Tavix(dir.Path, args, {}, "", launcher);
}

std::string Joined(const std::vector<std::string> &words)
{
    std::string text;
    for (const std::string &w : words)
        text += w + " ";
    return text;
}

// Line buffers, the render threads' lines and the output file's line are
// allocated once, at sizes the width sets; under a limit on the address
// space each that cannot be had gives its message.
TEST(Limits, MemoryForLinesThatCannotBeHad)
{
#ifdef TAVIX_UNDER_ASAN
    GTEST_SKIP() << "the address sanitizer needs more address space than the limit";
#endif
    const struct {
        std::vector<std::string> Args;
        const char *Limit, *Message;
    } cases[] = {
        {{"+w2147483647", "+h1"}, "4294967296", "Cannot allocate memory for line buffers\n"},
        {{"+w2147483647", "+h1", "+a"}, "4294967296", "Cannot allocate memory for line buffers\n"},
        // Twenty lines of 10,000,000 colours for eight threads: 6.4 GB.
        {{"+w10000000", "+h2", "+j8"}, "4294967296", "Cannot allocate memory for line buffers\n"},
        {{"+w10000000", "+h2", "+j8", "+a"}, "4294967296", "Cannot allocate memory for line buffers\n"},
        // The raw file's line of 2 GB, under a limit of 1 GiB.
        {{"+w2147483647", "+h1", "+fr", "+oout"}, "1073741824", "Error opening output file\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(Joined(c.Args));
        Temp_Dir dir;
        Run_Result r = Run_On_Ball(dir, c.Args, std::string("prlimit --as=") + c.Limit + " ");
        EXPECT_EQ(r.Exit_Code, 1);
        EXPECT_TRUE(r.Err.ends_with(c.Message)) << r.Err.substr(r.Err.size() > 200 ? r.Err.size() - 200 : 0);
    }
}

// Targa and dump files hold sizes as 16-bit numbers; no file holds a
// negative size. Such pictures are refused before anything is written.
TEST(Limits, PictureSizesTheFormatCannotHold)
{
    const struct {
        std::vector<std::string> Args;
        const char *Message; // null: rendered
    } cases[] = {
        {{"+w65536", "+h1", "+ft"}, "Picture size 65536 x 1 is too large for a Targa file: at most 65535 x 65535\n"},
        {{"+w1", "+h65536", "+fd"}, "Picture size 1 x 65536 is too large for a dump file: at most 65535 x 65535\n"},
        {{"+w-5", "+h2", "+ft"}, "Picture size -5 x 2: a size cannot be negative\n"},
        {{"+w4", "+h-1"}, "Picture size 4 x -1: a size cannot be negative\n"},
        {{"+w65535", "+h1", "+ft"}, nullptr},
        {{"+w65536", "+h1", "+fr"}, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(Joined(c.Args));
        Temp_Dir dir;
        std::vector<std::string> words = c.Args;
        words.push_back("+oout");
        Run_Result r = Run_On_Ball(dir, words);
        if (c.Message == nullptr) {
            EXPECT_EQ(r.Exit_Code, 0) << r.Err;
            continue;
        }
        EXPECT_EQ(r.Exit_Code, 1);
        EXPECT_TRUE(r.Err.ends_with(c.Message)) << r.Err;
        EXPECT_EQ(r.Err.find("Parsing"), std::string::npos) << r.Err;
        EXPECT_FALSE(std::filesystem::exists(dir.Path / "out"));
    }
}

// A last line beyond the height renders no line below the picture: the
// file holds the lines its header counts, with and without anti-aliasing,
// and a continued complete file gets none added.
TEST(Limits, LastLineBeyondTheHeight)
{
    Temp_Dir dir;
    for (const char *antialias : {"-a", "+a"}) {
        SCOPED_TRACE(antialias);
        for (const char *mode : {"-c", "+c"}) {
            Run_Result r = Run_On_Ball(dir, {"+w2", "+h3", "+e5", "+ft", "+oout.tga", antialias, mode});
            EXPECT_EQ(r.Exit_Code, 0) << mode << r.Err;
            EXPECT_EQ(std::filesystem::file_size(dir.Path / "out.tga"), 18u + 3 * 2 * 3) << mode;
        }
    }
}

// Continuing from an endless file (the output name a link to /dev/zero)
// reads no more lines than the picture has, and the run ends.
TEST(Limits, ContinuingFromAnEndlessFile)
{
    if (!std::filesystem::exists("/dev/zero"))
        GTEST_SKIP() << "no /dev/zero";
    for (const Output_Files &f : Core_Output_Files()) {
        SCOPED_TRACE(f.Format);
        Temp_Dir dir;
        Link_Output_Files(dir.Path, f, "/dev/zero");
        Run_Result r = Run_On_Ball(dir, {"+w4", "+h4", "+c", f.Format, "+oout"});
        EXPECT_EQ(r.Exit_Code, 0) << r.Err;
    }
}

} // namespace
