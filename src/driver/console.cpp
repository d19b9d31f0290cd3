/*
 * Prints messages at once or keeps them in the calling thread's log, as Console_VPrint decides
 * from This_Thread.Held_Messages. A log is replayed through Console_Print, so a thread that holds
 * another log at that time collects the messages there. Text printed directly first writes the
 * pending progress characters and then ends an open line, which keeps the output in order.
 */
#include "driver/console.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <unistd.h>

#include "scene/render_thread.h"

namespace {
// The last text written ended inside a line.
std::atomic<bool> Line_Open{false};

// Progress characters not written yet (Console_Progress), and when they
// last were.
std::string Pending_Progress;
std::chrono::steady_clock::time_point Progress_Written;

// Line_Open is left alone, so text that follows the dots carries on in their line.
void Write_Progress()
{
    if (Pending_Progress.empty())
        return;
    std::fwrite(Pending_Progress.data(), 1, Pending_Progress.size(), stderr);
    std::fflush(stderr);
    Pending_Progress.clear();
    Progress_Written = std::chrono::steady_clock::now();
}
} // namespace

void Console_Progress(char c)
{
    if (This_Thread.Held_Messages) {
        Console_Print(stderr, "%c", c);
        return;
    }
    Console_End_Line();
    // The static registers the handler once, at the first character that is not held.
    static const bool at_exit = std::atexit(Write_Progress) == 0;
    (void)at_exit;
    try {
        Pending_Progress += c;
    } catch (const std::bad_alloc &) {
        std::fputc(c, stderr);
    }
    // The time is checked only when a character arrives, so the last few of a run wait for other
    // text or the exit.
    if (std::chrono::steady_clock::now() - Progress_Written >= std::chrono::milliseconds(40))
        Write_Progress();
}

bool Error_Stream_Is_Terminal()
{
    static const bool terminal = isatty(STDERR_FILENO) == 1;
    return terminal;
}

void Console_Write(const std::string &text)
{
    // Comes before the test for empty text, so even an empty string brings out the pending
    // characters.
    Write_Progress();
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

void Console_Print(std::FILE *stream, const char *format, ...)
{
    std::va_list arguments;
    va_start(arguments, format);
    Console_VPrint(stream, format, arguments);
    va_end(arguments);
}

void Console_VPrint(std::FILE *stream, const char *format, std::va_list arguments)
{
    if (Message_Log *log = This_Thread.Held_Messages) {
        std::va_list again;
        // Measuring the length uses up an argument list, so it works on a copy and the second call
        // gets the original.
        va_copy(again, arguments);
        int length = std::vsnprintf(nullptr, 0, format, again);
        va_end(again);
        std::string text(size_t(length > 0 ? length : 0), '\0');
        std::vsnprintf(text.data(), text.size() + 1, format, arguments);
        log->Messages.push_back({log->Pixel, stream == stderr, std::move(text)});
    } else {
        Write_Progress();
        Console_End_Line();
        std::vfprintf(stream, format, arguments);
    }
}

// The binary search relies on that order: with pixels 2, 5, 5, 9, asking for 5 prints the two in
// the middle, and asking for 6 prints nothing.
void Message_Log::Print(int pixel) const
{
    // The messages are in the order of their pixels.
    auto first = std::lower_bound(Messages.begin(), Messages.end(), pixel,
                                  [](const Message &m, int p) { return m.Pixel < p; });
    for (auto m = first; m != Messages.end() && m->Pixel == pixel; ++m)
        Console_Print(m->To_Error_Stream ? stderr : stdout, "%s", m->Text.c_str());
}

void Message_Log::Print_All() const
{
    for (const Message &m : Messages)
        Console_Print(m.To_Error_Stream ? stderr : stdout, "%s", m.Text.c_str());
}

// The former log is kept so that scopes can nest: the end of the inner one gives the thread back
// the outer log.
Holding_Messages::Holding_Messages(Message_Log &log) : Was(This_Thread.Held_Messages)
{
    This_Thread.Held_Messages = &log;
}

Holding_Messages::~Holding_Messages() { This_Thread.Held_Messages = Was; }
