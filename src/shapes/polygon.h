// The polygon: the part of a plane inside a closed outline of three or more
// points, filled by the even-odd rule (a point is inside when a line from
// it crosses the outline an odd number of times, so a star drawn in one
// stroke has a hole), and its POLYGON block. Like a triangle it is flat and
// never contains a point; an inverted polygon is the rest of its plane.
#pragma once

#include <vector>

#include "scene/frame.h"

struct Polygon : Shape {
    std::vector<Vector> Points; // in the scene
    // Made by Compute_Polygon: the unit normal N and D of N.P + D = 0, and
    // the coordinate dropped for the two-dimensional test.
    Vector Normal_Vector;
    double Distance;
    int Dominant_Axis;
    bool Inverted;
};

extern const Method_Table Polygon_Methods;

// The plane of the points; false when they span no area.
bool Compute_Polygon(Polygon *polygon);
// Whether every point lies in that plane, within a thousandth of the
// polygon's size.
bool Polygon_Is_Flat(const Polygon *polygon);

// The depth in the window at which the ray meets the polygon; false for
// none.
bool Polygon_Depth(const Polygon *polygon, const Ray *ray, double &depth);

Polygon *Get_Polygon_Shape();
// Called after POLYGON; reads up to and including END_POLYGON.
Shape *Parse_Polygon();
