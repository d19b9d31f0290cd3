// Rendering on several threads with the result of one.
//
// Render threads trace whole lines of primary rays, in line order, and
// supersample ahead the pixels that anti-aliasing will probably ask for. The
// calling thread then walks the lines in order exactly as the one-thread
// loop does (progress report, anti-aliasing decisions pixel by pixel,
// preview, the output line one line behind), taking each colour from what
// the render threads computed, and supersampling itself what was not
// guessed. A pixel's colour, and its supersampled colour, depend on nothing
// but the pixel, so the picture is the one-thread picture; every ray's
// counters are kept with its result and counted only when the result is
// used, so the statistics are those of one thread too.
#pragma once

#include <cstddef>

// threads >= 2 render threads; first is the first line traced (the extra
// line with anti-aliasing). With pixel_streams, each pixel and each
// supersample draws random numbers from a stream of its own (Pixel_Seed).
// candidates: what the index needs of each thread (Set_Up_Render_Thread).
// An early exit by key stops every thread. A fatal error in any thread stops
// every thread too; the lines from the one being put in order are then
// rendered on this thread alone, which meets the error where the one-thread
// loop meets it, and it leaves from here as it would from that loop.
//
// With order, each line's primary colours go to order in line order instead
// of through the one-thread loop's steps (see Line_Order).
struct Line_Order;
void Render_Lines_In_Parallel(int threads, int first, bool pixel_streams, size_t candidates,
                              Line_Order *order = nullptr);

// The random seed of pixel (x, y): kind 0 for its primary ray, 1 for its
// supersamples.
unsigned Pixel_Seed(int x, int y, int kind);
