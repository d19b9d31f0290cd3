// What tavix says to a person at a terminal, beside the core's messages: the
// progress line of +vP and the hints. Both go to the error stream through
// Console_Write; hints only when that stream is a terminal, so that the
// output seen by scripts and logs stays the core's.
#pragma once

#include <string>

// Whether the error stream is a terminal (asked once, at the first call).
bool Error_Stream_Is_Terminal();
// The text on the error stream, flushed.
void Console_Write(const std::string &text);
// Ends a line that Console_Write left open (the progress line), so that a
// message printed now starts on a line of its own. Error_Print calls it.
void Console_End_Line();
