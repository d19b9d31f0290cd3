// The one owner of every scene record: records are made while the scene is
// read and all freed together at exit (or by Free_Scene in tests).
#pragma once

#include <cstddef>
#include <new>
#include <utility>
#include <vector>

struct Scene_Arena {
    struct Entry {
        void *Pointer;
        void (*Destroy)(void *);
    };
    std::vector<Entry> Entries;
    // Bytes of the records held, and how many they may take: half the
    // machine's memory, and 4 GiB at most (some ten million triangles). A
    // scene that asks for more (declared objects that double with every
    // use, say) gets the parser's "Cannot allocate" message within seconds,
    // instead of the system's out-of-memory killer minutes later.
    size_t Bytes = 0;
    size_t Budget = Default_Budget();
    ~Scene_Arena() { Free_All(); }
    void Free_All()
    {
        for (auto it = Entries.rbegin(); it != Entries.rend(); ++it)
            it->Destroy(it->Pointer);
        Entries.clear();
        Bytes = 0;
    }
    static size_t Default_Budget();
};

Scene_Arena &Scene_Records();

// A new value-initialised record (all fields zero unless T says otherwise),
// owned by the scene; std::bad_alloc when there is no room, or none left in
// the budget.
template <class T, class... Args> T *Scene_New(Args &&...args)
{
    Scene_Arena &arena = Scene_Records();
    // The allocator's own bookkeeping is counted too.
    constexpr size_t cost = sizeof(T) + 2 * sizeof(void *) + sizeof(Scene_Arena::Entry);
    if (arena.Bytes > arena.Budget || cost > arena.Budget - arena.Bytes)
        throw std::bad_alloc();
    T *p = new T(std::forward<Args>(args)...);
    try {
        arena.Entries.push_back({p, [](void *q) { delete static_cast<T *>(q); }});
    } catch (...) {
        delete p;
        throw;
    }
    arena.Bytes += cost;
    return p;
}

inline void Free_Scene() { Scene_Records().Free_All(); }
