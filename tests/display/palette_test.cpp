/*
 * Checks the colour and mode arithmetic behind the preview without opening a display. The palette
 * tests cover both halves of a lookup: a pixel becomes an index, and palette_init fills the global
 * Palette_Registers that turn the index into a colour. Because that table is shared, it must be
 * filled for the right option before an entry is read. The mode tests pin the screen chosen for an
 * adapter and image size, and how a larger image is shrunk onto it.
 */
#include <gtest/gtest.h>

#include <vector>

#include "display/palette.h"

namespace {

// In the case (255, 128, 0) green lies 127 below the maximum, so the hue is 60 * (1 - 127/255),
// about 30.1. Greys have hue and saturation 0.
TEST(Hsv, RgbToHsv)
{
    const struct {
        unsigned char R, G, B;
        double H, S, V;
    } cases[] = {
        // Red is the maximum and green the minimum: 5 + 1, so 360 not 0.
        {255, 0, 0, 360, 1, 1},
        {0, 0, 255, 240, 1, 1},
        {0, 255, 0, 120, 1, 1},
        // Two components tie for the maximum: the later test wins.
        {255, 255, 0, 60, 1, 1},
        {0, 255, 255, 180, 1, 1},
        {255, 0, 255, 300, 1, 1},
        {255, 128, 0, 60 * (1 - 127.0 / 255.0), 1, 1},
        {128, 128, 128, 0, 0, 128 / 255.0},
        {0, 0, 0, 0, 0, 0},
    };
    for (const auto &c : cases) {
        double h, s, v;
        rgb_to_hsv(c.R, c.G, c.B, h, s, v);
        // The casts print the components as numbers; an unsigned char would come out as a
        // character.
        EXPECT_DOUBLE_EQ(h, c.H) << int(c.R) << " " << int(c.G) << " " << int(c.B);
        EXPECT_DOUBLE_EQ(s, c.S) << int(c.R) << " " << int(c.G) << " " << int(c.B);
        EXPECT_DOUBLE_EQ(v, c.V) << int(c.R) << " " << int(c.G) << " " << int(c.B);
    }
}

// Results are levels from 0 to 63, cut off and not rounded. Hue 90 with saturation 0.5 has i = 1
// and f = 0.5, so red is 63 * 0.75 = 47.25, giving 47.
TEST(Hsv, HsvToRgb)
{
    const struct {
        double H, S, V;
        unsigned char R, G, B;
    } cases[] = {
        {0, 1, 1, 63, 0, 0},
        {360, 1, 1, 63, 0, 0},
        {120, 1, 1, 0, 63, 0},
        {240, 1, 0.5, 0, 0, 31},
        // The last HSV palette entry: i = 5, f = 0.90625, q = 0.09375.
        {354.375, 1, 1, 63, 0, 5},
        // i = 3, f = 0.9375: (p, q, v).
        {236.25, 1, 1, 0, 3, 63},
        {90, 0.5, 1, 47, 63, 31},
        // Beyond a full turn no sector matches.
        {400, 1, 1, 0, 0, 0},
    };
    for (const auto &c : cases) {
        unsigned char r, g, b;
        hsv_to_rgb(c.H, c.S, c.V, r, g, b);
        EXPECT_EQ(r, c.R) << c.H;
        EXPECT_EQ(g, c.G) << c.H;
        EXPECT_EQ(b, c.B) << c.H;
    }
}

// Under option 0 the low six bits hold the hue, 0x40 marks a saturation and 0x80 a value above one
// half. Blue gives 240 * 63 / 360 = 42, and with both bits 234. Hue bits of 0 are kept for the
// four greys 0, 64, 128 and 192, which is why a coloured pixel is raised to 1.
TEST(Palette, IndexOfAPixel)
{
    const struct {
        char Option;
        unsigned char R, G, B;
        int Index;
    } cases[] = {
        {'3', 255, 255, 255, 255},
        {'3', 0, 0, 0, 0},
        {'3', 255, 0, 0, 224},
        {'3', 37, 73, 86, 32 * 1 + 4 * 2 + 1},
        {'G', 200, 200, 200, 50},
        {'G', 3, 3, 3, 0},
        {'0', 255, 0, 0, 255},
        {'0', 0, 0, 255, 234},
        // Low saturation is a grey, by value.
        {'0', 0, 0, 0, 0},
        {'0', 50, 50, 50, 0},
        {'0', 255, 255, 255, 64},
        {'0', 150, 150, 150, 192},
        {'0', 100, 100, 100, 128},
        {'0', 200, 180, 180, 192},
        // Hue 3 degrees gives 0, raised to 1; value and saturation at most
        // one half leave both bits clear.
        {'0', 100, 62, 60, 1},
        // Red and green tie: hue 60; saturation 1 but value just under 0.5.
        {'0', 127, 127, 0, 10 + 0x40},
        // Every option but G, 3 and H uses this palette.
        {'X', 0, 255, 0, 21 + 0x80 + 0x40},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Palette_Index(c.Option, c.R, c.G, c.B), c.Index)
            << c.Option << " " << int(c.R) << " " << int(c.G) << " " << int(c.B);
}

// Option 3 scales its fields by 9, 9 and 21: index 118 splits into 3, 5 and 2 and gives {27, 45,
// 42}. Option 0 steps the hue by 360 / 64 = 5.625 degrees, so the hue bits 42 of index 234 mean
// 236.25.
TEST(Palette, Registers)
{
    const struct {
        char Option;
        int Index;
        Palette_Register Value;
    } cases[] = {
        {'G', 0, {0, 0, 0}},
        {'G', 10, {10, 10, 10}},
        {'G', 63, {63, 63, 63}},
        {'G', 200, {63, 63, 63}},
        {'3', 255, {63, 63, 63}},
        {'3', 32 * 3 + 4 * 5 + 2, {27, 45, 42}},
        {'0', 0, {0, 0, 0}},
        {'0', 64, {63, 63, 63}},
        {'0', 128, {31, 31, 31}},
        {'0', 192, {48, 48, 48}},
        {'0', 255, {63, 0, 5}},
        {'0', 234, {0, 3, 63}},
        // h = 5.625, s = 0.5, v = 0.5.
        {'0', 1, {31, 17, 15}},
        {'H', 255, {0, 0, 0}},
    };
    for (const auto &c : cases) {
        // The order of the cases matters for H: the case before it fills the table for option 0,
        // so entry 255 reads zero only if palette_init clears it.
        palette_init(c.Option);
        const Palette_Register &p = Palette_Registers[c.Index];
        EXPECT_EQ(p.Red, c.Value.Red) << c.Option << " " << c.Index;
        EXPECT_EQ(p.Green, c.Value.Green) << c.Option << " " << c.Index;
        EXPECT_EQ(p.Blue, c.Value.Blue) << c.Option << " " << c.Index;
    }
    // Arguments wrap: the index keeps eight bits (300 becomes 44) and each level six (65 becomes
    // 1, 130 becomes 2).
    set_palette_register(300, 64 + 1, 128 + 2, 255);
    EXPECT_EQ(Palette_Registers[300 & 255].Red, 1);
    EXPECT_EQ(Palette_Registers[300 & 255].Green, 2);
    EXPECT_EQ(Palette_Registers[300 & 255].Blue, 63);
}

TEST(Palette, ScreenColours)
{
    // Six bits widen to eight by repeating the top two at the bottom, so 63 reaches 255 and 32
    // gives 128 + 2 = 0x82.
    EXPECT_EQ(Register_Pixel({63, 63, 63}), 0xFFFFFFu);
    EXPECT_EQ(Register_Pixel({0, 0, 0}), 0u);
    EXPECT_EQ(Register_Pixel({63, 0, 5}), 0xFF0014u);
    EXPECT_EQ(Register_Pixel({32, 1, 16}), 0x820441u);

    // Each component keeps its top five bits. On the way back the top three are repeated: 128
    // becomes 16, then 128 + 4 = 0x84.
    EXPECT_EQ(High_Colour_Value(255, 255, 255), 0x7FFFu);
    EXPECT_EQ(High_Colour_Value(255, 0, 0), 0x7C00u);
    EXPECT_EQ(High_Colour_Value(7, 8, 255), (0u << 10) | (1u << 5) | 31u);
    EXPECT_EQ(High_Colour_Pixel(0x7FFF), 0xFFFFFFu);
    EXPECT_EQ(High_Colour_Pixel(High_Colour_Value(255, 128, 7)), 0xFF8400u);
}

// The Code in Mode can differ from the one passed in: a small image can turn it into 1, and code 8
// comes back as 2.
struct Mode_Case {
    int Code, Width, Height;
    char Palette;
    Display_Mode Mode;
};

// Neighbouring sizes pin the limits: under code 23, 400 lines still get 0x100 and 401 move on to
// 0x101. An image too large for code 3 gets its largest mode, 800 x 600.
const Mode_Case Mode_Cases[] = {
    {1, 640, 480, '0', {1, 0x13, 320, 200}},
    {2, 640, 480, '0', {2, 0x13, 360, 480}},
    {8, 640, 480, '3', {2, 0x13, 360, 480}},
    // At most 200 lines or 320 columns: mode 13 hex, unless high colour.
    {2, 320, 480, '0', {1, 0x13, 320, 200}},
    {23, 1024, 200, 'G', {1, 0x13, 320, 200}},
    {4, 320, 200, 'H', {4, 0x13, 320, 200}},
    {4, 640, 350, '0', {4, 0x2D, 640, 350}},
    {4, 640, 400, 'H', {4, 0x78, 640, 400}},
    {4, 640, 400, '0', {4, 0x2F, 640, 400}},
    {3, 640, 400, '0', {3, 0x2E, 640, 480}},
    {3, 641, 480, '0', {3, 0x30, 800, 600}},
    {3, 1024, 768, '0', {3, 0x30, 800, 600}},
    {4, 1024, 768, '0', {4, 0x38, 1024, 768}},
    {4, 801, 600, 'H', {4, 0x30, 800, 600}},
    {5, 640, 480, '0', {5, 0x5E, 640, 400}},
    {7, 640, 480, '0', {7, 0x67, 640, 480}},
    {19, 640, 400, '0', {19, 0x78, 640, 400}},
    {19, 640, 401, '0', {19, 0x79, 640, 480}},
    {12, 640, 480, '0', {12, 0x13, 320, 200}},
    {23, 640, 400, '0', {23, 0x100, 640, 400}},
    {23, 640, 401, '0', {23, 0x101, 640, 480}},
    // Wider but not taller than 400: the climb stops at the first step.
    {23, 1000, 300, '0', {23, 0x100, 640, 400}},
    {23, 641, 480, '0', {23, 0x103, 800, 600}},
    {23, 801, 481, 'H', {23, 0x105, 1024, 768}},
    {23, 1280, 1024, '0', {23, 0x107, 1280, 1024}},
    {24, 640, 480, '0', {24, 0, 0, 0}},
    {-3, 640, 480, '0', {-3, 0, 0, 0}},
};

TEST(Modes, ChosenByAdapterAndImageSize)
{
    for (const Mode_Case &c : Mode_Cases) {
        Display_Mode m = Choose_Mode(c.Code, c.Width, c.Height, c.Palette);
        EXPECT_EQ(m.Code, c.Mode.Code) << c.Code << " " << c.Width << "x" << c.Height << " " << c.Palette;
        EXPECT_EQ(m.Mode_Number, c.Mode.Mode_Number) << c.Code << " " << c.Width << "x" << c.Height;
        EXPECT_EQ(m.Width, c.Mode.Width) << c.Code << " " << c.Width << "x" << c.Height;
        EXPECT_EQ(m.Height, c.Mode.Height) << c.Code << " " << c.Width << "x" << c.Height;
    }
    EXPECT_STREQ(vga_names[23], "VESA Standard SVGA");
    EXPECT_STREQ(vga_names[8], "Video 7 Vega (Cirrus) VGA");
    EXPECT_STREQ(vga_names[12], "");
}

TEST(Modes, ShrinkingKeepsTheFirstLineOnEachScreenLine)
{
    // 640 columns on 360: trunc(x / 1.777...) rises at 0, 2, 4, 6, 8, 9, ...
    std::vector<int> picks;
    // picks grows only when the next screen column in order is reached, so a column that no image
    // column lands on would leave it short of 360 entries.
    for (int x = 0; x < 640; x++)
        if (Shrunk(x, 640, 360) == static_cast<int>(picks.size()))
            picks.push_back(x);
    ASSERT_EQ(picks.size(), 360u);
    const int first[] = {0, 2, 4, 6, 8, 9, 11, 13, 15, 16};
    for (int i = 0; i < 10; i++)
        EXPECT_EQ(picks[i], first[i]);
    EXPECT_EQ(picks[359], 639);
    EXPECT_EQ(Shrunk(639, 640, 360), 359);
    // An image that fits is shown as it is.
    EXPECT_EQ(Shrunk(479, 480, 480), 479);
    EXPECT_EQ(Shrunk(100, 200, 480), 100);
    EXPECT_EQ(Shrunk(7, 960, 480), 3);
}

} // namespace
