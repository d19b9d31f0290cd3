// The JPEG picture reader, and the picture in maps and a height field.
#include "fuzz_file.h"
#include "imagefiles/jpeg_image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    auto reader = [](Image *image, const char *name) {
        if (!Read_Jpeg_Image(image, name).empty())
            Fatal(1);
    };
    return fuzz::Picture_Input(reader, "JPEG", data, size);
}
