// The places a preview can be shown: a window, or the terminal. Both show
// the mode's picture held by the display (one 0x00RRGGBB word per pixel,
// row after row) and only read it.
#pragma once

#include <cstdint>
#include <memory>

class Preview {
  public:
    virtual ~Preview() = default;
    // Shows rows top to bottom (inclusive) of the picture.
    virtual void Show(const std::uint32_t *pixels, int top, int bottom) = 0;
    // Handles what happened to the preview meanwhile (key presses, the
    // window being uncovered); cheap enough to call every few hundred
    // pixels.
    virtual void Poll() {}
    // True once after each key pressed in the preview itself (only a
    // window has keys of its own; the terminal's keys are the console's).
    virtual bool Take_Key() { return false; }
    // True when the user closed the preview.
    virtual bool Closed() const { return false; }
    virtual bool Is_Window() const = 0;
    // Shortest time between two refreshes while rendering, in milliseconds.
    virtual int Refresh_Interval() const = 0;
};

// Whether a window can be opened at all (a display server is reachable and
// the program was built with window support). Leaves the window system
// ready for Open_Window.
bool Window_Available();
// A window of width x height, or null when none can be opened.
std::unique_ptr<Preview> Open_Window(int width, int height);

// Whether the program has a controlling terminal of its own that can show
// colours (not a dumb terminal, and not when running in the background).
bool Terminal_Available();
// A picture of width x height drawn at the bottom of the controlling
// terminal, shrunk to fit it; null when there is no such terminal or it is
// too small. The picture is wiped when the preview goes.
std::unique_ptr<Preview> Open_Terminal(int width, int height);
