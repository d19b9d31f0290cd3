// Shared by the targets that continue a render (+c) from an output file
// whose format records its own size (PNG, OpenEXR): the input is the file.
// Files of more than a few pixels are passed over (rendering them is only
// slow). A file that is any start of the finished picture's file, as a
// killed render leaves one, must be continued to exactly that file.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "fuzz_file.h"
#include "imagefiles/file_handle.h"

namespace fuzz {

inline int Continue_Output(char format, std::unique_ptr<File_Handle> (*make)(), const uint8_t *data, size_t size)
{
    Set_Limits();
    const std::string name = Scratch("continued");
    Write(name, data, size);
    // The size the file gives: the continued render takes it.
    int width = 4, height = 3;
    {
        std::unique_ptr<File_Handle> handle = make();
        if (handle->Methods->Open_File(handle.get(), name, width, height, 0, READ_MODE) == 1 &&
            (width < 1 || height < 1 || long(width) * height > 64))
            return 0;
        handle->Methods->Close_File(handle.get());
    }
    // The reading may have written nothing: the file is still the input.
    Write(name, data, size);

    const std::string scene = Scratch("ball.dat");
    Write(scene, "VIEW_POINT LOCATION <0 0 -3> END_VIEW_POINT\n"
                 "OBJECT SPHERE <0 0 0> 1 END_SPHERE TEXTURE CHECKER COLOUR RED 1 COLOUR BLUE 5 "
                 "SCALE <0.3 0.3 0.3> END_TEXTURE END_OBJECT\n"
                 "OBJECT SPHERE <0 3 -3> 0.1 END_SPHERE LIGHT_SOURCE COLOUR RED 1 GREEN 1 BLUE 1 END_OBJECT\n");
    const std::vector<std::string> words = {"+i" + scene, "+w" + std::to_string(width), "+h" + std::to_string(height),
                                            std::string("+f") + format, "-j"};
    std::vector<std::string> continued = words;
    continued.insert(continued.end(), {"+c", "+o" + name});
    if (Run(continued) != 0 || size == 0)
        return 0;

    // The same picture rendered in one go.
    const std::string whole = Scratch("whole");
    std::vector<std::string> fresh = words;
    fresh.push_back("+o" + whole);
    if (Run(fresh) != 0)
        return 0;
    const std::string expected = Read(whole), given(reinterpret_cast<const char *>(data), size);
    if (expected.compare(0, given.size(), given) != 0)
        return 0;
    if (Read(name) != expected) {
        std::fprintf(stderr, "\nA continued file is not the picture rendered in one go\n");
        std::abort();
    }
    return 0;
}

} // namespace fuzz
