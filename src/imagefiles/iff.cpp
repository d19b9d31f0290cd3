/*
 * Turns an ILBM file into an Image, either as palette indexes or as separate red, green and blue
 * rows. Read_Iff_Image first walks the chunks, gathering size, view mode and palette until it
 * reaches BODY, and only then decides the kind of picture and sets up its rows. After that it
 * takes the body line by line: Iff_Reader unpacks the plane rows, and the bits of each pixel are
 * gathered across the planes into one value. Reading runs forwards only, and a failure ends the
 * program, so no step hands back an error.
 */
#include "imagefiles/iff.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <vector>

#include "driver/console.h"
#include "driver/error.h"
#include "driver/hints.h"
#include "driver/options.h"
#include "imagefiles/image.h"

namespace {

// Packs four letters in the order read_long delivers them, so a chunk name can be compared as a
// number: "FORM" becomes 0x464F524D. The array of 5 holds the letters and the closing zero. The
// casts to uint8_t keep a negative char from spreading its sign over the other bytes.
constexpr uint32_t Chunk_Id(const char (&id)[5])
{
    return uint32_t(uint8_t(id[0])) << 24 | uint32_t(uint8_t(id[1])) << 16 |
           uint32_t(uint8_t(id[2])) << 8 | uint32_t(uint8_t(id[3]));
}

constexpr uint32_t HAM_MODE = 0x800;
// Pixel bytes index at most this many palette entries.
constexpr size_t MAX_PALETTE = 256;

[[noreturn]] void Iff_Fail(const char *message)
{
    Console_Print(stderr, "%s", message);
    Fatal(1);
}

[[noreturn]] void iff_error() { Iff_Fail("Invalid IFF file\n"); }

// Reads big-endian values and counts what it takes from the file against the input size limit. It
// borrows the file and the name. Callers need no check for the end of the file, since running out
// of data does not return.
class Iff_Reader {
  public:
    Iff_Reader(std::FILE *file, const char *name) : File(file), Name(name) {}
    int read_byte()
    {
        int c = std::fgetc(File);
        if (c == EOF)
            iff_error();
        Count(1);
        return c;
    }
    uint32_t read_word()
    {
        // The high half is read in its own statement, because the two operands of | may be
        // evaluated in either order.
        uint32_t high = uint32_t(read_byte());
        return high << 8 | uint32_t(read_byte());
    }
    uint32_t read_long()
    {
        uint32_t high = read_word();
        return high << 16 | read_word();
    }
    // Reads the bytes instead of seeking, so that a chunk length running past the end of the file
    // is noticed and the skipped bytes count towards the limit. The count may be far larger than
    // the buffer, hence the pieces.
    void skip(uint64_t count)
    {
        unsigned char scratch[4096];
        while (count > 0) {
            size_t n = size_t(std::min<uint64_t>(count, sizeof scratch));
            if (std::fread(scratch, 1, n, File) != n)
                iff_error();
            Count(n);
            count -= n;
        }
    }
    // A chunk of odd length is followed by one pad byte.
    void skip_pad(uint32_t length)
    {
        if (length & 1)
            read_byte();
    }

    // One plane row of row_bytes bytes, as stored or packed (ByteRun1).
    void read_plane_row(unsigned char *row, size_t row_bytes, int compression)
    {
        if (compression == 0) {
            if (row_bytes > 0 && std::fread(row, 1, row_bytes, File) != row_bytes)
                iff_error();
            Count(row_bytes);
            return;
        }
        // A control byte below 128 copies the next control + 1 bytes, one above 128 repeats the
        // next byte 257 - control times, and 128 itself does nothing. So 2 copies three bytes and
        // 254 repeats one three times. Both kinds stop storing at row_bytes, so n cannot pass the
        // end of the row.
        size_t n = 0;
        while (n < row_bytes) {
            int control = read_byte();
            if (control < 128) {
                // A copy run past the end of the row is still read whole.
                for (int i = 0; i <= control; i++) {
                    int b = read_byte();
                    if (n < row_bytes)
                        row[n++] = static_cast<unsigned char>(b);
                }
            } else if (control > 128) {
                int b = read_byte();
                for (int i = 0; i < 257 - control && n < row_bytes; i++)
                    row[n++] = static_cast<unsigned char>(b);
            }
        }
    }

  private:
    // Chunks of no length read on for ever from an endless file.
    void Count(uint64_t n)
    {
        Bytes_Read += n;
        if (Bytes_Read > Largest_Input_File)
            Input_Too_Large("IFF", Name);
    }

    std::FILE *File;
    const char *Name;
    uint64_t Bytes_Read = 0;
};

} // namespace

void Read_Iff_Image(Image *image, const char *name)
{
    File_Ptr file = Locate_File(name, "rb");
    if (!file) {
        Console_Print(stderr, "Cannot open IFF file %s\n", name);
        Hint_Cannot_Read(name);
        Fatal(1);
    }
    Iff_Reader in(file.get(), name);

    uint32_t width = 0, height = 0;
    int planes = 0, masking = 0, compression = 0;
    uint64_t colours = 0;
    uint32_t view_modes = 0;
    bool have_palette = false;
    std::vector<Image_Colour> palette;
    Image_Colour held{0, 0, 0, 0};

    // BODY is the only way out of this loop other than failure: a file without one runs into its
    // end, which read_byte or skip reports.
    for (;;) {
        const uint32_t id = in.read_long();
        const uint32_t length = in.read_long();
        // Only the form type is taken here, not the whole length, because the chunks inside the
        // form are read by the next turns of this same loop.
        if (id == Chunk_Id("FORM")) {
            if (in.read_long() != Chunk_Id("ILBM"))
                iff_error();
        } else if (id == Chunk_Id("BMHD")) {
            width = in.read_word();
            height = in.read_word();
            in.read_word(); // x
            in.read_word(); // y
            planes = in.read_byte();
            masking = in.read_byte();
            compression = in.read_byte();
            in.read_byte(); // pad
            in.read_word(); // transparent colour
            in.read_word(); // x and y aspect
            in.read_word(); // page width
            in.read_word(); // page height
            // The plane count is a file byte and can reach 255; the cap keeps the shift within the
            // 64 bits of colours.
            colours = uint64_t(1) << std::min(planes, 32);
            in.skip_pad(length);
        } else if (id == Chunk_Id("CAMG")) {
            view_modes = in.read_long();
            if (view_modes & HAM_MODE)
                colours = 16;
            in.skip_pad(length);
        } else if (id == Chunk_Id("CMAP")) {
            colours = length / 3;
            palette.clear();
            // Entries past the first 256 can never be indexed by a pixel
            // byte: they are read over, not kept.
            try {
                palette.reserve(size_t(std::min<uint64_t>(colours, MAX_PALETTE)));
            } catch (const std::bad_alloc &) {
                Iff_Fail("Cannot allocate memory for IFF colour map\n");
            }
            for (uint64_t i = 0; i < colours; i++) {
                Image_Colour entry;
                entry.Red = int16_t(in.read_byte());
                entry.Green = int16_t(in.read_byte());
                entry.Blue = int16_t(in.read_byte());
                entry.Alpha = 0;
                if (palette.size() < MAX_PALETTE)
                    palette.push_back(entry);
            }
            // A length that is no multiple of 3 leaves one or two bytes over: 50 bytes make 16
            // entries and a rest of 2. They must be consumed, or the next chunk id would be read
            // from the wrong place.
            in.skip(length - 3 * colours);
            held = palette.empty() ? Image_Colour{0, 0, 0, 0} : palette[0];
            have_palette = true;
            in.skip_pad(length);
        } else if (id == Chunk_Id("BODY")) {
            break;
        } else {
            in.skip(length);
            in.skip_pad(length);
        }
    }

    const bool ham = (view_modes & HAM_MODE) != 0;
    const bool true_colour = planes == 24;
    // A picture without pixels, or without planes to hold their bits, is no
    // picture.
    if (width == 0 || height == 0 || planes == 0)
        iff_error();
    // The smaller count wins: palette stops at 256 entries, while colours may come from a longer
    // map or from a header read after the map.
    const size_t palette_size = have_palette ? size_t(std::min<uint64_t>(colours, palette.size())) : 0;
    const bool palette_picture = palette_size > 0 && !ham && !true_colour;

    // Every plane row is stored word-aligned; only the first ceil(width / 8)
    // bytes carry pixels.
    const size_t row_bytes = 2 * ((size_t(width) + 15) / 16);
    // Holds one line of the picture, plane after plane, and is reused for each line. Plane p
    // starts at p * row_bytes; a width of 17 needs 4 bytes per plane.
    std::vector<unsigned char> plane_rows;
    try {
        plane_rows.resize(size_t(planes) * row_bytes);
    } catch (const std::bad_alloc &) {
        Iff_Fail("Cannot allocate memory for row bytes\n");
    }
    std::vector<unsigned char> mask_row(masking == 1 ? row_bytes : 0);
    try {
        // Width and height come from 16-bit words, so neither the casts nor the tripled row count
        // can overflow.
        image->Start_Rows(int32_t(width), int32_t(height),
                          palette_picture ? size_t(height) : 3 * size_t(height));
    } catch (const std::bad_alloc &) {
        Iff_Fail("Cannot allocate memory for picture\n");
    }
    if (palette_picture) {
        image->Colour_Map_Size = int16_t(palette_size);
        image->Image_Colour_Map.assign(palette.begin(), palette.begin() + long(palette_size));
    } else {
        image->Colour_Map_Size = 0;
        image->Image_Colour_Map.clear();
    }

    for (uint32_t y = 0; y < height; y++) {
        unsigned char *rows[3];
        // Rows get their storage only as their line comes up, so a file that ends early fails
        // before memory for the remaining lines is asked for.
        try {
            if (palette_picture) {
                rows[0] = image->New_Row(y);
            } else {
                for (int c = 0; c < 3; c++)
                    rows[c] = image->New_Row(3 * size_t(y) + size_t(c));
            }
        } catch (const std::bad_alloc &) {
            Iff_Fail("Cannot allocate memory for picture\n");
        }

        for (int p = 0; p < planes; p++)
            in.read_plane_row(&plane_rows[size_t(p) * row_bytes], row_bytes, compression);
        // A mask plane follows the colour planes of every line; it is not used.
        if (masking == 1)
            in.read_plane_row(mask_row.data(), row_bytes, compression);

        for (uint32_t x = 0; x < width; x++) {
            const size_t byte = x / 8;
            // The leftmost pixel is the top bit of its byte: x = 10 is bit 5 of byte 1.
            const int bit = 7 - int(x % 8);
            uint32_t value = 0;
            // Going from the highest plane down leaves plane 0 in the lowest bit: with three
            // planes holding 1, 0, 1 the value is 5. Beyond 32 planes the highest ones are shifted
            // out.
            for (int p = planes - 1; p >= 0; p--)
                value = value << 1 | ((plane_rows[size_t(p) * row_bytes + byte] >> bit) & 1u);

            if (ham) {
                const uint32_t control = value / 16;
                // Multiplying by 17 spreads 0 to 15 evenly over 0 to 255. A value of 47 has
                // control 2 and level 255, so it sets red to full and keeps the held green and
                // blue.
                const int16_t level = int16_t((value % 16) * 17);
                if (control == 0) {
                    size_t index = value % 16;
                    // An index outside the palette, or a file with no palette, gives black.
                    held = index < palette.size() ? palette[index] : Image_Colour{0, 0, 0, 0};
                } else if (control == 1) {
                    held.Blue = level;
                } else if (control == 2) {
                    held.Red = level;
                } else if (control == 3) {
                    held.Green = level;
                }
                // Controls above 3 (more than 6 planes) keep the held colour.
                rows[0][x] = static_cast<unsigned char>(held.Red);
                rows[1][x] = static_cast<unsigned char>(held.Green);
                rows[2][x] = static_cast<unsigned char>(held.Blue);
            } else if (true_colour) {
                // Planes 0-7 are red, 8-15 green, 16-23 blue, each least
                // significant bit first.
                rows[0][x] = static_cast<unsigned char>(value & 0xff);
                rows[1][x] = static_cast<unsigned char>((value >> 8) & 0xff);
                rows[2][x] = static_cast<unsigned char>((value >> 16) & 0xff);
            } else {
                // This also catches a picture with neither palette, HAM nor 24 planes: its map
                // size is 0, so its first pixel fails here. A value that passes is below 256 and
                // fits the byte.
                if (value >= uint32_t(image->Colour_Map_Size))
                    Iff_Fail("Error - IFF Image Map Colour out of range\n");
                rows[0][x] = static_cast<unsigned char>(value);
            }
        }
    }
}
