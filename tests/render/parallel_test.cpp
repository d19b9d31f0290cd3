// Rendering on several threads, and with the object index, gives the output
// file, the statistics and the console output of one thread testing every
// object on every ray; the exceptions (random textures, debugging) and the
// options' report.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "driver/run_tavix.h"
#include "shapes/surfaces_fixtures.h"

namespace {

namespace fs = std::filesystem;

using Args = std::vector<std::string>;

// Everything one run leaves: the picture and both streams, less the lines
// that differ from run to run: the options in effect (they name the options)
// and the time of the trace (shown only when it takes a second or more).
struct Outputs {
    std::string Picture, Out, Err;
};

// A run of args with the words of way, writing out.tga, that ends with
// exit_code.
Outputs Render(const fs::path &dir, Args args, const Args &way, int exit_code = 0)
{
    args.insert(args.end(), way.begin(), way.end());
    args.insert(args.end(), {"+ft", "+oout.tga"});
    Run_Result r = Run_Tavix(dir, args);
    EXPECT_EQ(r.Exit_Code, exit_code) << r.Err;
    return {Read_File(dir / "out.tga"), Without(r.Out, "  Time For Trace:", 1),
            Without(r.Err, "Options in effect: ", 2)};
}

fs::path Source(const char *path) { return fs::path(TAVIX_SOURCE_DIR) / path; }

TEST(Parallel_Render, EveryWayGivesTheOneThreadResult)
{
    struct Case {
        const char *Scene;
        Args Extra;
    };
    const std::string scenes = Source("scenes").string();
    const Case cases[] = {
        // Anti-aliasing, glass in glass, mirrors, fog, progress on stdout.
        {"scenes/demo.dat", {"+a0.2", "+v0"}},
        // CSG of quadrics and planes, smooth triangles, a quartic.
        {"scenes/shapes.dat", {"+v1"}},
        // Bicubic patches of every method in bounded composites.
        {"scenes/patches.dat", {"+a0.3"}},
        // A height field, image and bump maps.
        {"scenes/landscape.dat", {"+l" + scenes, "+a0.3"}},
        // Big composites and unions, clipping, tinted shadows, ties.
        {"tests/scenes/render_groups.dat", {"+a0.1", "+vO"}},
        // Boxes, cylinders, cones, tori, discs and polygons in CSG, bounded,
        // through glass.
        {"tests/scenes/addition_shapes.dat", {"+a0.2"}},
        // Meshes, smooth and flat, with their own index, in a mirror.
        {"scenes/mesh.dat", {"+l" + scenes, "+a0.2"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Scene);
        Temp_Dir dir;
        Args args = {"+i" + Source(c.Scene).string(), "+w48", "+h36"};
        args.insert(args.end(), c.Extra.begin(), c.Extra.end());

        Outputs plain = Render(dir.Path, args, {"-j", "-u"});
        ASSERT_GT(plain.Picture.size(), 18u + 48 * 36 * 3 - 1);
        Outputs indexed = Render(dir.Path, args, {"-j", "+u"});
        EXPECT_TRUE(indexed.Picture == plain.Picture);
        EXPECT_EQ(indexed.Err, plain.Err);
        for (const char *threads : {"+j3", "+j"}) {
            SCOPED_TRACE(threads);
            Outputs threaded_plain = Render(dir.Path, args, {threads, "-u"});
            EXPECT_TRUE(threaded_plain.Picture == plain.Picture);
            EXPECT_EQ(threaded_plain.Out, plain.Out);
            EXPECT_EQ(threaded_plain.Err, plain.Err);
            Outputs threaded = Render(dir.Path, args, {threads, "+u"});
            EXPECT_TRUE(threaded.Picture == plain.Picture);
            EXPECT_EQ(threaded.Out, indexed.Out);
            EXPECT_EQ(threaded.Err, plain.Err);
        }
    }
}

// Shadows through surfaces that let light through, or only just not: the
// index's quick answer (a surface that stops the light whatever reaches it)
// and the filtering in list order give the plain loop's picture. Alphas
// below, at and above the threshold of 0.01, a clear first layer over an
// opaque one, a pattern's alpha, and at quality 5 every surface blocking.
TEST(Parallel_Render, ShadowsThroughClearSurfacesAsThePlainLoop)
{
    Temp_Dir dir;
    std::string scene = "VIEW_POINT LOCATION <0 6 -8> LOOK_AT <0 0 1> END_VIEW_POINT\n"
                        // Bright enough that a hundredth of it still lights.
                        "OBJECT SPHERE <0 0 0> 0.1 END_SPHERE TRANSLATE <1 9 -2> LIGHT_SOURCE\n"
                        "  COLOUR RED 30 GREEN 30 BLUE 30 END_OBJECT\n"
                        "OBJECT PLANE <0 1 0> 0 END_PLANE TEXTURE COLOUR RED 0.02 GREEN 0.02 BLUE 0.02\n"
                        "  AMBIENT 0.5 END_TEXTURE END_OBJECT\n";
    const char *alphas[] = {"0", "0.005", "0.01", "0.02", "0.6"};
    for (int i = 0; i < 5; i++)
        scene += "OBJECT SPHERE <" + std::to_string(2 * i - 4) + " 1 0> 0.8 END_SPHERE TEXTURE COLOUR RED 0.9 "
                 "GREEN 0.3 BLUE 0.2 ALPHA " + alphas[i] + " END_TEXTURE END_OBJECT\n";
    scene += "OBJECT SPHERE <-2 1 3> 0.8 END_SPHERE TEXTURE COLOUR RED 1 GREEN 1 BLUE 1 ALPHA 1 END_TEXTURE\n"
             "  TEXTURE COLOUR RED 0.2 GREEN 0.2 BLUE 1 END_TEXTURE END_OBJECT\n"
             "OBJECT SPHERE <2 1 3> 0.8 END_SPHERE TEXTURE MARBLE COLOUR_MAP [0 0.5 COLOUR RED 1 ALPHA 1\n"
             "  COLOUR RED 1 ALPHA 0.5] [0.5 1 COLOUR GREEN 1 COLOUR BLUE 1] END_COLOUR_MAP END_TEXTURE END_OBJECT\n";
    Write_File(dir.Path / "clear.dat", scene);
    for (const char *quality : {"+q9", "+q5"}) {
        SCOPED_TRACE(quality);
        Args args = {"+iclear.dat", "+w40", "+h30", quality};
        Outputs plain = Render(dir.Path, args, {"-j", "-u"});
        Outputs indexed = Render(dir.Path, args, {"-j", "+u"});
        EXPECT_TRUE(indexed.Picture == plain.Picture);
        Outputs threaded = Render(dir.Path, args, {"+j3", "+u"});
        EXPECT_TRUE(threaded.Picture == plain.Picture);
    }
}

// A fatal error met while rendering ends the run where one thread meets it,
// although other threads meet it first, ahead of the line order: the lines
// before it on disk, its message once, and the same statistics.
TEST(Parallel_Render, ErrorWhileRenderingEndsAsOnOneThread)
{
    Temp_Dir dir;
    // Each intersection takes a queue of its own: the pool runs dry for
    // rays that meet the nested sphere, low in the picture.
    const std::string nested = Nested_Intersections("SPHERE <0 -1 5> 0.5 END_SPHERE");
    Write_File(dir.Path / "deep.dat", "OBJECT SPHERE <0 0 0> 0.1 END_SPHERE TRANSLATE <-3 5 -4> LIGHT_SOURCE\n"
                                      "  COLOUR RED 1 GREEN 1 BLUE 1 END_OBJECT\n"
                                      "OBJECT SPHERE <0 1 5> 0.8 END_SPHERE COLOUR RED 1 END_OBJECT\n"
                                      "OBJECT " + nested + "END_OBJECT\n");
    const size_t header = 18, line = 32 * 3;
    for (const Args &extra : {Args{}, Args{"+a0.1", "+v1"}}) {
        Args args = {"+ideep.dat", "+w32", "+h32", "+u"};
        args.insert(args.end(), extra.begin(), extra.end());
        Outputs one = Render(dir.Path, args, {"-j"}, 1);
        EXPECT_TRUE(one.Err.ends_with("\nOut of prioqs")) << one.Err;
        // Some lines made it, not all.
        ASSERT_GT(one.Picture.size(), header + 8 * line);
        ASSERT_LT(one.Picture.size(), header + 30 * line);
        for (const char *threads : {"+j3", "+j"}) {
            SCOPED_TRACE(threads);
            Outputs many = Render(dir.Path, args, {threads}, 1);
            EXPECT_TRUE(many.Picture == one.Picture) << many.Picture.size() << " " << one.Picture.size();
            EXPECT_EQ(many.Out, one.Out);
            EXPECT_EQ(many.Err, one.Err);
        }
    }
}

// Every message that can be printed while rendering comes out as one
// thread prints it, whatever the render threads met ahead of the line
// order: the reports that do not stop the run (a value outside every entry
// of a colour map, among the progress lines of each verbose format, of
// primary rays and supersamples) in the same places and as often, and a
// fatal error once, where one thread meets it.
TEST(Parallel_Render, EveryMessageWhileRenderingAsOnOneThread)
{
    Temp_Dir dir;
    const std::string light = "OBJECT SPHERE <0 0 0> 0.1 END_SPHERE TRANSLATE <-3 5 -4> LIGHT_SOURCE\n"
                              "  COLOUR RED 1 GREEN 1 BLUE 1 END_OBJECT\n";
    Write_File(dir.Path / "gaps.dat",
               light + "OBJECT SPHERE <0 0 0> 1.5 END_SPHERE TEXTURE GRADIENT <1 0 0>\n"
                       "  COLOUR_MAP [0 0.3 COLOUR RED 1 COLOUR RED 1] [0.6 1 COLOUR BLUE 1 COLOUR BLUE 1] "
                       "END_COLOUR_MAP END_TEXTURE END_OBJECT\n");
    // A texture scaled to nothing along x sends every point off the picture.
    surfaces::Write_Gif((dir.Path / "flat.gif").string(), 2, 2, {1, 1, 1, 1});
    Write_File(dir.Path / "picture.dat", light + "OBJECT SPHERE <0 -1 3> 1 END_SPHERE COLOUR RED 1 END_OBJECT\n"
                                                 "OBJECT SPHERE <0 0.5 0> 1 END_SPHERE TEXTURE IMAGEMAP GIF "
                                                 "\"flat.gif\" END_MAP SCALE <0 1 1> END_TEXTURE END_OBJECT\n");
    // A patch of a method there is none of fails at the first ray that
    // meets its bounds.
    Write_File(dir.Path / "patch.dat",
               light + "OBJECT SPHERE <0 -1 3> 1 END_SPHERE COLOUR RED 1 END_OBJECT\n"
                       "OBJECT BICUBIC_PATCH 7 4 4\n"
                       "  <-1 0 -1> <-1 0.5 -0.3> <-1 0.5 0.3> <-1 0 1> <-0.3 0.5 -1> <-0.3 1 -0.3> <-0.3 1 0.3>\n"
                       "  <-0.3 0.5 1> <0.3 0.5 -1> <0.3 1 -0.3> <0.3 1 0.3> <0.3 0.5 1> <1 0 -1> <1 0.5 -0.3>\n"
                       "  <1 0.5 0.3> <1 0 1> TRANSLATE <0 0.5 0> END_BICUBIC END_OBJECT\n");
    struct Case {
        Args Words;
        int Exit_Code;
        const char *Message; // on the stream of that name
    } cases[] = {
        {{"+igaps.dat", "+a0.1", "+v0"}, 0, "No colour for value"},
        {{"+igaps.dat", "+a0.1", "+v1"}, 0, "No colour for value"},
        {{"+igaps.dat", "+vO", "-u"}, 0, "No colour for value"},
        {{"+ipicture.dat", "+a0.1"}, 1, "\nPicture index out of range\n"},
        {{"+ipatch.dat", "+a0.1", "+v1"}, 1, "Bad patch type\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Words.front() + " " + c.Words.back());
        Args args = {"+w24", "+h18"};
        args.insert(args.end(), c.Words.begin(), c.Words.end());
        Outputs one = Render(dir.Path, args, {"-j"}, c.Exit_Code);
        EXPECT_TRUE(one.Out.find(c.Message) != std::string::npos || one.Err.find(c.Message) != std::string::npos)
            << one.Out << one.Err;
        for (const char *threads : {"+j3", "+j8"}) {
            SCOPED_TRACE(threads);
            Outputs many = Render(dir.Path, args, {threads}, c.Exit_Code);
            EXPECT_EQ(many.Out, one.Out);
            EXPECT_EQ(many.Err, one.Err);
            EXPECT_TRUE(many.Picture == one.Picture);
        }
    }
}

// The debug traces come out as one thread prints them.
TEST(Parallel_Render, DebuggingRendersOnOneThread)
{
    Temp_Dir dir;
    Args args = {"+i" + Source("tests/scenes/render_groups.dat").string(), "+w6", "+h4", "+z"};
    Outputs one = Render(dir.Path, args, {"-j"});
    Outputs many = Render(dir.Path, args, {"+j4"});
    EXPECT_GT(one.Out.size(), 10000u);
    EXPECT_EQ(many.Out, one.Out);
    EXPECT_TRUE(many.Picture == one.Picture);
}

// A texture's Randomness draws on the random sequence that every earlier
// pixel has moved on: such a scene renders on one thread unless +j asks
// for more, and then every pixel has a sequence of its own.
TEST(Parallel_Render, RandomTexturesRenderOnOneThreadUnlessAskedOtherwise)
{
    Temp_Dir dir;
    Write_File(dir.Path / "grain.dat", "VIEW_POINT LOCATION <0 1 -4> LOOK_AT <0 0.5 0> END_VIEW_POINT\n"
                                       "OBJECT SPHERE <0 0 0> 0.1 END_SPHERE TRANSLATE <-3 5 -4> LIGHT_SOURCE\n"
                                       "  COLOUR RED 1 GREEN 1 BLUE 1 END_OBJECT\n"
                                       "OBJECT SPHERE <0 0.6 0> 0.6 END_SPHERE\n"
                                       "  TEXTURE COLOUR RED 0.9 GREEN 0.6 BLUE 0.3 AMBIENT 0.2 DIFFUSE 0.7 0.4\n"
                                       "  END_TEXTURE END_OBJECT\n");
    const Args args = {"+igrain.dat", "+w24", "+h18", "+a0.2", "+v1"};
    const std::string one_thread = "Randomness in a texture: rendering on one thread (+j renders on all threads, "
                                   "with a different picture).\n";
    const std::string own_streams = "Randomness in a texture: each pixel draws its own random numbers on several "
                                    "threads, so the picture differs from the one-thread picture.\n";
    auto count = [](const std::string &text, const std::string &part) {
        size_t n = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
            n++;
        return n;
    };

    Outputs reference = Render(dir.Path, args, {"-j"});
    EXPECT_EQ(count(reference.Err, "Randomness"), 0u) << "one thread was asked for";
    Outputs by_default = Render(dir.Path, args, {});
    EXPECT_EQ(count(by_default.Err, one_thread), 1u) << by_default.Err;
    EXPECT_TRUE(by_default.Picture == reference.Picture);

    Outputs two = Render(dir.Path, args, {"+j2"});
    Outputs four = Render(dir.Path, args, {"+j4"});
    EXPECT_EQ(count(two.Err, own_streams), 1u) << two.Err;
    // The same picture on any number of threads, though not the one above.
    EXPECT_TRUE(four.Picture == two.Picture);
    EXPECT_FALSE(two.Picture == reference.Picture);
}

TEST(Parallel_Render, OptionsInEffectShowThreadsAndIndexOnlyWhenGiven)
{
    Temp_Dir dir;
    Write_File(dir.Path / "empty.dat", "\n");
    struct Case {
        Args Given;
        const char *Shown;
    } cases[] = {
        {{}, "-x -a -q9"},       {{"+j"}, "-x -a +j -q9"},      {{"+j0"}, "-x -a +j -q9"},
        {{"-j"}, "-x -a -j -q9"}, {{"+j6"}, "-x -a +j6 -q9"},   {{"-u"}, "-x -a -u -q9"},
        {{"+u"}, "-x -a +u -q9"}, {{"+j2", "-u"}, "-x -a +j2 -u -q9"},
    };
    for (const Case &c : cases) {
        Args args = {"+iempty.dat", "+w2", "+h2"};
        args.insert(args.end(), c.Given.begin(), c.Given.end());
        Run_Result r = Run_Tavix(dir.Path, args);
        EXPECT_EQ(r.Exit_Code, 0);
        EXPECT_NE(r.Err.find(std::string("Options in effect: -c -d -v -f -p ") + c.Shown + " -w2 -h2 -s0 -e2\n"),
                  std::string::npos)
            << r.Err;
    }
}

// Killed in the middle of a render on several threads, tavix leaves whole
// lines in order, and +c then finishes the same picture.
TEST(Parallel_Render, KilledRenderContinuesToTheSamePicture)
{
    Temp_Dir dir;
    const Args args = {"+i" + Source("tests/scenes/render_groups.dat").string(), "+w160", "+h120", "+a0", "-u",
                       "+j3", "+ft", "+oout.tga"};
    const size_t header = 18, line = 160 * 3;

    // Killed once a few lines are on disk (or given up after a while).
    const size_t left = Kill_Tavix_When_Written(dir.Path, args, dir.Path / "out.tga", header + 5 * line);
    EXPECT_GE(left, header + 5 * line);
    EXPECT_LT(left, header + 120 * line) << "the render ended before it was killed";

    Args go_on = args;
    go_on.push_back("+c");
    EXPECT_EQ(Run_Tavix(dir.Path, go_on).Exit_Code, 0);
    std::string continued = Read_File(dir.Path / "out.tga");
    Args whole = args;
    whole.back() = "+owhole.tga";
    EXPECT_EQ(Run_Tavix(dir.Path, whole).Exit_Code, 0);
    EXPECT_TRUE(continued == Read_File(dir.Path / "whole.tga"));
}

// Without a number, +j counts the CPUs the process may run on (what taskset
// or a batch scheduler leaves it), not the machine's hardware threads.
TEST(Parallel_Render, DefaultThreadsAreTheCpusTheProcessMayUse)
{
    if (std::thread::hardware_concurrency() < 3)
        GTEST_SKIP() << "needs three CPUs";
    Temp_Dir dir;
    Write_File(dir.Path / "one.dat", "OBJECT SPHERE <0 0 5> 1 END_SPHERE COLOUR RED 1 END_OBJECT\n");
    struct Case {
        const char *Cpus;
        Args Threads;
        const char *Report;
    } cases[] = {
        {"0-1", {}, "Render threads: 2\n"},
        {"0-1", {"+j"}, "Render threads: 2\n"},
        {"1", {}, "Render threads: 1\n"},
        // A number given stands, whatever the CPUs.
        {"0-1", {"+j3"}, "Render threads: 3\n"},
    };
    for (const Case &c : cases) {
        std::string command = "cd " + Shell_Quote(dir.Path.string()) + " && env -u TAVIXOPT TAVIX_BENCH_RAYS=1 " +
                              "taskset -c " + c.Cpus + " " + Shell_Quote(TAVIX_BINARY) + " +ione.dat +w8 +h8";
        for (const std::string &a : c.Threads)
            command += " " + a;
        command += " >/dev/null 2>err </dev/null";
        SCOPED_TRACE(command);
        ASSERT_EQ(std::system(command.c_str()), 0);
        EXPECT_NE(Read_File(dir.Path / "err").find(c.Report), std::string::npos) << Read_File(dir.Path / "err");
    }
}

} // namespace
