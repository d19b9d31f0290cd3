// The OpenEXR library's part of the OpenEXR format (imagefiles/exr.cpp):
// the calls into the library, built as a module of the program's own
// (driver/modules.h) so that only runs that write or continue an OpenEXR
// file load the library. Plain types cross between the two, and no
// exception does: each call says whether the library did what it asked.
#pragma once

#include <cstdio>
#include <vector>

// A band of a picture: its width and height, and the lines the file holds.
struct Exr_Band {
    int Width, Picture_Height, First_Line, Rows;
};

// The corners of a window, as the file's header gives them.
struct Exr_Window {
    int Min_X, Min_Y, Max_X, Max_Y;
};

// A file being written, made by Start and ended by Finish.
struct Exr_Writer;

struct Exr_Library {
    // Starts a file on the open stream named name: the header of the band
    // (R, G, B as floats, a chunk a line) and its empty line offset table.
    // Each line written is read from line (red, green, blue floats for each
    // of the band's pixels). Null when the library refuses.
    Exr_Writer *(*Start)(std::FILE *file, const char *name, const Exr_Band &band, const float *line);
    // Writes the next line; false when it cannot be written.
    bool (*Write_Line)(Exr_Writer *writer);
    // Fills in the line offset table and lets the writer go; false when the
    // last writes failed. The stream stays open.
    bool (*Finish)(Exr_Writer *writer);
    // The bytes a file of the band begins with, up to its line offset
    // table; false when the library refuses.
    bool (*Header_Bytes)(const Exr_Band &band, std::vector<char> &bytes);
    // The display and data windows of the file's header (the header alone
    // is read); false when it is not a file the library reads.
    bool (*Read_Windows)(const char *name, Exr_Window &display, Exr_Window &data);
    // The band's lines that the library reads whole from the file, in
    // order up to the first that it cannot read; false when the file
    // cannot be read at all.
    bool (*Read_Lines)(const char *name, const Exr_Band &band, std::vector<std::vector<float>> &lines);
};

#define TAVIX_EXR_MODULE "libtavix_exr.so"
#define TAVIX_EXR_ENTRY "Tavix_Exr_Library"
extern "C" const Exr_Library *Tavix_Exr_Library();
