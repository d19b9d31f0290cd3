// The one owner of every scene record: records are made while the scene is
// read and all freed together at exit (or by Free_Scene in tests).
#pragma once

#include <cstddef>
#include <deque>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define TAVIX_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TAVIX_ADDRESS_SANITIZER 1
#endif
#endif
#if TAVIX_ADDRESS_SANITIZER
#include <sanitizer/asan_interface.h>
#endif

struct Scene_Arena {
    struct Entry {
        void *Pointer;
        void (*Destroy)(void *);
    };
    // In chunks: a list of millions of records never moves as a whole (a
    // vector's doubling would hold the old and the new list at once).
    std::deque<Entry> Entries;
    // Records with nothing to destroy (most of them: objects, shapes,
    // textures, colours) are laid side by side in blocks instead, without
    // an entry or an allocator header each: a scene of many small objects
    // takes some sixty bytes less per record, and reads faster.
    std::vector<std::unique_ptr<std::byte[]>> Blocks;
    std::byte *Free_Space = nullptr;
    size_t Free_Bytes = 0;
    static constexpr size_t BLOCK_BYTES = size_t(64) << 10;
    // Room for bytes at the given alignment (at most that of max_align_t),
    // from the current block or a new one; std::bad_alloc when there is none.
    void *Place(size_t bytes, size_t alignment);
    // Bytes of the records held, and how many they may take: half the
    // machine's memory, and 3.5 GiB at most (some eight million triangles;
    // the process, its other memory included, stays below 4 GiB). A
    // scene that asks for more (declared objects that double with every
    // use, say) gets the parser's "Cannot allocate" message within seconds,
    // instead of the system's out-of-memory killer minutes later.
    size_t Bytes = 0;
    size_t Budget = Default_Budget();
    // Records own memory of their own too (a poly's terms, a picture's
    // rows, a mesh): every CHECK_STEP bytes of records the memory the
    // process really holds, less what it held before the first record, is
    // held to the budget as well.
    static constexpr size_t CHECK_STEP = size_t(256) << 10;
    size_t Next_Check = 0;
    size_t Memory_Before = 0;
    ~Scene_Arena() { Free_All(); }
    // Counts the times the records were all freed: what holds on to
    // records between calls can tell that they are gone.
    size_t Generation = 0;
    // Where the records stand: Release_To gives back those made since.
    struct Mark {
        size_t Blocks, Entries, Bytes;
        std::byte *Free_Space;
    };
    Mark Get_Mark() const { return {Blocks.size(), Entries.size(), Bytes, Free_Space}; }
    // Gives back the records made since the mark when all of them are
    // placed records in the block that was open then (nothing else may
    // point at them): true. Otherwise nothing changes: false.
    bool Release_To(const Mark &mark)
    {
        if (mark.Free_Space == nullptr || Blocks.size() != mark.Blocks || Entries.size() != mark.Entries ||
            Free_Space < mark.Free_Space)
            return false;
        Free_Bytes += size_t(Free_Space - mark.Free_Space);
        Free_Space = mark.Free_Space;
        Bytes = mark.Bytes;
        return true;
    }
    void Free_All()
    {
        Generation++;
        for (auto it = Entries.rbegin(); it != Entries.rend(); ++it)
            it->Destroy(it->Pointer);
        Entries.clear();
        Blocks.clear();
        Free_Space = nullptr;
        Free_Bytes = 0;
        Bytes = 0;
        Next_Check = 0;
    }
    // std::bad_alloc when the records and what they own take more than the
    // budget.
    void Check_Memory();
    static size_t Default_Budget();
    // Bytes the process holds from the allocator now.
    static size_t Memory_In_Use();
};

Scene_Arena &Scene_Records();

// Counts bytes to the budget before they are allocated: a record's, or
// memory a record owns that can be large (a picture's rows); std::bad_alloc
// when they do not fit. They count until the scene is freed.
inline void Scene_Charge(size_t bytes)
{
    Scene_Arena &arena = Scene_Records();
    if (arena.Bytes > arena.Budget || bytes > arena.Budget - arena.Bytes)
        throw std::bad_alloc();
    if (arena.Bytes >= arena.Next_Check)
        arena.Check_Memory();
    arena.Bytes += bytes;
}

// A new value-initialised record (all fields zero unless T says otherwise),
// owned by the scene; std::bad_alloc when there is no room, or none left in
// the budget.
template <class T, class... Args> T *Scene_New(Args &&...args)
{
    Scene_Arena &arena = Scene_Records();
    constexpr bool placed = std::is_trivially_destructible_v<T> && alignof(T) <= alignof(std::max_align_t);
    // The allocator's own bookkeeping is counted too (placed records have none).
    Scene_Charge(placed ? sizeof(T) : sizeof(T) + 2 * sizeof(void *) + sizeof(Scene_Arena::Entry));
    if constexpr (placed)
        return new (arena.Place(sizeof(T), alignof(T))) T(std::forward<Args>(args)...);
    T *p = new T(std::forward<Args>(args)...);
    try {
        arena.Entries.push_back({p, [](void *q) { delete static_cast<T *>(q); }});
    } catch (...) {
        delete p;
        throw;
    }
    return p;
}

inline void Free_Scene() { Scene_Records().Free_All(); }

// A record that could not be made, named by the message of its allocator
// ("Cannot allocate object", "... shape", "... colour"). Records are made
// while the scene is read, and the parser, which knows where the reading
// stands, turns this into its error with the place (language/parse.cpp).
struct Record_Allocation_Failure {
    const char *Message;
};

// The one way the allocators make a scene record: Scene_New, with a failure
// named by failure_message.
template <class T, class... Args> T *Allocate_Record(const char *failure_message, Args &&...args)
{
    try {
        return Scene_New<T>(std::forward<Args>(args)...);
    } catch (const std::bad_alloc &) {
        throw Record_Allocation_Failure{failure_message};
    }
}
