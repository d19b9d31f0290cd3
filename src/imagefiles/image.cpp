#include "imagefiles/image.h"

#include <cstring>

#include "scene/arena.h"

void Image::Start_Rows(int32_t pixel_width, int32_t pixel_height, size_t row_count)
{
    Pixel_Width = pixel_width;
    Pixel_Height = pixel_height;
    Width = pixel_width;
    Height = pixel_height;
    Rows.clear();
    Row_Storage.clear();
    // At least one byte, so that even an empty row is a valid pointer.
    Zero_Row = std::make_unique<unsigned char[]>(pixel_width > 0 ? size_t(pixel_width) : 1);
    Rows.assign(row_count, Zero_Row.get());
    Row_Storage.reserve(row_count);
}

unsigned char *Image::New_Row(size_t index)
{
    size_t width = Pixel_Width > 0 ? size_t(Pixel_Width) : 1;
    if (Rows[index] != Zero_Row.get()) {
        std::memset(Rows[index], 0, width);
        return Rows[index];
    }
    // Pictures are scene memory: a small file can ask for rows of gigabytes.
    Scene_Charge(width);
    Row_Storage.push_back(std::make_unique<unsigned char[]>(width));
    Rows[index] = Row_Storage.back().get();
    return Rows[index];
}
