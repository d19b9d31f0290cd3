#include "scene/arena.h"

#include <cstdint>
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
    constexpr size_t MOST = size_t(4) << 30;
    size_t half = size_t(pages) / 2 * size_t(page_size);
    return half < MOST ? half : MOST;
}
