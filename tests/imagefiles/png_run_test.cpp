// PNG output (+fp) and the output gamma (+g) seen from outside: independent
// decoders against the Targa, renders killed and continued, the gamma's
// bytes and its option words.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "driver/run_tavix.h"

namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;

fs::path Source(const std::string &relative) { return fs::path(TAVIX_SOURCE_DIR) / relative; }

// The pixels of a Targa written by tavix, as red, green, blue bytes.
std::string Targa_Rgb(const std::string &tga)
{
    std::string rgb = tga.size() > 18 ? tga.substr(18) : std::string();
    for (size_t i = 0; i + 2 < rgb.size(); i += 3)
        std::swap(rgb[i], rgb[i + 2]);
    return rgb;
}

bool Have(const char *command) { return std::system((std::string("command -v ") + command + " >/dev/null").c_str()) == 0; }

// The picture's RGB bytes as Pillow and as ImageMagick decode it (empty when
// a decoder fails or the picture is not 8-bit RGB).
std::string Pillow_Rgb(const fs::path &png, const fs::path &out)
{
    std::string cmd = "/usr/bin/python3 -c \"import sys; from PIL import Image; im = Image.open(sys.argv[1]); "
                      "assert im.mode == 'RGB'; open(sys.argv[2], 'wb').write(im.tobytes())\" " +
                      Shell_Quote(png.string()) + " " + Shell_Quote(out.string());
    return std::system(cmd.c_str()) == 0 ? Read_File(out) : std::string();
}

std::string Magick_Rgb(const fs::path &png, const fs::path &out)
{
    std::string cmd = "convert " + Shell_Quote(png.string()) + " -depth 8 rgb:" + Shell_Quote(out.string());
    return std::system(cmd.c_str()) == 0 ? Read_File(out) : std::string();
}

// Every example scene (the demo among them), small and anti-aliased as the
// demo is: Pillow and ImageMagick decode the PNG to the Targa's pixels.
TEST(Png_Output, DecodersGiveTheTargaPixelsForEveryExampleScene)
{
    if (!Have("/usr/bin/python3") || !Have("convert"))
        GTEST_SKIP() << "Pillow or ImageMagick missing (scripts/setup.sh installs them)";
    Temp_Dir dir;
    int scenes = 0;
    for (const fs::directory_entry &entry : fs::directory_iterator(Source("scenes"))) {
        if (entry.path().extension() != ".dat")
            continue;
        const std::string scene = entry.path().filename().string();
        SCOPED_TRACE(scene);
        scenes++;
        Args common = {"+i" + entry.path().string(), "+l" + Source("scenes").string(), "+w64", "+h48", "+a0.2"};
        Args tga = common, png = common;
        tga.insert(tga.end(), {"+ft", "+oout.tga"});
        png.insert(png.end(), {"+fp", "+oout.png"});
        ASSERT_EQ(Run_Tavix(dir.Path, tga).Exit_Code, 0);
        ASSERT_EQ(Run_Tavix(dir.Path, png).Exit_Code, 0);
        const std::string pixels = Targa_Rgb(Read_File(dir.Path / "out.tga"));
        ASSERT_EQ(pixels.size(), 64u * 48 * 3);
        EXPECT_TRUE(Pillow_Rgb(dir.Path / "out.png", dir.Path / "pil.rgb") == pixels);
        EXPECT_TRUE(Magick_Rgb(dir.Path / "out.png", dir.Path / "im.rgb") == pixels);
    }
    EXPECT_GE(scenes, 2);
}

// Killed at moments drawn at random (through the file's size, on one thread
// and on three), the render continued with +c ends as the file rendered in
// one go, byte for byte.
TEST(Png_Output, KilledRendersContinueToTheSameFile)
{
    Temp_Dir dir;
    const Args common = {"+i" + Source("tests/scenes/render_groups.dat").string(), "+w320", "+h240", "+a0", "-u",
                         "+fp"};
    Expect_Killed_Renders_Continue(dir.Path, common, "out.png", {"-j", "+j3", "-j", "+j3", "-j"}, 16, 100, 100);
}

// A complete PNG of the right kind that another program wrote is taken as
// the picture: continuing it renders nothing and leaves tavix's own file.
TEST(Png_Output, AnotherProgramsPictureIsContinuedAsTavixWritesIt)
{
    if (!Have("/usr/bin/python3"))
        GTEST_SKIP() << "Pillow missing (scripts/setup.sh installs it)";
    Temp_Dir dir;
    const Args args = {"+i" + Source("tests/scenes/render_balls.dat").string(), "+w24", "+h16", "+fp", "+oout.png"};
    ASSERT_EQ(Run_Tavix(dir.Path, args).Exit_Code, 0);
    const std::string ours = Read_File(dir.Path / "out.png");
    std::string cmd = "cd " + Shell_Quote(dir.Path.string()) +
                      " && /usr/bin/python3 -c \"from PIL import Image; Image.open('out.png').save('out.png', "
                      "compress_level=9)\"";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    ASSERT_NE(Read_File(dir.Path / "out.png"), ours);
    Args go_on = args;
    go_on.push_back("+c");
    Run_Result r = Run_Tavix(dir.Path, go_on);
    EXPECT_EQ(r.Exit_Code, 0) << r.Err;
    EXPECT_NE(r.Out.find("# Pixels:           0"), std::string::npos) << r.Out;
    EXPECT_TRUE(Read_File(dir.Path / "out.png") == ours);
    EXPECT_FALSE(fs::exists(dir.Path / "out.png.new"));
}

// Bands keep the options they were rendered with: with an output gamma,
// the PNG tavix-merge puts together is the PNG of one run. (Bands of every
// format are merged in the merge's own tests.)
TEST(Png_Output, BandsWithAGammaMergeToTheOneRunPicture)
{
    Temp_Dir dir;
    const Args picture = {"+i" + Source("scenes/demo.dat").string(), "+w48", "+h36", "+a0.2", "+fp", "+g2.2"};
    Args one = picture;
    one.push_back("+oone.png");
    ASSERT_EQ(Run_Tavix(dir.Path, one).Exit_Code, 0);
    Args merge = {"+omerged.png"};
    for (int k = 0; k < 3; k++) {
        Args band = picture;
        band.insert(band.end(), {"--band=" + std::to_string(k) + "/3", "+ob" + std::to_string(k) + ".band"});
        Run_Result r = Run_Tavix(dir.Path, band);
        ASSERT_EQ(r.Exit_Code, 0) << r.Err;
        merge.push_back("b" + std::to_string(k) + ".band");
    }
    Run_Result merged = Run_Program(TAVIX_MERGE_BINARY, dir.Path, merge);
    ASSERT_EQ(merged.Exit_Code, 0) << merged.Err;
    EXPECT_TRUE(Read_File(dir.Path / "merged.png") == Read_File(dir.Path / "one.png"));
}

// The wall of <1 0.5 0.25>: with +gG each byte is floor(c^(1/G) * 255);
// -g, +g1 and no g give the linear bytes. +g2: 0.5^0.5 * 255 = 180.3,
// 0.25^0.5 * 255 = 127.5; +g2.2: 0.5^(1/2.2) * 255 = 186.1,
// 0.25^(1/2.2) * 255 = 135.8.
TEST(Png_Output, GammaEncodesTheBytesOfEveryFormat)
{
    if (!Have("/usr/bin/python3"))
        GTEST_SKIP() << "Pillow missing (scripts/setup.sh installs it)";
    Temp_Dir dir;
    const struct {
        const char *Option;
        unsigned char Red, Green, Blue;
        const char *Png_Gamma; // the file gamma Pillow reports, "" for none
    } cases[] = {
        {"", 255, 127, 63, ""},    {"-g", 255, 127, 63, ""},         {"+g1", 255, 127, 63, ""},
        {"+g2", 255, 180, 127, "0.5"}, {"+g2.2", 255, 186, 135, "0.45455"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Option);
        Args args = {"+i" + Source("tests/scenes/render_flat.dat").string(), "+w2", "+h1"};
        if (*c.Option)
            args.push_back(c.Option);
        Args tga = args, png = args;
        tga.insert(tga.end(), {"+ft", "+oout.tga"});
        png.insert(png.end(), {"+fp", "+oout.png"});
        Run_Result r = Run_Tavix(dir.Path, tga);
        ASSERT_EQ(r.Exit_Code, 0) << r.Err;
        const std::string pixel = {char(c.Red), char(c.Green), char(c.Blue)};
        EXPECT_EQ(Targa_Rgb(Read_File(dir.Path / "out.tga")), pixel + pixel);
        ASSERT_EQ(Run_Tavix(dir.Path, png).Exit_Code, 0);
        EXPECT_EQ(Pillow_Rgb(dir.Path / "out.png", dir.Path / "out.rgb"), pixel + pixel);
        std::string cmd = "/usr/bin/python3 -c \"import sys; from PIL import Image; "
                          "g = Image.open(sys.argv[1]).info.get('gamma'); print('' if g is None else g)\" " +
                          Shell_Quote((dir.Path / "out.png").string()) + " >" +
                          Shell_Quote((dir.Path / "gamma.txt").string());
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        EXPECT_EQ(Read_File(dir.Path / "gamma.txt"), std::string(c.Png_Gamma) + "\n");
    }
}

// The options in effect show g only when it is given; a gamma that is no
// number above 0 is an invalid option and the bytes stay linear.
TEST(Png_Output, GammaOptionWords)
{
    Temp_Dir dir;
    Write_File(dir.Path / "empty.dat", "\n");
    const struct {
        const char *Word;
        const char *Shown; // after "-a "
        bool Invalid;
    } cases[] = {
        {"+g2.2", "+g2.2 -q9", false}, {"-g", "-g -q9", false}, {"+g1", "-g -q9", false},
        {"+g", "-q9", true},           {"+g0", "-q9", true},    {"+g-2", "-q9", true},
        {"+gx", "-q9", true},          {"+ginf", "-q9", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Word);
        Run_Result r = Run_Tavix(dir.Path, {"+iempty.dat", "+w2", "+h2", c.Word});
        EXPECT_EQ(r.Exit_Code, 0);
        EXPECT_NE(r.Err.find(std::string("-x -a ") + c.Shown + " -w2 -h2"), std::string::npos) << r.Err;
        EXPECT_EQ(r.Err.find(std::string("\nInvalid option: ") + c.Word + "\n\n") != std::string::npos, c.Invalid)
            << r.Err;
    }
}

} // namespace
