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

// Messages of errors that can be raised while rendering go through here, to
// standard error. A render thread that works ahead of the line order sets
// Quiet_Errors: what fails there is traced again in order, where the message
// is printed as one thread prints it (see render/threads.cpp).
extern thread_local constinit bool Quiet_Errors;
[[gnu::format(printf, 1, 2)]] void Error_Print(const char *format, ...);
