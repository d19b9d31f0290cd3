// tavix-merge: puts the band files of one picture (tavix --band) together
// into the picture one run of tavix renders, byte for byte, in the format
// the bands were rendered for.
//
// The bands may come in any order; together they must hold every line of
// the picture once, be of the same size, format and options. A band's line
// above it (context for anti-aliasing) is cropped. With anti-aliasing the
// merge makes every pixel's decision in order as one run does, from the
// bands' primary colours and supersamples; a supersample no band made
// (render/band.h says when) is traced here, from the scene the bands name.
// Any error is a message naming the file and exit code 1, and writes
// nothing: the picture is written beside its name and renamed at the end.
#pragma once

#include <string>
#include <vector>

struct Merge_Request {
    std::vector<std::string> Band_Files;
    // Empty: the format's default name.
    std::string Output;
    // A line on the error stream with what was merged.
    bool Verbose = false;
};

// The exit code.
int Merge_Bands(const Merge_Request &request);

// The command line (argv[0] is the program): +oNAME, +v, --help or -?, and
// the band files.
int Merge_Main(int argc, char **argv);
