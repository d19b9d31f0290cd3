// Band mode (--band): lines First_Line to Last_Line - 1 of a picture,
// rendered on their own into a band file (imagefiles/band_file.h) from
// which tavix-merge, given every band, writes the picture one run renders,
// byte for byte.
//
// Without anti-aliasing a line depends on nothing but itself: the band file
// holds the lines' colours. With it, whether a pixel is supersampled
// depends on the colours its left and upper neighbours had when it was
// traced, supersampled or not, so on every line above the band. A band
// cannot know those; tavix-merge makes the decisions over the whole
// picture, in order, as one run does. The band file gives it what it
// needs: every pixel's primary colour, and the supersamples of the pixels
// that the band cannot rule out for supersampling. Which those are:
//
// One run supersamples pixel p in one of four ways: its primary colour P(p)
// differs by the threshold or more from its right neighbour's primary
// colour, or from the one below it (those neighbours are compared with p
// while p is still unsampled, or p is sampled already); or it differs from
// its left or upper neighbour's colour at that moment, P or, when the
// neighbour was supersampled, S. So the set Q of the pixels that differ
// from a neighbour's primary colour, closed over "p's left or upper
// neighbour is in Q and its supersample S differs from P(p)", holds every
// pixel one run supersamples, whatever happened above. The band computes Q
// over its lines and BAND_CONTEXT_LINES lines above them (their own upper
// neighbours unknown), and one line below for the comparisons with it.
// Only a run of such closures that starts further up and reaches down into
// the band (a thin upright line that the primary rays miss and the
// supersamples catch) can ask for a supersample the band did not make: the
// merge then traces it itself, from the scene.
#pragma once

#include "imagefiles/band_file.h"

constexpr int BAND_CONTEXT_LINES = 2;

// After the options are read: band mode's own checks (a format that band
// files can hold, lines inside the picture, no animation); each failure is
// a message and exit code 1. With --band=K/N, the band's lines. An output
// file name that was not given becomes "data.band".
void Check_Band_Options();
// After parsing: writes the band file's header, or with +c reads back the
// rows the file holds and goes on after them (a file that is not there is
// begun). "Error opening output file" and exit code 1 when the file cannot
// be opened or, continuing, holds another band.
void Open_Band_File();
// Renders the band's rows not yet in the file.
void Render_Band();
// Closes the band file (close_all); false when what was written did not
// all reach it.
bool Close_Band_File();

// The band file's header for the options in effect and the parsed scene.
Band_Header Current_Band_Header();
