// The disc: the round part of a plane within Radius of a centre, less the
// part within Hole of it (a ring when Hole is above 0), and its DISC block.
// Like a triangle, a disc is flat and never contains a point; an inverted
// disc is the rest of its plane.
#pragma once

#include "scene/frame.h"

struct Disc : Shape {
    // In the disc's own space; Normal is of unit length.
    Vector Centre, Normal;
    double Radius, Hole;
    // Own space to the scene: made by the first uneven scaling (an ellipse).
    Transformation *Space;
    bool Inverted;
};

extern const Method_Table Disc_Methods;

// The depth in the window at which the ray meets the disc; false for none.
bool Disc_Depth(const Disc *disc, const Ray *ray, double &depth);

Disc *Get_Disc_Shape();
// Called after DISC; reads up to and including END_DISC.
Shape *Parse_Disc();
