// Small renders through the built tavix and their comparison, for the
// tests that draw a shape and the shapes it stands for.
#pragma once

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "driver/run_tavix.h"

namespace render_compare {

// The pixels of a 64 x 64 Targa render of the scene (header dropped), or
// nothing when it failed; the run's error stream in messages. files are
// written beside the scene first (name, contents).
inline std::string Render(const std::string &scene, std::string &messages, int quality = 9,
                          const std::vector<std::pair<std::string, std::string>> &files = {})
{
    Temp_Dir dir;
    Write_File(dir.Path / "scene.dat", scene);
    for (const auto &[name, contents] : files)
        Write_File(dir.Path / name, contents);
    Run_Result r = Run_Tavix(dir.Path, {"+iscene.dat", "+w64", "+h64", "+ft", "+oout.tga", "-v",
                                        "+q" + std::to_string(quality)});
    messages = r.Err;
    std::string image = Read_File(dir.Path / "out.tga");
    if (r.Exit_Code != 0 || image.size() != 18u + 3u * 64 * 64)
        return "";
    return image.substr(18);
}

struct Difference {
    int Pixels; // with a channel more than one level apart
    int Lit;    // not black in the first picture
};

inline Difference Compare(const std::string &a, const std::string &b)
{
    Difference d{0, 0};
    for (size_t p = 0; p + 2 < a.size() && p + 2 < b.size(); p += 3) {
        bool off = false, lit = false;
        for (size_t c = p; c < p + 3; c++) {
            off = off || std::abs(static_cast<unsigned char>(a[c]) - static_cast<unsigned char>(b[c])) > 1;
            lit = lit || a[c] != 0;
        }
        d.Pixels += off;
        d.Lit += lit;
    }
    return d;
}

} // namespace render_compare
