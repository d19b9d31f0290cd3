// What the PNG and JPEG picture readers share: opening the file and the
// wording of their messages, each naming the file and the reason.
#pragma once

#include <cstdio>
#include <string>

#include "driver/options.h"

struct Image;

// A picture file read: name opened through the library paths for reading
// as bytes and handed to decode, whose message (empty when the picture is
// stored) is the reading's. When nothing opens, the message is "Cannot
// open <kind> file <name>: <reason>\n".
using Picture_Decoder = std::string (*)(Image *image, const char *name, std::FILE *file);
std::string Read_Picture_File(Image *image, const char *kind, const char *name, Picture_Decoder decode);
// "Cannot read <kind> file <name>: <reason>\n".
std::string Unreadable_Picture(const char *kind, const char *name, const char *reason);
// The same message for a picture that was being stored: image is left
// with no picture (no rows, no palette).
std::string Picture_Failure(Image *image, const char *kind, const char *name, const char *reason);
// Whether a picture of this many bytes fits in what is left of the scene's
// memory budget (see Scene_Arena). Asked before decoding: a file of a few
// bytes may claim a picture of gigabytes (and decode as flat colour).
bool Picture_Fits_Budget(double bytes);
