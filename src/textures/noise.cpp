#include "textures/noise.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>

#include "driver/globals.h"
#include "scene/random.h"
#include "scene/vector.h"

unsigned short hashTable[HASH_TABLE_SIZE];
double RTable[RTABLE_SIZE];
double sintab[SINTAB_SIZE];
Vector Wave_Sources[NUMBER_OF_WAVES];
double frequency[NUMBER_OF_WAVES];

static_assert(crctab[1] == 0xC0C1 && crctab[128] == 0xA001 && crctab[255] == 0x4040);

unsigned short Crc16(const unsigned char *bytes, std::size_t length)
{
    unsigned crc = 0;
    for (std::size_t i = 0; i < length; i++)
        crc = (crc >> 8) ^ crctab[(crc ^ bytes[i]) & 0xFF];
    return static_cast<unsigned short>(crc);
}

// The bytes are laid out little-endian whatever the host's order, so that
// RTable is the same on every machine.
static void Put_Little_Endian(unsigned char *out, double value)
{
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    for (int i = 0; i < 8; i++)
        out[i] = static_cast<unsigned char>(bits >> (8 * i));
}

unsigned short R(const Vector &v)
{
    unsigned char bytes[24];
    Put_Little_Endian(bytes, v.x * 0.12345);
    Put_Little_Endian(bytes + 8, v.y * 0.12345);
    Put_Little_Endian(bytes + 16, v.z * 0.12345);
    return Crc16(bytes, sizeof bytes);
}

static void InitTextureTable()
{
    tavix_srand(0);
    for (int i = 0; i < HASH_TABLE_SIZE; i++)
        hashTable[i] = static_cast<unsigned short>(i);
    for (int i = HASH_TABLE_SIZE - 1; i >= 0; i--) {
        int j = tavix_rand() % HASH_TABLE_SIZE;
        std::swap(hashTable[i], hashTable[j]);
    }
}

static void InitRTable()
{
    for (int i = 0; i < RTABLE_SIZE; i++) {
        double d = i;
        RTable[i] = R(Vector{d, d, d}) * (2.0 / 65535.0) - 1.0;
    }
}

void Initialize_Noise()
{
    InitTextureTable();
    InitRTable();
    for (int i = 0; i < SINTAB_SIZE; i++)
        sintab[i] = std::sin(i / 1000.0 * 6.28318530718);
    for (int i = 0; i < NUMBER_OF_WAVES; i++) {
        Vector v;
        DNoise(v, i, 0.0, 0.0);
        Wave_Sources[i] = VNormalize(v);
        frequency[i] = (tavix_rand() % 32768) / 32767.0 + 0.01;
    }
}

namespace {

struct Lattice {
    double x, y, z;       // the shifted point
    long long ix, iy, iz; // its lower lattice corner
    double sx, sy, sz;    // weights of the upper lattice planes
    double tx, ty, tz;    // weights of the lower ones
};

// Beyond 2^62 the truncation to a 64-bit corner would overflow (and NaN has
// no corner at all); such coordinates are taken as 0. Everywhere else the
// value is truncated toward zero as it stands.
inline long long Truncate(double &c)
{
    if (!(std::fabs(c) < 4.611686018427387904e18))
        c = 0.0;
    return static_cast<long long>(c);
}

inline void setup_lattice(Lattice &l, double x, double y, double z)
{
    l.x = x + 10000.0;
    l.y = y + 10000.0;
    l.z = z + 10000.0;
    l.ix = Truncate(l.x);
    l.iy = Truncate(l.y);
    l.iz = Truncate(l.z);
    double t = l.x - static_cast<double>(l.ix);
    l.sx = t * t * (3.0 - 2.0 * t);
    t = l.y - static_cast<double>(l.iy);
    l.sy = t * t * (3.0 - 2.0 * t);
    t = l.z - static_cast<double>(l.iz);
    l.sz = t * t * (3.0 - 2.0 * t);
    l.tx = 1.0 - l.sx;
    l.ty = 1.0 - l.sy;
    l.tz = 1.0 - l.sz;
}

inline int Hash3(long long cx, long long cy, long long cz)
{
    return hashTable[hashTable[hashTable[cx & 0xFFF] ^ (cy & 0xFFF)] ^ (cz & 0xFFF)] & 0xFF;
}

// The eight corners in the order in which their terms are summed, as offsets
// (0 lower, 1 upper) along x, y and z.
constexpr int Corners[8][3] = {
    {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {0, 0, 1}, {1, 0, 1}, {0, 1, 1}, {1, 1, 1},
};

// Calls corner(weight, r, dx, dy, dz) for each lattice corner around the
// point in that order: r is the corner's row of RTable, (dx, dy, dz) the
// shifted point less the corner.
template <class Corner> inline void For_Each_Corner(double x, double y, double z, Corner corner)
{
    Lattice l;
    setup_lattice(l, x, y, z);
    for (const auto &c : Corners) {
        long long cx = l.ix + c[0], cy = l.iy + c[1], cz = l.iz + c[2];
        double weight = (c[0] ? l.sx : l.tx) * (c[1] ? l.sy : l.ty) * (c[2] ? l.sz : l.tz);
        corner(weight, RTable + Hash3(cx, cy, cz), l.x - static_cast<double>(cx), l.y - static_cast<double>(cy),
               l.z - static_cast<double>(cz));
    }
}

} // namespace

double Noise(double x, double y, double z)
{
    This_Thread.Stats.Calls_To_Noise++;
    double sum = 0.0;
    For_Each_Corner(x, y, z, [&](double weight, const double *r, double dx, double dy, double dz) {
        sum += weight * (r[0] * 0.5 + r[1] * dx + r[2] * dy + r[3] * dz);
    });
    sum = sum + 0.5;
    if (sum < 0.0)
        return 0.0;
    if (sum > 1.0)
        return 1.0;
    return sum;
}

void DNoise(Vector &result, double x, double y, double z)
{
    This_Thread.Stats.Calls_To_DNoise++;
    Vector sum{0.0, 0.0, 0.0};
    For_Each_Corner(x, y, z, [&](double weight, const double *r, double dx, double dy, double dz) {
        sum.x += weight * (r[0] * 0.5 + r[1] * dx + r[2] * dy + r[3] * dz);
        sum.y += weight * (r[4] * 0.5 + r[5] * dx + r[6] * dy + r[7] * dz);
        sum.z += weight * (r[8] * 0.5 + r[9] * dx + r[10] * dy + r[11] * dz);
    });
    result = sum;
}

double Turbulence(double x, double y, double z)
{
    double sum = 0.0;
    for (double scale = 1.0; scale > 0.1; scale *= 0.5)
        sum += std::fabs(Noise(x / scale, y / scale, z / scale)) * scale;
    return sum;
}

void DTurbulence(Vector &result, double x, double y, double z)
{
    Vector sum{0.0, 0.0, 0.0};
    for (double scale = 1.0; scale > 0.01; scale *= 0.5) {
        Vector v;
        DNoise(v, x / scale, y / scale, z / scale);
        sum.x += v.x * scale;
        sum.y += v.y * scale;
        sum.z += v.z * scale;
    }
    result = sum;
}

// A finite value always gives an index below 1000 (its fraction is below 1
// by at least one unit in the last place); an infinite or NaN one would not,
// and reads entry 0 instead of running off the table.
static inline int Sine_Index(double a)
{
    double f = (a - std::floor(a)) * 1000.0;
    return f >= 0.0 && f < 1000.0 ? static_cast<int>(f) : 0;
}

double cycloidal(double value)
{
    if (value >= 0.0)
        return sintab[Sine_Index(value)];
    return -sintab[Sine_Index(std::fabs(value))];
}

double Triangle_Wave(double value)
{
    double f;
    if (value >= 0.0)
        f = value - std::floor(value);
    else
        f = value + 1.0 + std::floor(-value);
    if (f >= 0.5)
        return 2.0 * (1.0 - f);
    return 2.0 * f;
}
