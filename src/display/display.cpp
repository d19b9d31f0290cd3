#include "display/display.h"

#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

#include <unistd.h>

#include "display/palette.h"
#include "display/preview.h"
#include "driver/console.h"
#include "driver/globals.h"
#include "render/keyboard.h"

int whichvga = 1, vga_512K = 0;
int svga_width = 640, svga_height = 480;
int screen_width, screen_height;
int lastx, lasty, lastline;

namespace {

using Clock = std::chrono::steady_clock;

std::unique_ptr<Preview> Screen;
// The mode's picture as the screen shows it, one 0x00RRGGBB word a pixel.
std::vector<std::uint32_t> Video_Memory;
// What each palette index looks like.
std::uint32_t Index_Pixel[256];
bool High_Colour;
char Palette;
// Picture rows changed since the last refresh (none when top > bottom).
int Dirty_Top = INT_MAX, Dirty_Bottom = -1;
Clock::time_point Last_Refresh;
unsigned Key_Polls;
// Image size over screen size, for shrinking.
double X_Ratio, Y_Ratio;
// The image line being plotted, the screen line it shows on, and whether
// it is dropped.
int Line_Y = -1, Screen_Line;
bool Line_Dropped;

void Refresh()
{
    if (Dirty_Top <= Dirty_Bottom)
        Screen->Show(Video_Memory.data(), Dirty_Top, Dirty_Bottom);
    Dirty_Top = INT_MAX;
    Dirty_Bottom = -1;
    Last_Refresh = Clock::now();
}

void Preview_Unavailable()
{
    Console_Print(stderr, "%s", "Preview unavailable: no window can be opened and there is no terminal to draw on;"
               " rendering goes on without it.\n");
}

// Detection: the host has no adapters to probe, only its preview.
bool Detect(bool pause)
{
    const char *name;
    if (Window_Available())
        name = "Preview window";
    else if (Terminal_Available())
        name = "Terminal preview";
    else
        return false;
    whichvga = HOST_ADAPTER;
    vga_512K = 1;
    Console_Print(stdout, "Display detected: (%c) %s Adapter", whichvga + '0', name);
    Console_Print(stdout, ", with %s 512K RAM\n", vga_512K == 1 ? ">=" : "<");
    if (pause) {
        std::fflush(stdout);
        const Clock::time_point start = Clock::now();
        while (Clock::now() - start < std::chrono::seconds(5))
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (vga_512K == 0)
        whichvga = 2;
    return true;
}

bool Console_Has_Keys() { return isatty(STDIN_FILENO) && tcgetpgrp(STDIN_FILENO) == getpgrp(); }

void Wait_For_Key(bool window)
{
    Keyboard_Session keys;
    if (window) {
        // Keys pressed while rendering do not answer the prompt.
        Screen->Poll();
        Screen->Take_Key();
    }
    for (;;) {
        if (window) {
            Screen->Poll();
            if (Screen->Take_Key() || Screen->Closed())
                return;
        }
        if (Key_Hit()) {
            // An extended key comes as 0 and then its code.
            if (Read_Key() == 0)
                Read_Key();
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

} // namespace

void display_init(int width, int height)
{
    Screen.reset();
    Video_Memory.clear();
    screen_width = width;
    screen_height = height;
    lastline = -1;
    lastx = -1;
    lasty = -1;

    if (DisplayFormat == '0' || DisplayFormat == '?') {
        if (!Detect(DisplayFormat == '?')) {
            Preview_Unavailable();
            return;
        }
    } else {
        whichvga = DisplayFormat - '0';
    }

    // A code without an adapter sets no mode: nothing is shown.
    const Display_Mode mode = Choose_Mode(whichvga, width, height, PaletteOption);
    if (mode.Mode_Number == 0)
        return;
    whichvga = mode.Code;
    svga_width = mode.Width;
    svga_height = mode.Height;

    Screen = Open_Window(svga_width, svga_height);
    if (!Screen)
        Screen = Open_Terminal(svga_width, svga_height);
    if (!Screen) {
        Preview_Unavailable();
        return;
    }
    Video_Memory.assign(static_cast<std::size_t>(svga_width) * static_cast<std::size_t>(svga_height), 0);

    Palette = PaletteOption;
    High_Colour = Palette == 'H';
    if (High_Colour) {
        if (whichvga == 4 || whichvga == 23)
            Console_Print(stdout, "High color display in mode 0x%02X\n",
                          mode.Mode_Number == 0x78 ? 0x2F : mode.Mode_Number);
    } else {
        palette_init(Palette);
        for (int i = 0; i < 256; i++)
            Index_Pixel[i] = Register_Pixel(Palette_Registers[i]);
    }
    X_Ratio = static_cast<double>(screen_width) / svga_width;
    Y_Ratio = static_cast<double>(screen_height) / svga_height;
    Line_Y = -1;
    // The cleared screen.
    Dirty_Top = 0;
    Dirty_Bottom = svga_height - 1;
    Refresh();
}

void display_plot(int x, int y, unsigned char r, unsigned char g, unsigned char b)
{
    if (!Screen)
        return;
    if (x == 0) {
        lastx = -1;
        lasty = lastline;
        if (Clock::now() - Last_Refresh >= std::chrono::milliseconds(Screen->Refresh_Interval()))
            Refresh();
    }
    // The screen line depends on y alone: worked out once a line.
    if (x == 0 || y != Line_Y) {
        Line_Y = y;
        Line_Dropped = false;
        Screen_Line = y;
        if (screen_height > svga_height) {
            Screen_Line = static_cast<int>(y / Y_Ratio);
            Line_Dropped = Screen_Line <= lasty;
        }
        if (Screen_Line < 0 || Screen_Line >= svga_height)
            Line_Dropped = true;
    }
    if (Line_Dropped)
        return;
    if (screen_height > svga_height)
        lastline = Screen_Line;
    int sx = x;
    if (screen_width > svga_width) {
        sx = static_cast<int>(x / X_Ratio);
        if (sx <= lastx)
            return;
        lastx = sx;
    }
    if (sx < 0 || sx >= svga_width)
        return;
    Video_Memory[static_cast<std::size_t>(Screen_Line) * static_cast<std::size_t>(svga_width) +
                 static_cast<std::size_t>(sx)] =
        High_Colour ? High_Colour_Pixel(High_Colour_Value(r, g, b)) : Index_Pixel[Palette_Index(Palette, r, g, b)];
    if (Screen_Line < Dirty_Top)
        Dirty_Top = Screen_Line;
    if (Screen_Line > Dirty_Bottom)
        Dirty_Bottom = Screen_Line;
}

void display_finished()
{
    if (Screen)
        Refresh();
    if (!(Options & PROMPTEXIT))
        return;
    Console_Print(stdout, "\a\a");
    std::fflush(stdout);
    // Wait only where a key can come from; a batch run goes straight on.
    const bool window = Screen && Screen->Is_Window();
    if (window || Console_Has_Keys())
        Wait_For_Key(window);
}

void display_close()
{
    Screen.reset();
    Video_Memory.clear();
    Video_Memory.shrink_to_fit();
}

bool display_key_hit()
{
    if (!Screen)
        return false;
    if ((++Key_Polls & 511) == 0)
        Screen->Poll();
    return Screen->Take_Key();
}
