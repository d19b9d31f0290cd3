// The render loop must not touch the heap per ray: every allocation made by
// operator new in this test program is counted, and a render with
// supersampling, shadows through glass, reflection, refraction into nested
// objects, a checker floor and fog allocates the same whether it renders one
// line or nine. (A render makes its index, its threads and their buffers once
// at the start.)
//
// Replacing the global operator new is program-wide, so the counter is
// simply read before and after the render. Under AddressSanitizer the
// sanitizer's own allocator must stay in place: the check is skipped there.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "render/render.h"
#include "render/render_fixtures.h"
#include "scene/csg.h"

#if defined(__SANITIZE_ADDRESS__)
#define TAVIX_COUNT_ALLOCATIONS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TAVIX_COUNT_ALLOCATIONS 0
#endif
#endif
#ifndef TAVIX_COUNT_ALLOCATIONS
#define TAVIX_COUNT_ALLOCATIONS 1
#endif

namespace {
std::atomic<long> Allocations{0};
}

#if TAVIX_COUNT_ALLOCATIONS
// Kept out of line so the compiler never pairs an inlined new with free.
[[gnu::noinline]] void *operator new(std::size_t size)
{
    Allocations.fetch_add(1, std::memory_order_relaxed);
    if (void *p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
[[gnu::noinline]] void *operator new[](std::size_t size) { return ::operator new(size); }
[[gnu::noinline]] void *operator new(std::size_t size, const std::nothrow_t &) noexcept
{
    Allocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size ? size : 1);
}
[[gnu::noinline]] void *operator new[](std::size_t size, const std::nothrow_t &tag) noexcept
{
    return ::operator new(size, tag);
}
[[gnu::noinline]] void operator delete(void *p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void *p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void *p, std::size_t) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void *p, std::size_t) noexcept { std::free(p); }
#endif

namespace {

using Allocation_Test = Render_Test;

TEST_F(Allocation_Test, RenderingAllocatesNothingPerRay)
{
    if (!TAVIX_COUNT_ALLOCATIONS)
        GTEST_SKIP() << "allocations are not counted under AddressSanitizer";

    Quality = 9;
    Options |= ANTIALIAS;
    Frame.Antialias_Threshold = 0.1;
    Frame.Fog_Distance = 40;
    Frame.Fog_Colour = {0.3, 0.3, 0.4, 0};
    Frame.View_Point.Location = {0, 1, -4};

    Texture *floor = Plain_Texture({1, 1, 1, 0}, 0.2, 0.7);
    floor->Colour_Pattern = CHECKER_TEXTURE;
    floor->Colour2 = Scene_New<Colour>(Colour{0.1, 0.1, 0.1, 0});
    floor->Reflection = 0.3;
    Add_Object(Test_Plane({0, 1, 0}, -1), floor);

    Texture *glass = Plain_Texture({1, 1, 1, 0.9}, 0.1, 0.2);
    glass->Refraction = 1;
    glass->Index_Of_Refraction = 1.5;
    glass->Phong = 0.5;
    glass->Specular = 0.5;
    glass->Roughness = 0.05;
    Add_Object(Test_Sphere({0, 0.5, 2}, 1.2), glass);
    Texture *core = Plain_Texture({1, 0.2, 0.2, 0.5}, 0.1, 0.6);
    core->Refraction = 1;
    core->Index_Of_Refraction = 1.2;
    Add_Object(Test_Sphere({0, 0.5, 2}, 0.5), core);

    Texture *mirror = Plain_Texture({0.2, 0.3, 1, 0}, 0.1, 0.5);
    mirror->Reflection = 0.6;
    Add_Object(Test_Sphere({-2, 0, 3}, 1), mirror);
    // A row of beads in one union: big enough to get an index of its own.
    CSG *beads = Get_CSG_Union();
    for (int i = 0; i < 10; i++) {
        Sphere *bead = Test_Sphere({-1.5 + 0.3 * i, -0.6, 1}, 0.12);
        bead->Next_Object = beads->Shapes;
        beads->Shapes = bead;
    }
    Set_CSG_Parents(beads, Add_Object(beads, Plain_Texture({0.9, 0.8, 0.2, 0}, 0.2, 0.6)));
    Add_Light({5, 8, -5});
    Add_Light({-5, 8, -2});

    Frame.Screen_Width = 12;
    Frame.Screen_Height = 9;
    auto allocations = [](int lines) {
        First_Line = 0;
        Last_Line = lines;
        Initialize_Renderer();
        long before = Allocations.load();
        Start_Tracing();
        return Allocations.load() - before;
    };
    for (int threads : {1, 3}) {
        SCOPED_TRACE(threads);
        Render_Threads = threads;
        allocations(1); // anything made once per process
        EXPECT_EQ(allocations(9), allocations(1));
    }

    // The scene did exercise every kind of ray.
    EXPECT_GT(This_Thread.Stats.Number_Of_Pixels_Supersampled, 0);
    EXPECT_GT(This_Thread.Stats.Reflected_Rays_Traced, 0);
    EXPECT_GT(This_Thread.Stats.Refracted_Rays_Traced, 0);
    EXPECT_GT(This_Thread.Stats.Shadow_Rays_Succeeded, 0);
}

} // namespace
