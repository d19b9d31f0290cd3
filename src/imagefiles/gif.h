// GIF pictures (87a and 89a) for image maps and height fields.
#pragma once

struct Image;

// Reads the first picture of a GIF file (found through the library paths)
// into image: a palette picture. Every failure prints its message and ends
// the program with exit code 1. A file without a picture leaves the picture
// fields untouched; rows the data never reached are zero.
void Read_Gif_Image(Image *image, const char *name);
