// The preview display: shows the picture while it is traced.
#pragma once

void display_init(int width, int height);
// One store per pixel; the preview catches up in batches.
void display_plot(int x, int y, unsigned char r, unsigned char g, unsigned char b);
void display_finished();
void display_close();
// True when a key was pressed in the preview window since the last call
// (the early-exit test polls it beside the terminal's own key test).
bool display_key_hit();
