// Band files put together by tavix-merge: the first byte of the input says
// where the rest is cut in two (byte * size / 256; 0 or the whole: one
// file), and the two parts are merged as two band files, then the whole as
// one. Pictures of more than a few pixels are passed over.
#include <cstring>

#include "fuzz_file.h"
#include "merge/merge.h"

namespace {

// The picture size a band file's header holds, after its magic and version.
bool Small_Picture(const uint8_t *file, size_t size)
{
    if (size < 20 || std::memcmp(file, "TAVXBAND", 8) != 0)
        return true;
    const long width = long(file[12] | file[13] << 8), height = long(file[16] | file[17] << 8);
    return file[14] == 0 && file[15] == 0 && file[18] == 0 && file[19] == 0 && width * height <= 64;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t *file = data + 1;
    const size_t file_size = size - 1, cut = size_t(data[0]) * file_size / 256;
    if (!Small_Picture(file, file_size) || !Small_Picture(file + cut, file_size - cut))
        return 0;
    fuzz::Set_Limits();
    const std::string a = fuzz::Scratch("a.band"), b = fuzz::Scratch("b.band");
    Merge_Request request;
    request.Output = fuzz::Scratch("merged.tga");
    if (cut > 0) {
        fuzz::Write(a, file, cut);
        fuzz::Write(b, file + cut, file_size - cut);
        request.Band_Files = {a, b};
        Merge_Bands(request);
        Free_Scene();
    }
    fuzz::Write(a, file, file_size);
    request.Band_Files = {a};
    Merge_Bands(request);
    Terminate_Tokenizer();
    Free_Scene();
    return 0;
}
