// What the preview shows, independent of where it is shown: the adapters
// and their graphics modes, the palettes, the colour conversions and the
// rule that shrinks a large image onto a smaller screen.
#pragma once

#include <cstdint>

constexpr int NUMBER_OF_ADAPTERS = 24;
// Adapter names by code; codes 0 and 10 to 16 have none.
extern const char *const vga_names[NUMBER_OF_ADAPTERS];

// The code detection reports for this host's preview: the standard
// interface, whose modes follow the image size up to 1280 x 1024 and which
// can show high colour.
constexpr int HOST_ADAPTER = 23;

// A graphics mode: its number (0 when the code names no adapter and no
// mode is set) and its size. Code is the adapter code after the size rules
// (8 shows as 2; small images use 1 unless high colour is asked for).
struct Display_Mode {
    int Code;
    int Mode_Number;
    int Width, Height;
};

// The mode an adapter code uses for an image of width x height. Codes
// outside 0 to 23 name no adapter. Code 0 (detect) must be resolved first.
Display_Mode Choose_Mode(int code, int width, int height, char palette_option);

// Palette registers hold 6-bit components (0 to 63).
struct Palette_Register {
    unsigned char Red, Green, Blue;
};
extern Palette_Register Palette_Registers[256];

void set_palette_register(int index, int r, int g, int b);
// Loads the palette of the palette option ('G', '3', or any other for the
// HSV palette); 'H' has none. Registers not set by a palette are black.
void palette_init(char palette_option);

// h in degrees, s and v 0 to 1; r, g, b 0 to 63.
void hsv_to_rgb(double h, double s, double v, unsigned char &r, unsigned char &g, unsigned char &b);
// r, g, b 0 to 255; h in degrees (0 to 360), s and v 0 to 1.
void rgb_to_hsv(unsigned char r, unsigned char g, unsigned char b, double &h, double &s, double &v);

// The palette index of a pixel under the palette option (not 'H').
unsigned char Palette_Index(char palette_option, unsigned char r, unsigned char g, unsigned char b);
// The 15-bit high-colour value of a pixel (5 bits each of red, green, blue).
unsigned High_Colour_Value(unsigned char r, unsigned char g, unsigned char b);

// What the screen shows, as 0x00RRGGBB: a palette register with its 6-bit
// components widened to 8 bits, and a high-colour value widened likewise.
std::uint32_t Register_Pixel(const Palette_Register &p);
std::uint32_t High_Colour_Pixel(unsigned value);

// The screen line (or column) that image line i falls on when an image of
// image_size lines is shown on screen_size lines: trunc(i / (image_size /
// screen_size)) when the image is larger, i itself otherwise. Each screen
// line shows the first image line that falls on it.
inline int Shrunk(int i, int image_size, int screen_size)
{
    if (image_size <= screen_size)
        return i;
    return static_cast<int>(i / (static_cast<double>(image_size) / screen_size));
}
