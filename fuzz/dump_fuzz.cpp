/*
 * Hands each fuzzer input, unchanged, to Fuzz_Reader with the dump picture reader.
 */
#include "fuzz_file.h"
#include "imagefiles/dump.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    return Fuzz_Reader(Read_Dump_Image, data, size);
}
