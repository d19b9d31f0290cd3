// The colour operations the renderer needs.
#pragma once

#include "scene/frame.h"

// Sum of the absolute differences of red, green and blue; alpha takes no part.
double Colour_Distance(const Colour &a, const Colour &b);
// All four components. The result may be an operand.
void Add_Colour(Colour &result, const Colour &a, const Colour &b);
void Scale_Colour(Colour &result, const Colour &c, double factor);
// Each of the four components clamped to 0..1 (once per pixel: inline).
inline void Clip_Colour(Colour &result, const Colour &c)
{
    auto clip = [](double v) { return v > 1.0 ? 1.0 : v < 0.0 ? 0.0 : v; };
    result = {clip(c.Red), clip(c.Green), clip(c.Blue), clip(c.Alpha)};
}
