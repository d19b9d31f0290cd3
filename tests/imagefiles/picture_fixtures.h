// Helpers of the picture-reader tests: fixtures on disk, the tools' PPM
// dumps, and running a reader that may end the program.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include <unistd.h>

#include "driver/error.h"
#include "imagefiles/image.h"

namespace picture_fixtures {

using Bytes = std::vector<unsigned char>;

inline std::string Data_Path(const std::string &name)
{
    return std::string(TAVIX_SOURCE_DIR) + "/tests/imagefiles/data/" + name;
}

inline Bytes Read_File(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

inline void Write_File(const std::string &path, const Bytes &bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
}

// A binary PPM (P6, maxval 255) as written by the picture tools.
struct Ppm {
    int Width = 0, Height = 0;
    Bytes Pixels; // red, green, blue per pixel, rows top first
};

inline Ppm Read_Ppm(const std::string &path)
{
    Bytes b = Read_File(path);
    Ppm ppm;
    size_t pos = 0;
    auto token = [&]() {
        while (pos < b.size() && (std::isspace(b[pos]) || b[pos] == '#')) {
            if (b[pos] == '#')
                while (pos < b.size() && b[pos] != '\n')
                    pos++;
            else
                pos++;
        }
        std::string t;
        while (pos < b.size() && !std::isspace(b[pos]))
            t += char(b[pos++]);
        return t;
    };
    EXPECT_EQ(token(), "P6") << path;
    ppm.Width = std::stoi(token());
    ppm.Height = std::stoi(token());
    EXPECT_EQ(token(), "255") << path;
    pos++;
    ppm.Pixels.assign(b.begin() + long(pos), b.end());
    EXPECT_EQ(ppm.Pixels.size(), size_t(ppm.Width) * size_t(ppm.Height) * 3) << path;
    return ppm;
}

// The red, green and blue of pixel (x, y) of a decoded picture.
inline void Pixel_Colour(const Image &image, int x, int y, int rgb[3])
{
    if (image.Colour_Map_Size > 0) {
        const Image_Colour &c = image.Image_Colour_Map.at(image.Rows.at(size_t(y))[x]);
        rgb[0] = c.Red, rgb[1] = c.Green, rgb[2] = c.Blue;
    } else {
        for (int i = 0; i < 3; i++)
            rgb[i] = image.Rows.at(3 * size_t(y) + size_t(i))[x];
    }
}

// Every pixel of the picture against the tool's PPM dump; stops at the
// first difference. With ham_levels only the 4-bit levels are compared, and
// ours must be spread as level * 17 (the tool keeps the low bits of the
// colour it modifies instead).
inline void Expect_Same_Pixels(const Image &image, const Ppm &ppm, bool ham_levels = false)
{
    ASSERT_EQ(image.Pixel_Width, ppm.Width);
    ASSERT_EQ(image.Pixel_Height, ppm.Height);
    EXPECT_EQ(image.Width, double(ppm.Width));
    EXPECT_EQ(image.Height, double(ppm.Height));
    ASSERT_EQ(image.Rows.size(), size_t(ppm.Height) * (image.Colour_Map_Size > 0 ? 1 : 3));
    for (int y = 0; y < ppm.Height; y++)
        for (int x = 0; x < ppm.Width; x++) {
            int rgb[3];
            Pixel_Colour(image, x, y, rgb);
            const unsigned char *p = &ppm.Pixels[3 * (size_t(y) * size_t(ppm.Width) + size_t(x))];
            bool same = true;
            for (int i = 0; i < 3; i++)
                same = same && (ham_levels ? rgb[i] % 17 == 0 && rgb[i] >> 4 == p[i] >> 4 : rgb[i] == p[i]);
            if (!same) {
                ADD_FAILURE() << "pixel (" << x << ", " << y << "): " << rgb[0] << " " << rgb[1] << " "
                              << rgb[2] << " instead of " << int(p[0]) << " " << int(p[1]) << " "
                              << int(p[2]);
                return;
            }
        }
}

// What a reader made of a tool's file: colours in its palette (0: none),
// each opaque, and every pixel as in the tool's PPM dump ppm (ham_levels as
// above).
inline void Expect_Tool_Picture(const Image &image, int colours, const std::string &ppm, bool ham_levels = false)
{
    EXPECT_EQ(image.Colour_Map_Size, colours);
    EXPECT_EQ(image.Image_Colour_Map.size(), size_t(colours));
    for (const Image_Colour &c : image.Image_Colour_Map)
        EXPECT_EQ(c.Alpha, 0);
    Expect_Same_Pixels(image, Read_Ppm(ppm), ham_levels);
}

struct Outcome {
    int Exit_Code = 0; // 0 when the reader returned
    std::string Message;
};

// Runs a reader, catching the program's end and what it printed.
template <class Reader> Outcome Run_Reader(Reader reader, Image &image, const std::string &name)
{
    Outcome outcome;
    ::testing::internal::CaptureStderr();
    try {
        reader(&image, name.c_str());
    } catch (const Fatal_Error &e) {
        outcome.Exit_Code = e.Exit_Code;
    }
    outcome.Message = ::testing::internal::GetCapturedStderr();
    return outcome;
}

// A scratch folder of the running test.
inline std::string Scratch_Path(const std::string &name)
{
    std::filesystem::path dir = std::filesystem::temp_directory_path() / ("tavix_pictures_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    return (dir / (std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "_" +
                   name))
        .string();
}

} // namespace picture_fixtures
