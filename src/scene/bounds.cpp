/*
 * Makes and combines axis-aligned boxes. Unions and Extend can grow from Nowhere, and
 * intersections can narrow from Everywhere. Item_Bounds goes through the item's method table, and
 * a group's bounds method may call it again for each member, so boxes are gathered recursively.
 */
#include "scene/bounds.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double INF = HUGE_VAL;

} // namespace

Bounds Everywhere() { return {{-INF, -INF, -INF}, {INF, INF, INF}}; }
Bounds Nowhere() { return {{INF, INF, INF}, {-INF, -INF, -INF}}; }

bool Is_Empty(const Bounds &b)
{
    // Equal sides pass, so a single point is not empty; negating the whole test makes a NaN side
    // count as empty.
    return !(b.Lower.x <= b.Upper.x && b.Lower.y <= b.Upper.y && b.Lower.z <= b.Upper.z);
}

bool Is_Finite(const Bounds &b)
{
    return std::isfinite(b.Lower.x) && std::isfinite(b.Lower.y) && std::isfinite(b.Lower.z) &&
           std::isfinite(b.Upper.x) && std::isfinite(b.Upper.y) && std::isfinite(b.Upper.z);
}

Bounds Bounds_Union(const Bounds &a, const Bounds &b)
{
    // An empty box can have finite sides, such as x from 5 to 3 after an intersection, and these
    // would widen the result.
    if (Is_Empty(a))
        return b;
    if (Is_Empty(b))
        return a;
    return {{std::min(a.Lower.x, b.Lower.x), std::min(a.Lower.y, b.Lower.y), std::min(a.Lower.z, b.Lower.z)},
            {std::max(a.Upper.x, b.Upper.x), std::max(a.Upper.y, b.Upper.y), std::max(a.Upper.z, b.Upper.z)}};
}

Bounds Bounds_Intersection(const Bounds &a, const Bounds &b)
{
    return {{std::max(a.Lower.x, b.Lower.x), std::max(a.Lower.y, b.Lower.y), std::max(a.Lower.z, b.Lower.z)},
            {std::min(a.Upper.x, b.Upper.x), std::min(a.Upper.y, b.Upper.y), std::min(a.Upper.z, b.Upper.z)}};
}

void Extend(Bounds &b, const Vector &p)
{
    b.Lower = {std::min(b.Lower.x, p.x), std::min(b.Lower.y, p.y), std::min(b.Lower.z, p.z)};
    b.Upper = {std::max(b.Upper.x, p.x), std::max(b.Upper.y, p.y), std::max(b.Upper.z, p.z)};
}

Bounds Padded(const Bounds &b)
{
    if (Is_Empty(b))
        return b;
    double largest = 0.0;
    // Infinite sides are skipped, since one would make the margin infinite and lose the finite
    // sides. A largest side of 999 gives 1e-7 * 1000 = 0.0001.
    for (double v : {b.Lower.x, b.Lower.y, b.Lower.z, b.Upper.x, b.Upper.y, b.Upper.z})
        if (std::isfinite(v))
            largest = std::max(largest, std::fabs(v));
    double m = 1e-7 * (1.0 + largest);
    return {{b.Lower.x - m, b.Lower.y - m, b.Lower.z - m}, {b.Upper.x + m, b.Upper.y + m, b.Upper.z + m}};
}

Bounds No_Bounds(Item *) { return Everywhere(); }

Bounds Item_Bounds(Item *item)
{
    if (item == nullptr)
        return Nowhere();
    if (item->Methods == nullptr || item->Methods->Bounds_Method == nullptr)
        return Everywhere();
    return item->Methods->Bounds_Method(item);
}
