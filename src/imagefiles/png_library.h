// What the PNG writer and the PNG picture reader share of libpng: its error
// handler.
//
// libpng reports an error by calling its error function, which must not
// return. Png_Error_Jump keeps the message and jumps back to the setjmp of
// the call that is running (png_jmpbuf). Every function that calls libpng
// sets its own, and keeps only plain data between the setjmp and the calls,
// so the jump passes over no destructor; C++ exceptions never pass through
// libpng.
#pragma once

#include <png.h>

struct Png_Error_Record {
    char Message[160] = "";
};

// The error pointer of the struct must be a Png_Error_Record.
[[noreturn]] void Png_Error_Jump(png_structp png, png_const_charp message);
void Png_Warning_Ignore(png_structp png, png_const_charp message);
