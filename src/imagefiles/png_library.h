// What the PNG writer and the PNG picture reader share of libpng: its error
// handler, and reading a file's bytes from memory.
//
// libpng reports an error by calling its error function, which must not
// return. Png_Error_Jump keeps the message and jumps back to the setjmp of
// the call that is running (png_jmpbuf). Every function that calls libpng
// sets its own, and keeps only plain data between the setjmp and the calls,
// so the jump passes over no destructor; C++ exceptions never pass through
// libpng.
#pragma once

#include <png.h>

#include <cstdio>
#include <vector>

struct Png_Error_Record {
    char Message[160] = "";
};

// The error pointer of the struct must be a Png_Error_Record.
[[noreturn]] void Png_Error_Jump(png_structp png, png_const_charp message);
void Png_Warning_Ignore(png_structp png, png_const_charp message);

// The bytes libpng reads (png_set_read_fn with Png_Read_Memory and this as
// the io pointer); reading past Size is an error, "the file ends too early".
struct Png_Memory {
    const unsigned char *Data;
    size_t Size;
    size_t Position = 0;
};
void Png_Read_Memory(png_structp png, png_bytep data, size_t length);

// libpng's read structs (with the error handler above), reading from
// memory, and destroyed with the record. Start makes them and reads the
// header (png_read_info): false when libpng cannot, or finds the bytes no
// PNG header (Error says why). Unlike the writer's, the sizes it takes are
// those of libpng's default limits, unless Any_Size.
struct Png_Read_Structs {
    png_structp Png = nullptr;
    png_infop Info = nullptr;
    Png_Error_Record Error;

    bool Start(Png_Memory &bytes, bool any_size);

    Png_Read_Structs() = default;
    Png_Read_Structs(const Png_Read_Structs &) = delete;
    Png_Read_Structs &operator=(const Png_Read_Structs &) = delete;
    ~Png_Read_Structs() { png_destroy_read_struct(&Png, &Info, nullptr); }
};

// The whole of an open file; false when it cannot be read.
bool Read_Whole_File(std::FILE *file, std::vector<unsigned char> &bytes);

// Where the chunks that the bytes hold whole end. libpng asks for room for
// a chunk before it reads it, so it is given only these: a chunk whose
// length runs past the end of the file is never asked for. Cut: bytes of a
// further chunk follow the end; Cut_Type: that chunk's type, when its
// header is whole ("" otherwise).
struct Png_Whole_Chunks {
    size_t End = 0;
    bool Cut = false;
    char Cut_Type[5] = "";
};
Png_Whole_Chunks Whole_Png_Chunks(const std::vector<unsigned char> &bytes);

