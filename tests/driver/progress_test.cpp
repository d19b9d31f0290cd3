// The progress line of +vP, driven by a clock of the test's own: the
// estimate, the way the line is drawn, and what a whole run prints.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>
#include <vector>
#include <string>

#include "driver/progress.h"
#include "driver/run_tavix.h"

namespace {

// A render simulated line by line: line y takes Cost(y) seconds of one
// thread; with several threads each takes the next line not yet traced, as
// far ahead of the line order as the renderer lets them, and lines are put
// in order as soon as they and all before them are traced.
struct Simulated_Render {
    int Lines;
    int Threads;
    double Build;                    // seconds before the first line starts
    std::function<double(int)> Cost; // seconds of one thread for line y
    bool Weighed;                    // the estimate knows the lines' costs

    // The errors of the estimate, each a share of the true time left, over
    // the first tenth of the lines put in order (after the first 1%): the
    // largest, and the share of the moments where it is within a tenth.
    struct Errors {
        double Worst, Within_A_Tenth;
    };
    Errors Early_Errors() const
    {
        std::vector<std::pair<double, double>> seen; // (time, estimate)
        Progress_Estimate e(Lines, 0, 0.0);
        e.Tracing_Starts(Build);
        if (Weighed) {
            std::vector<double> costs;
            for (int y = 0; y < Lines; y++)
                costs.push_back(Cost(y));
            e.Weigh_Lines(costs);
        }
        const int window = 8 * Threads + 16;
        std::vector<bool> traced(size_t(Lines), false);
        std::vector<std::pair<double, int>> busy; // (finish time, line)
        int next = 0, ordered = 0, traced_count = 0;
        double now = Build;
        auto start_work = [&] {
            while (int(busy.size()) < Threads && next < Lines && next < ordered + window) {
                busy.push_back({now + Cost(next), next});
                next++;
            }
        };
        // With one thread nothing is reported ahead of the order.
        auto report = [&] {
            if (Threads > 1)
                e.Lines_Ahead(next, traced_count);
        };
        start_work();
        report();
        while (ordered < Lines) {
            auto first = std::min_element(busy.begin(), busy.end());
            now = first->first;
            traced[size_t(first->second)] = true;
            busy.erase(first);
            traced_count++;
            report();
            while (ordered < Lines && traced[size_t(ordered)]) {
                e.Line_Done();
                ordered++;
                if (ordered >= Lines / 100 && ordered <= Lines / 10)
                    seen.push_back({now, e.At(now, 0).Left});
            }
            start_work();
            report();
        }
        Errors errors{0, 0};
        for (const auto &[when, left] : seen) {
            const double error = std::abs(left - (now - when)) / (now - when);
            errors.Worst = std::max(errors.Worst, error);
            errors.Within_A_Tenth += error <= 0.1 ? 1.0 / double(seen.size()) : 0.0;
        }
        return errors;
    }
};

TEST(Progress_Estimate, TimeLeftIsPlausibleEarlyOn)
{
    // Lines of one kind still differ a little (by up to a fifth here), so
    // that threads do not finish in step.
    auto wobble = [](int y) { return 1.0 + 0.2 * ((y * 7919) % 101) / 100.0; };
    auto even = [wobble](int y) { return 0.5 * wobble(y); };
    // A cheap sky over the top 30 lines in a hundred, a costly floor below.
    auto sky_and_floor = [wobble](int y) { return (y % 1000 < 300 ? 0.02 : 1.0) * wobble(y); };
    const struct {
        const char *Name;
        Simulated_Render Render;
        double Worst;
    } cases[] = {
        {"even lines, one thread", {2000, 1, 0, even, false}, 0.02},
        {"even lines, eight threads", {2000, 8, 0, even, false}, 0.1},
        {"even lines after a long index build", {2000, 1, 120, even, false}, 0.02},
        {"sky and floor, one thread", {2000, 1, 0, sky_and_floor, true}, 0.02},
        {"sky and floor, eight threads", {2000, 8, 0, sky_and_floor, true}, 0.6},
        {"sky and floor, sixteen threads", {4000, 16, 0, sky_and_floor, true}, 0.6},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        Simulated_Render::Errors errors = c.Render.Early_Errors();
        // Threads that have just begun the first lines of floor are counted
        // half done: for a moment the estimate is short by up to half.
        EXPECT_LE(errors.Worst, c.Worst);
        EXPECT_GE(errors.Within_A_Tenth, 0.85) << errors.Worst;
    }
    // Without the costs the sky's pace makes the floor look as cheap.
    Simulated_Render unweighed = cases[3].Render;
    unweighed.Weighed = false;
    EXPECT_GT(unweighed.Early_Errors().Worst, 0.9);
}

TEST(Progress_Estimate, ContinuedRenderCountsTheFileAsDoneButNotAsPace)
{
    // 1000 lines, 600 of them already in the file; this run takes 2 s a line.
    Progress_Estimate e(1000, 600, 10.0);
    Progress_Figures f = e.At(10.0, 0);
    EXPECT_EQ(f.Lines_Done, 600);
    EXPECT_DOUBLE_EQ(f.Percent, 60.0);
    EXPECT_LT(f.Left, 0);
    for (int i = 0; i < 40; i++)
        e.Line_Done();
    f = e.At(90.0, 8000);
    EXPECT_EQ(f.Lines_Done, 640);
    EXPECT_DOUBLE_EQ(f.Percent, 64.0);
    EXPECT_DOUBLE_EQ(f.Elapsed, 80.0);
    EXPECT_DOUBLE_EQ(f.Left, 360 * 2.0);
    EXPECT_DOUBLE_EQ(f.Rays_Per_Second, 100.0);
}

TEST(Progress_Estimate, EdgesOfThePicture)
{
    // A complete file continued: nothing to do, nothing left.
    Progress_Figures f = Progress_Estimate(50, 50, 0.0).At(0.0, 0);
    EXPECT_DOUBLE_EQ(f.Percent, 100.0);
    EXPECT_DOUBLE_EQ(f.Left, 0.0);
    // No lines at all (+s at or beyond +e), and a file holding more lines
    // than the options ask for.
    EXPECT_DOUBLE_EQ(Progress_Estimate(0, 0, 0.0).At(1.0, 0).Percent, 100.0);
    EXPECT_EQ(Progress_Estimate(10, 25, 0.0).At(1.0, 0).Lines_Done, 10);
    EXPECT_EQ(Progress_Estimate(10, -3, 0.0).At(1.0, 0).Lines_Done, 0);
    // No time has passed: no rate and no division by zero.
    Progress_Estimate e(10, 0, 5.0);
    e.Line_Done();
    f = e.At(5.0, 100);
    EXPECT_DOUBLE_EQ(f.Rays_Per_Second, 0.0);
    EXPECT_LT(f.Left, 0);
}

TEST(Progress_Text, DurationsAndLines)
{
    const struct {
        double Seconds;
        const char *Text;
    } durations[] = {
        {0, "0:00"}, {-4, "0:00"}, {59.4, "0:59"}, {59.6, "1:00"}, {754, "12:34"}, {3599.5, "1:00:00"},
        {3725, "1:02:05"}, {90061, "25:01:01"},
    };
    for (const auto &d : durations)
        EXPECT_EQ(Format_Duration(d.Seconds), d.Text) << d.Seconds;

    Progress_Figures f{201, 480, 41.875, 12.2, 17, 2500000, 2049180.3};
    EXPECT_EQ(Progress_Text(f), " 41.9%  201 of 480 lines  0:12 elapsed  0:17 left  2.05 M rays/s");
    f.Left = -1;
    f.Rays_Per_Second = 12345;
    EXPECT_EQ(Progress_Text(f), " 41.9%  201 of 480 lines  0:12 elapsed  -:-- left  12.3 k rays/s");
    f.Rays_Per_Second = 999;
    EXPECT_EQ(Final_Progress_Text(f, true),
              "Stopped at 201 of 480 lines (41.9%) after 0:12, 2500000 rays, 999 rays/s");
    EXPECT_EQ(Final_Progress_Text(f, false), "Done: 201 of 480 lines in 0:12, 2500000 rays, 999 rays/s");
}

// The clock and the stream of the line under test.
double Fake_Now;
std::string Written;
double Fake_Clock() { return Fake_Now; }
void Write_Down(const std::string &text) { Written += text; }

TEST(Progress_Line, OnATerminalItIsRewrittenInPlaceAFewTimesASecond)
{
    Fake_Now = 100;
    Written.clear();
    Progress_Line line(1000, 0, true, Fake_Clock, Write_Down);
    line.Tick(0);
    EXPECT_EQ(Written, "\r  0.0%  0 of 1000 lines  0:00 elapsed  -:-- left  0 rays/s");
    // Lines faster than the eye: drawn at most every fifth of a second.
    Written.clear();
    for (int i = 0; i < 9; i++) {
        Fake_Now += 0.02;
        line.Line_Done(0);
    }
    EXPECT_EQ(Written, "");
    Fake_Now += 0.05;
    line.Line_Done(2300);
    // 2300 rays in 0.23 s; 990 lines to go at 0.023 s a line.
    EXPECT_EQ(Written, "\r  1.0%  10 of 1000 lines  0:00 elapsed  0:23 left  10.0 k rays/s");
    // A shorter line blanks what is left of the longer one.
    Written.clear();
    Fake_Now += 1;
    line.Tick(1250);
    EXPECT_EQ(Written, "\r  1.0%  10 of 1000 lines  0:01 elapsed  2:02 left  1.0 k rays/s ");
    Written.clear();
    line.Finish(1250, false);
    EXPECT_EQ(Written, "\rDone: 10 of 1000 lines in 0:01, 1250 rays, 1.0 k rays/s        \n");
}

TEST(Progress_Line, InALogAWholeLineAtEachTenth)
{
    Fake_Now = 0;
    Written.clear();
    // A continued render: 45 of 100 lines were in the file.
    Progress_Line line(100, 45, false, Fake_Clock, Write_Down);
    line.Tick(0);
    for (int i = 0; i < 55; i++) {
        Fake_Now += 1;
        line.Line_Done(10 * (i + 1));
    }
    line.Finish(550, false);
    EXPECT_EQ(Written, " 45.0%  45 of 100 lines  0:00 elapsed  -:-- left  0 rays/s\n"
                       " 50.0%  50 of 100 lines  0:05 elapsed  0:50 left  10 rays/s\n"
                       " 60.0%  60 of 100 lines  0:15 elapsed  0:40 left  10 rays/s\n"
                       " 70.0%  70 of 100 lines  0:25 elapsed  0:30 left  10 rays/s\n"
                       " 80.0%  80 of 100 lines  0:35 elapsed  0:20 left  10 rays/s\n"
                       " 90.0%  90 of 100 lines  0:45 elapsed  0:10 left  10 rays/s\n"
                       "Done: 100 of 100 lines in 0:55, 550 rays, 10 rays/s\n");
}

TEST(Progress_Line, ALabelBeginsEveryLine)
{
    Fake_Now = 0;
    Written.clear();
    Progress_Line line(10, 0, true, Fake_Clock, Write_Down);
    line.Set_Label("Frame 7 (3 of 5)  ");
    line.Tick(0);
    line.Finish(0, false);
    EXPECT_EQ(Written, "\rFrame 7 (3 of 5)    0.0%  0 of 10 lines  0:00 elapsed  -:-- left  0 rays/s"
                       "\rFrame 7 (3 of 5)  Done: 0 of 10 lines in 0:00, 0 rays, 0 rays/s" +
                           std::string(11, ' ') + "\n");
}

} // namespace

namespace {

const char *Lit_Ball = "VIEW_POINT LOCATION <0 0 -3> END_VIEW_POINT\n"
                       "OBJECT SPHERE <0 0 0> 1 END_SPHERE TEXTURE COLOUR RED 1 GREEN 0.5 PHONG 1 END_TEXTURE END_OBJECT\n"
                       "OBJECT SPHERE <0 0 0> 0.1 END_SPHERE TRANSLATE <-3 4 -5> LIGHT_SOURCE END_OBJECT\n";

// The number after "# Rays:" in the statistics.
long Rays_In_Statistics(const std::string &out)
{
    std::size_t at = out.find("# Rays:");
    return at == std::string::npos ? -1 : std::stol(out.substr(at + 7));
}

std::string Last_Line_Of(const std::string &err)
{
    std::size_t end = err.find_last_not_of('\n');
    std::size_t start = err.rfind('\n', end);
    return err.substr(start + 1, end - start);
}

TEST(Progress_Run, ThePictureAndTheStatisticsAreThoseOfPlainVerbose)
{
    // Big enough for the line costs to be sampled before the render: that
    // trace leaves the picture, the statistics and the console as they
    // were, with a texture that draws random numbers and a colour map with
    // a gap (a message for every point in it). Lines are counted as they
    // are put in order: on any number of threads the totals are those of
    // one.
    // Console messages of render threads come in any order (and as often as
    // threads meet them): the colour map's gap is tried on one thread.
    const std::string scene = "VIEW_POINT LOCATION <0 0 -3> END_VIEW_POINT\n"
                              "OBJECT SPHERE <0 0 0> 1 END_SPHERE TEXTURE 0.3 GRADIENT <1 0 0> COLOUR_MAP\n";
    const std::string rest = " END_COLOUR_MAP PHONG 1 END_TEXTURE END_OBJECT\n"
                             "OBJECT SPHERE <0 0 0> 0.1 END_SPHERE TRANSLATE <-3 4 -5> LIGHT_SOURCE END_OBJECT\n";
    const struct {
        std::vector<std::string> Options;
        std::string Scene;
    } variants[] = {
        {{"-j"}, scene + "[0 0.5 COLOUR RED 1 COLOUR RED 1 GREEN 1]" + rest},
        {{"+j4", "+a0.1"}, scene + "[0 1 COLOUR RED 1 COLOUR RED 1 GREEN 1]" + rest},
    };
    for (const auto &variant : variants) {
        SCOPED_TRACE(variant.Options[0]);
        Temp_Dir dir;
        Write_File(dir.Path / "ball.dat", variant.Scene);
        std::vector<std::string> common = {"+iball.dat", "+w320", "+h240", "+ft"};
        common.insert(common.end(), variant.Options.begin(), variant.Options.end());
        std::vector<std::string> plain = common, progress = common;
        plain.insert(plain.end(), {"+v", "+oplain.tga"});
        progress.insert(progress.end(), {"+vP", "+oprogress.tga"});
        Run_Result p = Run_Tavix(dir.Path, plain);
        Run_Result r = Run_Tavix(dir.Path, progress);
        ASSERT_EQ(r.Exit_Code, 0) << r.Err;
        EXPECT_EQ(r.Out, p.Out);
        EXPECT_EQ(r.Out.find("No colour for value") != std::string::npos, variant.Options[0] == "-j");
        EXPECT_EQ(Read_File(dir.Path / "progress.tga"), Read_File(dir.Path / "plain.tga"));
        // (A note on the random numbers comes between.)
        const std::size_t header = r.Err.find("Parsing...Tavix rendering ball.dat to progress.tga :\n");
        EXPECT_NE(header, std::string::npos) << r.Err;
        EXPECT_NE(r.Err.find("\n  0.0%  0 of 240 lines", header), std::string::npos) << r.Err;
        // Not a terminal: whole lines, no carriage returns.
        EXPECT_EQ(r.Err.find('\r'), std::string::npos);
        const std::string done = Last_Line_Of(r.Err);
        EXPECT_TRUE(done.starts_with("Done: 240 of 240 lines in 0:0")) << done;
        EXPECT_NE(done.find(", " + std::to_string(Rays_In_Statistics(r.Out)) + " rays, "), std::string::npos)
            << done;
    }
}

TEST(Progress_Run, AnErrorTheSamplingTraceMeetsIsMetInOrder)
{
    // Nested intersections in the lower half of the view: each takes a
    // queue of its own and the pool runs dry there. The trace that weighs
    // the lines meets it first; the render still writes the lines above it
    // (a ball there takes queues too: none may be left taken) and stops
    // where it would without the progress line, with the message once.
    const std::string nested = Nested_Intersections("SPHERE <0 -1.5 5> 1 END_SPHERE");
    for (const char *threads : {"-j", "+j4"}) {
        SCOPED_TRACE(threads);
        Temp_Dir dir;
        Write_File(dir.Path / "nested.dat",
                   "OBJECT " + nested + "END_OBJECT\nOBJECT SPHERE <0 1.5 5> 0.8 END_SPHERE END_OBJECT\n");
        const std::vector<std::string> common = {"+inested.dat", "+w320", "+h240", "+fd", threads};
        std::vector<std::string> plain = common, progress = common;
        plain.insert(plain.end(), {"+v", "+oplain.dis"});
        progress.insert(progress.end(), {"+vP", "+oprogress.dis"});
        Run_Result p = Run_Tavix(dir.Path, plain);
        Run_Result r = Run_Tavix(dir.Path, progress);
        EXPECT_EQ(r.Exit_Code, 1);
        EXPECT_EQ(r.Exit_Code, p.Exit_Code);
        EXPECT_EQ(r.Out, p.Out);
        const std::string written = Read_File(dir.Path / "progress.dis");
        EXPECT_EQ(written, Read_File(dir.Path / "plain.dis"));
        EXPECT_GT(written.size(), 4u + 100u * (2 + 3 * 320)) << "the lines above the error";
        EXPECT_TRUE(r.Err.ends_with("\nOut of prioqs")) << r.Err;
        EXPECT_EQ(r.Err.find("Out of prioqs"), r.Err.rfind("Out of prioqs"));
    }
}

TEST(Progress_Run, ContinuedAndStoppedRenders)
{
    Temp_Dir dir;
    Write_File(dir.Path / "ball.dat", Lit_Ball);
    const std::vector<std::string> args = {"+iball.dat", "+w24", "+h20", "+ft", "+oball.tga", "+vP"};
    ASSERT_EQ(Run_Tavix(dir.Path, args).Exit_Code, 0);
    const std::string whole = Read_File(dir.Path / "ball.tga");

    // A file cut after 15 of its 20 lines: three quarters are done already.
    Write_File(dir.Path / "ball.tga", whole.substr(0, 18 + 15 * 24 * 3));
    std::vector<std::string> again = args;
    again.push_back("+c");
    Run_Result r = Run_Tavix(dir.Path, again);
    ASSERT_EQ(r.Exit_Code, 0) << r.Err;
    EXPECT_EQ(Read_File(dir.Path / "ball.tga"), whole);
    EXPECT_NE(r.Err.find(":\n 75.0%  15 of 20 lines  0:0"), std::string::npos) << r.Err;
    const std::string done = Last_Line_Of(r.Err);
    EXPECT_TRUE(done.starts_with("Done: 20 of 20 lines")) << done;
    // Only this run's rays.
    EXPECT_NE(done.find(", " + std::to_string(Rays_In_Statistics(r.Out)) + " rays, "), std::string::npos) << done;

    // A key waiting on the standard input stops the render (+x).
    // (The key reaches the pipe a moment after tavix starts: a loaded
    // machine may render some lines first, so this picture is large and
    // supersampled everywhere, long enough for the key to arrive.)
    const std::vector<std::string> stopped = {"+iball.dat", "+w320", "+h240", "+a0.0", "+ft",
                                              "+oball.tga", "+vP", "+x"};
    r = Run_Tavix(dir.Path, stopped, {}, "q");
    EXPECT_EQ(r.Exit_Code, 0) << r.Err;
    const std::string stopped_line = Last_Line_Of(r.Err);
    EXPECT_TRUE(stopped_line.starts_with("Stopped at ")) << r.Err;
    EXPECT_NE(stopped_line.find(" of 240 lines ("), std::string::npos) << r.Err;
    EXPECT_EQ(r.Out.find("Statistics"), std::string::npos);
}

TEST(Progress_Run, EachFrameOfAnAnimationHasItsLine)
{
    Temp_Dir dir;
    Write_File(dir.Path / "ball.dat", Lit_Ball);
    Run_Result r = Run_Tavix(dir.Path, {"+iball.dat", "+w24", "+h20", "+ft", "+oball.tga", "+vP", "+n5:2-3"});
    ASSERT_EQ(r.Exit_Code, 0) << r.Err;
    EXPECT_NE(r.Err.find("Frame 2 (1 of 2)    0.0%  0 of 20 lines"), std::string::npos) << r.Err;
    EXPECT_NE(r.Err.find("Frame 2 (1 of 2)  Done: 20 of 20 lines"), std::string::npos) << r.Err;
    EXPECT_TRUE(Last_Line_Of(r.Err).starts_with("Frame 3 (2 of 2)  Done: 20 of 20 lines")) << r.Err;
}

} // namespace
