// PNG pictures for image, bump, gouge and material maps and height fields.
#pragma once

#include <string>

struct Image;

// Reads the PNG picture name (found through the library paths) into image:
// a palette picture when the file has a palette (one index a pixel, below
// the palette's size), otherwise a picture without one (a grey picture
// gives the same red, green and blue). 16-bit samples are scaled to 8 bits;
// transparency and the file's gamma are not used. Returns "" or the message
// of the failure, which names the file and the reason; image is then left
// with no picture.
std::string Read_Png_Image(Image *image, const char *name);
