// Continuing a PNG render (+c) from its file (see output_continue.h).
#include "imagefiles/png.h"
#include "output_continue.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    return fuzz::Continue_Output('p', Get_Png_File_Handle, data, size);
}
