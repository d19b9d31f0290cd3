// The LZW decoder of GIF image data.
#pragma once

#include <cstdint>

// What the decoder reads from and writes to.
struct Gif_Decoder_Io {
    virtual ~Gif_Decoder_Io() = default;
    // The next byte of the file, 0 to 255 (does not return at end of file).
    virtual int get_byte() = 0;
    // A finished line of count pixel values (a partly filled last line has
    // fewer than the line width). 0, or a negative status that stops the
    // decoder.
    virtual int out_line(const uint16_t *pixels, int count) = 0;
};

enum {
    GIF_BAD_CODE_SIZE = -20,
    // A code chain longer than any table can hold: the data is corrupt.
    GIF_BAD_CODE_CHAIN = -21,
};

// Decodes one image data stream (the minimum code size byte, then the data
// sub-blocks up to the end code or an empty sub-block), handing each line of
// line_width pixels to out_line. Returns 0 or a negative status.
int decoder(Gif_Decoder_Io &io, int line_width);
