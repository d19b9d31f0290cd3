/*
 * Component-wise colour arithmetic that does not clamp, so sums and scaled values may leave 0..1;
 * each result is built whole before it is assigned.
 */
#include "scene/colour.h"

#include <cmath>

double Colour_Distance(const Colour &a, const Colour &b)
{
    return std::fabs(a.Red - b.Red) + std::fabs(a.Green - b.Green) + std::fabs(a.Blue - b.Blue);
}

void Add_Colour(Colour &result, const Colour &a, const Colour &b)
{
    result = {a.Red + b.Red, a.Green + b.Green, a.Blue + b.Blue, a.Alpha + b.Alpha};
}

void Scale_Colour(Colour &result, const Colour &c, double factor)
{
    result = {c.Red * factor, c.Green * factor, c.Blue * factor, c.Alpha * factor};
}
