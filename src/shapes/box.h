// The box: a solid between two corners, with faces square to the axes of
// its own space, and its BOX block.
#pragma once

#include "scene/frame.h"

struct Box : Shape {
    // The lower and upper corner in the box's own space (Lower <= Upper on
    // every axis).
    Vector Lower, Upper;
    // Own space to the scene: made by the first rotation (translations and
    // scalings before it move the corners).
    Transformation *Space;
    bool Inverted;
};

extern const Method_Table Box_Methods;

// The depths in the window at which the ray meets the box, nearest first
// (a ray that starts inside meets it once): how many.
int Box_Depths(const Box *box, const Ray *ray, double depths[2]);

Box *Get_Box_Shape();
// Called after BOX; reads up to and including END_BOX.
Shape *Parse_Box();
