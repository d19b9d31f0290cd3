/*
 * Turns an image's pixels into what an old graphics adapter would display. Choose_Mode settles the
 * screen size from adapter code and image size, and palette_init loads the shared register table.
 * After that, Palette_Index sends each pixel to one of those registers, or High_Colour_Value packs
 * it into 15 bits, and Register_Pixel or High_Colour_Pixel widens the result for the preview.
 * palette_init and Palette_Index each hold half of the same index layout, so they must be given
 * the same option and be changed together.
 */
#include "display/palette.h"

#include <algorithm>
#include <cmath>

// The position is the adapter code, so the order must match the cases in Choose_Mode.
const char *const vga_names[NUMBER_OF_ADAPTERS] = {
    "",
    "Standard VGA",
    "Simulated SVGA",
    "Tseng Labs 3000 SVGA",
    "Tseng Labs 4000 SVGA",
    "AT&T VDC600 SVGA",
    "Oak Technologies SVGA",
    "Video 7 SVGA",
    "Video 7 Vega (Cirrus) VGA",
    "Paradise SVGA",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "Ahead Systems Ver. A SVGA",
    "Ahead Systems Ver. B SVGA",
    "Chips & Technologies SVGA",
    "ATI SVGA",
    "Everex SVGA",
    "Trident SVGA",
    "VESA Standard SVGA",
};

// display_init converts these into its own pixel table once, right after palette_init; a register
// changed later does not alter the preview until the next display_init.
Palette_Register Palette_Registers[256];

namespace {

// The standard interface lists every mode; each larger one is taken only
// while the smaller one was.
Display_Mode Vesa_Mode(int width, int height)
{
    // A 900 x 500 image passes all three tests up to 1024 x 768, the last because of its width,
    // and stops there.
    Display_Mode m{23, 0x100, 640, 400};
    if (height > 400) {
        m = {23, 0x101, 640, 480};
        if (height > 480 || width > 640) {
            m = {23, 0x103, 800, 600};
            if (height > 600 || width > 800) {
                m = {23, 0x105, 1024, 768};
                if (height > 768 || width > 1024)
                    m = {23, 0x107, 1280, 1024};
            }
        }
    }
    return m;
}

// Takes the first mode, smallest first, that holds the image. The 320 x 200 one is reached only
// with high colour, since Choose_Mode has already moved other small images to code 1.
Display_Mode Tseng_Mode(int code, int width, int height, bool high_colour)
{
    Display_Mode m;
    if (width <= 320 && height <= 200)
        m = {code, 0x13, 320, 200};
    else if (width <= 640 && height <= 350)
        m = {code, 0x2D, 640, 350};
    else if (width <= 640 && height <= 400 && code == 4)
        m = {code, high_colour ? 0x78 : 0x2F, 640, 400};
    else if (width <= 640 && height <= 480)
        m = {code, 0x2E, 640, 480};
    else
        m = {code, 0x30, 800, 600};
    // Code 3 ends at 800 x 600; code 4 goes one size up, but not in high colour. Larger images are
    // shrunk by display_plot.
    if (code == 4 && (height > 600 || width > 800))
        m = high_colour ? Display_Mode{code, 0x30, 800, 600} : Display_Mode{code, 0x38, 1024, 768};
    return m;
}

} // namespace

Display_Mode Choose_Mode(int code, int width, int height, char palette_option)
{
    const bool high_colour = palette_option == 'H';
    if (code < 0 || code >= NUMBER_OF_ADAPTERS)
        return {code, 0, 0, 0};
    if (code == 8)
        code = 2;
    // One small side is enough: 1000 x 200 also gets the 320 x 200 mode.
    if ((height <= 200 || width <= 320) && !high_colour)
        code = 1;
    switch (code) {
    case 2:
        return {code, 0x13, 360, 480};
    case 3:
    case 4:
        return Tseng_Mode(code, width, height, high_colour);
    case 5:
        return {code, 0x5E, 640, 400};
    case 6:
        return {code, 0x53, 640, 480};
    case 7:
        return {code, 0x67, 640, 480};
    case 9:
        return {code, 0x5F, 640, 480};
    case 17:
    case 18:
        return {code, 0x61, 640, 480};
    case 19:
        return height <= 400 ? Display_Mode{code, 0x78, 640, 400} : Display_Mode{code, 0x79, 640, 480};
    case 20:
        return {code, 0x62, 640, 480};
    case 21:
        return {code, 0x30, 640, 480};
    case 22:
        return {code, 0x5D, 640, 480};
    case 23:
        return Vesa_Mode(width, height);
    default: // 1 and the codes without an adapter (and 0, not resolved)
        return {code, 0x13, 320, 200};
    }
}

void set_palette_register(int index, int r, int g, int b)
{
    // Masking wraps and does not clamp: a component of 64 becomes 0.
    Palette_Registers[index & 255] = {static_cast<unsigned char>(r & 63), static_cast<unsigned char>(g & 63),
                                      static_cast<unsigned char>(b & 63)};
}

void palette_init(char palette_option)
{
    for (int i = 0; i < 256; i++)
        set_palette_register(i, 0, 0, 0);
    switch (palette_option) {
    case 'H':
        break;
    case 'G':
        for (int i = 1; i < 64; i++)
            set_palette_register(i, i, i, i);
        for (int i = 64; i < 256; i++)
            set_palette_register(i, 63, 63, 63);
        break;
    // Three bits of red, three of green, two of blue; the factors 9 and 21 bring the top levels 7
    // and 3 to exactly 63.
    case '3':
        for (int r = 0; r < 8; r++)
            for (int g = 0; g < 8; g++)
                for (int b = 0; b < 4; b++)
                    set_palette_register(32 * r + 4 * g + b, 9 * r, 9 * g, 21 * b);
        break;
    // Four banks of 64: bit 0x40 means full saturation, bit 0x80 full value. Slot 0 of each bank
    // holds a grey, so hues start at slot 1, 5.625 degrees apart.
    default:
        set_palette_register(0, 0, 0, 0);
        set_palette_register(64, 63, 63, 63);
        set_palette_register(128, 31, 31, 31);
        set_palette_register(192, 48, 48, 48);
        for (int i = 1; i < 64; i++) {
            double h = i * 360.0 / 64.0;
            unsigned char r, g, b;
            hsv_to_rgb(h, 0.5, 0.5, r, g, b);
            set_palette_register(i, r, g, b);
            hsv_to_rgb(h, 1.0, 0.5, r, g, b);
            set_palette_register(64 + i, r, g, b);
            hsv_to_rgb(h, 0.5, 1.0, r, g, b);
            set_palette_register(128 + i, r, g, b);
            hsv_to_rgb(h, 1.0, 1.0, r, g, b);
            set_palette_register(192 + i, r, g, b);
        }
    }
}

void hsv_to_rgb(double h, double s, double v, unsigned char &r, unsigned char &g, unsigned char &b)
{
    // 360 would give sector 6, which the switch turns black.
    if (h == 360.0)
        h = 0.0;
    h = h / 60.0;
    double i = std::floor(h);
    double f = h - i;
    double p = v * (1 - s);
    double q = v * (1 - s * f);
    double t = v * (1 - s * (1 - f));
    double rr, gg, bb;
    // For h = 90 and s = v = 1, the sector is 1 and f is 0.5, giving 0.5, 1, 0 and so 31, 63, 0.
    switch (static_cast<int>(i)) {
    case 0:
        rr = v, gg = t, bb = p;
        break;
    case 1:
        rr = q, gg = v, bb = p;
        break;
    case 2:
        rr = p, gg = v, bb = t;
        break;
    case 3:
        rr = p, gg = q, bb = v;
        break;
    case 4:
        rr = t, gg = p, bb = v;
        break;
    case 5:
        rr = v, gg = p, bb = q;
        break;
    default:
        rr = gg = bb = 0.0;
    }
    r = static_cast<unsigned char>(rr * 63.0);
    g = static_cast<unsigned char>(gg * 63.0);
    b = static_cast<unsigned char>(bb * 63.0);
}

void rgb_to_hsv(unsigned char r, unsigned char g, unsigned char b, double &h, double &s, double &v)
{
    double rr = r / 255.0, gg = g / 255.0, bb = b / 255.0;
    double max = std::max({rr, gg, bb});
    double min = std::min({rr, gg, bb});
    v = max;
    s = max != 0.0 ? (max - min) / max : 0.0;
    // Greys and black leave here, as max equals min and the divisions below would be by zero.
    if (s == 0.0) {
        h = 0.0;
        return;
    }
    double rc = (max - rr) / (max - min);
    double gc = (max - gg) / (max - min);
    double bc = (max - bb) / (max - min);
    // Later tests override earlier ones where two components tie for the
    // maximum.
    if (rr == max)
        h = gg == min ? 5 + bc : 1 - gc;
    if (gg == max)
        h = bb == min ? 1 + rc : 3 - bc;
    if (bb == max)
        h = rr == min ? 3 + gc : 5 - rc;
    h *= 60;
}

unsigned char Palette_Index(char palette_option, unsigned char r, unsigned char g, unsigned char b)
{
    switch (palette_option) {
    case 'G':
        // Green alone picks the grey, 0 to 63.
        return g / 4;
    case '3':
        // The divisions truncate, so only 255 reaches a top level. 255, 128, 100 gives levels 7,
        // 3, 1 and index 224 + 12 + 1 = 237.
        return static_cast<unsigned char>(32 * (r * 7 / 255) + 4 * (g * 7 / 255) + b * 3 / 255);
    default: {
        double h, s, v;
        rgb_to_hsv(r, g, b, h, s, v);
        // Too little colour for a hue: use the bank's grey slots. A grey of 200 has v = 0.78 and
        // takes 192.
        if (s < 0.2) {
            if (v < 0.25)
                return 0;
            if (v > 0.8)
                return 64;
            if (v > 0.5)
                return 192;
            return 128;
        }
        int index = static_cast<int>(64.0 * h / 360.0);
        // Slot 0 is a grey, so the reddest hues move up to 1.
        if (index == 0)
            index = 1;
        // A hue of 360 gives 64, which would spill into the bank bits; pure red thus ends at 63 +
        // 128 + 64 = 255.
        if (index > 63)
            index = 63;
        if (v > 0.5)
            index |= 0x80;
        if (s > 0.5)
            index |= 0x40;
        return static_cast<unsigned char>(index);
    }
    }
}

unsigned High_Colour_Value(unsigned char r, unsigned char g, unsigned char b)
{
    // 255, 128, 0 packs to 0x7E00, which High_Colour_Pixel shows as 0xFF8400.
    return ((r & 248u) << 7) | ((g & 248u) << 2) | (b >> 3);
}

namespace {
// Repeating the top bits at the bottom makes 63 widen to 255; a plain shift would stop at 252.
std::uint32_t Widen_6(unsigned c) { return (c << 2) | (c >> 4); }
std::uint32_t Widen_5(unsigned c) { return (c << 3) | (c >> 2); }
} // namespace

std::uint32_t Register_Pixel(const Palette_Register &p)
{
    return Widen_6(p.Red) << 16 | Widen_6(p.Green) << 8 | Widen_6(p.Blue);
}

std::uint32_t High_Colour_Pixel(unsigned value)
{
    return Widen_5((value >> 10) & 31) << 16 | Widen_5((value >> 5) & 31) << 8 | Widen_5(value & 31);
}
