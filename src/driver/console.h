// The console: the one way the program prints a message for a person.
//
// Console_Print prints the core's messages (errors and reports), the debug
// traces and the reports of rendering, on the stream each one names. Render
// threads work ahead of the line order; what they print is held with their
// work (Message_Log) and printed by the ordered pass when it takes that work,
// so the console is the one-thread console on any number of threads, and
// what failed ahead, being traced again in order, is printed once.
//
// Beside the core's messages, what tavix says to a person at a terminal: the
// progress line of +vP and the hints. Both go to the error stream through
// Console_Write; hints only when that stream is a terminal, so that the
// output seen by scripts and logs stays the core's.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

// The message on stream (stdout or stderr), as printf formats it; held in
// the thread's log when it works ahead of the line order. Ends a line the
// progress line left open first.
[[gnu::format(printf, 2, 3)]] void Console_Print(std::FILE *stream, const char *format, ...);
void Console_VPrint(std::FILE *stream, const char *format, std::va_list arguments);

// The messages of work done ahead of the line order, each with the pixel
// whose work printed it. While a thread holds a log (Holding_Messages), its
// Console_Print adds to it instead of printing.
struct Message_Log {
    struct Message {
        int Pixel;
        bool To_Error_Stream;
        std::string Text;
    };
    std::vector<Message> Messages;
    int Pixel = 0; // the pixel whose work is being done
    // Prints, through Console_Print, what the work of the pixel printed, in
    // the order it came.
    void Print(int pixel) const;
    // Prints them all, in the order they came.
    void Print_All() const;
};

// The thread's messages go into the log while this lives.
class Holding_Messages {
  public:
    explicit Holding_Messages(Message_Log &log);
    ~Holding_Messages();
    Holding_Messages(const Holding_Messages &) = delete;
    Holding_Messages &operator=(const Holding_Messages &) = delete;

  private:
    Message_Log *const Was;
};

// Whether the error stream is a terminal (asked once, at the first call).
bool Error_Stream_Is_Terminal();
// The text on the error stream, flushed.
void Console_Write(const std::string &text);
// Ends a line that Console_Write left open (the progress line), so that a
// message printed now starts on a line of its own. Console_Print calls it.
void Console_End_Line();
// A progress character on the error stream (the reader's dots): the same
// bytes as Console_Print(stderr, "%c", c), but written together with those
// that follow within a few hundredths of a second, and always before any
// other text the console prints and at exit, so that a long run of them is
// not a system call each.
void Console_Progress(char c);
