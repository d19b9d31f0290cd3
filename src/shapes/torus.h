// The torus: the surface of the points at distance Minor from the circle of
// radius Major around the y axis in the plane y = 0, in its own space (a
// quartic surface), and its TORUS block. With STURM its depths come from
// the Sturm-sequence solver instead of the closed form.
#pragma once

#include "scene/frame.h"

struct Torus : Shape {
    double Major, Minor;
    // Own space to the scene; none until the first change.
    Transformation *Space;
    bool Sturm, Inverted;
};

extern const Method_Table Torus_Methods;

// The distinct depths in the window at which the ray meets the torus,
// unordered: how many (at most 4).
int Torus_Depths(const Torus *torus, const Ray *ray, double depths[4]);

Torus *Get_Torus_Shape();
// Called after TORUS; reads up to and including END_TORUS.
Shape *Parse_Torus();
