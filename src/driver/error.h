// The one way a fatal error leaves the core: the message has already been
// printed where the error was found; this only unwinds to main, which runs
// close_all when asked and exits with the code.
#pragma once

struct Fatal_Error {
    int Exit_Code;
    bool Run_Close_All;
};

[[noreturn]] inline void Fatal(int exit_code = 1, bool run_close_all = false)
{
    throw Fatal_Error{exit_code, run_close_all};
}

// An error's message: Console_Print on the error stream (driver/console.h).
[[gnu::format(printf, 1, 2)]] void Error_Print(const char *format, ...);
