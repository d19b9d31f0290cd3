// Cylinders and cones: the solid between two round ends square to the axis
// from the centre of the base to the centre of the cap, its radius going
// evenly from the base's to the cap's. A cylinder is the cone whose two
// radii are equal; the two are kinds of their own (blocks, declarations,
// statistics) sharing one record and one geometry. Without OPEN the ends
// are closed by flat caps; an open one is a tube, but the same solid for
// inside tests.
#pragma once

#include "scene/frame.h"

struct Cone : Shape {
    // In the shape's own space.
    Vector Base, Cap;
    double Base_Radius, Cap_Radius;
    // Made by Compute_Cone: the unit axis from Base to Cap, its length, and
    // how much the radius grows along one unit of it.
    Vector Axis;
    double Length, Slope;
    // Own space to the scene: made by the first uneven scaling (moves,
    // turns and even scalings before it change the numbers above).
    Transformation *Space;
    bool Open, Inverted;
};

extern const Method_Table Cylinder_Methods;
extern const Method_Table Cone_Methods;

// False when base and cap are the same point.
bool Compute_Cone(Cone *cone);

// The depths in the window at which the ray meets the surface (sides, and
// caps unless open), nearest first: how many (at most 2). Counts nothing.
int Cone_Depths(const Cone *cone, const Ray *ray, double depths[2]);

Cone *Get_Cylinder_Shape();
Cone *Get_Cone_Shape();
// Called after CYLINDER / CONE; read up to and including END_CYLINDER /
// END_CONE.
Shape *Parse_Cylinder();
Shape *Parse_Cone();
