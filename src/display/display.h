// The preview display: shows the picture while it is traced.
#pragma once

void display_init(int width, int height);
void display_plot(int x, int y, unsigned char r, unsigned char g, unsigned char b);
void display_finished();
void display_close();
