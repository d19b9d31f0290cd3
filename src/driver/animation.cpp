/*
 * Renders an animation one frame at a time, each in a forked child process. Render_Frames walks
 * the range that Read_Frame_Range stored, works out each frame's clock and file name, and forks.
 * The child returns to the caller to carry out an ordinary one-picture run and leaves through
 * Finish_Frame_Process; the parent waits, and Frame_Result turns the exit status into going on or
 * stopping. Each child works on its own copy of the globals, so nothing one frame changes reaches
 * the next.
 */
#include "driver/animation.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "driver/console.h"
#include "driver/error.h"
#include "driver/globals.h"
#include "driver/tavix.h"
#include "imagefiles/file_handle.h"
#include "render/render.h"
#include "scene/frame.h"

namespace {

// The exit code by which a frame's process tells the animation that early
// exit by key hit stopped it (the parent then ends with 0, as the one
// picture does). Never seen outside tavix.
constexpr int FRAME_STOPPED = 75;

// Set in the child after the fork, so it stays false in the parent.
bool Frame_Process = false;

// Digits only, into an int.
bool Read_Count(const char *&p, int &value)
{
    // At least one digit is needed, so an empty count, a sign or a space fails here.
    if (*p < '0' || *p > '9')
        return false;
    // The limit is checked after each digit in a wider type, so the sum cannot overflow:
    // 2147483648 is refused at its last digit.
    long long v = 0;
    for (; *p >= '0' && *p <= '9'; p++) {
        v = v * 10 + (*p - '0');
        if (v > 2147483647)
            return false;
    }
    value = static_cast<int>(v);
    return true;
}

} // namespace

bool Read_Frame_Range(const char *value)
{
    const char *p = value;
    int count, first, last;
    if (!Read_Count(p, count) || count < 1)
        return false;
    // Without a colon the whole animation is meant: "5" gives frames 0 to 4.
    first = 0;
    last = count - 1;
    if (*p == ':') {
        p++;
        // The tests must run in this order, since each moves p: for "10:2-4" they read 2, step
        // over the dash and read 4.
        if (!Read_Count(p, first) || *p++ != '-' || !Read_Count(p, last))
            return false;
        if (first > last || last >= count)
            return false;
    }
    // Text left over, as in "10x", is refused before a global is set.
    if (*p != '\0')
        return false;
    Frame_Count = count;
    First_Frame = first;
    Last_Frame = last;
    return true;
}

std::string Frame_Range_Text()
{
    std::string text = std::to_string(Frame_Count);
    if (First_Frame != 0 || Last_Frame != Frame_Count - 1)
        text += ":" + std::to_string(First_Frame) + "-" + std::to_string(Last_Frame);
    return text;
}

double Frame_Clock(int frame, int count)
{
    // The last frame lands exactly on 1: five frames give 0, 0.25, 0.5, 0.75 and 1. One frame
    // would divide by zero, hence the test.
    return count > 1 ? static_cast<double>(frame) / static_cast<double>(count - 1) : 0.0;
}

std::string Frame_File_Name(const std::string &name, int frame, int count)
{
    std::string number = std::to_string(frame);
    // The width comes from the last frame's number, not from the count: 1000 frames end at 999 and
    // keep three digits, 1001 frames need four.
    size_t digits = std::to_string(count > 1 ? count - 1 : 0).size();
    if (digits < 3)
        digits = 3;
    if (number.size() < digits)
        number.insert(0, digits - number.size(), '0');
    size_t part = name.rfind('/');
    part = part == std::string::npos ? 0 : part + 1;
    size_t point = name.rfind('.');
    // Positions decide whether the point starts an extension: in "out.d/data" it is at 3, before
    // the last part at 6, and in ".tga" both are 0.
    if (point == std::string::npos || point <= part)
        return name + number;
    return name.substr(0, point) + number + name.substr(point);
}

Frame_File_State Frame_File_Left(const File_Handle_Methods &format, const std::string &name)
{
    std::unique_ptr<File_Handle> handle = New_File_Handle(format);
    if (!handle)
        Fatal(1);
    int width = Frame.Screen_Width, height = Frame.Screen_Height;
    if (format.Open_File(handle.get(), name, width, height, 0, READ_MODE) != 1) {
        format.Close_File(handle.get());
        return Frame_File_State::Absent;
    }
    // One element more than the width, so the buffer is not empty even when the width is zero or
    // less.
    std::vector<Colour> line(static_cast<size_t>(handle->Width > 0 ? handle->Width : 0) + 1);
    int line_number = 0, last_line_read = -1, status;
    while ((status = format.Read_Line(handle.get(), line.data(), line_number)) == 1)
        last_line_read = line_number;
    format.Close_File(handle.get());
    // The line a continued render would end at (see Read_Rendered_Part).
    int end = Last_Line_Follows_Height ? height : Last_Line;
    if (status == 0 && last_line_read >= 0 && last_line_read + 1 >= end)
        return Frame_File_State::Complete;
    return Frame_File_State::Partial;
}

namespace {

void Print_Frame(int frame, double clock, const char *name, const char *state)
{
    Console_Print(stderr, "Frame %d (of %d to %d), CLOCK %g", frame, First_Frame, Last_Frame, clock);
    if (Options & DISKWRITE)
        Console_Print(stderr, ": %s%s", name, state);
    Console_Print(stderr, "\n");
}

// The end of a frame's process, as the animation's result: nothing while
// the animation goes on, otherwise its exit code.
std::optional<int> Frame_Result(int frame, int status)
{
    if (WIFSIGNALED(status)) {
        // Killed or crashed: the animation ends the same way.
        int signal = WTERMSIG(status);
        // With the default action restored, raising the signal ends this process by it, so whoever
        // started the animation sees a death by signal and not an exit code.
        std::signal(signal, SIG_DFL);
        std::raise(signal);
        // Reached only if the raised signal did not end the process, for example because it is
        // blocked.
        Console_Print(stderr, "Frame %d ended by signal %d\n", frame, signal);
        return 1;
    }
    int code = WIFEXITED(status) ? WEXITSTATUS(status) : 1;
    // Tested before the other codes, or a key hit would end the animation with 75 instead of 0.
    if (code == FRAME_STOPPED)
        return 0;
    if (code != 0)
        return code;
    return std::nullopt;
}

} // namespace

std::optional<int> Render_Frames()
{
    const std::string base_name = Output_File_Name;
    // Without a file on disk there is nothing to continue; every child then has CONTINUE_TRACE
    // cleared.
    const bool continuing = (Options & CONTINUE_TRACE) && (Options & DISKWRITE);
    for (int frame = First_Frame; frame <= Last_Frame; frame++) {
        double clock = Frame_Clock(frame, Frame_Count);
        std::string name = (Options & DISKWRITE) ? Frame_File_Name(base_name, frame, Frame_Count) : base_name;
        bool resume = false;
        if (continuing) {
            Frame_File_State left = Frame_File_Left(*Output_File_Handle->Methods, name);
            if (left == Frame_File_State::Complete) {
                Print_Frame(frame, clock, name.c_str(), " is complete");
                continue;
            }
            resume = left == Frame_File_State::Partial;
        }
        Print_Frame(frame, clock, name.c_str(), resume ? " (continued)" : "");

        // Whatever is buffered would otherwise be written twice.
        std::fflush(stdout);
        std::fflush(stderr);
        // Taken before the fork, so that the child can compare it with its parent's id.
        pid_t parent = getpid();
        pid_t child = fork();
        if (child < 0) {
            Console_Print(stderr, "Cannot start frame %d: %s\n", frame, std::strerror(errno));
            return 1;
        }
        if (child == 0) {
            // The frame dies with the animation (a killed animation must
            // not leave a frame rendering on its own).
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            // If the parent died before prctl took effect, no signal would come; a changed parent
            // id shows that case. _exit leaves without running the exit handlers copied from the
            // parent.
            if (getppid() != parent)
                _exit(1);
            Frame_Process = true;
            Current_Frame = frame;
            Clock_Value = clock;
            Output_File_Name = name;
            if (resume)
                Options |= CONTINUE_TRACE;
            else
                Options &= ~CONTINUE_TRACE;
            // Leaves the loop in the child, so that a frame never forks further frames.
            return std::nullopt;
        }
        int status;
        // A signal can interrupt the wait while the child still runs, so EINTR waits again. The
        // next frame starts only after this one has ended.
        while (waitpid(child, &status, 0) < 0) {
            if (errno != EINTR) {
                Console_Print(stderr, "Cannot wait for frame %d: %s\n", frame, std::strerror(errno));
                return 1;
            }
        }
        if (std::optional<int> result = Frame_Result(frame, status))
            return result;
    }
    return 0;
}

bool In_Frame_Process() { return Frame_Process; }

void Finish_Frame_Process(int code, bool stopped_early)
{
    std::fflush(stdout);
    std::fflush(stderr);
    // stopped_early wins over code. std::exit also runs the exit handlers, which write any
    // progress characters still pending.
    std::exit(stopped_early ? FRAME_STOPPED : code);
}
