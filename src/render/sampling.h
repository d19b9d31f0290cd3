// The choices the renderer makes at random for the scene's additions
// (jittered area-light samples, points of the lens) come from a hash of
// the pixel, the sample of it and what the value is for, never from the
// program's random sequence: a picture is the same on any number of
// threads, in any band of lines, and when a render is continued.
#pragma once

#include <cstdint>

#include "scene/render_thread.h"

// The pixel and the sample of it being traced: 0 for its first ray, 1 to 9
// for the supersamples; with a lens, sample s's ray k is s * rays + k.
struct Pixel_Sample {
    int X, Y, Sample;
};

// What a hashed value is for: the kind in the low byte, an index above it.
enum Sample_Purpose : std::uint64_t {
    LENS_RADIUS = 1,
    LENS_ANGLE = 2,
    AREA_LIGHT_JITTER = 3,
};

inline std::uint64_t Sample_Purpose_Of(Sample_Purpose kind, std::uint64_t index) { return kind | index << 8; }

// The 64-bit finaliser every hash of the renderer ends with: each bit of
// z reaches every bit of the result.
inline std::uint64_t Mix_Bits(std::uint64_t z)
{
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    return z ^ (z >> 31);
}

inline std::uint64_t Sample_Mix(std::uint64_t z) { return Mix_Bits(z + 0x9E3779B97F4A7C15u); }

// The hash of a pixel sample, from which every value drawn for it comes.
inline std::uint64_t Sample_Seed(const Pixel_Sample &at)
{
    return Sample_Mix(Sample_Mix(std::uint64_t(std::uint32_t(at.X)) << 32 | std::uint32_t(at.Y)) ^
                      std::uint32_t(at.Sample));
}

// A value in [0, 1) for the sample (its seed) and the purpose, the same on
// every machine.
inline double Sample_Random(std::uint64_t seed, std::uint64_t purpose)
{
    return double(Sample_Mix(seed ^ purpose) >> 11) * 0x1.0p-53;
}

// The seed of the sample being traced is set before each primary ray in the
// render thread's record: This_Thread.Current_Sample_Seed.
