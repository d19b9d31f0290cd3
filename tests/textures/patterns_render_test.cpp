// Patterns seen through the whole program: scene file, parser, renderer,
// output file.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "driver/run_tavix.h"

namespace {

// The picture as rows of "R", "B" (or "?") from the top line down.
std::string Red_Blue_Rows(const std::string &tga)
{
    if (tga.size() < 18)
        return "short file";
    int width = static_cast<unsigned char>(tga[12]) | static_cast<unsigned char>(tga[13]) << 8;
    int height = static_cast<unsigned char>(tga[14]) | static_cast<unsigned char>(tga[15]) << 8;
    bool top_down = (tga[17] & 0x20) != 0;
    size_t start = 18 + static_cast<unsigned char>(tga[0]);
    if (tga.size() < start + static_cast<size_t>(width * height * 3))
        return "short pixels";
    std::string rows;
    for (int line = 0; line < height; line++) {
        int stored = top_down ? line : height - 1 - line;
        for (int x = 0; x < width; x++) {
            const char *p = tga.data() + start + (stored * width + x) * 3; // B, G, R
            auto b = static_cast<unsigned char>(p[0]), g = static_cast<unsigned char>(p[1]),
                 r = static_cast<unsigned char>(p[2]);
            rows += r == 255 && g == 0 && b == 0 ? 'R' : r == 0 && g == 0 && b == 255 ? 'B' : '?';
        }
        rows += '\n';
    }
    return rows;
}

TEST(PatternsRender, CheckerWallCells)
{
    Temp_Dir dir;
    std::string scene = std::string(TAVIX_SOURCE_DIR) + "/tests/scenes/patterns_checker_wall.dat";
    Run_Result r = Run_Tavix(dir.Path, {"+i" + scene, "+w4", "+h2", "-a", "+ft", "+oout.tga"});
    ASSERT_EQ(r.Exit_Code, 0) << r.Err;
    // Pixel columns look at x = -0.75, -0.375, 0, 0.375 on the wall, rows at
    // y = 0 and -0.75; in the texture x is one less. Cells along x: -2, -2,
    // -2 (a negative whole number belongs to the cell below), -1; along y 0
    // and -1; along z 1. Odd sums take the first colour, red.
    EXPECT_EQ(Red_Blue_Rows(Read_File(dir.Path / "out.tga")), "RRRB\nBBBR\n");
}

// The pattern scene of the README stays renderable.
TEST(PatternsRender, PatternSceneRenders)
{
    Temp_Dir dir;
    std::string scene = std::string(TAVIX_SOURCE_DIR) + "/scenes/patterns.dat";
    Run_Result r = Run_Tavix(dir.Path, {"+i" + scene, "+w24", "+h18", "-a", "+ft", "+oout.tga"});
    ASSERT_EQ(r.Exit_Code, 0) << r.Err;
    std::string tga = Read_File(dir.Path / "out.tga");
    ASSERT_EQ(tga.size(), 18u + 24u * 18u * 3u);
    EXPECT_NE(tga.find_first_not_of(tga[18], 18), std::string::npos) << "a picture of one colour";
}

} // namespace
