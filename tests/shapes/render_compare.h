// Small renders through the built tavix and their comparison, for the
// tests that draw a shape and the shapes it stands for.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "driver/run_tavix.h"

namespace render_compare {

// Files written beside the scene first: name, contents.
using Files = std::vector<std::pair<std::string, std::string>>;

// The pixels of a size x size Targa render of the scene (header dropped),
// or nothing when it failed; the run's error stream in messages.
inline std::string Render(const std::string &scene, std::string &messages, int quality = 9, const Files &files = {},
                          int size = 64)
{
    Temp_Dir dir;
    Write_File(dir.Path / "scene.dat", scene);
    for (const auto &[name, contents] : files)
        Write_File(dir.Path / name, contents);
    Run_Result r = Run_Tavix(dir.Path, {"+iscene.dat", "+w" + std::to_string(size), "+h" + std::to_string(size),
                                        "+ft", "+oout.tga", "-v", "+q" + std::to_string(quality)});
    messages = r.Err;
    std::string image = Read_File(dir.Path / "out.tga");
    if (r.Exit_Code != 0 || image.size() != 18u + 3u * size * size)
        return "";
    return image.substr(18);
}

// The same for a scene that must render: a failed run fails the test.
inline std::string Render_Picture(const std::string &scene, int size = 64, const Files &files = {})
{
    std::string messages;
    std::string pixels = Render(scene, messages, 9, files, size);
    EXPECT_FALSE(pixels.empty()) << messages;
    return pixels;
}

struct Difference {
    int Pixels;  // with a channel more than the tolerance apart
    int Largest; // the largest difference of a channel
    int Lit;     // not black in the first picture
};

inline Difference Compare(const std::string &a, const std::string &b, int tolerance = 1)
{
    Difference d{0, 0, 0};
    EXPECT_EQ(a.size(), b.size());
    for (size_t p = 0; p + 2 < a.size() && p + 2 < b.size(); p += 3) {
        bool off = false, lit = false;
        for (size_t c = p; c < p + 3; c++) {
            int diff = std::abs(static_cast<unsigned char>(a[c]) - static_cast<unsigned char>(b[c]));
            off = off || diff > tolerance;
            lit = lit || a[c] != 0;
            d.Largest = std::max(d.Largest, diff);
        }
        d.Pixels += off;
        d.Lit += lit;
    }
    return d;
}

} // namespace render_compare
