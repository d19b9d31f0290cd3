#include "driver/console.h"

#include <atomic>
#include <cstdio>
#include <unistd.h>

namespace {
// The last text written ended inside a line.
std::atomic<bool> Line_Open{false};
} // namespace

bool Error_Stream_Is_Terminal()
{
    static const bool terminal = isatty(STDERR_FILENO) == 1;
    return terminal;
}

void Console_Write(const std::string &text)
{
    if (text.empty())
        return;
    std::fputs(text.c_str(), stderr);
    std::fflush(stderr);
    Line_Open = text.back() != '\n';
}

void Console_End_Line()
{
    if (Line_Open)
        Console_Write("\n");
}
