/*
 * Checks the noise tables and the functions that read them, mostly for exact equality, against
 * values rebuilt here by separate means: a small generator, a bitwise CRC and a hand-written hash
 * lookup. The fixture fills the global tables once and the tests then share them, so the test that
 * runs Initialize_Noise again also checks that the contents come out the same. The function tests
 * work out corner values from hashTable and RTable, so a wrong table can make them fail too.
 */
#include "textures/noise.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "driver/globals.h"
#include "scene/random.h"

namespace {

// An independent generator with the program's constants, to check the
// tables against the sequence they are made from.
struct Lcg {
    // Starting from 0, the first state is 12345, and 12345 >> 16 makes the first draw 0.
    std::uint32_t state = 0;
    int next()
    {
        state = state * 1103515245u + 12345u;
        // Bits 16 to 30 of the state form the draw, so it lies in 0 to 32767.
        return static_cast<int>((state >> 16) & 32767u);
    }
};

// Bit-by-bit CRC-16 (reflected 0x8005, initial 0), independent of crctab.
unsigned Bitwise_Crc16(const unsigned char *bytes, std::size_t length)
{
    unsigned crc = 0;
    for (std::size_t i = 0; i < length; i++) {
        crc ^= bytes[i];
        // The low bit leaves first, so the polynomial appears bit-reversed. The single byte 1 ends
        // as 0xC0C1 after eight steps.
        for (int bit = 0; bit < 8; bit++)
            crc = (crc & 1) ? (crc >> 1) ^ 0xA001u : crc >> 1;
    }
    return crc;
}

// Folds the three cell numbers into 0 to 255, one table lookup per axis. The masks keep each
// subscript below 4096, also for negative cells; 10000 becomes 1808. Callers add up to 11 to the
// result, so RTable is read as far as entry 266.
int Hash_Index(long long x, long long y, long long z)
{
    return hashTable[hashTable[hashTable[x & 0xFFF] ^ (y & 0xFFF)] ^ (z & 0xFFF)] & 0xFF;
}

class NoiseTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { Initialize_Noise(); }
};

TEST_F(NoiseTest, HashTableIsTheSeededShuffle)
{
    std::vector<unsigned short> expected(HASH_TABLE_SIZE);
    for (int i = 0; i < HASH_TABLE_SIZE; i++)
        expected[i] = static_cast<unsigned short>(i);
    Lcg lcg;
    // The loop runs down to entry 0 inclusive. That last swap still uses up a draw, and without it
    // the frequencies below would be compared one draw too early.
    for (int i = HASH_TABLE_SIZE - 1; i >= 0; i--)
        std::swap(expected[i], expected[lcg.next() % 4096]);
    for (int i = 0; i < HASH_TABLE_SIZE; i++)
        ASSERT_EQ(hashTable[i], expected[i]) << "entry " << i;

    // The frequencies come from the ten values drawn after the shuffle.
    for (int i = 0; i < NUMBER_OF_WAVES; i++)
        EXPECT_EQ(frequency[i], (lcg.next() % 32768) / 32767.0 + 0.01) << "frequency " << i;
}

TEST_F(NoiseTest, CrcIsTheArcVariant)
{
    const char *check = "123456789";
    EXPECT_EQ(Crc16(reinterpret_cast<const unsigned char *>(check), 9), 0xBB3D);
    // With an initial CRC of 0, the table entry for a byte is simply the CRC of that one byte.
    for (unsigned i = 0; i < 256; i++) {
        unsigned char b = static_cast<unsigned char>(i);
        ASSERT_EQ(crctab[i], Bitwise_Crc16(&b, 1)) << "entry " << i;
    }
}

TEST_F(NoiseTest, RTableFromCrcOfLittleEndianDoubles)
{
    // Entry 0 hashes the double 0.0, whose bytes are all zero. Their CRC is 0, which scales to -1.
    EXPECT_EQ(RTable[0], -1.0);
    for (int i = 0; i < RTABLE_SIZE; i++) {
        double d = i * 0.12345;
        std::uint64_t bits;
        std::memcpy(&bits, &d, sizeof bits);
        // The eight bytes of d are repeated three times, lowest byte first. Shifting the integer
        // makes that order independent of the host's own.
        unsigned char bytes[24];
        for (int k = 0; k < 24; k++)
            bytes[k] = static_cast<unsigned char>(bits >> (8 * (k % 8)));
        // Maps the CRC range 0 to 65535 onto -1 to 1.
        double expected = Bitwise_Crc16(bytes, 24) * (2.0 / 65535.0) - 1.0;
        ASSERT_EQ(RTable[i], expected) << "entry " << i;
        ASSERT_GE(RTable[i], -1.0);
        ASSERT_LE(RTable[i], 1.0);
    }
}

TEST_F(NoiseTest, SineTableUsesTheShortTwoPi)
{
    EXPECT_EQ(sintab[0], 0.0);
    EXPECT_NEAR(sintab[250], 1.0, 1e-12);
    // 6.28318530718 is a little above 2 pi, so half a turn is just past pi.
    EXPECT_LT(sintab[500], 0.0);
    // The excess over pi is about 2e-13, so the entry is about -2e-13: negative, yet well inside
    // the tolerance.
    EXPECT_NEAR(sintab[500], 0.0, 1e-11);
    EXPECT_EQ(sintab[999], std::sin(999 / 1000.0 * 6.28318530718));
}

TEST_F(NoiseTest, TablesDoNotDependOnEarlierRandomDraws)
{
    std::vector<unsigned short> hash(hashTable, hashTable + HASH_TABLE_SIZE);
    std::vector<double> freq(frequency, frequency + NUMBER_OF_WAVES);
    // These are copies, since the second initialisation writes over the globals.
    Vector source = Wave_Sources[7];
    // Moves the program's generator to some other state, so equal tables afterwards show that
    // Initialize_Noise does not start from wherever the generator was left.
    for (int i = 0; i < 123; i++)
        tavix_rand();
    Initialize_Noise();
    EXPECT_TRUE(std::equal(hash.begin(), hash.end(), hashTable));
    EXPECT_TRUE(std::equal(freq.begin(), freq.end(), frequency));
    EXPECT_EQ(std::memcmp(&source, &Wave_Sources[7], sizeof source), 0);
}

TEST_F(NoiseTest, WaveSourcesAreUnitDNoiseAtIntegerPoints)
{
    for (int i = 0; i < NUMBER_OF_WAVES; i++) {
        // Source i belongs to the point (i, 0, 0); 10000 is the shift added to each coordinate
        // before hashing.
        const double *r = RTable + Hash_Index(10000 + i, 10000, 10000);
        Vector d{0.5 * r[0], 0.5 * r[4], 0.5 * r[8]};
        double len = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        EXPECT_EQ(Wave_Sources[i].x, d.x / len);
        EXPECT_EQ(Wave_Sources[i].y, d.y / len);
        EXPECT_EQ(Wave_Sources[i].z, d.z / len);
        EXPECT_GE(frequency[i], 0.01);
        EXPECT_LE(frequency[i], 1.01);
    }
}

TEST_F(NoiseTest, LatticePointsTakeOneCorner)
{
    const long long points[][3] = {{0, 0, 0}, {3, -7, 12}, {-1, -1, -1}, {5000, 2, -9999}};
    for (const auto &p : points) {
        // The last point has z = -9999, which shifts to cell 1 and so is still positive.
        const double *r = RTable + Hash_Index(p[0] + 10000, p[1] + 10000, p[2] + 10000);
        double x = static_cast<double>(p[0]), y = static_cast<double>(p[1]),
               z = static_cast<double>(p[2]);
        Vector d;
        DNoise(d, x, y, z);
        // The offsets from the corner are zero here, so the slope entries drop out and just the
        // constant entries 0, 4 and 8 remain.
        EXPECT_EQ(d.x, 0.5 * r[0]);
        EXPECT_EQ(d.y, 0.5 * r[4]);
        EXPECT_EQ(d.z, 0.5 * r[8]);
        // No clamp is needed in the expected value: an entry in -1 to 1 gives 0 to 1.
        EXPECT_EQ(Noise(x, y, z), 0.5 * r[0] + 0.5);
    }
}

// Halfway along one axis the two corners of that axis share the weight; dx
// (or dy, dz) is +0.5 from the lower corner and -0.5 from the upper one.
TEST_F(NoiseTest, HalfwayBetweenTwoCorners)
{
    for (int axis = 0; axis < 3; axis++) {
        long long upper[3] = {10000, 10000, 10000};
        upper[axis]++;
        const double *lo = RTable + Hash_Index(10000, 10000, 10000);
        const double *hi = RTable + Hash_Index(upper[0], upper[1], upper[2]);
        double p[3] = {0.0, 0.0, 0.0};
        p[axis] = 0.5;

        // The outer 0.5 is the corner's weight and the inner one scales its constant entry. The
        // comparison is exact, so regrouping these terms could change the last bit and fail the
        // test.
        double expected = 0.5 * (lo[0] * 0.5 + lo[1 + axis] * 0.5) +
                          0.5 * (hi[0] * 0.5 + hi[1 + axis] * -0.5) + 0.5;
        EXPECT_EQ(Noise(p[0], p[1], p[2]), std::fmin(1.0, std::fmax(0.0, expected)))
            << "axis " << axis;

        Vector d;
        DNoise(d, p[0], p[1], p[2]);
        const double got[3] = {d.x, d.y, d.z};
        for (int k = 0; k < 3; k++) {
            // Each component has its own four entries, a constant followed by the x, y and z
            // slopes, starting at 4 * k.
            double e = 0.5 * (lo[4 * k] * 0.5 + lo[4 * k + 1 + axis] * 0.5) +
                       0.5 * (hi[4 * k] * 0.5 + hi[4 * k + 1 + axis] * -0.5);
            EXPECT_EQ(got[k], e) << "axis " << axis << " component " << k;
        }
    }
}

// Below -10000 the shifted coordinate truncates toward zero: -10000.5 lands
// in cell 0 with t = -0.5, giving weight 1 to the upper corner (dx = -1.5).
TEST_F(NoiseTest, FarNegativeCoordinatesTruncateTowardZero)
{
    const double *r = RTable + Hash_Index(1, 10000, 10000);
    Vector d;
    DNoise(d, -10000.5, 0.0, 0.0);
    // Only the x offset is non-zero, so of the three slopes just the first of each group counts.
    EXPECT_EQ(d.x, r[0] * 0.5 + r[1] * -1.5);
    EXPECT_EQ(d.y, r[4] * 0.5 + r[5] * -1.5);
    EXPECT_EQ(d.z, r[8] * 0.5 + r[9] * -1.5);
    double n = r[0] * 0.5 + r[1] * -1.5 + 0.5;
    EXPECT_EQ(Noise(-10000.5, 0.0, 0.0), std::fmin(1.0, std::fmax(0.0, n)));
}

TEST_F(NoiseTest, NoiseAndTurbulenceStayInRange)
{
    bool clamped_low = false, clamped_high = false;
    for (int i = 0; i < 20000; i++) {
        double x = i * 0.0731 - 300.0, y = i * 0.0173 - 90.0, z = std::sin(i) * 50.0;
        double n = Noise(x, y, z);
        ASSERT_GE(n, 0.0);
        ASSERT_LE(n, 1.0);
        // Hitting exactly 0 or 1 is taken as the sign that a clamp acted.
        clamped_low |= n == 0.0;
        clamped_high |= n == 1.0;
        double t = Turbulence(x, y, z);
        ASSERT_GE(t, 0.0);
        // 1.875 is 1 + 0.5 + 0.25 + 0.125, the bound for four octaves of halving weight.
        ASSERT_LE(t, 1.875);
    }
    // The raw sum does leave 0..1; both clamps are needed.
    EXPECT_TRUE(clamped_low);
    EXPECT_TRUE(clamped_high);
}

TEST_F(NoiseTest, OctaveCounts)
{
    // The counters add up across calls, so they must be zeroed before the counts can be compared.
    This_Thread.Stats = Statistics{};
    Turbulence(0.3, 0.2, 0.1);
    EXPECT_EQ(This_Thread.Stats.Calls_To_Noise, 4);
    Vector v;
    DTurbulence(v, 0.3, 0.2, 0.1);
    EXPECT_EQ(This_Thread.Stats.Calls_To_DNoise, 7);
}

TEST_F(NoiseTest, NonFiniteCoordinatesStayInsideTheTables)
{
    // -1e300 is finite, but like the other two it does not fit a 64-bit integer, so it tests the
    // conversion to a cell number.
    const double bad[] = {std::numeric_limits<double>::quiet_NaN(),
                          std::numeric_limits<double>::infinity(), -1e300};
    for (double b : bad) {
        double n = Noise(b, 0.5, 0.5);
        EXPECT_GE(n, 0.0);
        EXPECT_LE(n, 1.0);
        Vector v;
        // The resulting vector is not checked; the call only has to return.
        DNoise(v, 0.5, b, 0.5);
        EXPECT_EQ(cycloidal(b), 0.0);
    }
}

TEST_F(NoiseTest, CycloidalTruncatesToTheTable)
{
    // The fraction times 1000, cut to a whole number, picks the entry, and the sign is carried
    // over: 1.2509 gives 250.9 and so entry 250, while -3.1 gives minus entry 100.
    struct Case {
        double value;
        double expected;
    } cases[] = {
        {0.25, sintab[250]},   {-0.25, -sintab[250]}, {0.0, 0.0},
        {1.2509, sintab[250]}, {0.9999, sintab[999]}, {-3.1, -sintab[100]},
        {7.0, 0.0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(cycloidal(c.value), c.expected) << c.value;
}

TEST_F(NoiseTest, TriangleWave)
{
    // The wave rises to 1 at a fraction of 0.5 and falls back, and it is the same for negative
    // values: 0.75 gives 2 * (1 - 0.75) = 0.5, and -0.1 gives 0.2.
    struct Case {
        double value;
        double expected;
    } cases[] = {
        {0.0, 0.0},   {0.25, 0.5},  {0.5, 1.0},  {0.75, 0.5}, {3.0, 0.0},
        {-2.0, 0.0},  {-0.25, 0.5}, {-0.5, 1.0}, {-0.1, 0.2}, {2.45, 0.9},
    };
    for (const Case &c : cases)
        EXPECT_NEAR(Triangle_Wave(c.value), c.expected, 1e-15) << c.value;
}

} // namespace
