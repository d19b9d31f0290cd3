// Shared by the fuzz targets: the readers take a file name, so each input is
// written to one scratch file first; afterwards every row pointer of the
// picture is touched, so that a bad one shows up under AddressSanitizer.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "driver/error.h"
#include "imagefiles/image.h"

inline const std::string &Fuzz_File_Name()
{
    static const std::string name = (access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") +
                                    std::string("/tavix_fuzz_") + std::to_string(getpid());
    return name;
}

template <class Reader> int Fuzz_Reader(Reader reader, const uint8_t *data, size_t size)
{
    const std::string &name = Fuzz_File_Name();
    if (std::FILE *f = std::fopen(name.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    Image image;
    try {
        reader(&image, name.c_str());
    } catch (const Fatal_Error &) {
        return 0;
    }
    volatile unsigned sum = 0;
    const size_t width = image.Pixel_Width > 0 ? size_t(image.Pixel_Width) : 0;
    for (unsigned char *row : image.Rows)
        if (width > 0)
            sum = sum + row[0] + row[width - 1];
    // Palette pictures: the end pixels of every row are palette indices.
    if (image.Colour_Map_Size > 0 && width > 0)
        for (unsigned char *row : image.Rows)
            sum = sum + unsigned(image.Image_Colour_Map.at(row[0]).Red) +
                  unsigned(image.Image_Colour_Map.at(row[width - 1]).Red);
    return 0;
}
