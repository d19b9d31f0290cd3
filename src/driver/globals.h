// Option globals shared by the whole program (the statistics counters are
// in each render thread's record, scene/render_thread.h).
#pragma once

#include <string>
#include <vector>

#include "scene/render_thread.h"

// Bits of Options.
enum : unsigned {
    DISPLAY = 0x01,
    VERBOSE = 0x02,
    DISKWRITE = 0x04,
    PROMPTEXIT = 0x08,
    ANTIALIAS = 0x10,
    DEBUGGING = 0x20,
    EXITENABLE = 0x80,
    CONTINUE_TRACE = 0x100,
};

constexpr int MAX_LIBRARIES = 10;
constexpr int FILE_NAME_LENGTH = 150;

extern unsigned Options;
// Whether the option of that bit is on.
inline bool Option(unsigned bit) { return (Options & bit) != 0; }
// Whether the debug traces are on (option z).
inline bool Debugging() { return Option(DEBUGGING); }
extern int Quality;
extern int First_Line;
extern int Last_Line;
extern double Antialias_Threshold;
extern int File_Buffer_Size;
extern std::string Input_File_Name;
extern std::string Output_File_Name;
extern std::vector<std::string> Library_Paths;
extern int Library_Path_Index;
extern unsigned char Color_Bits;
extern char DisplayFormat;
extern char PaletteOption;
extern char OutputFormat;
extern char VerboseFormat;
extern int Case_Sensitive_Flag;
// Options files named on the command line so far (at most one is allowed).
extern int Number_Of_Files;
// Render threads (option j): 0 for every CPU the process may run on (the
// default, +j or +j0), 1 for one (-j), or the number given (+jN).
extern int Render_Threads;
// Object index (option u): on by default (+u); -u tests every object on
// every ray, as the plain loops do.
extern bool Use_Acceleration;
// Whether j or u was given at all (Print_Options shows only those given, and
// an explicit +j overrides the one-thread rule for random textures).
extern bool Render_Threads_Given;
extern bool Use_Acceleration_Given;
// The value of CLOCK in the scene (option k, 0 by default); Clock_Given
// once k has been given (the options in effect show it then).
extern double Clock_Value;
extern bool Clock_Given;
// An animation (option n): Frame_Count frames (0: one picture, as without
// the option), of which First_Frame to Last_Frame are rendered. While a
// frame renders, Current_Frame is its number (progress reports show it); -1
// outside an animation.
extern int Frame_Count;
extern int First_Frame;
extern int Last_Frame;
extern int Current_Frame;
// Band mode (--band): lines First_Line to Last_Line - 1 go to a band file
// for tavix-merge instead of the picture (render/band.h).
extern bool Band_Mode;
// --band=K/N: band Band_Index of Band_Count equal bands (Band_Count 0 with
// --band, which takes the lines +s and +e give).
extern int Band_Index, Band_Count;
// Every option word applied, in order (a band file keeps them).
extern std::vector<std::string> Option_Words;
// Output gamma (option g): the bytes written and shown encode c^(1/G). 1,
// the default (-g), keeps the linear bytes. Given: whether g was given.
extern double Output_Gamma;
extern bool Output_Gamma_Given;

// Puts every option, counter and the frame back to the program's start
// state, so that one test process can run many scenes.
void Reset_Globals();
