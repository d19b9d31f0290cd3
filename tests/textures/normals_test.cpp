/*
 * Checks how Perturb_Normal bends a surface normal for each bump pattern, by comparing it with
 * sums built here from the noise tables, DNoise and Noise. Each test fills a Texture through Make,
 * passes it with a point and a normal to Perturbed, and compares the returned copy. The noise
 * tables must be ready first, which the fixture sees to once for the whole suite. The global
 * Options is shared as well: the debug test switches printing on and the fixture clears it around
 * each test.
 */
#include "textures/normals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "driver/globals.h"
#include "scene/matrices.h"
#include "scene/vector.h"
#include "textures/noise.h"

namespace {

// Everything not set here is zero or null, so there is no transformation and Phase is 0. Frequency
// must not stay 0, or the distance to a wave source would no longer matter in the wave sums.
Texture Make(int pattern, double amount)
{
    Texture t{};
    t.Normal_Pattern = pattern;
    t.Bump_Amount = amount;
    t.Frequency = 1.0;
    return t;
}

// Perturb_Normal changes the normal in place; taking it by value leaves the caller's vector intact
// for the expected result.
Vector Perturbed(Texture &t, const Vector &p, Vector normal)
{
    Perturb_Normal(normal, &t, p);
    return normal;
}

// Compares without tolerance, so expected values have to be computed in the same order of
// operations as the code under test.
void Expect_Same(const Vector &a, const Vector &b, const std::string &what)
{
    EXPECT_EQ(a.x, b.x) << what;
    EXPECT_EQ(a.y, b.y) << what;
    EXPECT_EQ(a.z, b.z) << what;
}

// The wave sum written out from its definition, for one source frequency
// rule or the other.
Vector Expected_Waves(const Texture &t, const Vector &p, Vector n, bool per_source_frequency)
{
    for (int i = 0; i < NUMBER_OF_WAVES; i++) {
        Vector d = VSub(p, Wave_Sources[i]);
        // A point lying on a source has distance 0. Using 1 instead avoids 0 / 0, and since d is
        // then the zero vector the source adds nothing.
        double l = std::sqrt(VDot(d, d) == 0.0 ? 1.0 : VDot(d, d));
        double f = per_source_frequency ? frequency[i] : 1.0;
        // Dividing by f gives slow waves a larger amplitude. With f = 1 every source weighs the
        // same.
        double a = cycloidal(l * t.Frequency * f + t.Phase) * t.Bump_Amount / f;
        // d / l is the unit direction away from the source, and the 10 averages over the ten
        // sources.
        n = VAdd(n, VScale(d, a / l / 10.0));
    }
    return VNormalize(n);
}

// Clears Options before and after each test, so a debug flag left behind by a failed or
// interrupted check cannot make later tests print.
class NormalsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { Initialize_Noise(); }
    void SetUp() override { Options = 0; }
    void TearDown() override { Options = 0; }
};

TEST_F(NormalsTest, PatternsLeaveUnitNormals)
{
    const Vector points[] = {{0.3, 0.7, -1.2}, {12.5, -3.25, 0.01}, {-40.0, 2.0, 9.9}};
    for (int pattern : {WAVES, RIPPLES, WRINKLES, BUMPS, DENTS}) {
        for (const Vector &p : points) {
            Texture t = Make(pattern, 0.6);
            t.Frequency = 3.0;
            t.Phase = 0.2;
            Vector n = Perturbed(t, p, Vector{0.0, 1.0, 0.0});
            EXPECT_NEAR(VLength(n), 1.0, 1e-12) << "pattern " << pattern;
            // The normal started as (0, 1, 0), so any x or z part proves that it was tilted.
            EXPECT_TRUE(n.x != 0.0 || n.z != 0.0) << "pattern " << pattern << " changed nothing";
        }
    }
}

TEST_F(NormalsTest, RipplesAndWavesByTheirSums)
{
    Texture t = Make(RIPPLES, 0.8);
    t.Frequency = 2.5;
    t.Phase = 0.35;
    const Vector p{1.25, -0.5, 3.0}, n{0.0, 0.0, 1.0};
    Expect_Same(Perturbed(t, p, n), Expected_Waves(t, p, n, false), "ripples");
    t.Normal_Pattern = WAVES;
    Expect_Same(Perturbed(t, p, n), Expected_Waves(t, p, n, true), "waves");

    // On a wave source that source's length counts as 1 instead of 0.
    t.Normal_Pattern = RIPPLES;
    // The point is exactly source 4, so its squared distance is exactly 0; the other nine sources
    // still contribute.
    Vector on_source = Perturbed(t, Wave_Sources[4], n);
    EXPECT_TRUE(std::isfinite(on_source.x) && std::isfinite(on_source.y) &&
                std::isfinite(on_source.z));
    Expect_Same(on_source, Expected_Waves(t, Wave_Sources[4], n, false), "on a source");
}

TEST_F(NormalsTest, ZeroAmount)
{
    // The length of 2 reveals whether normalising took place: y stays 2 if the normal was left
    // alone and becomes 1 if not.
    const Vector p{0.3, 0.7, -1.2}, long_normal{0.0, 2.0, 0.0};
    // bumps, dents and wrinkles do nothing at all, not even normalise.
    for (int pattern : {WRINKLES, BUMPS, DENTS, BUMPY1, BUMPY2, BUMPY3, NO_BUMPS}) {
        Texture t = Make(pattern, 0.0);
        Expect_Same(Perturbed(t, p, long_normal), long_normal, "pattern " + std::to_string(pattern));
    }
    // The test patterns change nothing whatever the amount.
    for (int pattern : {BUMPY1, BUMPY2, BUMPY3}) {
        Texture t = Make(pattern, 5.0);
        Expect_Same(Perturbed(t, p, long_normal), long_normal, "pattern " + std::to_string(pattern));
    }
    // ripples and waves always run: the direction stays, the length becomes 1.
    for (int pattern : {RIPPLES, WAVES}) {
        Texture t = Make(pattern, 0.0);
        Expect_Same(Perturbed(t, p, long_normal), Vector{0.0, 1.0, 0.0},
                    "pattern " + std::to_string(pattern));
    }
}

TEST_F(NormalsTest, NoiseDrivenNormals)
{
    // At a lattice point DNoise is half the corner's table entries.
    const Vector lattice{2.0, -1.0, 5.0}, n{0.0, 1.0, 0.0};
    Vector d;
    DNoise(d, lattice.x, lattice.y, lattice.z);
    Texture bumps_t = Make(BUMPS, 0.5);
    // The bump amount multiplies the DNoise vector directly.
    Expect_Same(Perturbed(bumps_t, lattice, n), VNormalize(VAdd(n, VScale(d, 0.5))), "bumps");

    // For dents the cube of the noise scales the push, so low noise leaves the surface almost
    // flat: 0.5 gives 0.125 times the amount.
    double noise = Noise(lattice.x, lattice.y, lattice.z);
    Texture dents_t = Make(DENTS, 2.0);
    Expect_Same(Perturbed(dents_t, lattice, n),
                VNormalize(VAdd(n, VScale(d, noise * noise * noise * 2.0))), "dents");

    // wrinkles: ten octaves of |DNoise| per component, always pushing the
    // normal toward +x, +y, +z.
    Texture wrinkles_t = Make(WRINKLES, 1.0);
    // Starting from -x makes the push visible in all three components, even after normalising.
    Vector w = Perturbed(wrinkles_t, Vector{0.3, 0.2, 0.1}, Vector{-1.0, 0.0, 0.0});
    EXPECT_GT(w.x, -1.0);
    EXPECT_GT(w.y, 0.0);
    EXPECT_GT(w.z, 0.0);

    // The point goes through the texture's inverse transformation first.
    Transformation shift;
    // The inverse of this shift takes x = 3.5 back to 2, the lattice point above, so the same d
    // applies.
    Get_Translation_Transformation(shift, Vector{1.5, 0.0, 0.0});
    bumps_t.Texture_Transformation = &shift;
    Expect_Same(Perturbed(bumps_t, Vector{3.5, -1.0, 5.0}, n), VNormalize(VAdd(n, VScale(d, 0.5))),
                "moved bumps");
}

TEST_F(NormalsTest, DebugLines)
{
    struct Case {
        int pattern;
        double amount;
        const char *expected_start;
    } cases[] = {
        {WAVES, 0.5, "waves 1 2 3\n"},
        {RIPPLES, 0.5, "ripples 1 2 3 index "},
        {BUMPS, 0.5, "bumps 1 2 3\n"},
        {BUMPS, 0.0, ""},
        {DENTS, 0.5, "dents 1 2 3 noise "},
        {WRINKLES, 0.5, "wrinkles 1 2 3\n"},
        {WRINKLES, 0.0, ""},
    };
    for (const Case &c : cases) {
        Texture t = Make(c.pattern, c.amount);
        Options = DEBUGGING;
        testing::internal::CaptureStdout();
        Perturbed(t, Vector{1.0, 2.0, 3.0}, Vector{0.0, 1.0, 0.0});
        // Pushes text still held in the stdio buffer into the capture before it is read.
        std::fflush(stdout);
        std::string out = testing::internal::GetCapturedStdout();
        Options = 0;
        // Only the start is compared, because the ripples and dents lines go on with computed
        // numbers. An empty start matches any output, hence the separate check for a zero amount.
        EXPECT_EQ(out.substr(0, std::string(c.expected_start).size()), c.expected_start);
        if (c.amount == 0.0) {
            EXPECT_EQ(out, "");
        }
        // Ripples print one line for each of the ten sources.
        if (c.pattern == RIPPLES) {
            size_t lines = 0;
            for (char ch : out)
                lines += ch == '\n';
            EXPECT_EQ(lines, 10u);
        }
    }
}

} // namespace
