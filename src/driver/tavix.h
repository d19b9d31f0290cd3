// The run sequence, statistics and close_all.
#pragma once

#include <chrono>

#define TAVIX_VERSION "0.1"

struct File_Handle;

// Wall-clock bounds of the render and its length in whole seconds.
extern std::chrono::steady_clock::time_point tstart, tstop;
extern double tused;
// 1 once display_init has run; close_all only closes the display then.
extern int Display_Started;
// The output file's handle; null until the output format is settled.
extern File_Handle *Output_File_Handle;

// The whole run; returns the exit code (fatal errors are caught here and
// close_all runs when the error asks for it).
int Tavix_Main(int argc, char **argv);

void init_vars();
// Restores the display and closes the output file; does not end the program.
// False (after "Error writing output file") when the last of the output did
// not reach the file: the run must then end with exit code 1.
bool close_all();
void print_stats();
void print_credits();
