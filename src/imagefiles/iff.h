// IFF ILBM pictures (palette, HAM6 and 24-bit) for image maps.
#pragma once

struct Image;

// Reads an ILBM picture (found through the library paths) into image: a
// palette picture for up to 8 planes with a colour map, a true-colour one
// for HAM and 24 planes. Every failure prints its message and ends the
// program with exit code 1.
void Read_Iff_Image(Image *image, const char *name);
