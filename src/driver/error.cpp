#include "driver/error.h"

#include <cstdarg>
#include <cstdio>

#include "driver/console.h"

thread_local constinit bool Quiet_Errors = false;

void Error_Print(const char *format, ...)
{
    if (Quiet_Errors)
        return;
    Console_End_Line();
    std::va_list arguments;
    va_start(arguments, format);
    std::vfprintf(stderr, format, arguments);
    va_end(arguments);
}
