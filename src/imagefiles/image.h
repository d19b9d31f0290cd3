// A picture read from a file (IFF, GIF or dump) together with the settings of
// the map that uses it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "scene/frame.h"

// One palette entry, each component 0 to 255.
struct Image_Colour {
    int16_t Red, Green, Blue, Alpha;
};

struct Image {
    // Picture fields, set by the readers.
    double Width = 0, Height = 0;
    int32_t Pixel_Width = 0, Pixel_Height = 0;

    // Map settings, set by the texture block before the picture is read; the
    // readers leave them alone.
    int32_t Map_Type = 0;
    int32_t Interpolation_Type = 0;
    int16_t Once_Flag = 0;
    int16_t Use_Colour_Flag = 0;
    Vector Image_Gradient{0, 0, 0};

    // Number of palette entries; 0 when the picture has no palette (then
    // Image_Colour_Map is empty).
    int16_t Colour_Map_Size = 0;
    std::vector<Image_Colour> Image_Colour_Map;

    // The pixels, Pixel_Width bytes per row.
    //  - with a palette: Pixel_Height rows, Rows[y][x] is a palette index;
    //  - without: 3 * Pixel_Height rows, Rows[3y], Rows[3y+1], Rows[3y+2]
    //    are the red, green and blue bytes of line y.
    // Line 0 is the top of the picture. Every entry points at valid storage:
    // rows the file never filled share one row of zero bytes (read-only).
    std::vector<unsigned char *> Rows;

    Image() = default;
    // Rows point into storage owned here: a copy would share it.
    Image(const Image &) = delete;
    Image &operator=(const Image &) = delete;

    // Sets the picture size and gives Rows `row_count` entries, all pointing
    // at the shared zero row. Throws std::bad_alloc.
    void Start_Rows(int32_t pixel_width, int32_t pixel_height, size_t row_count);
    // Gives entry `index` of Rows its own zeroed storage of Pixel_Width
    // bytes (a row that already has storage is cleared) and returns it.
    // Throws std::bad_alloc.
    unsigned char *New_Row(size_t index);
    bool Has_Palette() const { return Colour_Map_Size > 0; }

  private:
    std::vector<std::unique_ptr<unsigned char[]>> Row_Storage;
    std::unique_ptr<unsigned char[]> Zero_Row;
};
