// Shared by the fuzz targets. The readers and the program take file names,
// so each input is written to a scratch file first; the program runs in this
// process through Tavix_Main, as from the command line, on pictures of a few
// pixels.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "driver/error.h"
#include "driver/options.h"
#include "driver/tavix.h"
#include "imagefiles/image.h"
#include "language/parse.h"
#include "scene/arena.h"

namespace fuzz {

// A folder of this process's own, in memory where the system has one.
inline const std::string &Scratch_Dir()
{
    static const std::string dir = [] {
        std::string d = (access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") + std::string("/tavix_fuzz_") +
                        std::to_string(getpid()) + "/";
        mkdir(d.c_str(), 0700);
        return d;
    }();
    return dir;
}

inline std::string Scratch(const std::string &name) { return Scratch_Dir() + name; }

inline void Write(const std::string &path, const uint8_t *data, size_t size)
{
    if (std::FILE *f = std::fopen(path.c_str(), "wb")) {
        if (size > 0)
            std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
}

inline void Write(const std::string &path, const std::string &text)
{
    Write(path, reinterpret_cast<const uint8_t *>(text.data()), text.size());
}

inline std::string Read(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Once per process: limits that keep every input quick and within the
// fuzzer's memory limit (a scene of 64 MiB, inputs of 1 MiB: an include of
// /dev/zero ends at once), and no options from the environment.
inline void Set_Limits()
{
    static const bool done = [] {
        Scene_Records().Budget = size_t(64) << 20;
        Largest_Input_File = uint64_t(1) << 20;
        unsetenv("TAVIXOPT");
        unsetenv("DISPLAY");
        return true;
    }();
    (void)done;
}

// Runs tavix with the option words (the program's name is added) and
// returns its exit code; the scene it read is freed.
inline int Run(std::vector<std::string> words)
{
    Set_Limits();
    words.insert(words.begin(), "tavix");
    std::vector<char *> argv;
    for (std::string &w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    int code = Tavix_Main(int(words.size()), argv.data());
    Terminate_Tokenizer();
    Free_Scene();
    return code;
}

// Reads the input as a picture with the reader; afterwards every row
// pointer of the picture is touched, so that a bad one shows up under the
// address sanitizer. True when the reader took the picture.
template <class Reader> bool Read_Picture(Reader reader, const std::string &name)
{
    Set_Limits();
    bool read = true;
    {
        Image image;
        try {
            reader(&image, name.c_str());
        } catch (const Fatal_Error &) {
            read = false;
        }
        volatile unsigned sum = 0;
        const size_t width = image.Pixel_Width > 0 ? size_t(image.Pixel_Width) : 0;
        for (unsigned char *row : image.Rows)
            if (width > 0)
                sum = sum + row[0] + row[width - 1];
        // Palette pictures: the end pixels of every row are palette indices.
        if (read && image.Colour_Map_Size > 0 && width > 0)
            for (unsigned char *row : image.Rows)
                sum = sum + unsigned(image.Image_Colour_Map.at(row[0]).Red) +
                      unsigned(image.Image_Colour_Map.at(row[width - 1]).Red);
    }
    Free_Scene();
    return read;
}

// A picture reader's target: the input read as a picture of the kind
// (GIF, IFF, DUMP, PNG, JPEG), then, when it reads, used by a tiny render as
// an image map, a bump map, a material map and (height fields take GIF, PNG
// and JPEG) a height field.
template <class Reader> int Picture_Input(Reader reader, const char *kind, const uint8_t *data, size_t size)
{
    const std::string picture = Scratch("picture");
    Write(picture, data, size);
    if (!Read_Picture(reader, picture))
        return 0;
    const std::string file = std::string(kind) + " \"" + picture + "\"";
    const std::string scene = Scratch("maps.dat");
    Write(scene, "VIEW_POINT LOCATION <0 0.5 -4> LOOK_AT <0 0 0> END_VIEW_POINT\n"
                 "OBJECT SPHERE <0 5 -5> 0.1 END_SPHERE LIGHT_SOURCE COLOUR RED 1 GREEN 1 BLUE 1 END_OBJECT\n"
                 "OBJECT SPHERE <-1 0 0> 1 END_SPHERE TEXTURE IMAGEMAP 1 " + file +
                     " INTERPOLATE 2 END_MAP END_TEXTURE END_OBJECT\n"
                     "OBJECT PLANE <0 0 1> 2 END_PLANE TEXTURE COLOUR RED 1 BUMPMAP " + file +
                     " BUMPSIZE 2 END_MAP END_TEXTURE END_OBJECT\n"
                     "OBJECT SPHERE <1 0 0> 1 END_SPHERE TEXTURE MATERIAL_MAP " + file +
                     " TEXTURE COLOUR RED 1 END_TEXTURE TEXTURE COLOUR BLUE 1 END_TEXTURE END_MATERIAL_MAP"
                     " END_TEXTURE END_OBJECT\n" +
                     (std::string(kind) != "IFF" && std::string(kind) != "DUMP" ? "OBJECT HEIGHT_FIELD " + file +
                                                       " END_HEIGHT_FIELD SCALE <0.01 0.004 0.01>"
                                                       " TRANSLATE <-1 -1 -1> END_OBJECT\n"
                                                 : ""));
    Run({"+i" + scene, "+w5", "+h4", "+a", "-j", "-u"});
    return 0;
}

} // namespace fuzz
