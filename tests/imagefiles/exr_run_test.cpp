// OpenEXR output (+fe) seen from outside: the colours before clipping read
// back with OpenEXR's own library and tools, the band, and renders killed
// and continued.
#include <gtest/gtest.h>

#include <OpenEXR/ImfChannelList.h>
#include <OpenEXR/ImfFrameBuffer.h>
#include <OpenEXR/ImfHeader.h>
#include <OpenEXR/ImfInputFile.h>
#include <OpenEXR/ImfRgbaFile.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "driver/run_tavix.h"

namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;

fs::path Source(const std::string &relative) { return fs::path(TAVIX_SOURCE_DIR) / relative; }

struct Exr_Picture {
    int Width = 0, Height = 0, First_Line = 0, Lines = 0;
    std::vector<float> Rgb; // the lines of the data window, red, green, blue per pixel
};

// The file as OpenEXR reads it.
Exr_Picture Read_Exr(const fs::path &path)
{
    Exr_Picture p;
    Imf::InputFile file(path.c_str());
    const Imath::Box2i display = file.header().displayWindow(), data = file.header().dataWindow();
    p.Width = display.max.x + 1;
    p.Height = display.max.y + 1;
    p.First_Line = data.min.y;
    p.Lines = data.max.y - data.min.y + 1;
    p.Rgb.resize(3 * size_t(p.Width) * size_t(p.Lines));
    Imf::FrameBuffer buffer;
    char *base = reinterpret_cast<char *>(p.Rgb.data()) - 3 * sizeof(float) * size_t(p.Width) * size_t(p.First_Line);
    for (int c = 0; c < 3; c++)
        buffer.insert(c == 0 ? "R" : c == 1 ? "G" : "B",
                      Imf::Slice(Imf::FLOAT, base + c * sizeof(float), 3 * sizeof(float), 3 * sizeof(float) * p.Width));
    file.setFrameBuffer(buffer);
    file.readPixels(data.min.y, data.max.y);
    return p;
}

// A wall of <1 0.5 0.25> under ambient light 3: (3, 1.5, 0.75) before
// clipping, (255, 255, 191) in a Targa. Supersampled, each of the nine
// samples weighs 0.11111111 and the sum is made in that order.
TEST(Exr_Output, HoldsTheColoursBeforeClipping)
{
    Temp_Dir dir;
    Write_File(dir.Path / "hot.dat", "OBJECT PLANE <0 0 1> 5 END_PLANE\n"
                                     "  TEXTURE COLOUR RED 1 GREEN 0.5 BLUE 0.25 AMBIENT 3 DIFFUSE 0 END_TEXTURE\n"
                                     "END_OBJECT\n");
    for (bool antialias : {false, true}) {
        SCOPED_TRACE(antialias ? "supersampled" : "plain");
        Args args = {"+ihot.dat", "+w3", "+h2", "+fe", "+ohot.exr"};
        if (antialias)
            args.push_back("+a0");
        Run_Result r = Run_Tavix(dir.Path, args);
        ASSERT_EQ(r.Exit_Code, 0) << r.Err;
        Exr_Picture p = Read_Exr(dir.Path / "hot.exr");
        ASSERT_EQ(p.Width, 3);
        ASSERT_EQ(p.Lines, 2);
        const double colour[3] = {3.0, 1.5, 0.75};
        for (size_t i = 0; i < p.Rgb.size(); i++) {
            double expected = colour[i % 3];
            if (antialias) {
                double sum = 0.0;
                for (int k = 0; k < 9; k++)
                    sum += expected * 0.11111111;
                expected = sum;
            }
            ASSERT_EQ(p.Rgb[i], float(expected)) << "value " << i;
        }
    }
}

// Every example scene, small: clipped, each colour of a pixel traced by one
// ray is the Targa's byte (give or take one for the float). A pixel whose
// colour is a mean (anti-aliasing, a lens) is the mean of its samples as
// they were, where the Targa's is the mean of them clipped: those are
// compared in the exact case above. The file is the same on one thread and
// on three, and an output gamma leaves it alone.
TEST(Exr_Output, AgreesWithTheTargaForEveryExampleScene)
{
    Temp_Dir dir;
    int beyond_one = 0;
    for (const fs::directory_entry &entry : fs::directory_iterator(Source("scenes"))) {
        if (entry.path().extension() != ".dat")
            continue;
        const bool lens = Read_File(entry.path()).find("APERTURE") != std::string::npos;
        for (bool antialias : {false, true}) {
            SCOPED_TRACE(entry.path().filename().string() + (antialias ? " +a0.2" : ""));
            Args common = {"+i" + entry.path().string(), "+l" + Source("scenes").string(), "+w48", "+h36"};
            if (antialias)
                common.push_back("+a0.2");
            auto run = [&](Args extra) {
                Args args = common;
                args.insert(args.end(), extra.begin(), extra.end());
                Run_Result r = Run_Tavix(dir.Path, args);
                EXPECT_EQ(r.Exit_Code, 0) << r.Err;
            };
            run({"+fe", "+oone.exr", "-j"});
            if (antialias) {
                run({"+fe", "+othree.exr", "+j3", "+g2.2"});
                EXPECT_TRUE(Read_File(dir.Path / "one.exr") == Read_File(dir.Path / "three.exr"));
                continue;
            }
            run({"+ft", "+oout.tga", "-j"});
            const std::string tga = Read_File(dir.Path / "out.tga");
            ASSERT_EQ(tga.size(), 18u + 48 * 36 * 3);
            Exr_Picture p = Read_Exr(dir.Path / "one.exr");
            ASSERT_EQ(p.Rgb.size(), 48u * 36 * 3);
            int wrong = 0;
            for (size_t pixel = 0; pixel < 48 * 36; pixel++)
                for (int c = 0; c < 3; c++) {
                    const double v = p.Rgb[3 * pixel + size_t(c)];
                    beyond_one += v > 1.0;
                    const int clipped = int(std::floor((v < 0 ? 0 : v > 1 ? 1 : v) * 255.0));
                    const int targa = static_cast<unsigned char>(tga[18 + 3 * pixel + size_t(2 - c)]);
                    wrong += !lens && std::abs(targa - clipped) > 1;
                }
            EXPECT_EQ(wrong, 0);
        }
    }
    EXPECT_GT(beyond_one, 0) << "no example has a colour beyond 1";
}

// Killed at moments drawn at random (through the file's size), the render
// continued with +c ends as the file rendered in one go, byte for byte; so
// does a band continued beyond its end.
TEST(Exr_Output, KilledRendersContinueToTheSameFile)
{
    Temp_Dir dir;
    const Args common = {"+i" + Source("tests/scenes/render_groups.dat").string(), "+w240", "+h180", "+a0", "-u",
                         "+fe"};
    Expect_Killed_Renders_Continue(dir.Path, common, "out.exr", {"-j", "+j3", "-j"}, 17, 4000, 1000);

    // Lines 50 to 89 of the 180, then continued to the end of the picture:
    // the band from line 50 on, as OpenEXR's tools describe it.
    Args band = common, from = common;
    band.insert(band.end(), {"+s50", "+e90", "+oband.exr"});
    from.insert(from.end(), {"+s50", "+ofrom.exr"});
    ASSERT_EQ(Run_Tavix(dir.Path, band).Exit_Code, 0);
    ASSERT_EQ(Run_Tavix(dir.Path, from).Exit_Code, 0);
    Exr_Picture part = Read_Exr(dir.Path / "band.exr");
    EXPECT_EQ(part.First_Line, 50);
    EXPECT_EQ(part.Lines, 40);
    EXPECT_EQ(part.Height, 180);
    Args go_on = common;
    go_on.insert(go_on.end(), {"+s50", "+c", "+oband.exr"});
    ASSERT_EQ(Run_Tavix(dir.Path, go_on).Exit_Code, 0);
    EXPECT_TRUE(Read_File(dir.Path / "band.exr") == Read_File(dir.Path / "from.exr"));
    if (std::system("command -v exrheader >/dev/null") == 0) {
        ASSERT_EQ(std::system(("exrheader " + Shell_Quote((dir.Path / "band.exr").string()) + " >" +
                               Shell_Quote((dir.Path / "header.txt").string()))
                                  .c_str()),
                  0);
        const std::string header = Read_File(dir.Path / "header.txt");
        for (const char *line : {"compression (type compression): zip, individual scanlines",
                                 "dataWindow (type box2i): (0 50) - (239 179)",
                                 "displayWindow (type box2i): (0 0) - (239 179)",
                                 "R, 32-bit floating-point, sampling 1 1"})
            EXPECT_NE(header.find(line), std::string::npos) << line << " in\n" << header;
    }
}

// Only a file that tavix wrote (its header as tavix writes it) is
// continued: not one that is no OpenEXR file, nor one another program
// wrote, here OpenEXR's own RGBA writer with half floats. Either is left
// as it was.
TEST(Exr_Output, OnlyAFileTavixWroteIsContinued)
{
    Temp_Dir dir;
    Write_File(dir.Path / "text.exr", "no picture");
    {
        std::vector<Imf::Rgba> pixels(8 * 6, Imf::Rgba(0.5f, 0.25f, 1.0f, 1.0f));
        Imf::RgbaOutputFile other((dir.Path / "other.exr").c_str(), 8, 6, Imf::WRITE_RGBA);
        other.setFrameBuffer(pixels.data(), 1, 8);
        other.writePixels(6);
    }
    const std::string other = Read_File(dir.Path / "other.exr");
    for (const char *name : {"text.exr", "other.exr"}) {
        SCOPED_TRACE(name);
        const std::string before = Read_File(dir.Path / name);
        Run_Result r = Run_Tavix(dir.Path, {"+i" + Source("tests/scenes/render_balls.dat").string(), "+w8", "+h6",
                                            "+fe", std::string("+o") + name, "+c"});
        EXPECT_EQ(r.Exit_Code, 1);
        EXPECT_NE(r.Err.find("Error opening output file\n"), std::string::npos) << r.Err;
        EXPECT_EQ(Read_File(dir.Path / name), before);
    }
}

} // namespace
