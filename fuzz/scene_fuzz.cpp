#include "fuzz_file.h"

#include "driver/globals.h"
#include "language/parse.h"
#include "scene/arena.h"
#include "scene/frame.h"

// Reads each input as a scene file through the tokenizer and the parser.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string &name = Fuzz_File_Name();
    if (std::FILE *f = std::fopen(name.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    Reset_Globals();
    try {
        Initialize_Tokenizer(name.c_str());
        Parse(&Frame);
    } catch (const Fatal_Error &) {
    }
    Terminate_Tokenizer();
    Free_Scene();
    return 0;
}
