// Axis-aligned boxes around scene items, for the acceleration structure.
//
// The box of an item holds every point where a ray can hit the item and
// every point its inside test accepts, so one box serves an item hit by a
// ray, tested as a clipping shape, and taken as a member of a CSG
// intersection. Items without finite bounds (planes, most quadrics and
// polys, inverted shapes) get an unbounded box.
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
// The box grown by a margin that covers the rounding of hit points and of
// the ray-box test.
Bounds Padded(const Bounds &b);

// The box of an item of any kind. Kinds are found through a table indexed
// by the kind number and checked against the item's method table, so an item
// of a kind this code does not know (a test probe, say) is unbounded.
Bounds Item_Bounds(Item *item);

// The box of every bicubic patch anywhere in the item (its shape, members,
// bounding or clipping shapes, CSG members); empty when there is none. A
// patch's hit table counts the hits of every ray that tests it, even hits
// its object then clips away, so an item holding patches must be tested by
// every ray that meets this box as well as its own.
Bounds Patch_Reach(Item *item);
