// JPEG pictures for image, bump, gouge and material maps and height fields.
#pragma once

#include <string>

struct Image;

// Reads the JPEG picture name (found through the library paths) into image:
// a picture without a palette, decoded by libjpeg with its default settings
// (as djpeg decodes it); a grey picture gives the same red, green and blue.
// A file libjpeg finds corrupt or cut short is a failure, not a picture
// padded with grey. Returns "" or the message of the failure, which names
// the file and the reason; image is then left with no picture.
std::string Read_Jpeg_Image(Image *image, const char *name);
