/*
 * Feeds libpng from a byte array and turns its errors into return values. Read_Whole_File loads
 * the bytes, Whole_Png_Chunks finds how many to offer, and Start reads the header through
 * Png_Read_Memory, which also serves the later row calls.
 */
#include "imagefiles/png_library.h"

#include <csetjmp>
#include <cstring>

void Png_Error_Jump(png_structp png, png_const_charp message)
{
    // Copied before the jump, since the text may lie in a stack frame the jump discards; cut to
    // 159 characters.
    if (auto *record = static_cast<Png_Error_Record *>(png_get_error_ptr(png)))
        std::snprintf(record->Message, sizeof record->Message, "%s", message != nullptr ? message : "");
    png_longjmp(png, 1);
}

void Png_Warning_Ignore(png_structp, png_const_charp) {}

bool Png_Read_Structs::Start(Png_Memory &bytes, bool any_size)
{
    Png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &Error, Png_Error_Jump, Png_Warning_Ignore);
    if (Png == nullptr)
        return false;
    Info = png_create_info_struct(Png);
    if (Info == nullptr)
        return false;
    if (setjmp(png_jmpbuf(Png)))
        return false;
    // libpng keeps this address, so bytes must outlive the decoding.
    png_set_read_fn(Png, &bytes, Png_Read_Memory);
    if (any_size)
        png_set_user_limits(Png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
    png_read_info(Png, Info);
    return true;
}

bool Read_Whole_File(std::FILE *file, std::vector<unsigned char> &bytes)
{
    unsigned char block[65536];
    for (size_t got; (got = std::fread(block, 1, sizeof block, file)) > 0;)
        bytes.insert(bytes.end(), block, block + got);
    // fread returns 0 at the end and on an error alike; an empty file succeeds.
    return !std::ferror(file);
}

Png_Whole_Chunks Whole_Png_Chunks(const std::vector<unsigned char> &bytes)
{
    // The signature, then chunks: a 4-byte big-endian length, a 4-byte
    // type, the data, a 4-byte checksum.
    constexpr size_t SIGNATURE = 8;
    Png_Whole_Chunks chunks;
    if (bytes.size() < SIGNATURE) {
        chunks.Cut = !bytes.empty();
        return chunks;
    }
    size_t at = SIGNATURE;
    while (at < bytes.size()) {
        if (bytes.size() - at < 8)
            break;
        const unsigned long long length = (static_cast<unsigned long long>(bytes[at]) << 24) |
                                          (static_cast<unsigned long long>(bytes[at + 1]) << 16) |
                                          (static_cast<unsigned long long>(bytes[at + 2]) << 8) | bytes[at + 3];
        // The 12 counts length, type and checksum. A first chunk with 13 data bytes needs 25: with
        // 25 left, at moves from 8 to 33; with 24, End stays 8 and Cut is set.
        if (length + 12 > bytes.size() - at) {
            std::memcpy(chunks.Cut_Type, &bytes[at + 4], 4);
            break;
        }
        at += size_t(length) + 12;
    }
    chunks.End = at;
    chunks.Cut = at < bytes.size();
    return chunks;
}

void Png_Read_Memory(png_structp png, png_bytep data, size_t length)
{
    auto *memory = static_cast<Png_Memory *>(png_get_io_ptr(png));
    // Position never passes Size, so the subtraction cannot wrap.
    if (length > memory->Size - memory->Position)
        png_error(png, "the file ends too early");
    std::memcpy(data, memory->Data + memory->Position, length);
    memory->Position += length;
}
