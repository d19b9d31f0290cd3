// Continuing an OpenEXR render (+c) from its file (see output_continue.h).
#include "imagefiles/exr.h"
#include "output_continue.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    return fuzz::Continue_Output('e', Get_Exr_File_Handle, data, size);
}
