// A band file: lines of one picture rendered on their own (tavix --band),
// holding what tavix-merge needs to put the picture together exactly as one
// run of tavix renders it.
//
// Layout (numbers little-endian; colours as three 64-bit doubles, red,
// green, blue, the renderer's values before they become file bytes):
//   "TAVXBAND", version (u32), width, height, first line, end line, first
//   row (i32 each), format letter, anti-aliasing, pixel streams (one byte
//   each), threshold (f64), the number of option words (u32), each word as
//   its length (u16) and its characters;
//   then one record a row, in line order from the first row: its line
//   number (i32), the number of supersamples (u32), width colours, and each
//   supersample as its column (u32) and its colour, by column.
// Without anti-aliasing a row's colours are the line's final colours and it
// has no supersamples; with it they are the primary colours, the first row
// is the line above the band (context for the line's decisions) and the
// supersamples are those of the pixels whose supersampling the band could
// not rule out (see render/band.h).
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "scene/frame.h"

struct Band_Header {
    int Width = 0, Height = 0;
    // The band's own lines, First to End - 1.
    int First = 0, End = 0;
    // The first row the file holds: First, or First - 1 with anti-aliasing.
    int First_Row = 0;
    char Format = 0;
    bool Antialias = false;
    // Each pixel drew random numbers from a stream of its own.
    bool Pixel_Streams = false;
    double Threshold = 0.0;
    // The option words the band was rendered with, less those that only
    // choose how or which part of it is rendered: the merge renders with
    // them what it must render itself.
    std::vector<std::string> Options;

    bool operator==(const Band_Header &) const = default;
};

struct Band_Row {
    int Line = 0;
    std::vector<Colour> Colours;
    std::vector<int> Sample_X;
    std::vector<Colour> Samples;
};

// Largest width and height a band file may give (Targa's limit).
constexpr int MOST_BAND_PIXELS = 65535;

enum class Band_Read {
    Done,
    // End of file before the record.
    End,
    // End of file inside the record.
    Cut,
    // Not a band file, or a record that breaks the layout.
    Bad,
};

void Write_Band_Header(std::FILE *file, const Band_Header &header);
Band_Read Read_Band_Header(std::FILE *file, Band_Header &header);
// row.Colours holds width colours; Sample_X and Samples match.
void Write_Band_Row(std::FILE *file, const Band_Row &row);
// Reads a row of width colours.
Band_Read Read_Band_Row(std::FILE *file, int width, Band_Row &row);
