// Primary rays: through the pinhole at the viewpoint's location, or, with
// an aperture, from points of the lens through the plane of focus (depth
// of field).
#pragma once

#include <vector>

#include "render/render.h"
#include "render/sampling.h"
#include "scene/frame.h"

// The clipped colour seen at image position (x, y) by the primary sample
// at (pixel at.X, at.Y, its sample at.Sample): the pinhole ray, or with an
// aperture the mean of the clipped colours of the viewpoint's
// Blur_Samples lens rays. Sets This_Thread.Current_Sample_Seed for the
// shading below (to 0 when neither a lens nor a jittered light draws from
// it). With unclipped, that receives the same colour before
// clipping (the mean of the lens rays' colours before clipping).
void Trace_Primary_Sample(Colour &colour, int width, int height, double x, double y, const Pixel_Sample &at,
                          Colour *unclipped = nullptr);

// Trace_Primary_Sample along direction, the one Create_Ray gives the
// sample's position; seeded is Primary_Samples_Seeded().
void Trace_Aimed_Primary_Sample(Colour &colour, const Vector &direction, const Pixel_Sample &at, bool seeded,
                                Colour *unclipped);
// Whether the samples draw from their seed: with a lens or a jittered light.
bool Primary_Samples_Seeded();

// Trace_Primary_Sample at the whole pixels (x, y) of one line, sample 0,
// with the line's directions worked out together first.
class Primary_Line {
  public:
    // Room for the directions of a line of width pixels, made now rather
    // than at the first Aim.
    void Make_Room(int width);
    // Line y of a picture of width by height.
    void Aim(int width, int height, int y);
    // Trace_Primary_Sample(colour, width, height, x, y, {x, y, 0}, unclipped).
    void Trace(Colour &colour, int x, Colour *unclipped);

  private:
    std::vector<Vector> Directions;
    int Y = 0;
    bool Seeded = false;
};

// Trace_Primary_Sample for the samples of one pixel (Supersample's), with
// their directions worked out before the first is traced.
template <int Count> class Primary_Samples {
  public:
    // Sample i is at image position (x, y) of a picture of width by height.
    void Aim(int i, int width, int height, double x, double y)
    {
        Directions[i] = Primary_Direction(width, height, x, y);
    }
    // Trace_Primary_Sample(colour, width, height, x, y, at, unclipped) for
    // sample i.
    void Trace(Colour &colour, int i, const Pixel_Sample &at, Colour *unclipped)
    {
        Trace_Aimed_Primary_Sample(colour, Directions[i], at, Seeded, unclipped);
    }

  private:
    Vector Directions[Count];
    bool Seeded = Primary_Samples_Seeded();
};
