// What a render thread owns: one record per thread, This_Thread, holding
// everything that changes while rendering, so that render threads share
// nothing they write. The scene records are read-only while rendering,
// apart from the shapes' primary-ray caches, which are filled before the
// render threads start (Prime_Method) and only read from then on.
//
// The record is plain data, so that reaching it costs no more than reaching
// a global; the memory its pointers lead to (the queue pool, the candidate
// room, the patch hit tables) is made by the functions at the end of this
// header, kept per thread, and freed when the thread ends.
#pragma once

#include <cstddef>
#include <cstdint>

#include "scene/frame.h"

struct Message_Log;

// How many rays a kind tested, and how many of them hit it.
struct Test_Counts {
    long Tests, Succeeded;
};

// Room for the counters of this many shapes numbered from the shape table.
constexpr int MAX_TABLE_KINDS = 16;

// Statistics counters. Each render thread counts into its own record; the
// ordered pass adds up those of the rays whose results it uses. 64-bit so
// that big scenes never print negative counts.
struct Statistics {
    long Number_Of_Rays;
    long Number_Of_Pixels;
    long Number_Of_Pixels_Supersampled;
    long Ray_Sphere_Tests, Ray_Sphere_Tests_Succeeded;
    long Ray_Plane_Tests, Ray_Plane_Tests_Succeeded;
    long Ray_Triangle_Tests, Ray_Triangle_Tests_Succeeded;
    long Ray_Quadric_Tests, Ray_Quadric_Tests_Succeeded;
    long Ray_Poly_Tests, Ray_Poly_Tests_Succeeded;
    long Ray_Bicubic_Tests, Ray_Bicubic_Tests_Succeeded;
    long Ray_Ht_Field_Tests, Ray_Ht_Field_Tests_Succeeded;
    // The shapes numbered from the shape table, by their place in it
    // (language/parse.h, Shape_Block).
    Test_Counts Table_Kinds[MAX_TABLE_KINDS];
    long Bounding_Region_Tests, Bounding_Region_Tests_Succeeded;
    long Clipping_Region_Tests, Clipping_Region_Tests_Succeeded;
    long Shadow_Ray_Tests, Shadow_Rays_Succeeded;
    long Reflected_Rays_Traced;
    long Refracted_Rays_Traced, Transmitted_Rays_Traced;
    long Calls_To_Noise, Calls_To_DNoise;
    // Light rays cast for shadow tests; not in the printed statistics (the
    // benchmark reads it, see bench/run.sh).
    long Shadow_Rays_Cast;
};

// Adds every counter of from into into.
void Add_Statistics(Statistics &into, const Statistics &from);

constexpr int MAX_PATCH_HITS = 32;

// The hits a bicubic patch recorded since the last primary ray tested it,
// so that its normal can be found from the hit point alone (shapes/bezier.h).
struct Patch_Hit_Table {
    // The primary ray whose hits the table holds (Primary_Ray_Serial): a
    // table left from an earlier pixel is empty to the rays of a new one,
    // also when that pixel's primary ray never reached the patch.
    unsigned long Primary_Ray;
    int Intersection_Count;
    Vector Hit_Normals[MAX_PATCH_HITS];
    Vector Hit_Points[MAX_PATCH_HITS];
};

struct Render_Thread {
    // The primary ray, reused for every pixel and supersample of this
    // thread; its Initial is the viewpoint's location. VP_Ray points at it,
    // so that shapes tell primary rays apart and keep values of their origin.
    Ray Primary_Ray{};
    Ray *VP_Ray = nullptr;
    // Counts the primary rays the thread has started (Create_Ray on VP_Ray);
    // what a shape records for "the current primary ray" is stamped with it.
    unsigned long Primary_Ray_Serial = 0;
    // Depth of Trace: 0 for primary and supersample rays, one more for each
    // reflected or refracted ray below them.
    int Trace_Level = 0;
    // 1 while a shadow ray is tested.
    int Shadow_Test_Flag = 0;
    // The seed of the pixel sample being traced (render/sampling.h).
    std::uint64_t Current_Sample_Seed = 0;
    Statistics Stats{};
    // Set while the thread works ahead of the line order: where the
    // messages of that work are held for the ordered pass (driver/console.h).
    Message_Log *Held_Messages = nullptr;
    // The program's random sequence (scene/random.h).
    std::uint32_t Random_State = 1;
    // The free list of the thread's pool of intersection queues (pq_init).
    Priority_Queue *prioqs = nullptr;
    // Room for the object index's candidates (index/index.cpp): ranges are
    // taken above Candidate_Top and given back in the reverse order.
    int *Candidates = nullptr;
    size_t Candidate_Top = 0, Candidate_Capacity = 0;
    // One table per bicubic patch, by its Hit_Table_Number.
    Patch_Hit_Table *Patch_Hit_Tables = nullptr;
    size_t Patch_Hit_Table_Count = 0;
};

// constinit: there is nothing to run on first use, so the record is reached
// without the per-access check for an initialiser (which, besides costing
// time, confuses the sanitizers).
extern thread_local constinit Render_Thread This_Thread;

// A test of a shape numbered from the shape table, and one that hit it,
// counted by the shape's kind number.
inline void Count_Table_Kind_Test(const Item *shape)
{
    This_Thread.Stats.Table_Kinds[shape->Type - FIRST_TABLE_TYPE].Tests++;
}
inline void Count_Table_Kind_Hit(const Item *shape)
{
    This_Thread.Stats.Table_Kinds[shape->Type - FIRST_TABLE_TYPE].Succeeded++;
}

// The thread's pool of NUMBER_OF_PRIOQS queues, made on the first call and
// kept until the thread ends; null when it cannot be had.
Priority_Queue *Thread_Queue_Pool();
// Makes room for capacity candidates, none taken (std::bad_alloc when it
// cannot be had).
void Make_Candidate_Room(size_t capacity);
// Makes the tables up to count, keeping those there are (std::bad_alloc
// when they cannot be had).
void Make_Patch_Hit_Tables(size_t count);
