// Helpers of the patch and height-field tests: patches built by hand, GIF
// pictures written by our own small encoder, and rays.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "scene/frame.h"
#include "scene/ray.h"
#include "scene/vector.h"
#include "shapes/bezier.h"

namespace surfaces {

inline Ray Make_Test_Ray(Vector origin, Vector toward)
{
    Ray r{};
    r.Initial = origin;
    r.Direction = VNormalize(VSub(toward, origin));
    Initialize_Ray_Containers(&r);
    return r;
}

// Control point [i][j] from point(i, j); u runs along i, v along j.
inline Bicubic_Patch *Make_Patch(int type, double flatness, int u_steps, int v_steps,
                                 const std::function<Vector(int, int)> &point)
{
    Bicubic_Patch *p = Get_Bicubic_Patch_Shape();
    p->Patch_Type = type;
    p->Flatness_Value = flatness;
    p->U_Steps = u_steps;
    p->V_Steps = v_steps;
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++)
            p->Control_Points[i][j] = point(i, j);
    Precompute_Patch_Values(p);
    return p;
}

// The square -1.5 <= x, z <= 1.5 in the plane y = height, evenly
// parametrised: u along x, v along z.
inline Vector Flat_Point(int i, int j, double height = 0.0) { return {-1.5 + i, height, -1.5 + j}; }

// A wave over that square, curved in both directions.
inline Vector Wave_Point(int i, int j)
{
    static const double heights[4][4] = {
        {0.0, 0.8, -0.8, 0.0}, {0.3, 1.1, -0.5, 0.3}, {-0.3, 0.5, -1.1, -0.3}, {0.0, 0.8, -0.8, 0.0}};
    return {-1.5 + i, heights[i][j], -1.5 + j};
}

// The control points of a patch as the sixteen vectors of its block.
inline std::string Net_Text(const std::function<Vector(int, int)> &point)
{
    std::string text;
    for (int i = 0; i < 4; i++) {
        for (int j = 0; j < 4; j++) {
            Vector p = point(i, j);
            text += " <" + std::to_string(p.x) + " " + std::to_string(p.y) + " " + std::to_string(p.z) + ">";
        }
        text += "\n";
    }
    return text;
}

// A GIF 87a picture with a 256-entry grey palette. The LZW stream sends a
// clear code before the code table can grow past 9 bits, so every pixel is
// one 9-bit root code.
inline std::vector<unsigned char> Gif_Bytes(int width, int height, const std::vector<unsigned char> &pixels)
{
    std::vector<unsigned char> out = {'G', 'I', 'F', '8', '7', 'a'};
    auto word = [&](int v) {
        out.push_back(static_cast<unsigned char>(v & 0xff));
        out.push_back(static_cast<unsigned char>(v >> 8));
    };
    word(width);
    word(height);
    out.push_back(0xf7); // global table of 2^(7+1) entries
    out.push_back(0);
    out.push_back(0);
    for (int c = 0; c < 256; c++)
        for (int k = 0; k < 3; k++)
            out.push_back(static_cast<unsigned char>(c));
    out.push_back(',');
    word(0);
    word(0);
    word(width);
    word(height);
    out.push_back(0);
    out.push_back(8); // minimum code size

    std::vector<unsigned char> data;
    uint32_t bits = 0;
    int held = 0;
    auto code = [&](int c) {
        bits |= uint32_t(c) << held;
        held += 9;
        while (held >= 8) {
            data.push_back(static_cast<unsigned char>(bits & 0xff));
            bits >>= 8;
            held -= 8;
        }
    };
    int since_clear = 0;
    code(256);
    for (unsigned char p : pixels) {
        if (since_clear == 250) {
            code(256);
            since_clear = 0;
        }
        code(p);
        since_clear++;
    }
    code(257);
    if (held > 0)
        data.push_back(static_cast<unsigned char>(bits & 0xff));
    for (size_t at = 0; at < data.size(); at += 255) {
        size_t n = std::min<size_t>(255, data.size() - at);
        out.push_back(static_cast<unsigned char>(n));
        out.insert(out.end(), data.begin() + long(at), data.begin() + long(at + n));
    }
    out.push_back(0);
    out.push_back(';');
    return out;
}

// pixels: rows from the top of the picture.
inline void Write_Gif(const std::string &path, int width, int height, const std::vector<unsigned char> &pixels)
{
    std::vector<unsigned char> bytes = Gif_Bytes(width, height, pixels);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(bytes.data()),
                                                std::streamsize(bytes.size()));
}

} // namespace surfaces
