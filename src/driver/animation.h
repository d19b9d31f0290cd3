// Animations (option n): the frames' clocks and file names, and the loop
// that renders each frame as a run of its own.
#pragma once

#include <optional>
#include <string>

struct File_Handle_Methods;

// Reads the value of +n: "N" (frames 0 to N - 1) or "N:A-B" (frames A to
// B of N), digits only, 1 <= N, 0 <= A <= B < N. Sets Frame_Count,
// First_Frame and Last_Frame; false (nothing changed) for anything else.
bool Read_Frame_Range(const char *value);
// The value as the options in effect show it: "N", or "N:A-B" when only
// part of the animation is rendered.
std::string Frame_Range_Text();

// CLOCK of frame k of count: k / (count - 1), and 0 for a single frame.
double Frame_Clock(int frame, int count);

// name with the frame number before its extension, in at least three
// digits (as many as the last frame of count needs): "anim.tga" with frame
// 7 of 10 is "anim007.tga". A name without an extension in its last part
// gets the number at its end ("out.d/data" gives "out.d/data007"), and so
// does a name whose last part only begins with a point (".tga" gives
// ".tga007").
std::string Frame_File_Name(const std::string &name, int frame, int count);

enum class Frame_File_State { Absent, Partial, Complete };
// What an earlier run left of a frame's output file, read back through the
// format's operations: Absent when it does not open for reading (missing,
// or cut inside its header), Complete when every line up to the last one
// to render is there (continuing it would render nothing), Partial
// otherwise.
Frame_File_State Frame_File_Left(const File_Handle_Methods &format, const std::string &name);

// With Frame_Count above 0, after the options are read and the output
// format settled: renders frames First_Frame to Last_Frame in order. Each
// frame is a run of its own in a child process, which re-reads the scene
// with the frame's CLOCK and writes the frame's file, exactly as a run of
// the one picture with +k at that clock and +o at that name would. With
// +c, frames whose files are complete are passed over, a partial one is
// continued and the rest are rendered afresh.
//
// In the parent, returns the run's exit code once the frames are done (or
// one of them failed, or early exit by key hit stopped it). In a frame's
// child, returns nothing: the caller carries on with the one-picture run
// (Clock_Value, Output_File_Name, Current_Frame and +c set for the frame)
// and ends the process with Finish_Frame_Process.
std::optional<int> Render_Frames();

// Whether this process renders one frame of an animation.
bool In_Frame_Process();
// Ends a frame's process with the code of its run; code 0 from a fatal
// path (early exit by key hit) tells the parent to stop the animation.
[[noreturn]] void Finish_Frame_Process(int code, bool stopped_early);
