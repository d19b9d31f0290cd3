// Axis-aligned boxes around scene items, for the object index.
//
// The box of an item holds every point where a ray can hit the item and
// every point its inside test accepts, so one box serves an item hit by a
// ray, tested as a clipping shape, and taken as a member of a CSG
// intersection. Each kind gives its box through the Bounds_Method of its
// table; kinds without finite bounds (planes, most quadrics and polys,
// inverted shapes) give an unbounded one.
#pragma once

#include "scene/frame.h"

struct Bounds {
    // Lower above Upper on some axis: empty. Infinite sides are allowed.
    Vector Lower, Upper;
};

Bounds Everywhere();
Bounds Nowhere();
bool Is_Finite(const Bounds &b);
bool Is_Empty(const Bounds &b);
Bounds Bounds_Union(const Bounds &a, const Bounds &b);
Bounds Bounds_Intersection(const Bounds &a, const Bounds &b);
// The smallest box holding b and the point.
void Extend(Bounds &b, const Vector &p);
// The box grown by a margin that covers the rounding of hit points and of
// the ray-box test.
Bounds Padded(const Bounds &b);

// The Bounds_Method of a kind without finite bounds.
Bounds No_Bounds(Item *item);

// The box of an item of any kind, through its table: nothing for no item,
// unbounded for a kind whose table gives no box.
Bounds Item_Bounds(Item *item);
