// Continuing an interrupted render (+c) from an output file: the first byte
// of the input picks the format (Targa, dump or raw, the raw planes all
// given the same bytes) and anti-aliasing, the rest is the file. Files of
// more than a few pixels are passed over (rendering them is only slow).
// Without anti-aliasing a file whose lines are the first lines of the
// finished picture must be continued to exactly that picture.
#include <cstdio>
#include <cstdlib>

#include "fuzz_file.h"

namespace {

// The picture size a Targa or dump header holds.
bool Header_Size(char format, const uint8_t *file, size_t size, int &width, int &height)
{
    const size_t at = format == 't' ? 12 : 0;
    if (size < at + 4)
        return false;
    width = file[at] + 256 * file[at + 1];
    height = file[at + 2] + 256 * file[at + 3];
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const char format = "tdr"[(data[0] & 3) % 3];
    const bool antialias = (data[0] & 4) != 0;
    const uint8_t *file = data + 1;
    const size_t file_size = size - 1;
    int width = 4, height = 3;
    if (format != 'r' && Header_Size(format, file, file_size, width, height) && long(width) * height > 64)
        return 0;

    const std::string scene = fuzz::Scratch("ball.dat");
    fuzz::Write(scene, "VIEW_POINT LOCATION <0 0 -3> END_VIEW_POINT\n"
                       "OBJECT SPHERE <0 0 0> 1 END_SPHERE TEXTURE CHECKER COLOUR RED 1 COLOUR BLUE 1 "
                       "SCALE <0.3 0.3 0.3> END_TEXTURE END_OBJECT\n"
                       "OBJECT SPHERE <0 3 -3> 0.1 END_SPHERE LIGHT_SOURCE COLOUR RED 1 GREEN 1 BLUE 1 "
                       "END_OBJECT\n");
    const std::string name = fuzz::Scratch("continued");
    const std::vector<std::string> files =
        format == 'r' ? std::vector<std::string>{name + ".r8", name + ".g8", name + ".b8"}
                      : std::vector<std::string>{name};
    for (const std::string &f : files)
        fuzz::Write(f, file, file_size);
    const std::vector<std::string> words = {"+i" + scene, "+w" + std::to_string(width), "+h" + std::to_string(height),
                                            std::string("+f") + format, antialias ? "+a" : "-a", "-j"};
    std::vector<std::string> continued = words;
    continued.insert(continued.end(), {"+c", "+o" + name});
    const int code = fuzz::Run(continued);
    if (antialias || format == 'r' || code != 0)
        return 0;

    // The same picture rendered in one go.
    const std::string whole = fuzz::Scratch("whole");
    std::vector<std::string> fresh = words;
    fresh.push_back("+o" + whole);
    if (fuzz::Run(fresh) != 0)
        return 0;
    const std::string expected = fuzz::Read(whole), given(reinterpret_cast<const char *>(file), file_size);
    // Whole lines of the finished picture, the header included.
    const size_t header = format == 't' ? 18 : 4, line = size_t(width) * 3 + (format == 'd' ? 2 : 0);
    if (line == 0 || given.size() < header || (given.size() - header) % line != 0 ||
        expected.compare(0, given.size(), given) != 0)
        return 0;
    if (fuzz::Read(name) != expected) {
        std::fprintf(stderr, "\nA continued file is not the picture rendered in one go\n");
        std::abort();
    }
    return 0;
}
