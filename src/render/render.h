// The pixel loop: primary rays, the nearest hit, anti-aliasing, progress
// reports, the output lines and the continuation of an interrupted render.
#pragma once

#include <cstddef>
#include <vector>

#include "scene/frame.h"
#include "scene/ray.h"
#include "scene/render_thread.h"

struct Line_Order;

// The pixel loop's lines, kept together. Rendering in parallel, the thread
// that puts the lines in order (the calling thread) owns these; each render
// thread has its own primary ray, in its record (scene/render_thread.h).
struct Render_State {
    // Screen_Width + 1 entries each; exchanged at the end of every line.
    std::vector<Colour> Previous_Line, Current_Line;
    // 1 where the pixel has been supersampled (anti-aliasing only).
    std::vector<unsigned char> Previous_Line_Antialiased_Flags, Current_Line_Antialiased_Flags;
    // The same lines' colours before they were clipped to 0-1, kept (like
    // the lines) only for an output format that stores those
    // (Keep_Unclipped).
    std::vector<Colour> Previous_Unclipped, Current_Unclipped;
    // Supersampled pixels in the current line, for the progress line.
    int SuperSampleCount;
    int Stop_Flag;
};

extern Render_State Render;

// Whether the lines' colours before clipping are kept: the output format
// stores those (File_Handle::Unclipped_Lines). Set by Initialize_Renderer.
extern bool Keep_Unclipped;

// Set by the driver when Last_Line was not given as an option but taken
// from the image height: a continued render then ends at the height read
// from the file, not at the one the options gave.
extern bool Last_Line_Follows_Height;

void Initialize_Renderer();
// Continue mode: reads back the lines in the output file (shows them when
// the display is on), moves First_Line past them and reopens the file for
// appending.
void Read_Rendered_Part();
// Renders lines First_Line to Last_Line - 1. An early exit by key hit ends
// the program from here (Fatal(0, true): close_all, exit code 0).
// Whether a texture anywhere in the scene draws random numbers in its
// diffuse term: the picture then depends on the order of every pixel.
bool Scene_Uses_Randomness();
// With order, the lines' primary colours go to order (and nothing is
// written to the output file).
void Start_Tracing(Line_Order *order = nullptr);

// Points ray along image position (x, y); y = 0 is the top line. Pixel
// positions are used as they are, with no half-pixel offset.
void Create_Ray(Ray *ray, int width, int height, double x, double y);
// The direction Create_Ray gives the ray through (x, y).
Vector Primary_Direction(int width, int height, double x, double y);
// Create_Ray with the direction given.
inline void Point_Ray(Ray *ray, const Vector &direction)
{
    ray->Direction = direction;
    Initialize_Ray_Containers(ray);
    ray->Quadric_Constants_Cached = 0;
    if (ray == This_Thread.VP_Ray)
        This_Thread.Primary_Ray_Serial++;
}
// The directions Create_Ray gives the rays through (x, y) for x = 0 to
// width - 1, worked out together, a line at a time: no pixel then waits
// on its own divisions and square root.
void Primary_Directions(Vector *directions, int width, int height, int y);
// The colour seen along ray (defined with the primary samples, in
// render/camera.cpp, which inline it).
void Trace(Ray *ray, Colour &colour);
// Nine jittered samples of pixel (x, y); with unclipped, that receives
// their mean before each was clipped.
void Supersample(Colour &result, int x, int y, int width, int height, Colour *unclipped = nullptr);

// Where Antialias_Pixel gets the supersampled colour of a pixel: computed
// there and then when null, or looked up among those rendered ahead when the
// lines are rendered in parallel. unclipped as for Supersample.
struct Supersample_Source {
    virtual void Get(Colour &result, int x, int y, Colour *unclipped) = 0;

  protected:
    ~Supersample_Source() = default;
};
extern Supersample_Source *Antialias_Source;
// The supersampled colour of pixel (x, y), from Antialias_Source or traced
// there and then; unclipped as for Supersample.
void Antialias_Supersample(Colour &result, int x, int y, Colour *unclipped = nullptr);

// What the ordered pass does with each line in place of anti-aliasing it and
// writing it (band files, render/band.h): Order gets the Screen_Width
// primary colours of line y, lines in order; Antialias_Source then gives
// the supersamples of that line and of the line above.
struct Line_Order {
    virtual void Order(int y, const Colour *primaries) = 0;

  protected:
    ~Line_Order() = default;
};

// The lines from first to the last in order on this thread: the one-thread
// loop. With pixel_streams each pixel's primary ray draws random numbers
// from the pixel's own stream (Pixel_Seed).
void Trace_Lines(int first, bool pixel_streams);

// Sets up the calling thread's record for rendering, on every path (the
// one-thread loop, each render thread, the ordered pass after an error): its
// primary ray at the viewpoint with This_Thread.VP_Ray on it, trace level and shadow
// flag cleared, its queue pool, room for candidates of an index that needs
// that many, and its patch hit tables. Makes memory only the first time.
void Set_Up_Render_Thread(size_t candidates);
// The display bytes of a clipped colour, plotted at (x, y).
void Plot_Pixel(int x, int y, const Colour &c);
// With early exit on: a key on the console or in the preview window (it is
// consumed).
bool Early_Exit_Key();
// The pixel of an anti-aliasing run that only fills the previous line.
bool Extra_Line(int y);

void Report_Line_Start(int y);
// Compares the pixel just traced with its left and upper neighbours and
// supersamples where they differ by at least the threshold; colour receives
// the pixel's final colour.
void Antialias_Pixel(int x, int y, Colour &colour);
void Finish_Line(int y);
