/*
 * Sends error messages through Console_VPrint, so a held log collects them too.
 */
#include "driver/error.h"

#include <cstdarg>
#include <cstdio>

#include "driver/console.h"

void Error_Print(const char *format, ...)
{
    std::va_list arguments;
    va_start(arguments, format);
    Console_VPrint(stderr, format, arguments);
    va_end(arguments);
}
