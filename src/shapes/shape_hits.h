// What the primitive shapes share when they report where a ray meets them:
// the window of accepted depths, the hit pushed into the queue, and the
// plane test that the plane and the triangles begin with.
#pragma once

#include "scene/frame.h"
#include "scene/prioq.h"
#include "scene/render_thread.h"
#include "scene/vector.h"

// Accepted hits of the sphere, plane, quadric and triangles lie between
// these depths.
constexpr double DEPTH_TOLERANCE = 1.0e-3;
constexpr double MAX_DISTANCE = 1.0e7;

inline bool Outside_Depth_Window(double depth) { return depth < DEPTH_TOLERANCE || depth > MAX_DISTANCE; }

// The two depths of a sphere or quadric hit: one outside the window takes
// the other's value (so the pair then stands for one hit); false when both
// are outside.
inline bool Depths_In_Window(double &depth1, double &depth2)
{
    if (Outside_Depth_Window(depth1)) {
        if (Outside_Depth_Window(depth2))
            return false;
        depth1 = depth2;
    } else if (Outside_Depth_Window(depth2)) {
        depth2 = depth1;
    }
    return true;
}

// The hit at depth along the ray, for the shape's object.
inline Intersection Shape_Hit(Shape *shape, const Ray *ray, double depth)
{
    return {depth, shape->Parent_Object, VAdd(ray->Initial, VScale(ray->Direction, depth)), shape};
}

inline void Push_Shape_Hit(Priority_Queue *queue, Shape *shape, const Ray *ray, double depth)
{
    pq_add(queue, Shape_Hit(shape, ray, depth));
}

// depth1, and depth2 as well when it differs: a ray that starts inside has
// only one of the two in the window, and gives one hit.
inline void Push_Shape_Hits(Priority_Queue *queue, Shape *shape, const Ray *ray, double depth1, double depth2)
{
    Push_Shape_Hit(queue, shape, ray, depth1);
    if (depth2 != depth1)
        Push_Shape_Hit(queue, shape, ray, depth2);
}

// The primary-ray cache of a plane record (VP_Numerator / VP_Cached):
// every primary ray starts at the viewpoint, so the numerator made for the
// first one holds for all.
template <class Flat> void Cache_Flat_Numerator(Flat *flat, const Ray *primary)
{
    if (!flat->VP_Cached) {
        flat->VP_Numerator = -(VDot(flat->Normal_Vector, primary->Initial) + flat->Distance);
        flat->VP_Cached = 1;
    }
}

// The terms of the depth numerator / denominator at which the ray meets
// the plane N.P + Distance = 0 of a plane or triangle record (Normal_Vector,
// Distance, and the primary-ray cache where the record has one: a triangle
// has none, which keeps the many triangles of a big scene smaller); false
// when the ray is nearly parallel to the plane or meets it at most at its
// start. The conditions are combined without branches between them: which
// of them holds is anybody's guess from one record to the next.
template <class Flat>
[[gnu::always_inline]] inline bool Flat_Terms(Flat *flat, const Ray *ray, double &numerator, double &denominator)
{
    if constexpr (requires { flat->VP_Numerator; }) {
        if (ray == This_Thread.VP_Ray) {
            Cache_Flat_Numerator(flat, ray);
            numerator = flat->VP_Numerator;
        } else {
            numerator = -(VDot(flat->Normal_Vector, ray->Initial) + flat->Distance);
        }
    } else {
        numerator = -(VDot(flat->Normal_Vector, ray->Initial) + flat->Distance);
    }

    // Nearly parallel to the plane: no hit, even for a ray lying in it.
    denominator = VDot(flat->Normal_Vector, ray->Direction);
    const bool parallel = (denominator > -DEPTH_TOLERANCE) & (denominator < DEPTH_TOLERANCE);
    // Behind the start (the signs differ, or the plane passes through it):
    // the depth would be at most 0. A depth that would not be a number is
    // not behind.
    const bool behind = ((denominator > 0.0) & (numerator <= 0.0)) | ((denominator < 0.0) & (numerator >= 0.0));
    return !(parallel | behind);
}

// The depth at which the ray meets the plane, whether or not it lies in
// the window; false (and no division) when Flat_Terms says there is none.
template <class Flat> [[gnu::always_inline]] inline bool Flat_Plane_Depth(Flat *flat, const Ray *ray, double &depth)
{
    double numerator, denominator;
    if (!Flat_Terms(flat, ray, numerator, denominator))
        return false;
    depth = numerator / denominator;
    return true;
}

// The same, and false when the depth is outside the window.
template <class Flat> [[gnu::always_inline]] inline bool Flat_Depth(Flat *flat, const Ray *ray, double &depth)
{
    return Flat_Plane_Depth(flat, ray, depth) && !Outside_Depth_Window(depth);
}
