// The scene language: each input is read as a scene and rendered at 6 x 4
// with anti-aliasing, testing every object on every ray (-u) and through
// the object index (+u). When both renders finish, their pictures must be
// the same: a difference is a fault of the index.
#include <cstdio>
#include <cstdlib>

#include "fuzz_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string scene = fuzz::Scratch("scene.dat");
    fuzz::Write(scene, data, size);
    std::string pictures[2];
    int codes[2];
    const char *ways[2] = {"-u", "+u"};
    for (int i = 0; i < 2; i++) {
        const std::string out = fuzz::Scratch(std::string("scene") + ways[i] + ".tga");
        std::remove(out.c_str());
        codes[i] = fuzz::Run({"+i" + scene, "+w6", "+h4", "+a", "-j", ways[i], "+ft", "+o" + out});
        pictures[i] = fuzz::Read(out);
    }
    if (codes[0] == 0 && codes[1] == 0 && pictures[0] != pictures[1]) {
        std::fprintf(stderr, "\nThe pictures of -u and +u differ\n");
        std::abort();
    }
    return 0;
}
