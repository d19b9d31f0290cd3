#include "display/display.h"

// Until a preview back end exists the display shows nothing.
void display_init(int, int) {}
void display_plot(int, int, unsigned char, unsigned char, unsigned char) {}
void display_finished() {}
void display_close() {}
bool display_key_hit() { return false; }
