// The GIF picture reader, and the picture in maps and a height field.
#include "fuzz_file.h"
#include "imagefiles/gif.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    return fuzz::Picture_Input(Read_Gif_Image, "GIF", data, size);
}
