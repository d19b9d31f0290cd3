// The output formats by their letter (option f).
#pragma once

#include <memory>

#include "imagefiles/file_handle.h"

struct Output_Format {
    char Letter;
    std::unique_ptr<File_Handle> (*Make)();
    // The files written for an output name: the name with each of these
    // endings (the raw format writes three files, the others the name).
    const char *Endings[3];
    int File_Count;
    // Whether band files can hold a picture of this format: its bytes come
    // from the clipped colours the renderer writes.
    bool Bands;
};

// Null for a letter that names no format.
const Output_Format *Find_Output_Format(char letter);
