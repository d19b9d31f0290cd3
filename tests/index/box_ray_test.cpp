// A box ray prepared again for the next ray (Reaim_Box_Ray) against one
// prepared afresh.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "index/bvh.h"

namespace {

// Every figure of the box ray, to the bit (the padding aside).
void Expect_Same_Box_Ray(const Box_Ray &a, const Box_Ray &b, int step)
{
    EXPECT_EQ(std::memcmp(a.Origin, b.Origin, sizeof a.Origin), 0) << step;
    EXPECT_EQ(std::memcmp(a.Direction, b.Direction, sizeof a.Direction), 0) << step;
    EXPECT_EQ(std::memcmp(a.Near, b.Near, sizeof a.Near), 0) << step;
    EXPECT_EQ(std::memcmp(a.Far, b.Far, sizeof a.Far), 0) << step;
    EXPECT_EQ(a.Single, b.Single) << step;
    EXPECT_EQ(a.Negative, b.Negative) << step;
#if defined(__SSE2__)
    EXPECT_EQ(std::memcmp(a.Near_Origin, b.Near_Origin, sizeof a.Near_Origin), 0) << step;
    EXPECT_EQ(std::memcmp(a.Far_Origin, b.Far_Origin, sizeof a.Far_Origin), 0) << step;
    EXPECT_EQ(std::memcmp(a.Near_Inverse, b.Near_Inverse, sizeof a.Near_Inverse), 0) << step;
    EXPECT_EQ(std::memcmp(a.Far_Inverse, b.Far_Inverse, sizeof a.Far_Inverse), 0) << step;
#endif
}

} // namespace

// Rays one after another, as a thread's searches come: runs from one origin
// whose directions change sign (a zero of either sign among them), then
// origins that differ only in a zero's sign, in the last bit, or beyond the
// range of single precision. Each must give what Prepare_Box_Ray gives.
TEST(Box_Ray, PreparedAgainIsPreparedAfresh)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        Vector Origin, Direction;
    } rays[] = {
        {{0, 2, -4}, {0.3, -0.4, 0.866}},
        {{0, 2, -4}, {0.31, -0.41, 0.86}},
        {{0, 2, -4}, {-0.3, -0.4, 0.866}},
        {{0, 2, -4}, {0.0, -0.4, 0.9}},
        {{0, 2, -4}, {-0.0, -0.4, 0.9}},
        {{0, 2, -4}, {1e-200, 1e-40, -1.0}},
        {{0, 2, -4}, {nan, nan, nan}},
        {{0, 2, -4}, {0.3, 0.4, 0.866}},
        {{-0.0, 2, -4}, {0.3, 0.4, 0.866}},
        {{0, 2, std::nextafter(-4.0, 0.0)}, {0.3, 0.4, 0.866}},
        {{1e31, 2, -4}, {0.3, 0.4, 0.866}},
        {{1e31, 2, -4}, {-0.3, 0.4, 0.866}},
        {{0, 2, -4}, {-0.3, 0.4, 0.866}},
    };
    Box_Ray kept;
    Prepare_Box_Ray(kept, {5, 6, 7}, {-1, -1, -1});
    int step = 0;
    for (const auto &ray : rays) {
        Reaim_Box_Ray(kept, ray.Origin, ray.Direction);
        Box_Ray fresh;
        Prepare_Box_Ray(fresh, ray.Origin, ray.Direction);
        Expect_Same_Box_Ray(kept, fresh, step++);
    }
}
