/*
 * Loads the first picture of a GIF file into an Image as rows of palette indexes. Read_Gif_Image
 * checks the header, fills the global palette and walks the blocks until it meets an image
 * descriptor. Gif_Reader then serves the LZW decoder from both ends: decoder pulls bytes through
 * get_byte and hands finished lines to out_line, which places them in the picture. The file is
 * read strictly forwards, so each step must consume exactly its own bytes.
 */
#include "imagefiles/gif.h"

#include <cstdint>
#include <new>
#include <vector>

#include "driver/console.h"
#include "driver/error.h"
#include "driver/hints.h"
#include "driver/options.h"
#include "imagefiles/gifdecod.h"
#include "imagefiles/image.h"

namespace {

[[noreturn]] void Gif_Error(const char *message)
{
    Console_Print(stderr, "%s", message);
    Fatal(1);
}

[[noreturn]] void Invalid_Gif(const char *name)
{
    Console_Print(stderr, "Invalid GIF file format: %s\n", name);
    Fatal(1);
}

// Borrows the file, the picture and the name, which must outlive it. The reads all go through
// get_byte, so one size limit covers header, palettes and image data.
class Gif_Reader : public Gif_Decoder_Io {
  public:
    Gif_Reader(std::FILE *file, Image *image, const char *name) : File(file), Picture(image), Name(name) {}

    int get_byte() override
    {
        int c = std::fgetc(File);
        if (c == EOF)
            Gif_Error("Premature End Of File reading GIF image\n");
        // Extension blocks, or codes without an end code, read on for ever
        // from an endless file.
        if (++Bytes_Read > Largest_Input_File)
            Input_Too_Large("GIF", Name);
        return c;
    }

    int get_word()
    {
        // Words are stored low byte first: 64 then 1 gives 320. The low byte has its own statement
        // because C++ does not fix the order in which the operands of + are evaluated.
        int low = get_byte();
        return low + 256 * get_byte();
    }

    // Only sizes the table and reads nothing; fill_palette must follow to take the entries from
    // the file. The low three bits of flags set the size: 0 gives 2 entries, 7 gives 256.
    std::vector<Image_Colour> read_palette(int flags)
    {
        std::vector<Image_Colour> palette;
        try {
            palette.resize(size_t(1) << ((flags & 7) + 1));
        } catch (const std::bad_alloc &) {
            Gif_Error("Cannot allocate GIF Colour Map\n");
        }
        return palette;
    }

    void fill_palette(std::vector<Image_Colour> &palette)
    {
        for (Image_Colour &entry : palette) {
            entry.Red = int16_t(get_byte());
            entry.Green = int16_t(get_byte());
            entry.Blue = int16_t(get_byte());
            entry.Alpha = 0;
        }
    }

    // The picture of an image descriptor (its introducer already read).
    void read_picture(const std::vector<Image_Colour> &global_palette)
    {
        get_word(); // left
        get_word(); // top
        const int width = get_word();
        const int height = get_word();
        const int flags = get_byte();

        // A local colour table follows the descriptor and replaces the
        // global one for this picture.
        std::vector<Image_Colour> palette;
        if (flags & 0x80) {
            palette = read_palette(flags);
            fill_palette(palette);
        } else {
            palette = global_palette;
        }
        Interlaced = (flags & 0x40) != 0;

        try {
            Picture->Start_Rows(width, height, size_t(height));
        } catch (const std::bad_alloc &) {
            Gif_Error("Cannot allocate memory for picture\n");
        }
        // The size is taken before the move below empties palette. It is at most 256, so it fits.
        Picture->Colour_Map_Size = int16_t(palette.size());
        Picture->Image_Colour_Map = std::move(palette);
        Data_Line = 0;
        Row = 0;
        Pass = 0;

        // Sized by the picture, so that no width overruns the line.
        try {
            decoder(*this, width);
        } catch (const std::bad_alloc &) {
            Gif_Error("Cannot allocate space for GIF decoder line\n");
        }
    }

    int out_line(const uint16_t *pixels, int count) override
    {
        // Lines beyond the picture height are dropped, but 0 lets the decoder go on to the end of
        // its data.
        if (Row >= Picture->Pixel_Height)
            return 0;
        // Checked before the narrowing below, which would turn an index such as 256 into a
        // valid-looking 0.
        for (int i = 0; i < count; i++)
            if (pixels[i] >= Picture->Colour_Map_Size)
                Gif_Error("Error - GIF Image Map Colour out of range\n");
        unsigned char *row;
        try {
            // The new row starts as zeros, so a short last line leaves the rest of its row at
            // index 0.
            row = Picture->New_Row(size_t(Row));
        } catch (const std::bad_alloc &) {
            Gif_Error("Cannot allocate memory for picture\n");
        }
        for (int i = 0; i < count; i++)
            row[i] = static_cast<unsigned char>(pixels[i]);
        next_row();
        return 0;
    }

  private:
    // The row of the next line of data. An interlaced picture sends every
    // eighth row from row 0, then every eighth from row 4, every fourth from
    // row 2 and every second from row 1.
    void next_row()
    {
        Data_Line++;
        if (!Interlaced) {
            Row = Data_Line;
            return;
        }
        static const int start[4] = {0, 4, 2, 1};
        static const int step[4] = {8, 8, 4, 2};
        // With 10 rows the order is 0, 8, 4, 2, 6, 1, 3, 5, 7, 9. The loop is needed because a low
        // picture can skip a whole pass: with 3 rows, pass 1 would start at row 4.
        Row += step[Pass];
        while (Row >= Picture->Pixel_Height) {
            if (Pass == 3) {
                Row = Picture->Pixel_Height; // every row has been filled
                return;
            }
            Pass++;
            Row = start[Pass];
        }
    }

    std::FILE *File;
    Image *Picture;
    const char *Name;
    uint64_t Bytes_Read = 0;
    bool Interlaced = false;
    int Data_Line = 0;
    // Where out_line puts the next line; Pixel_Height or more means the picture is full.
    int Row = 0;
    int Pass = 0;
};

} // namespace

void Read_Gif_Image(Image *image, const char *name)
{
    File_Ptr file = Locate_File(name, "rb");
    if (!file) {
        Console_Print(stderr, "Cannot open GIF file %s\n", name);
        Hint_Cannot_Read(name);
        Fatal(1);
    }
    Gif_Reader reader(file.get(), image, name);

    unsigned char header[13];
    for (unsigned char &b : header)
        b = static_cast<unsigned char>(reader.get_byte());
    auto digit = [](unsigned char c) { return c >= '0' && c <= '9'; };
    if (header[0] != 'G' || header[1] != 'I' || header[2] != 'F' || !digit(header[3]) ||
        !digit(header[4]) || header[5] < 'A' || header[5] > 'z')
        Invalid_Gif(name);

    // The signature takes 6 bytes and the screen width and height 4 more, which puts the flags at
    // index 10.
    const int flags = header[10];
    std::vector<Image_Colour> palette = reader.read_palette(flags);
    if (!(flags & 0x80))
        Invalid_Gif(name);
    reader.fill_palette(palette);

    for (;;) {
        int introducer = reader.get_byte();
        if (introducer == '!') {
            reader.get_byte(); // label
            // An extension is a chain of sub-blocks, each led by its length, and a zero length
            // ends it. The label is not looked at, so all kinds are passed over alike.
            for (int length = reader.get_byte(); length != 0; length = reader.get_byte())
                for (int i = 0; i < length; i++)
                    reader.get_byte();
        } else if (introducer == ',') {
            reader.read_picture(palette);
            break;
        } else {
            break; // the trailer, or a byte that begins no block
        }
    }
}
