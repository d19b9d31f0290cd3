/*
 * Hands each fuzzer input, unchanged, to Fuzz_Reader with the IFF picture reader.
 */
#include "fuzz_file.h"
#include "imagefiles/iff.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    return Fuzz_Reader(Read_Iff_Image, data, size);
}
