#include "fuzz_file.h"
#include "imagefiles/gif.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    return Fuzz_Reader(Read_Gif_Image, data, size);
}
