// The renderer seen from outside: tavix run on small scenes, with the exact
// statistics, output bytes, continuation of interrupted files and the early
// exit by key.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>
#include <ostream>
#include <string>
#include <vector>

#include "driver/run_tavix.h"

namespace {

namespace fs = std::filesystem;

class Render_Run : public testing::Test {
  protected:
    void SetUp() override
    {
        for (const char *scene : {"render_flat.dat", "render_lit.dat", "render_balls.dat"})
            fs::copy_file(fs::path(TAVIX_SOURCE_DIR) / "tests/scenes" / scene, Dir.Path / scene);
    }

    Run_Result Run(std::vector<std::string> args, const std::string &input = "")
    {
        Run_Result r = Run_Tavix(Dir.Path, args, {}, input);
        EXPECT_EQ(r.Exit_Code, 0) << r.Err;
        return r;
    }

    std::string File(const std::string &name) { return Read_File(Dir.Path / name); }

    // The statistics block, from its first line to the end of the output.
    static std::string Statistics(const std::string &out, const std::string &scene)
    {
        size_t at = out.find(scene + " Statistics\n");
        return at == std::string::npos ? std::string() : out.substr(at);
    }

    Temp_Dir Dir;
};

const std::string Stats_Head = "--------------------------------------\n";
const std::string Tests_Head = " Intersection Tests:\n"
                               "   Type       Tests    Succeeded\n"
                               "   ----    ----------  ----------\n";

TEST_F(Render_Run, StatisticsCountEveryRayAndTest)
{
    // -u: every object on every ray, as the plain loops count; the counts of
    // several threads add up to those of one.
    for (const char *threads : {"-j", "+j3"}) {
        SCOPED_TRACE(threads);
        // 4 x 2 pixels: 8 primary rays, each testing the light's ball (a
        // miss) and the wall (a hit); 8 shadow rays, each trying both objects
        // (the light is skipped but counted) and testing the wall, which they
        // leave.
        Run_Result r = Run({"+irender_lit.dat", "+w4", "+h2", "-u", threads});
        EXPECT_EQ(Statistics(r.Out, "render_lit.dat"),
                  "render_lit.dat Statistics\n" + Stats_Head +
                      "# Rays:           8    # Pixels:           8  # Pixels supersampled:          0\n" + Tests_Head +
                      "  Sphere            8           0\n"
                      "  Plane            16           8\n"
                      "  Calls to DNoise:          10\n"
                      "  Shadow Ray Tests:         16     Blocking Objects Found:           0\n");

        // +a0 on 2 x 2: lines -1, 0 and 1 are traced and every one of the 6
        // pixels is supersampled once: 6 + 6 x 9 rays.
        r = Run({"+irender_lit.dat", "+w2", "+h2", "+a0", "-u", threads});
        EXPECT_EQ(Statistics(r.Out, "render_lit.dat"),
                  "render_lit.dat Statistics\n" + Stats_Head +
                      "# Rays:          60    # Pixels:           6  # Pixels supersampled:          6\n" + Tests_Head +
                      "  Sphere           60           0\n"
                      "  Plane           120          60\n"
                      "  Calls to DNoise:          10\n"
                      "  Shadow Ray Tests:        120     Blocking Objects Found:           0\n");
    }
}

TEST_F(Render_Run, OutputBytesInEveryFormat)
{
    // <1 0.5 0.25> is written as 255 127 63. Supersampled, each of the nine
    // samples weighs 0.11111111, so full red comes out just below 1: 254.
    const std::string plain = "\xff\x7f\x3f", supersampled = "\xfe\x7f\x3f";
    for (bool antialias : {false, true}) {
        SCOPED_TRACE(antialias ? "supersampled" : "plain");
        const std::string &rgb = antialias ? supersampled : plain;
        std::vector<std::string> base = {"+irender_flat.dat", "+w2", "+h2"};
        if (antialias)
            base.push_back("+a0");

        std::vector<std::string> args = base;
        args.insert(args.end(), {"+ft", "+oflat.tga"});
        Run(args);
        std::string bgr = {rgb[2], rgb[1], rgb[0]};
        EXPECT_EQ(File("flat.tga"), std::string("\0\0\2\0\0\0\0\0\0\0\0\0\2\0\2\0\x18\x20", 18) + bgr + bgr + bgr + bgr);

        args = base;
        args.insert(args.end(), {"+fd", "+oflat.dis"});
        Run(args);
        auto line = [&](char number) {
            return std::string{number, 0} + rgb[0] + rgb[0] + rgb[1] + rgb[1] + rgb[2] + rgb[2];
        };
        EXPECT_EQ(File("flat.dis"), std::string("\2\0\2\0", 4) + line(0) + line(1));

        args = base;
        args.insert(args.end(), {"+fr", "+oflat"});
        Run(args);
        EXPECT_EQ(File("flat.r8"), std::string(4, rgb[0]));
        EXPECT_EQ(File("flat.g8"), std::string(4, rgb[1]));
        EXPECT_EQ(File("flat.b8"), std::string(4, rgb[2]));
    }
}

struct Format {
    const char *letter;
    std::vector<std::string> files; // the output name is "out"
    size_t header, line;            // bytes in the header, in one line of the first file
};

void PrintTo(const Format &f, std::ostream *os) { *os << f.letter; }

const int Width = 24, Height = 16;
const Format Formats[] = {
    {"+ft", {"out"}, 18, Width * 3},
    {"+fd", {"out"}, 4, 2 + Width * 3},
    {"+fr", {"out.r8", "out.g8", "out.b8"}, 0, Width},
};

class Continue_Run : public Render_Run, public testing::WithParamInterface<Format> {
  protected:
    std::vector<std::string> Args(std::vector<std::string> extra)
    {
        std::vector<std::string> args = {"+irender_balls.dat", "+w24", GetParam().letter, "+oout"};
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
    }

    std::vector<std::string> Files()
    {
        std::vector<std::string> contents;
        for (const std::string &f : GetParam().files)
            contents.push_back(File(f));
        return contents;
    }

    // The picture rendered in one go.
    std::vector<std::string> Whole()
    {
        Run(Args({"+h16"}));
        std::vector<std::string> whole = Files();
        EXPECT_EQ(whole[0].size(), GetParam().header + Height * GetParam().line);
        return whole;
    }
};

TEST_P(Continue_Run, ContinuingAfterTenLinesGivesTheWholePicture)
{
    std::vector<std::string> whole = Whole();
    Run(Args({"+h16", "+e10"}));
    EXPECT_EQ(File(GetParam().files[0]).size(), GetParam().header + 10 * GetParam().line);
    Run_Result r = Run(Args({"+h16", "+c"}));
    EXPECT_EQ(r.Err.find("Error"), std::string::npos) << r.Err;
    EXPECT_EQ(Files(), whole);

    // A complete file stays as it is.
    Run(Args({"+h16", "+c"}));
    EXPECT_EQ(Files(), whole);
}

TEST_P(Continue_Run, ALineCutShortIsRenderedAgain)
{
    std::vector<std::string> whole = Whole();
    Run(Args({"+h16", "+e10"}));
    // The render was killed in the middle of line 9: its bytes in the last
    // file stop halfway.
    fs::path last = Dir.Path / GetParam().files.back();
    fs::resize_file(last, fs::file_size(last) - GetParam().line / 2);
    Run_Result r = Run(Args({"+h16", "+c"}));
    EXPECT_NE(r.Err.find("Error reading aborted data file\n"), std::string::npos) << r.Err;
    EXPECT_EQ(Files(), whole);
}

TEST_P(Continue_Run, AFileWithoutLinesStartsAtTheFirstLine)
{
    std::vector<std::string> whole = Whole();
    Run(Args({"+h16", "+e0"}));
    EXPECT_EQ(File(GetParam().files[0]).size(), GetParam().header);
    Run(Args({"+h16", "+c"}));
    EXPECT_EQ(Files(), whole);
}

TEST_P(Continue_Run, WithoutAnEndLineTheHeightReadFromTheFileEndsTheRender)
{
    // Raw files carry no size: there the options give it.
    if (GetParam().header == 0)
        GTEST_SKIP();
    std::vector<std::string> whole = Whole();
    Run(Args({"+h16", "+e10"}));
    // No +h: the options say 100 lines, the file says 16.
    Run(Args({"+c"}));
    EXPECT_EQ(Files(), whole);
}

INSTANTIATE_TEST_SUITE_P(Formats, Continue_Run, testing::ValuesIn(Formats),
                         [](const testing::TestParamInfo<Format> &info) {
                             return std::string(info.param.letter + 2);
                         });

TEST_F(Render_Run, AKeyHitEndsTheRenderWithoutStatistics)
{
    // A byte in a pipe on the standard input counts as a key.
    Run_Result r = Run({"+irender_balls.dat", "+w400", "+h400", "+x", "+ft", "+oout.tga"}, "q");
    EXPECT_EQ(Statistics(r.Out, "render_balls.dat"), "");
    EXPECT_LT(File("out.tga").size(), 18u + 400 * 400 * 3);
    // What was written can be continued.
    r = Run({"+irender_balls.dat", "+w400", "+h400", "+ft", "+oout.tga", "+c"});
    EXPECT_EQ(File("out.tga").size(), 18u + 400 * 400 * 3);

    // Without +x the input is never looked at; with +x an empty input is
    // no key, and neither is a plain file.
    r = Run({"+irender_balls.dat", "+w8", "+h8"}, "q");
    EXPECT_NE(Statistics(r.Out, "render_balls.dat"), "");
    r = Run({"+irender_balls.dat", "+w8", "+h8", "+x"});
    EXPECT_NE(Statistics(r.Out, "render_balls.dat"), "");
    Write_File(Dir.Path / "keys.txt", "q");
    std::string cmd = "cd " + Shell_Quote(Dir.Path.string()) + " && " + Shell_Quote(TAVIX_BINARY) +
                      " +irender_balls.dat +w8 +h8 +x <keys.txt >out.txt 2>err.txt";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    EXPECT_NE(Statistics(File("out.txt"), "render_balls.dat"), "");
}

TEST_F(Render_Run, OnATerminalAKeyStopsTheRenderAndTheTerminalIsRestored)
{
    // tavix on a pseudo-terminal, followed by stty reporting the terminal's
    // state after tavix has gone.
    std::string cmd = "cd " + Shell_Quote(Dir.Path.string()) + " && " + Shell_Quote(TAVIX_BINARY) +
                      " +irender_balls.dat +w400 +h400 +x >out.txt 2>err.txt; echo rc=$?; stty -a";
    int terminal;
    pid_t pid = forkpty(&terminal, nullptr, nullptr, nullptr);
    if (pid < 0)
        GTEST_SKIP() << "no pseudo-terminal here";
    if (pid == 0) {
        execl("/bin/sh", "sh", "-c", cmd.c_str(), static_cast<char *>(nullptr));
        _exit(127);
    }
    ASSERT_EQ(write(terminal, "q", 1), 1);
    std::string seen;
    for (;;) {
        pollfd p{terminal, POLLIN, 0};
        if (poll(&p, 1, 30000) <= 0)
            break;
        char buffer[4096];
        ssize_t n = read(terminal, buffer, sizeof buffer);
        if (n <= 0)
            break;
        seen.append(buffer, static_cast<size_t>(n));
    }
    close(terminal);
    int status;
    waitpid(pid, &status, 0);
    EXPECT_NE(seen.find("rc=0"), std::string::npos) << seen;
    EXPECT_EQ(Statistics(File("out.txt"), "render_balls.dat"), "");
    EXPECT_EQ(seen.find("-icanon"), std::string::npos) << seen;
    EXPECT_EQ(seen.find("-echo "), std::string::npos) << seen;
    EXPECT_NE(seen.find("icanon"), std::string::npos) << seen;
}

} // namespace
