#include "imagefiles/png_image.h"

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "imagefiles/image.h"
#include "imagefiles/picture_file.h"
#include "imagefiles/png_library.h"

namespace {

// libpng's structs and what the header says, as plain data: the functions
// below call libpng under a setjmp of their own (see png_library.h).
struct Png_Decoder : Png_Read_Structs {
    png_uint_32 Width = 0, Height = 0;
    bool Palette = false;
    bool Interlaced = false;
    // Bytes of one decoded line: Width (palette) or 3 Width.
    size_t Row_Bytes = 0;
    png_colorp Colours = nullptr;
    int Colour_Count = 0;
};

// Reads the header and asks libpng for one byte a sample: palette indices,
// or red, green, blue.
bool Decode_Header(Png_Decoder &d, Png_Memory &file)
{
    if (!d.Start(file, false))
        return false;
    if (setjmp(png_jmpbuf(d.Png)))
        return false;
    const int colour_type = png_get_color_type(d.Png, d.Info);
    const int depth = png_get_bit_depth(d.Png, d.Info);
    d.Palette = colour_type == PNG_COLOR_TYPE_PALETTE;
    if (d.Palette) {
        png_set_packing(d.Png);
        png_get_PLTE(d.Png, d.Info, &d.Colours, &d.Colour_Count);
    } else {
        if ((colour_type & PNG_COLOR_MASK_COLOR) == 0) {
            if (depth < 8)
                png_set_expand_gray_1_2_4_to_8(d.Png);
            png_set_gray_to_rgb(d.Png);
        }
        if (depth == 16)
            png_set_scale_16(d.Png);
        if ((colour_type & PNG_COLOR_MASK_ALPHA) != 0)
            png_set_strip_alpha(d.Png);
    }
    d.Interlaced = png_set_interlace_handling(d.Png) > 1;
    png_read_update_info(d.Png, d.Info);
    d.Width = png_get_image_width(d.Png, d.Info);
    d.Height = png_get_image_height(d.Png, d.Info);
    d.Row_Bytes = png_get_rowbytes(d.Png, d.Info);
    return true;
}

bool Decode_Row(Png_Decoder &d, unsigned char *row)
{
    if (setjmp(png_jmpbuf(d.Png)))
        return false;
    png_read_row(d.Png, row, nullptr);
    return true;
}

bool Decode_All_Rows(Png_Decoder &d, unsigned char **rows)
{
    if (setjmp(png_jmpbuf(d.Png)))
        return false;
    png_read_image(d.Png, rows);
    return true;
}

// Puts decoded line y into the picture.
bool Store_Row(Image &image, const Png_Decoder &d, const unsigned char *bytes, size_t y)
{
    const size_t width = d.Width;
    if (d.Palette) {
        for (size_t x = 0; x < width; x++)
            if (bytes[x] >= d.Colour_Count)
                return false;
        std::memcpy(image.New_Row(y), bytes, width);
        return true;
    }
    for (size_t c = 0; c < 3; c++) {
        unsigned char *row = image.New_Row(3 * y + c);
        for (size_t x = 0; x < width; x++)
            row[x] = bytes[3 * x + c];
    }
    return true;
}

std::string Decode(Image *image, const char *name, std::FILE *file)
{
    std::vector<unsigned char> bytes;
    if (!Read_Whole_File(file, bytes))
        return Unreadable_Picture("PNG", name, std::strerror(errno));
    // A chunk cut short is never handed on: libpng would first ask for room
    // for all of it.
    Png_Memory memory{bytes.data(), Whole_Png_Chunks(bytes).End};
    Png_Decoder d;
    if (!Decode_Header(d, memory))
        return Unreadable_Picture("PNG", name, d.Error.Message);
    if (d.Palette && d.Colour_Count <= 0)
        return Unreadable_Picture("PNG", name, "no palette");
    if (d.Row_Bytes != d.Width * (d.Palette ? 1u : 3u))
        return Unreadable_Picture("PNG", name, "a kind of picture tavix does not read");
    if (!Picture_Fits_Budget(double(d.Row_Bytes) * d.Height))
        return Unreadable_Picture("PNG", name, "the picture is larger than the memory for the scene");
    // An interlaced picture is decoded whole before its lines can be stored.
    // Deflate makes at most 1032 bytes of one, so a picture larger than
    // that many times its file is not in it.
    if (d.Interlaced && double(d.Row_Bytes) * d.Height > 1032.0 * double(bytes.size()))
        return Unreadable_Picture("PNG", name, "the file ends too early");

    const char *failure = nullptr;
    try {
        image->Start_Rows(int32_t(d.Width), int32_t(d.Height), (d.Palette ? 1u : 3u) * size_t(d.Height));
        image->Colour_Map_Size = 0;
        image->Image_Colour_Map.clear();
        if (d.Palette) {
            for (int i = 0; i < d.Colour_Count; i++)
                image->Image_Colour_Map.push_back({d.Colours[i].red, d.Colours[i].green, d.Colours[i].blue, 0});
            image->Colour_Map_Size = int16_t(d.Colour_Count);
        }
        std::vector<unsigned char> bytes(d.Row_Bytes * (d.Interlaced ? size_t(d.Height) : 1u));
        if (d.Interlaced) {
            std::vector<unsigned char *> rows(d.Height);
            for (size_t y = 0; y < d.Height; y++)
                rows[y] = bytes.data() + y * d.Row_Bytes;
            if (!Decode_All_Rows(d, rows.data()))
                failure = d.Error.Message;
        }
        for (size_t y = 0; y < d.Height && failure == nullptr; y++) {
            unsigned char *row = bytes.data() + (d.Interlaced ? y * d.Row_Bytes : 0);
            if (!d.Interlaced && !Decode_Row(d, row))
                failure = d.Error.Message;
            else if (!Store_Row(*image, d, row, y))
                failure = "a colour index beyond the palette";
        }
    } catch (const std::bad_alloc &) {
        failure = "not enough memory for the picture";
    }
    return failure == nullptr ? std::string() : Picture_Failure(image, "PNG", name, failure);
}

} // namespace

std::string Read_Png_Image(Image *image, const char *name) { return Read_Picture_File(image, "PNG", name, Decode); }
