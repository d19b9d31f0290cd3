// The picture formats a scene may name beside the core's GIF, IFF, DUMP and
// POT: PNG "file" and JPEG "file", in image, bump, gouge and material maps
// and height fields. The words are the additions' (see Addition_Word).
#pragma once

#include <string>

struct Image;

using Picture_Reader = std::string (*)(Image *image, const char *name);

// The reader of the format the current token names, or nullptr.
Picture_Reader Named_Picture_Reader();
// Reads the file name that follows (a string) and the picture it names; a
// picture that cannot be read is an error in the scene, with the reader's
// message.
void Read_Named_Picture(Picture_Reader reader, Image *image);
