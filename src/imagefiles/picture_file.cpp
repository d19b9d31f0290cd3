#include "imagefiles/picture_file.h"

#include <cerrno>
#include <cstring>

#include "scene/arena.h"

File_Ptr Open_Picture_File(const char *kind, const char *name, std::string &message)
{
    errno = 0;
    File_Ptr file = Locate_File(name, "rb");
    if (!file) {
        // A folder is passed over without a reason of the system's.
        const char *reason = errno != 0 ? std::strerror(errno) : "not a file";
        message = std::string("Cannot open ") + kind + " file " + name + ": " + reason + "\n";
    }
    return file;
}

std::string Unreadable_Picture(const char *kind, const char *name, const char *reason)
{
    return std::string("Cannot read ") + kind + " file " + name + ": " + reason + "\n";
}

bool Picture_Fits_Budget(double bytes)
{
    const Scene_Arena &arena = Scene_Records();
    return arena.Bytes <= arena.Budget && bytes <= double(arena.Budget - arena.Bytes);
}
