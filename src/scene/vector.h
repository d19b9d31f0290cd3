// Component-wise vector arithmetic, written out so that every operation is
// done in the same order on every build.
#pragma once

#include <cmath>

#include "scene/frame.h"

inline Vector VAdd(const Vector &a, const Vector &b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vector VSub(const Vector &a, const Vector &b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vector VScale(const Vector &a, double k) { return {a.x * k, a.y * k, a.z * k}; }
inline Vector VEvaluate(const Vector &a, const Vector &b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
inline double VDot(const Vector &a, const Vector &b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vector VCross(const Vector &a, const Vector &b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline double VLength(const Vector &a) { return std::sqrt(VDot(a, a)); }
inline Vector VNormalize(const Vector &a)
{
    double len = VLength(a);
    return {a.x / len, a.y / len, a.z / len};
}
