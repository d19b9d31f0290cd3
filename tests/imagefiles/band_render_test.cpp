// A band of a larger picture (+s, +e), stopped and continued with +c, gives
// the same file as the band rendered in one go.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "driver/run_tavix.h"

namespace {

namespace fs = std::filesystem;

TEST(Band_Render, ContinuedBandEqualsTheBandInOneGo)
{
    struct Format {
        const char *Letter;
        // Raw output is split into one file per colour, so each of the three has to match on its
        // own.
        std::vector<std::string> Files; // the output file(s) of base name "out"
    } formats[] = {
        {"t", {"out"}},
        {"d", {"out"}},
        {"r", {"out.r8", "out.g8", "out.b8"}},
    };
    for (const Format &f : formats) {
        SCOPED_TRACE(f.Letter);
        Temp_Dir whole, band;
        for (const Temp_Dir *dir : {&whole, &band})
            fs::copy_file(fs::path(TAVIX_SOURCE_DIR) / "tests/scenes/render_balls.dat",
                          dir->Path / "render_balls.dat");
        const std::vector<std::string> common = {"+irender_balls.dat", "+w24", "+h12",
                                                 std::string("+f") + f.Letter, "+oout"};
        auto run = [&](const Temp_Dir &dir, std::vector<std::string> extra) {
            std::vector<std::string> args = common;
            args.insert(args.end(), extra.begin(), extra.end());
            Run_Result r = Run_Tavix(dir.Path, args);
            EXPECT_EQ(r.Exit_Code, 0) << r.Err;
        };
        run(whole, {"+s5"});
        run(band, {"+s5", "+e8"});
        // The band must be strictly shorter here; otherwise the comparison below could pass
        // without +c having added a line.
        for (const std::string &file : f.Files)
            ASSERT_LT(fs::file_size(band.Path / file), fs::file_size(whole.Path / file)) << file;
        // Repeats +s5 but drops +e8, so the continued render runs on to the end of the picture, as
        // the whole one did.
        run(band, {"+c", "+s5"});
        for (const std::string &file : f.Files) {
            std::string a = Read_File(whole.Path / file), b = Read_File(band.Path / file);
            // Comparing inside EXPECT_TRUE keeps the binary contents out of the failure message,
            // which gives the two sizes instead.
            EXPECT_TRUE(a == b) << file << ": " << b.size() << " bytes instead of " << a.size();
        }
    }
}

} // namespace
