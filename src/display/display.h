// The preview display: shows the picture while it is traced, in a window
// or, failing that, on the terminal.
#pragma once

void display_init(int width, int height);
// One store per pixel; the preview catches up in batches. Pixels come in
// line order, each line from x = 0.
void display_plot(int x, int y, unsigned char r, unsigned char g, unsigned char b);
void display_finished();
void display_close();
// True when a key was pressed in the preview window since the last call
// (the early-exit test polls it beside the terminal's own key test).
bool display_key_hit();

// The adapter code in use, whether it has 512K (the host preview always
// does), the size of its mode, the image size given to display_init, and
// the last screen column and line drawn (for shrinking).
extern int whichvga, vga_512K;
extern int svga_width, svga_height;
extern int screen_width, screen_height;
extern int lastx, lasty, lastline;
