// Short hints after the core's messages, for a person at a terminal. When
// the error stream is not a terminal they print nothing at all, so that
// scripts and logs see exactly the core's output.
#pragma once

#include <string>

// A run that ends without writing a picture (no +f) and without showing one.
void Hint_No_Picture_Written();
// A command-line word that is not an option was taken as an options file,
// and no such file could be opened; previous is the word before it (or
// null), to spot a value written apart from its letter ("+w 320").
void Hint_No_Options_File(const char *word, const char *previous);
// A scene, include or picture file that could not be opened: its name and
// the system's reason, and the folders it was looked for in.
void Hint_Cannot_Read(const std::string &name);
// The output file that could not be opened (format is the letter of +f,
// continuing is +c): its name and the reason.
void Hint_Cannot_Open_Output(const std::string &name, char format, bool continuing);
