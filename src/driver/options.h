// Run-time options: the defaults file, TAVIXOPT, the command line and one
// options file; the report of the options in effect; the file search along
// the library paths.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

// Longest option word read from a defaults or options file; longer words
// are cut to this length.
constexpr int MAX_OPTION_WORD = 79;
// Longest library path joined with a file name (path, '/', name); a longer
// candidate is not tried.
constexpr int MAX_JOINED_NAME = 151;

// Reads "tavix.def" from the current directory, then TAVIXOPT.
void get_defaults();
// Splits text into option words and applies each one.
void read_options(const char *text);
// Applies one option word: a sign ('+' or '-'), a letter, an optional value.
void parse_option(const char *word);
// A command-line argument that is not an option: an options file. False
// when it cannot be opened (which is no error).
bool parse_file_name(const char *name);
// The options in effect, on the error stream.
void Print_Options();
// The usage text on the error stream; ends the program with code 1.
[[noreturn]] void usage();
// "--help" or "-?".
bool Is_Help_Word(const char *word);
// The usage text and the options that came after it, on the standard
// output; ends the program with code 0.
[[noreturn]] void help();

struct File_Closer {
    void operator()(std::FILE *f) const { std::fclose(f); }
};
using File_Ptr = std::unique_ptr<std::FILE, File_Closer>;

// Opens name with mode as given or, failing that, in each library path in
// the order given (path + '/' + name; a path that already ends in '/' gets
// no second one). Returns an owning pointer (the file closes when it goes;
// call release() to keep the FILE* beyond it), empty when nothing opened:
// the caller reports the failure in its own words. found, when given,
// receives the name that opened (for a library that opens files itself).
File_Ptr Locate_File(const char *name, const char *mode, std::string *found = nullptr);

// No scene, include or picture file of a real scene is larger than this (2
// GiB): an input that goes on past it without an end (an endless special
// file such as /dev/zero, a pipe that never ends) is an error. Tests lower
// it.
extern uint64_t Largest_Input_File;
// For picture readers: "<kind> file <name> is too large: more than ...
// bytes read without an end", exit code 1.
[[noreturn]] void Input_Too_Large(const char *kind, const char *name);
