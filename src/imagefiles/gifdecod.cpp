#include "imagefiles/gifdecod.h"

#include <algorithm>
#include <vector>

namespace {

constexpr int MAX_CODES = 4096;
constexpr int MAX_CODE_WIDTH = 12;

// Codes are packed least significant bit first into sub-blocks of at most
// 255 bytes, each after its length byte.
class Code_Reader {
  public:
    explicit Code_Reader(Gif_Decoder_Io &io) : Io(io) {}
    // The next code of the given width, or -1 once the data has ended (an
    // empty sub-block).
    int get_next_code(int width)
    {
        while (Bits_Held < width) {
            if (Bytes_Left == 0) {
                if (Ended)
                    return -1;
                Bytes_Left = Io.get_byte();
                if (Bytes_Left == 0) {
                    Ended = true;
                    return -1;
                }
            }
            Bits |= uint32_t(Io.get_byte()) << Bits_Held;
            Bits_Held += 8;
            Bytes_Left--;
        }
        int code = int(Bits & ((1u << width) - 1));
        Bits >>= width;
        Bits_Held -= width;
        return code;
    }

  private:
    Gif_Decoder_Io &Io;
    uint32_t Bits = 0;
    int Bits_Held = 0;
    int Bytes_Left = 0;
    bool Ended = false;
};

} // namespace

int decoder(Gif_Decoder_Io &io, int line_width)
{
    const int size = io.get_byte();
    if (size < 2 || size > 9)
        return GIF_BAD_CODE_SIZE;

    const int clear_code = 1 << size;
    const int end_code = clear_code + 1;
    const int first_free = clear_code + 2;
    int width = size + 1;
    int slot = first_free;
    int top_slot = 1 << width;

    // 16-bit entries: with a code size of 9 the root values reach 511,
    // beyond any palette, and must stay visible as such to out_line.
    std::vector<uint16_t> suffix(MAX_CODES), prefix(MAX_CODES), stack(MAX_CODES);
    std::vector<uint16_t> line(size_t(std::max(line_width, 1)));
    int filled = 0;
    int status = 0; // a negative status from out_line ends the decoding at once

    auto emit = [&](uint16_t pixel) {
        if (line_width <= 0)
            return;
        line[size_t(filled++)] = pixel;
        if (filled == line_width) {
            filled = 0;
            status = io.out_line(line.data(), line_width);
        }
    };
    int chain_status = 0;

    Code_Reader reader(io);
    int previous_code = 0, first_byte = 0;
    // The data need not begin with a clear code: the start is treated like
    // the point just after one, so the first code adds no table entry.
    bool after_clear = true;

    while (status >= 0) {
        int c = reader.get_next_code(width);
        if (c < 0 || c == end_code)
            break;
        if (c == clear_code) {
            width = size + 1;
            slot = first_free;
            top_slot = 1 << width;
            after_clear = true;
            continue;
        }
        if (after_clear) {
            if (c >= slot)
                c = 0;
            previous_code = first_byte = c;
            after_clear = false;
            emit(uint16_t(c));
            continue;
        }

        int sp = 0;
        int k = c;
        if (k >= slot) {
            stack[size_t(sp++)] = uint16_t(first_byte);
            k = previous_code;
        }
        // Corrupt data can chain codes in a loop; no real string is longer
        // than the table.
        while (k >= first_free) {
            if (sp >= MAX_CODES - 1) {
                chain_status = GIF_BAD_CODE_CHAIN;
                break;
            }
            stack[size_t(sp++)] = suffix[size_t(k)];
            k = prefix[size_t(k)];
        }
        if (chain_status < 0)
            break;
        stack[size_t(sp++)] = uint16_t(k);

        if (slot < top_slot) {
            first_byte = k;
            suffix[size_t(slot)] = uint16_t(k);
            prefix[size_t(slot)] = uint16_t(previous_code);
            slot++;
            previous_code = c;
        }
        if (slot >= top_slot && width < MAX_CODE_WIDTH) {
            top_slot <<= 1;
            width++;
        }
        while (sp > 0 && status >= 0)
            emit(stack[size_t(--sp)]);
    }

    if (status < 0)
        return status;
    if (filled > 0)
        status = io.out_line(line.data(), filled);
    return status < 0 ? status : chain_status;
}
