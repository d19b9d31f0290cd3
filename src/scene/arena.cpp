#include "scene/arena.h"

#include <cstdint>
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

Scene_Arena &Scene_Records()
{
    static Scene_Arena arena;
    return arena;
}

size_t Scene_Arena::Default_Budget()
{
    long pages = sysconf(_SC_PHYS_PAGES), page_size = sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || page_size <= 0)
        return SIZE_MAX;
    constexpr size_t MOST = size_t(7) << 29;
    size_t half = size_t(pages) / 2 * size_t(page_size);
    return half < MOST ? half : MOST;
}

size_t Scene_Arena::Memory_In_Use()
{
    struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

void Scene_Arena::Check_Memory()
{
    const size_t now = Memory_In_Use();
    if (Bytes == 0)
        Memory_Before = now;
    else if (now > Memory_Before && now - Memory_Before > Budget)
        throw std::bad_alloc();
    Next_Check = Bytes + CHECK_STEP;
}

// The whole pages of the block are made present at once: one call instead
// of a fault at the first write to each page. Where the system cannot, the
// pages come one fault at a time as before.
static void Populate(std::byte *block, size_t bytes)
{
#ifdef MADV_POPULATE_WRITE
    static const long page_size = sysconf(_SC_PAGE_SIZE);
    if (page_size <= 0)
        return;
    const uintptr_t page = uintptr_t(page_size), begin = (reinterpret_cast<uintptr_t>(block) + page - 1) & ~(page - 1),
                    end = (reinterpret_cast<uintptr_t>(block) + bytes) & ~(page - 1);
    if (begin < end)
        madvise(reinterpret_cast<void *>(begin), end - begin, MADV_POPULATE_WRITE);
#else
    (void)block;
    (void)bytes;
#endif
}

void *Scene_Arena::Place(size_t bytes, size_t alignment)
{
    size_t skip = (alignment - reinterpret_cast<uintptr_t>(Free_Space) % alignment) % alignment;
    if (Free_Space == nullptr || skip + bytes > Free_Bytes) {
        // A big record gets a block of its own; the current one stays open.
        const bool own = bytes > BLOCK_BYTES / 4;
        std::unique_ptr<std::byte[]> block(new std::byte[own ? bytes : BLOCK_BYTES]);
        std::byte *start = block.get();
        Blocks.push_back(std::move(block));
        if (own)
            return start;
        Free_Space = start;
        Free_Bytes = BLOCK_BYTES;
        skip = 0;
        Populate(start, BLOCK_BYTES);
    }
    void *p = Free_Space + skip;
    Free_Space += skip + bytes;
    Free_Bytes -= skip + bytes;
#if TAVIX_ADDRESS_SANITIZER
    // The room may have been given back by Release_To with a guard in it.
    ASAN_UNPOISON_MEMORY_REGION(p, bytes);
#endif
    return p;
}
