// A picture rendered in bands (tavix --band) and put together by
// tavix-merge is the picture of one run, byte for byte: with and without
// anti-aliasing, in every format, in any number of bands on any number of
// threads, with bands killed and continued or rendered again. The errors of
// the merge and of band mode.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "driver/run_tavix.h"

namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;

std::string Source(const char *path) { return (fs::path(TAVIX_SOURCE_DIR) / path).string(); }

Args Plus(Args a, const Args &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Run_Result Merge(const fs::path &dir, const Args &args) { return Run_Program(TAVIX_MERGE_BINARY, dir, args); }

// Band k of n of a picture of height lines, as --band=k/n takes it.
Args Band_Lines(int k, int n, int height)
{
    return {"+s" + std::to_string(k * height / n), "+e" + std::to_string((k + 1) * height / n)};
}

std::string Band_Name(int k) { return "b" + std::to_string(k) + ".band"; }

// Renders the picture in n bands (on one, two and three threads in turn)
// and merges them, given last band first, into out.
Run_Result Render_In_Bands(const fs::path &dir, const Args &picture, int n, const std::string &out)
{
    static const char *const threads[] = {"-j", "+j2", "+j3"};
    Args files;
    for (int k = 0; k < n; k++) {
        Run_Result r = Run_Tavix(dir, Plus(picture, {"--band=" + std::to_string(k) + "/" + std::to_string(n),
                                                     "+o" + Band_Name(k), threads[k % 3]}));
        EXPECT_EQ(r.Exit_Code, 0) << r.Err;
        files.insert(files.begin(), Band_Name(k));
    }
    return Merge(dir, Plus({"+v", "+o" + out}, files));
}

struct Picture_Case {
    const char *Name;
    const char *Scene;
    int Width, Height;
    Args Extra;
    // What the one run that the bands must match is given besides.
    Args One_Run;
};

void PrintTo(const Picture_Case &c, std::ostream *os) { *os << c.Name; }

class Bands : public ::testing::TestWithParam<Picture_Case> {};

TEST_P(Bands, MergeToTheOneRunPicture)
{
    const Picture_Case &c = GetParam();
    Temp_Dir dir;
    fs::copy_file(Source(c.Scene), dir.Path / "scene.dat");
    const Args picture = Plus({"+iscene.dat", "+w" + std::to_string(c.Width), "+h" + std::to_string(c.Height), "+ft"},
                              c.Extra);
    ASSERT_EQ(Run_Tavix(dir.Path, Plus(picture, Plus(c.One_Run, {"+oone.tga"}))).Exit_Code, 0);
    const std::string one = Read_File(dir.Path / "one.tga");
    ASSERT_EQ(one.size(), 18u + 3u * c.Width * c.Height);
    for (int n : {1, 3, 8, 48}) {
        SCOPED_TRACE(std::to_string(n) + " bands");
        Run_Result merged = Render_In_Bands(dir.Path, picture, n, "merged.tga");
        ASSERT_EQ(merged.Exit_Code, 0) << merged.Err;
        EXPECT_TRUE(Read_File(dir.Path / "merged.tga") == one);
        // A band from the top of the picture holds every supersample the
        // decisions can ask for: nothing is left to trace.
        if (n == 1) {
            EXPECT_NE(merged.Err.find(" 0 supersamples traced here"), std::string::npos) << merged.Err;
        }
        for (int k = 0; k < n; k++)
            fs::remove(dir.Path / Band_Name(k));
    }
}

const Picture_Case Picture_Cases[] = {
    {"DemoAntialiased", "scenes/demo.dat", 64, 48, {"+a0.2"}, {}},
    {"Demo", "scenes/demo.dat", 64, 48, {}, {}},
    {"EdgesAntialiased", "tests/scenes/band_edges.dat", 160, 120, {"+a0.3"}, {}},
    {"EdgesEverySupersampled", "tests/scenes/band_edges.dat", 40, 48, {"+a0"}, {}},
    // A random texture draws from each pixel's own stream in bands, as it
    // does on several threads.
    {"RandomTexture", "tests/scenes/band_grain.dat", 64, 48, {"+a0.2"}, {"+j2"}},
};

INSTANTIATE_TEST_SUITE_P(Pictures, Bands, ::testing::ValuesIn(Picture_Cases),
                         [](const auto &info) { return std::string(info.param.Name); });

// The scene of many decisions on band edges: cut naively (plain +s and +e
// renders put one after the other) its bands differ from the one run, and
// the merge must trace supersamples that no band made, from the scene. It
// needs the scene only then: a merge that traces nothing works without it.
TEST(Bands, DecisionsOnBandEdgesNeedTheWholePicture)
{
    Temp_Dir dir;
    fs::copy_file(Source("tests/scenes/band_edges.dat"), dir.Path / "scene.dat");
    const int height = 120, n = 48;
    const Args picture = {"+iscene.dat", "+w160", "+h120", "+a0.3", "+ft"};
    ASSERT_EQ(Run_Tavix(dir.Path, Plus(picture, {"+oone.tga"})).Exit_Code, 0);
    const std::string one = Read_File(dir.Path / "one.tga");

    std::string naive = one.substr(0, 18);
    for (int k = 0; k < n; k++) {
        ASSERT_EQ(Run_Tavix(dir.Path, Plus(picture, Plus(Band_Lines(k, n, height), {"+oplain.tga"}))).Exit_Code, 0);
        naive += Read_File(dir.Path / "plain.tga").substr(18);
    }
    ASSERT_EQ(naive.size(), one.size());
    size_t differ = 0;
    for (size_t i = 0; i < one.size(); i++)
        differ += naive[i] != one[i];
    EXPECT_GT(differ, 100u);

    Run_Result merged = Render_In_Bands(dir.Path, picture, n, "merged.tga");
    ASSERT_EQ(merged.Exit_Code, 0) << merged.Err;
    EXPECT_TRUE(Read_File(dir.Path / "merged.tga") == one);
    EXPECT_EQ(merged.Err.find(" 0 supersamples traced here"), std::string::npos) << merged.Err;

    // Without the scene the same merge fails, and writes nothing.
    fs::remove(dir.Path / "scene.dat");
    fs::remove(dir.Path / "merged.tga");
    Args files;
    for (int k = 0; k < n; k++)
        files.push_back(Band_Name(k));
    Run_Result without = Merge(dir.Path, Plus({"+omerged.tga"}, files));
    EXPECT_EQ(without.Exit_Code, 1);
    EXPECT_NE(without.Err.find("scene.dat"), std::string::npos) << without.Err;
    EXPECT_FALSE(fs::exists(dir.Path / "merged.tga"));
    EXPECT_FALSE(fs::exists(dir.Path / "merged.tga.merging"));

    // Three bands of the demo need nothing traced, so no scene either.
    Temp_Dir demo;
    fs::copy_file(Source("scenes/demo.dat"), demo.Path / "scene.dat");
    const Args demo_picture = {"+iscene.dat", "+w48", "+h36", "+a0.2", "+ft"};
    ASSERT_EQ(Run_Tavix(demo.Path, Plus(demo_picture, {"+oone.tga"})).Exit_Code, 0);
    for (int k = 0; k < 3; k++)
        ASSERT_EQ(
            Run_Tavix(demo.Path, Plus(demo_picture, Plus(Band_Lines(k, 3, 36), {"--band", "+o" + Band_Name(k)})))
                .Exit_Code,
            0);
    fs::remove(demo.Path / "scene.dat");
    Run_Result demo_merged = Merge(demo.Path, {"+omerged.tga", "b0.band", "b1.band", "b2.band"});
    EXPECT_EQ(demo_merged.Exit_Code, 0) << demo_merged.Err;
    EXPECT_TRUE(Read_File(demo.Path / "merged.tga") == Read_File(demo.Path / "one.tga"));
}

// The merge writes the bands' format: Targa with one header, dump with
// every line's number, raw as three files.
TEST(Bands, EveryFormatMergesToTheOneRunFiles)
{
    struct Format {
        const char *Letter;
        std::vector<std::string> Endings;
        size_t Least; // bytes a file of the picture has at least
    } formats[] = {
        {"t", {""}, 80 * 60},
        {"d", {""}, 80 * 60},
        {"r", {".r8", ".g8", ".b8"}, 80 * 60},
        // Compressed, a line a chunk.
        {"p", {""}, 60 * 12},
    };
    for (const Format &f : formats) {
        SCOPED_TRACE(f.Letter);
        Temp_Dir dir;
        fs::copy_file(Source("tests/scenes/band_edges.dat"), dir.Path / "scene.dat");
        const Args picture = {"+iscene.dat", "+w80", "+h60", "+a0.3", std::string("+f") + f.Letter};
        ASSERT_EQ(Run_Tavix(dir.Path, Plus(picture, {"+oone"})).Exit_Code, 0);
        Run_Result merged = Render_In_Bands(dir.Path, picture, 8, "merged");
        ASSERT_EQ(merged.Exit_Code, 0) << merged.Err;
        for (const std::string &ending : f.Endings) {
            std::string one = Read_File(dir.Path / ("one" + ending));
            EXPECT_GE(one.size(), f.Least) << ending;
            EXPECT_TRUE(Read_File(dir.Path / ("merged" + ending)) == one) << ending;
        }
    }
}

// A band killed at any point (its file cut there: every row goes to the
// file whole, at once) and continued with +c, or rendered again from its
// start, gives the band file of one uninterrupted render.
TEST(Bands, KilledOrRenderedAgainTheBandFileIsTheSame)
{
    for (const Args &extra : {Args{"+a0.3"}, Args{}}) {
        SCOPED_TRACE(extra.empty() ? "without anti-aliasing" : "anti-aliased");
        Temp_Dir dir;
        fs::copy_file(Source("tests/scenes/band_edges.dat"), dir.Path / "scene.dat");
        const Args band = Plus({"+iscene.dat", "+w64", "+h48", "+ft", "--band", "+s16", "+e32", "+j2"}, extra);
        ASSERT_EQ(Run_Tavix(dir.Path, Plus(band, {"+owhole.band"})).Exit_Code, 0);
        const std::string whole = Read_File(dir.Path / "whole.band");
        ASSERT_GT(whole.size(), 16u * 64 * 24);
        // Inside the header, inside the first row, halfway, inside the last
        // row, and complete.
        for (size_t cut : {size_t(30), size_t(200), whole.size() / 2, whole.size() - 1, whole.size()}) {
            SCOPED_TRACE("cut at " + std::to_string(cut));
            Write_File(dir.Path / "cut.band", whole.substr(0, cut));
            Run_Result r = Run_Tavix(dir.Path, Plus(band, {"+ocut.band", "+c"}));
            EXPECT_EQ(r.Exit_Code, 0) << r.Err;
            EXPECT_TRUE(Read_File(dir.Path / "cut.band") == whole);
            // Rendered again from the start, over what the file held.
            Write_File(dir.Path / "cut.band", whole.substr(0, cut));
            EXPECT_EQ(Run_Tavix(dir.Path, Plus(band, {"+ocut.band"})).Exit_Code, 0);
            EXPECT_TRUE(Read_File(dir.Path / "cut.band") == whole);
        }
    }
}

TEST(Bands, MergeErrorsNameTheFileAndWriteNothing)
{
    Temp_Dir dir;
    const fs::path &d = dir.Path;
    const std::string scene = "OBJECT SPHERE <0 0 3> 1 END_SPHERE COLOUR RED 1 END_OBJECT\n";
    Write_File(d / "scene.dat", scene);
    const Args picture = {"+iscene.dat", "+w16", "+h12", "+a0.2", "+ft", "--band"};
    auto band = [&](const std::string &name, const Args &extra) {
        Run_Result r = Run_Tavix(d, Plus(picture, Plus(extra, {"+o" + name})));
        ASSERT_EQ(r.Exit_Code, 0) << name << r.Err;
    };
    band("b0.band", {"+s0", "+e4"});
    band("b1.band", {"+s4", "+e8"});
    band("b2.band", {"+s8", "+e12"});
    band("wide.band", {"+s3", "+e8"});
    band("size.band", {"+s4", "+e8", "+w17"});
    band("format.band", {"+s4", "+e8", "+fd"});
    band("plain.band", {"+s4", "+e8", "-a"});
    band("quality.band", {"+s4", "+e8", "+q5"});
    // The same name, another scene: every line differs.
    Write_File(d / "scene.dat", scene + "FOG COLOUR RED 0.5 GREEN 0.5 BLUE 0.5 2 END_FOG\n");
    band("changed.band", {"+s4", "+e8"});
    const std::string b1 = Read_File(d / "b1.band");
    Write_File(d / "cut.band", b1.substr(0, b1.size() - 100));
    Write_File(d / "long.band", Read_File(d / "b2.band") + b1.substr(b1.size() - 2000));
    ASSERT_EQ(Run_Tavix(d, {"+iscene.dat", "+w16", "+h12", "+ft", "+opicture.tga"}).Exit_Code, 0);

    struct Case {
        Args Files;
        const char *Message;
    } cases[] = {
        {{"b0.band", "b2.band"}, "No band file holds lines 4 to 7 (between b0.band and b2.band)\n"},
        {{"b2.band", "b1.band"}, "No band file holds lines 0 to 3 (the first band, b1.band, begins at line 4)\n"},
        {{"b1.band", "b0.band"}, "No band file holds lines 8 to 11 (the last band, b1.band, ends at line 7)\n"},
        {{"b0.band", "wide.band", "b2.band"}, "wide.band holds lines 3 to 3, which b0.band holds too\n"},
        {{"b0.band", "b1.band", "b1.band", "b2.band"}, "b1.band holds lines 4 to 7, which b1.band holds too\n"},
        {{"b0.band", "size.band", "b2.band"},
         "size.band is not a band of the same picture as b0.band: its picture is of another size\n"},
        {{"b0.band", "format.band", "b2.band"},
         "format.band is not a band of the same picture as b0.band: it is for another output format\n"},
        {{"b0.band", "plain.band", "b2.band"},
         "plain.band is not a band of the same picture as b0.band: its anti-aliasing differs\n"},
        {{"b0.band", "quality.band", "b2.band"},
         "quality.band is not a band of the same picture as b0.band: it was rendered with other options (+q5 "
         "where b0.band has no more)\n"},
        {{"b0.band", "picture.tga", "b2.band"}, "picture.tga is not a band file\n"},
        {{"b0.band", "missing.band", "b2.band"}, "Cannot open band file missing.band\n"},
        {{"b0.band", "cut.band", "b2.band"}, "cut.band is not finished: it holds lines 4 to 6 of its lines 4 to 7"},
        {{"b0.band", "b1.band", "long.band"}, "long.band is damaged"},
        {{"b0.band", "changed.band", "b2.band"},
         "b0.band and changed.band are bands of different pictures: line 3 differs\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Message);
        Run_Result r = Merge(d, Plus({"+oout.tga"}, c.Files));
        EXPECT_EQ(r.Exit_Code, 1);
        EXPECT_NE(r.Err.find(c.Message), std::string::npos) << r.Err;
        EXPECT_FALSE(fs::exists(d / "out.tga"));
        EXPECT_FALSE(fs::exists(d / "out.tga.merging"));
    }
    // The bands as they are merge; a merge without bands is the usage.
    EXPECT_EQ(Merge(d, {"+oout.tga", "b1.band", "b2.band", "b0.band"}).Exit_Code, 0);
    Run_Result none = Merge(d, {"+oout.tga"});
    EXPECT_EQ(none.Exit_Code, 1);
    EXPECT_TRUE(none.Err.starts_with("Usage: tavix-merge")) << none.Err;
}

TEST(Bands, BandModeErrors)
{
    Temp_Dir dir;
    Write_File(dir.Path / "scene.dat", "OBJECT SPHERE <0 0 3> 1 END_SPHERE COLOUR RED 1 END_OBJECT\n");
    const Args picture = {"+iscene.dat", "+w16", "+h12", "--band"};
    ASSERT_EQ(Run_Tavix(dir.Path, Plus(picture, {"+ft", "+s0", "+e6", "+oother.band"})).Exit_Code, 0);
    Write_File(dir.Path / "not.band", "a file of something else");
    struct Case {
        Args Extra;
        const char *Message;
    } cases[] = {
        {{"+s0", "+e6"}, "--band writes a band of a picture in one of the formats +fd +fp +fr +ft\n"},
        {{"+ft", "+s6", "+e6"}, "--band: lines +s6 to +e6 are no band of a picture of 12 lines\n"},
        {{"+ft", "+s6", "+e13"}, "--band: lines +s6 to +e13 are no band of a picture of 12 lines\n"},
        {{"+ft", "+s-1", "+e6"}, "--band: lines +s-1 to +e6 are no band of a picture of 12 lines\n"},
        {{"+ft", "+n3"}, "--band renders a band of one picture: give a frame's clock with +k instead of +n\n"},
        {{"+ft", "--band=5/13"}, "--band=5/13: a picture of 12 lines has no 13 bands\n"},
        {{"+ft", "+s6", "+e12", "+oother.band", "+c"}, "other.band holds another band (other lines or options)\n"},
        {{"+ft", "+onot.band", "+c"}, "not.band is not a band file\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Message);
        Run_Result r = Run_Tavix(dir.Path, Plus(picture, c.Extra));
        EXPECT_EQ(r.Exit_Code, 1);
        EXPECT_NE(r.Err.find(c.Message), std::string::npos) << r.Err;
    }
    EXPECT_FALSE(fs::exists(dir.Path / "data.band"));
    // Continuing a band that was never begun begins it.
    EXPECT_EQ(Run_Tavix(dir.Path, Plus(picture, {"+ft", "+s0", "+e6", "+onew.band", "+c"})).Exit_Code, 0);
    EXPECT_TRUE(Read_File(dir.Path / "new.band") == Read_File(dir.Path / "other.band"));
}

// A band that fails (the scene has an error, found while parsing or while
// rendering on several threads) ends with the scene's message, once, and
// exit code 1; the merge then finds it unfinished.
TEST(Bands, FailingBandEndsWithTheScenesMessage)
{
    Temp_Dir dir;
    Write_File(dir.Path / "typo.dat", "OBJECT SPHERE <0 0 3> 1 END_SPHERE COLOUR RED 1 END_OBJEKT\n");
    // Each intersection takes a queue of its own: the pool runs dry for the
    // rays that meet the nested sphere.
    const std::string nested = Nested_Intersections("SPHERE <0 0 5> 2 END_SPHERE");
    Write_File(dir.Path / "deep.dat", "OBJECT " + nested + "END_OBJECT\n");
    struct Case {
        const char *Scene;
        const char *Message;
    } cases[] = {
        {"typo.dat", "Undeclared identifier END_OBJEKT\n"},
        {"deep.dat", "\nOut of prioqs"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Scene);
        for (const char *aa : {"+a0.2", "-a"}) {
            Run_Result r = Run_Tavix(dir.Path, {std::string("+i") + c.Scene, "+w32", "+h32", "+ft", aa, "+j3",
                                                "--band", "+s0", "+e32", "+oband.band"});
            EXPECT_EQ(r.Exit_Code, 1);
            size_t at = r.Err.find(c.Message);
            EXPECT_NE(at, std::string::npos) << r.Err;
            EXPECT_EQ(r.Err.find(c.Message, at + 1), std::string::npos) << r.Err;
        }
    }
    Run_Result merged = Merge(dir.Path, {"+oout.tga", "band.band"});
    EXPECT_EQ(merged.Exit_Code, 1);
    EXPECT_NE(merged.Err.find("band.band is not finished"), std::string::npos) << merged.Err;
    EXPECT_FALSE(fs::exists(dir.Path / "out.tga"));
}

} // namespace
