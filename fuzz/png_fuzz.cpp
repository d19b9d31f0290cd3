// The PNG picture reader, and the picture in maps and a height field.
#include "fuzz_file.h"
#include "imagefiles/png_image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    auto reader = [](Image *image, const char *name) {
        if (!Read_Png_Image(image, name).empty())
            Fatal(1);
    };
    return fuzz::Picture_Input(reader, "PNG", data, size);
}
