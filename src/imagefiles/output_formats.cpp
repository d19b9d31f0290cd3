/*
 * Looks up an output format by its letter in a constant table, scanning it in order and matching
 * case exactly; the row returned lives as long as the program, so callers never free it.
 */
#include "imagefiles/output_formats.h"

#include "imagefiles/exr.h"
#include "imagefiles/png.h"

namespace {

const Output_Format Formats[] = {
    {'t', Get_Targa_File_Handle, {""}, 1, true},
    {'d', Get_Dump_File_Handle, {""}, 1, true},
    {'r', Get_Raw_File_Handle, {".r8", ".g8", ".b8"}, 3, true},
    {'p', Get_Png_File_Handle, {""}, 1, true},
    // Band files hold the clipped colours only.
    {'e', Get_Exr_File_Handle, {""}, 1, false},
};

} // namespace

const Output_Format *Find_Output_Format(char letter)
{
    for (const Output_Format &f : Formats)
        if (f.Letter == letter)
            return &f;
    return nullptr;
}
