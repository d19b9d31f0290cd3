/*
 * Checks what a run of tavix does as a whole: its messages, exit code, output files and closing
 * statistics. The earlier tests start the built program through Run_Tavix in a Temp_Dir of their
 * own, so options, scene and outputs cannot leak from one run into the next. The tests of
 * close_all, of errors while rendering and of the statistics call the driver inside the test
 * process instead, to reach its globals or to see the disk before the process ends. Those share
 * global state with one another and so must reset it around their work. Expected texts are
 * compared exactly, blanks and line breaks included.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "driver/globals.h"
#include "driver/run_tavix.h"
#include "driver/tavix.h"
#include "imagefiles/file_handle.h"
#include "scene/arena.h"

namespace {

// The report of the options in effect: from its first word to the end of
// its second line.
std::string Options_Report(const std::string &err)
{
    // An empty result means that no report was printed; the fatal option cases rely on this to
    // show that the run ended earlier.
    std::size_t start = err.find("Options in effect: ");
    if (start == std::string::npos)
        return "";
    // The inner find stops at the break that ends the first line, the outer one at the break that
    // ends the second. That second break is kept, so expected texts end in "\n".
    std::size_t end = err.find('\n', err.find('\n', start) + 1);
    return err.substr(start, end == std::string::npos ? std::string::npos : end + 1 - start);
}

TEST(Driver, NoArgumentsGivesBannerThenUsage)
{
    Temp_Dir dir;
    Run_Result r = Run_Tavix(dir.Path, {});
    EXPECT_EQ(r.Exit_Code, 1);
    EXPECT_EQ(r.Out, "");
    // The message must come last on the error stream: all before this point is taken as the
    // banner, and the text from here on as the usage.
    std::size_t usage = r.Err.find("\nUsage:\n   trace  [+/-] Option1 [+/-] Option2\n");
    ASSERT_NE(usage, std::string::npos) << r.Err;
    EXPECT_TRUE(r.Err.ends_with("\n    ifilename = input file name\n    ofilename = output file name\n"));
    // The banner: a blank line, then lines indented by two spaces, with
    // rules of dashes around the contributors.
    std::string banner = r.Err.substr(0, usage);
    EXPECT_TRUE(banner.starts_with("\n  tavix ")) << banner;
    EXPECT_NE(banner.find("\n  Contributors:\n  ---"), std::string::npos) << banner;
    EXPECT_NE(banner.find("\n  the tavix developers\n  ---"), std::string::npos) << banner;
    EXPECT_TRUE(banner.ends_with("-\n")) << banner;
    // Starts at 1 to skip the leading blank line, then moves to the character after each line
    // break. The break that ends the banner takes the last step to size(), which ends the loop. A
    // line passes if it is indented by two blanks or is empty.
    for (std::size_t line = 1; line < banner.size(); line = banner.find('\n', line) + 1)
        EXPECT_TRUE(banner.compare(line, 2, "  ") == 0 || banner[line] == '\n') << banner.substr(line);
}

TEST(Driver, HelpGivesTheUsageTextThenTheNewerOptions)
{
    Temp_Dir dir;
    // Banner and usage text come from a run without arguments, so the help is held against the
    // program's own words and a change of wording needs no change here.
    const Run_Result no_arguments = Run_Tavix(dir.Path, {});
    const std::size_t usage = no_arguments.Err.find("\nUsage:");
    ASSERT_NE(usage, std::string::npos);
    const std::string banner = no_arguments.Err.substr(0, usage);
    const std::string usage_text = no_arguments.Err.substr(usage);

    // Anywhere on the command line; nothing else is done, nothing written.
    const std::vector<std::string> cases[] = {{"--help"}, {"-?"}, {"+w320", "--help", "+ft"}};
    // The third case puts --help between two valid options, to show that its place does not matter
    // and that the options around it start no render.
    for (const std::vector<std::string> &args : cases) {
        SCOPED_TRACE(args[0]);
        Run_Result r = Run_Tavix(dir.Path, args);
        EXPECT_EQ(r.Exit_Code, 0);
        // With --help the banner stays on the error stream while the usage text moves to the
        // standard output. Equality, not a prefix, rules out an options report or "Parsing..."
        // after the banner.
        EXPECT_EQ(r.Err, banner);
        ASSERT_TRUE(r.Out.starts_with(usage_text)) << r.Out;
        const std::string more = r.Out.substr(usage_text.size());
        EXPECT_TRUE(more.starts_with("\n More options:\n")) << more;
        // Looks for the options in the added part alone; a mention in the older usage text would
        // not count.
        for (const char *option : {"    fp = ", "    fe = ", "    gx = ", "    kx = ", "    nx = ", "nx:a-b",
                                   "    vP = ", "    jx = ", "    u  = ", "    --help, -? = "})
            EXPECT_NE(more.find(option), std::string::npos) << option;
        EXPECT_TRUE(more.ends_with("\n"));
        // data.tga is the name a +ft render takes when no +o is given, so its absence shows that
        // the third case rendered nothing.
        EXPECT_FALSE(std::filesystem::exists(dir.Path / "data.tga"));
    }
}

// The order is tavix.def, then TAVIXOPT, then the command line from left to right, with an options
// file read at the place where its name stands. So the height goes from 480 to 300 by the
// environment, the width from 640 to 320 by the command line, and the last line from 7 in opts to
// 9 by the +e9 after it. Library directories add up instead of replacing one another: -la -lb -lc.
TEST(Driver, LaterOptionSourcesOverrideEarlierOnes)
{
    Temp_Dir dir;
    Write_File(dir.Path / "tavix.def", "+w640 +h480\n+q5 +s1 +la\n");
    Write_File(dir.Path / "opts", "+s2 +e7 +q4 +lb");
    Run_Result r = Run_Tavix(dir.Path, {"+w320", "opts", "+e9", "+lc"}, {"TAVIXOPT=+h300 +a0.5"});
    EXPECT_EQ(Options_Report(r.Err), "Options in effect: -c -d -v -f -p -x +a0.500000 -q4 -w320 -h300 -s2 -e9\n"
                                     "-iobject.dat -la -lb -lc \n");
}

// No +e is given, so the report must show -e42, taken from the height; the first line stays at 0.
TEST(Driver, LastLineDefaultsToTheHeight)
{
    Temp_Dir dir;
    Run_Result r = Run_Tavix(dir.Path, {"+h42"});
    EXPECT_EQ(Options_Report(r.Err), "Options in effect: -c -d -v -f -p -x -a -q9 -w100 -h42 -s0 -e42\n"
                                     "-iobject.dat \n");
}

TEST(Driver, InvalidOptionIsReportedAndTheRunGoesOn)
{
    Temp_Dir dir;
    Run_Result r = Run_Tavix(dir.Path, {"+y9", "+w7"});
    // One search string spans the message, the blank line and the report, so nothing may come
    // between them. The -w7 in it shows that the option after the bad one was still read.
    std::size_t invalid = r.Err.find("\nInvalid option: +y9\n\nOptions in effect: -c -d -v -f -p -x -a -q9 -w7 ");
    EXPECT_NE(invalid, std::string::npos) << r.Err;
}

// One run that must stop while its options are read. Name only labels a failure.
struct Fatal_Case {
    const char *Name;
    const char *Defaults; // tavix.def, or null for none
    std::vector<std::string> Args;
    std::vector<std::string> Env;
    const char *Message; // the end of the error stream
};

// The bad character is reported with its character code: 119 is w, which lacks its sign on the
// second line of the defaults, and 59 is the semicolon. A bare word on the command line names an
// options file, so "one" and "two" are two of them.
const Fatal_Case Fatal_Cases[] = {
    {"bad defaults file",
     "  +w320\nw320\n",
     {"+h5"},
     {},
     "\nBad default file format.  Offending char: (w), val: 119.\n"},
    {"bad environment",
     nullptr,
     {"+h5"},
     {"TAVIXOPT=+w5 ;"},
     "\nBad default file format.  Offending char: (;), val: 59.\n"},
    {"two file names", nullptr, {"one", "two"}, {}, "\nOnly 1 file names are allowed in a command line."},
    {"unknown format", nullptr, {"+fx"}, {}, "Unrecognized output file format x\n"},
    {"eleventh library",
     nullptr,
     {"+l1", "+l2", "+l3", "+l4", "+l5", "+l6", "+l7", "+l8", "+l9", "+l10", "+l11"},
     {},
     "Too many library directories specified\n"},
};

TEST(Driver, FatalOptionErrorsEndWithCode1)
{
    for (const Fatal_Case &c : Fatal_Cases) {
        // A new directory for each case: the tavix.def of the first would otherwise be read by
        // those after it.
        Temp_Dir dir;
        if (c.Defaults)
            Write_File(dir.Path / "tavix.def", c.Defaults);
        Run_Result r = Run_Tavix(dir.Path, c.Args, c.Env);
        EXPECT_EQ(r.Exit_Code, 1) << c.Name;
        // Tests the end of the stream, because the banner comes before the message and nothing may
        // follow it.
        EXPECT_TRUE(r.Err.ends_with(c.Message)) << c.Name << ": " << r.Err;
        // All of these are found before the options in effect are shown.
        EXPECT_EQ(Options_Report(r.Err), "") << c.Name;
        EXPECT_EQ(r.Out, "") << c.Name;
    }
}

// A lit sphere in front of the camera: enough for every step of a run.
const char Ball_Scene[] = "VIEW_POINT LOCATION <0 0 -5> DIRECTION <0 0 1> UP <0 1 0> RIGHT <1 0 0> END_VIEW_POINT\n"
                          "OBJECT SPHERE <0 0 0> 1 END_SPHERE COLOUR RED 1 END_OBJECT\n"
                          "OBJECT SPHERE <0 0 0> 1 END_SPHERE TRANSLATE <5 5 -5> LIGHT_SOURCE\n"
                          "  COLOUR RED 1 GREEN 1 BLUE 1 END_OBJECT\n";

// The smallest complete run: 4 by 2 pixels without anti-aliasing give 8 rays for 8 pixels and none
// supersampled. +f without a letter must choose the TGA format and its default name.
TEST(Driver, RunWritesTheImageAndTheStatistics)
{
    Temp_Dir dir;
    Write_File(dir.Path / "ball.dat", Ball_Scene);
    Run_Result r = Run_Tavix(dir.Path, {"+iball.dat", "+w4", "+h2", "+f"});
    EXPECT_EQ(r.Exit_Code, 0) << r.Err;
    // "Parsing..." follows the report directly, so this also fails if a run without +v announces
    // anything in between.
    EXPECT_NE(r.Err.find("-iball.dat -odata.tga \nParsing..."), std::string::npos) << r.Err;
    // The line break ends the scene reader's progress.
    EXPECT_TRUE(r.Out.starts_with("\nball.dat Statistics\n--------------------------------------\n"
                                  "# Rays:           8    # Pixels:           8  # Pixels supersampled:          0\n"
                                  " Intersection Tests:\n"))
        << r.Out;
    // Looks for the row alone and not its counts, which depend on how the tests against the
    // spheres are made.
    EXPECT_NE(r.Out.find("\n  Sphere   "), std::string::npos) << r.Out;
    // Far shorter than a second.
    EXPECT_EQ(r.Out.find("Time For Trace"), std::string::npos) << r.Out;
    // 18 bytes of header and 3 bytes for each of the 4 * 2 pixels make 42.
    EXPECT_EQ(std::filesystem::file_size(dir.Path / "data.tga"), 18u + 4 * 2 * 3);
}

TEST(Driver, EachFormatWritesItsDefaultFile)
{
    // Sizes for a picture of 3 by 2. The dump has 4 bytes of header, then 2 + 3 * 3 bytes a line,
    // the first two being the line number: 26 in all. Raw output splits the colours over three
    // files of one byte a pixel without a header, 6 bytes each. TGA takes 18 + 18 = 36. The
    // capital in +fD shows that the letter may be in either case.
    const struct {
        const char *Word;
        std::vector<std::string> Files;
        std::uintmax_t Size;
    } cases[] = {
        {"+fD", {"data.dis"}, 4 + 2 * (2 + 3 * 3)},
        {"+fr", {"data.r8", "data.g8", "data.b8"}, 3 * 2},
        {"+ft", {"data.tga"}, 18 + 3 * 2 * 3},
    };
    for (const auto &c : cases) {
        Temp_Dir dir;
        Write_File(dir.Path / "object.dat", Ball_Scene);
        // Only an options file: the scene is object.dat.
        Write_File(dir.Path / "opts", std::string("+w3 +h2 ") + c.Word);
        Run_Result r = Run_Tavix(dir.Path, {"opts"});
        EXPECT_EQ(r.Exit_Code, 0) << c.Word << r.Err;
        EXPECT_TRUE(r.Out.starts_with("\nobject.dat Statistics\n")) << c.Word;
        for (const std::string &f : c.Files) {
            // Must end the test when the file is absent, since this form of file_size throws for a
            // missing file.
            ASSERT_TRUE(std::filesystem::exists(dir.Path / f)) << c.Word << " " << f;
            EXPECT_EQ(std::filesystem::file_size(dir.Path / f), c.Size) << c.Word << " " << f;
        }
    }
}

// +v announces the render on the error stream, +v2 on the standard output, where the statistics
// follow. The last check makes sure that +v2 does not print the +v line as well.
TEST(Driver, VerboseAnnouncements)
{
    Temp_Dir dir;
    Write_File(dir.Path / "ball.dat", Ball_Scene);
    Run_Result r = Run_Tavix(dir.Path, {"+iball.dat", "+w2", "+h1", "+v", "+fd", "+oout.dis"});
    EXPECT_EQ(r.Exit_Code, 0) << r.Err;
    EXPECT_NE(r.Err.find("Parsing...Tavix rendering ball.dat to out.dis :\n"), std::string::npos) << r.Err;
    EXPECT_TRUE(r.Err.ends_with("\n")) << r.Err;

    r = Run_Tavix(dir.Path, {"+iball.dat", "+w2", "+h1", "+v2"});
    EXPECT_EQ(r.Exit_Code, 0) << r.Err;
    std::size_t rendering = r.Out.find("\nRendering...\n");
    EXPECT_NE(rendering, std::string::npos) << r.Out;
    EXPECT_GT(r.Out.find("ball.dat Statistics\n"), rendering) << r.Out;
    EXPECT_EQ(r.Err.find("Tavix rendering"), std::string::npos) << r.Err;
}

TEST(Driver, ContinuingNeedsAnExistingOutputFile)
{
    Temp_Dir dir;
    Write_File(dir.Path / "ball.dat", Ball_Scene);
    Run_Result r = Run_Tavix(dir.Path, {"+iball.dat", "+w2", "+h1", "+c", "+ft", "+omissing.tga"});
    EXPECT_EQ(r.Exit_Code, 1);
    // The scene is parsed before the output file is opened, so the error comes after "Parsing..."
    // and the standard output holds just the line break of the scene reader.
    EXPECT_TRUE(r.Err.ends_with("Parsing...Error opening output file\n")) << r.Err;
    EXPECT_EQ(r.Out, "\n");
    // Opening to continue must not create the file that it fails to find.
    EXPECT_FALSE(std::filesystem::exists(dir.Path / "missing.tga"));

    // Without an output file there is nothing to read back: a plain render.
    r = Run_Tavix(dir.Path, {"+iball.dat", "+w2", "+h1", "+c"});
    EXPECT_EQ(r.Exit_Code, 0) << r.Err;
    EXPECT_TRUE(r.Out.starts_with("\nball.dat Statistics\n--------------------------------------\n"
                                  "# Rays:           2 "))
        << r.Out;
}

// A key hit with +x is a normal end, with code 0, but the statistics are left out because the
// picture is not complete.
TEST(Driver, EarlyExitEndsWithCode0AndNoStatistics)
{
    Temp_Dir dir;
    Write_File(dir.Path / "ball.dat", Ball_Scene);
    // A byte waiting on the standard input is a key hit.
    Run_Result r = Run_Tavix(dir.Path, {"+iball.dat", "+w4", "+h4", "+x", "+ft", "+b64"}, {}, "q");
    EXPECT_EQ(r.Exit_Code, 0) << r.Err;
    EXPECT_EQ(r.Out.find("Statistics"), std::string::npos) << r.Out;
    // close_all flushed the buffered file: at least the header is there.
    std::string tga = Read_File(dir.Path / "data.tga");
    // Guards the index below: a shorter file would be read past its end. Byte 12 is the low byte
    // of the width in a TGA header, here the 4 of +w4.
    ASSERT_GE(tga.size(), 18u);
    EXPECT_EQ(tga[12], 4);
}

// With a buffer the whole of a tiny picture waits in it, and only closing
// the file writes it: on the always-full device that last write fails, and
// the run must say so, in every format, at the end of the render and at an
// early exit alike.
TEST(Driver, ALastWriteThatFailsWhenTheFileIsClosedIsAnError)
{
    if (!std::filesystem::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    // Takes the formats and their file names from the shared table, so a format added there is
    // tried here too.
    for (const Output_Files &f : Core_Output_Files()) {
        for (bool early_exit : {false, true}) {
            // The key stops the render at its first pixel, before any line:
            // raw files, which have no header, then hold nothing to write.
            if (early_exit && f.Files.size() == 3)
                continue;
            SCOPED_TRACE(std::string(f.Format) + (early_exit ? " early exit" : ""));
            Temp_Dir dir;
            Write_File(dir.Path / "ball.dat", Ball_Scene);
            // The output names become links to the device, so tavix opens them as ordinary files
            // and the failure comes from the write. The names in the table belong to the output
            // name "out", hence +oout below.
            Link_Output_Files(dir.Path, f, "/dev/full");
            std::vector<std::string> args = {"+iball.dat", "+w4", "+h2", f.Format, "+oout", "+b4"};
            if (early_exit)
                args.push_back("+x");
            Run_Result r = Run_Tavix(dir.Path, args, {}, early_exit ? "q" : "");
            EXPECT_EQ(r.Exit_Code, 1);
            // The failed close must be the last thing reported and must turn the exit code to 1,
            // even for the early exit that would otherwise end with 0.
            EXPECT_TRUE(r.Err.ends_with("Error writing output file\n")) << r.Err;
            EXPECT_EQ(r.Out.find("Statistics"), std::string::npos) << r.Out;
        }
    }
}

// Calls close_all directly on a dump file of one line, without a render. The 12 bytes of the file
// are far fewer than the 65536 of the buffer, so they reach the disk through the close and not
// before.
TEST(Driver, CloseAllClosesTheOutputFile)
{
    Temp_Dir dir;
    Reset_Globals();
    std::unique_ptr<File_Handle> handle = Get_Dump_File_Handle();
    ASSERT_NE(handle, nullptr);
    int width = 2, height = 1;
    std::string name = (dir.Path / "out.dis").string();
    ASSERT_EQ(handle->Methods->Open_File(handle.get(), name, width, height, 65536, WRITE_MODE), 1);
    Colour line[2] = {{1, 0, 0, 0}, {1, 0, 0, 0}};
    handle->Methods->Write_Line(handle.get(), line, 0);
    // Buffered: nothing on disk until the file is closed.
    EXPECT_EQ(std::filesystem::file_size(name), 0u);
    // close_all finds the open file through this global. It is cleared again afterwards because
    // handle owns the object and destroys it at the end of the test, which would leave the global
    // dangling.
    Output_File_Handle = handle.get();
    close_all();
    Output_File_Handle = nullptr;
    // Width 2 and height 1, low byte first, then line number 0, then the line's two reds, two
    // greens and two blues. The length 12 is given because a string made from the literal alone
    // would stop at its first zero byte.
    EXPECT_EQ(Read_File(name), std::string("\2\0\1\0\0\0\xff\xff\0\0\0\0", 12));
}

// A fatal error raised while rendering still closes the output file: its
// buffered header is on disk when the run ends, although nothing else
// closes the file. Both scenes fail at their first ray.
TEST(Driver, ErrorWhileRenderingClosesTheOutputFile)
{
    // Sixteen control points in a 4 by 4 grid at z = 5, with x = i % 4 and y = i / 4: point 6 is
    // <2 1 5>. The TRANSLATE in the scene shifts the range 0 to 3 to -1.5 to 1.5, which centres
    // the patch on the z axis.
    std::string net;
    for (int i = 0; i < 16; i++)
        net += "<" + std::to_string(i % 4) + " " + std::to_string(i / 4) + " 5> ";
    const std::string nested = Nested_Intersections("SPHERE <0 0 5> 1 END_SPHERE");
    struct Case {
        std::string Scene, Err_End;
    } cases[] = {
        // A patch of an unknown method, flat across the whole view.
        {"OBJECT BICUBIC_PATCH 5 2 2 " + net + "TRANSLATE <-1.5 -1.5 0> END_BICUBIC END_OBJECT\n",
         "Bad patch type\n"},
        // Each intersection takes a queue of its own: the pool runs dry.
        {"OBJECT " + nested + "END_OBJECT\n", "\nOut of prioqs"},
    };
    for (const Case &c : cases) {
        Temp_Dir dir;
        Write_File(dir.Path / "scene.dat", c.Scene);
        // The run takes place in the test's own process and working directory, so scene and output
        // need full paths. +b64 gives the file a buffer that still holds the header when the error
        // strikes.
        std::vector<std::string> args = {"tavix", "+i" + (dir.Path / "scene.dat").string(),
                                         "+o" + (dir.Path / "out.dis").string(), "+fd", "+b64", "+w4", "+h4"};
        // The pointers lead into the strings of args, which must stay unchanged until Tavix_Main
        // has returned.
        std::vector<char *> argv;
        for (std::string &a : args)
            argv.push_back(a.data());
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        // The fatal error has to come back as a return value here; ending the process would take
        // the test program with it.
        int code = Tavix_Main(int(argv.size()), argv.data());
        // Read before the captures end: ending one flushes every open stream.
        std::string written = Read_File(dir.Path / "out.dis");
        std::string err = testing::internal::GetCapturedStderr();
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(code, 1) << c.Err_End;
        EXPECT_TRUE(err.ends_with(c.Err_End)) << err;
        // Width 4 and height 4 and nothing more: the header was flushed, and no line was finished
        // before the error.
        EXPECT_EQ(written, std::string("\4\0\4\0", 4)) << c.Err_End;
        // The run leaves its options, globals and scene behind in this process; they are cleared
        // before the next case and the tests that follow.
        init_vars();
        Reset_Globals();
        Free_Scene();
    }
}

// print_stats takes its figures from globals, so they are reset before each test, which then sets
// just the counts it needs, and after it, so that none reach other tests. tused is reset by hand
// beside Reset_Globals.
class StatsReport : public testing::Test {
  protected:
    void SetUp() override
    {
        Reset_Globals();
        tused = 0;
    }
    void TearDown() override
    {
        Reset_Globals();
        tused = 0;
    }
    static std::string Printed()
    {
        testing::internal::CaptureStdout();
        print_stats();
        return testing::internal::GetCapturedStdout();
    }
};

// The scene's name stands directly before this text, so the tests put it in front themselves.
const char Stats_Head[] = " Statistics\n"
                          "--------------------------------------\n";
const char Tests_Head[] = " Intersection Tests:\n"
                          "   Type       Tests    Succeeded\n"
                          "   ----    ----------  ----------\n";

// Rows whose counts are zero must vanish, such as planes, shadow rays and Calls to Noise, and so
// must the time line while tused is 0. A kind that was tested without success keeps its row, as
// Bounds does with 5 and 0. The DNoise count is above 2147483647, so a signed 32-bit number could
// not hold it.
TEST_F(StatsReport, KindsNeverTestedAreLeftOut)
{
    Input_File_Name = "balls.dat";
    This_Thread.Stats.Number_Of_Rays = 12;
    This_Thread.Stats.Number_Of_Pixels = 10000;
    This_Thread.Stats.Ray_Sphere_Tests = 40;
    This_Thread.Stats.Ray_Sphere_Tests_Succeeded = 3;
    This_Thread.Stats.Bounding_Region_Tests = 5;
    This_Thread.Stats.Clipping_Region_Tests = 2;
    This_Thread.Stats.Clipping_Region_Tests_Succeeded = 2;
    // A count beyond 32 bits still prints whole.
    This_Thread.Stats.Calls_To_DNoise = 4000000000L;
    EXPECT_EQ(Printed(), std::string("balls.dat") + Stats_Head +
                             "# Rays:          12    # Pixels:       10000  # Pixels supersampled:          0\n" +
                             Tests_Head +
                             "  Sphere           40           3\n"
                             "  Bounds            5           0\n"
                             "  Clips             2           2\n"
                             "  Calls to DNoise:  4000000000\n");
}

TEST_F(StatsReport, EveryLine)
{
    // Every count differs from the others, so a figure printed in the wrong row or column shows
    // up. The numbers need not make sense together: 11 successes in 10 height field tests are
    // printed as they stand.
    Statistics &s = This_Thread.Stats;
    s.Number_Of_Rays = 1;
    s.Number_Of_Pixels = 2;
    s.Number_Of_Pixels_Supersampled = 3;
    s.Ray_Sphere_Tests = 4;
    s.Ray_Plane_Tests = 5;
    s.Ray_Triangle_Tests = 6;
    s.Ray_Quadric_Tests = 7;
    s.Ray_Poly_Tests = 8;
    s.Ray_Bicubic_Tests = 9;
    s.Ray_Ht_Field_Tests = 10;
    s.Ray_Ht_Field_Tests_Succeeded = 11;
    s.Bounding_Region_Tests = 12;
    s.Clipping_Region_Tests = 13;
    s.Calls_To_Noise = 14;
    s.Calls_To_DNoise = 15;
    s.Shadow_Ray_Tests = 16;
    s.Shadow_Rays_Succeeded = 17;
    s.Reflected_Rays_Traced = 18;
    s.Refracted_Rays_Traced = 19;
    s.Transmitted_Rays_Traced = 20;
    // 3725.5 seconds are 3600 + 120 + 5.5: 1 hour, 2 minutes and 5.50 seconds. The fraction stays
    // with the seconds.
    tused = 3725.5;
    // The name was not set here, so object.dat is the default that the reset restored.
    EXPECT_EQ(Printed(), std::string("object.dat") + Stats_Head +
                             "# Rays:           1    # Pixels:           2  # Pixels supersampled:          3\n" +
                             Tests_Head +
                             "  Sphere            4           0\n"
                             "  Plane             5           0\n"
                             "  Triangle          6           0\n"
                             "  Quadric           7           0\n"
                             "  Poly              8           0\n"
                             "  Bicubic           9           0\n"
                             "  Hght_Fld         10          11\n"
                             "  Bounds           12           0\n"
                             "  Clips            13           0\n"
                             "  Calls to Noise:           14\n"
                             "  Calls to DNoise:          15\n"
                             "  Shadow Ray Tests:         16     Blocking Objects Found:          17\n"
                             "  Reflected Rays:           18\n"
                             "  Refracted Rays:           19\n"
                             "  Transmitted Rays:         20\n"
                             "  Time For Trace:    1 hours  2 minutes 5.50 seconds\n");
}

// Tries both sides of the step from seconds to minutes, the step to a full hour, and a time beyond
// a day: 90061 is 25 * 3600 + 60 + 1, and the hours go on to 25 instead of turning into days.
TEST_F(StatsReport, TimeOfTrace)
{
    const struct {
        double Used;
        const char *Line;
    } cases[] = {
        {59, "  Time For Trace:    0 hours  0 minutes 59.00 seconds\n"},
        {60, "  Time For Trace:    0 hours  1 minutes 0.00 seconds\n"},
        {3600, "  Time For Trace:    1 hours  0 minutes 0.00 seconds\n"},
        {90061, "  Time For Trace:   25 hours  1 minutes 1.00 seconds\n"},
    };
    for (const auto &c : cases) {
        tused = c.Used;
        std::string out = Printed();
        // All counts are zero in this test, so the time line must follow the table's heading
        // directly and end the report.
        EXPECT_TRUE(out.ends_with(std::string(Tests_Head) + c.Line)) << out;
    }
}

} // namespace
