/*
 * Opens a picture file for whichever decoder is passed in, words its failures and checks a
 * picture's size against the scene's memory. Picture_Failure also empties the image, so it serves
 * once storing has begun.
 */
#include "imagefiles/picture_file.h"

#include <cerrno>
#include <cstring>

#include "imagefiles/image.h"
#include "scene/arena.h"

std::string Read_Picture_File(Image *image, const char *kind, const char *name, Picture_Decoder decode)
{
    // Cleared because a successful call need not reset errno, and an old value would pass for the
    // reason.
    errno = 0;
    File_Ptr file = Locate_File(name, "rb");
    if (!file) {
        // A folder is passed over without a reason of the system's.
        const char *reason = errno != 0 ? std::strerror(errno) : "not a file";
        return std::string("Cannot open ") + kind + " file " + name + ": " + reason + "\n";
    }
    return decode(image, name, file.get());
}

std::string Unreadable_Picture(const char *kind, const char *name, const char *reason)
{
    return std::string("Cannot read ") + kind + " file " + name + ": " + reason + "\n";
}

std::string Picture_Failure(Image *image, const char *kind, const char *name, const char *reason)
{
    std::string message = Unreadable_Picture(kind, name, reason);
    image->Start_Rows(0, 0, 0);
    image->Colour_Map_Size = 0;
    image->Image_Colour_Map.clear();
    return message;
}

bool Picture_Fits_Budget(double bytes)
{
    const Scene_Arena &arena = Scene_Records();
    // Tested before subtracting: an arena already over its budget refuses even a picture of 0
    // bytes.
    return arena.Bytes <= arena.Budget && bytes <= double(arena.Budget - arena.Bytes);
}
