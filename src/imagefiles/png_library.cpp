#include "imagefiles/png_library.h"

#include <cstdio>

void Png_Error_Jump(png_structp png, png_const_charp message)
{
    if (auto *record = static_cast<Png_Error_Record *>(png_get_error_ptr(png)))
        std::snprintf(record->Message, sizeof record->Message, "%s", message != nullptr ? message : "");
    png_longjmp(png, 1);
}

void Png_Warning_Ignore(png_structp, png_const_charp) {}
