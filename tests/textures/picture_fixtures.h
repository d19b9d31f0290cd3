// Small pictures for the map tests: in memory, or as the bytes of a dump
// file (width, height, then per line its number and its red, green and blue
// bytes; numbers are two bytes, low byte first).
#pragma once

#include <array>
#include <string>
#include <vector>

#include "imagefiles/image.h"
#include "scene/arena.h"

using Rgb = std::array<unsigned char, 3>;

inline void Add_Word(std::string &s, int value)
{
    s += static_cast<char>(value % 256);
    s += static_cast<char>(value / 256);
}

// pixels: row by row from the top line.
inline std::string Dump_Bytes(int width, int height, const std::vector<Rgb> &pixels)
{
    std::string s;
    Add_Word(s, width);
    Add_Word(s, height);
    for (int y = 0; y < height; ++y) {
        Add_Word(s, y);
        for (int plane = 0; plane < 3; ++plane)
            for (int x = 0; x < width; ++x)
                s += static_cast<char>(pixels[y * width + x][plane]);
    }
    return s;
}

inline Image *Rgb_Picture(int width, int height, const std::vector<Rgb> &pixels)
{
    Image *image = Scene_New<Image>();
    image->Width = width;
    image->Height = height;
    image->Start_Rows(width, height, 3 * size_t(height));
    for (int y = 0; y < height; ++y)
        for (int plane = 0; plane < 3; ++plane) {
            unsigned char *row = image->New_Row(3 * size_t(y) + plane);
            for (int x = 0; x < width; ++x)
                row[x] = pixels[y * width + x][plane];
        }
    image->Image_Gradient = Vector{1, -1, 0};
    return image;
}

// indices: row by row from the top line; palette entries (red, green, blue,
// alpha) on the 0 to 255 scale.
inline Image *Palette_Picture(int width, int height, const std::vector<unsigned char> &indices,
                              const std::vector<Image_Colour> &palette)
{
    Image *image = Scene_New<Image>();
    image->Width = width;
    image->Height = height;
    image->Start_Rows(width, height, size_t(height));
    for (int y = 0; y < height; ++y) {
        unsigned char *row = image->New_Row(size_t(y));
        for (int x = 0; x < width; ++x)
            row[x] = indices[y * width + x];
    }
    image->Colour_Map_Size = static_cast<int16_t>(palette.size());
    image->Image_Colour_Map = palette;
    image->Image_Gradient = Vector{1, -1, 0};
    return image;
}

// The bytes of a GIF 87a picture with a global palette of 2^bits entries
// (bits 1 to 8; entry i is grey i) and the given indices, row by row. The
// LZW data holds one literal code per pixel with a clear code every eight
// pixels, so the code width never grows.
inline std::string Gif_Bytes(int width, int height, int bits, const std::vector<unsigned char> &indices)
{
    std::string s = "GIF87a";
    Add_Word(s, width);
    Add_Word(s, height);
    s += static_cast<char>(0x80 | ((bits - 1) << 4) | (bits - 1));
    s += '\0';
    s += '\0';
    for (int i = 0; i < (1 << bits); ++i)
        s += std::string(3, static_cast<char>(i));
    s += ',';
    Add_Word(s, 0);
    Add_Word(s, 0);
    Add_Word(s, width);
    Add_Word(s, height);
    s += '\0';

    const int min_code_size = bits < 2 ? 2 : bits;
    const int clear = 1 << min_code_size, end = clear + 1, code_width = min_code_size + 1;
    std::string data;
    unsigned long buffer = 0;
    int filled = 0;
    auto put = [&](int code) {
        buffer |= static_cast<unsigned long>(code) << filled;
        filled += code_width;
        while (filled >= 8) {
            data += static_cast<char>(buffer & 0xFF);
            buffer >>= 8;
            filled -= 8;
        }
    };
    for (size_t i = 0; i < indices.size(); ++i) {
        if (i % 8 == 0)
            put(clear);
        put(indices[i]);
    }
    put(end);
    if (filled > 0)
        data += static_cast<char>(buffer & 0xFF);

    s += static_cast<char>(min_code_size);
    for (size_t at = 0; at < data.size(); at += 255) {
        std::string block = data.substr(at, 255);
        s += static_cast<char>(block.size());
        s += block;
    }
    s += '\0';
    s += ';';
    return s;
}
