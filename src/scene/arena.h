// The one owner of every scene record: records are made while the scene is
// read and all freed together at exit (or by Free_Scene in tests).
#pragma once

#include <utility>
#include <vector>

struct Scene_Arena {
    struct Entry {
        void *Pointer;
        void (*Destroy)(void *);
    };
    std::vector<Entry> Entries;
    ~Scene_Arena() { Free_All(); }
    void Free_All()
    {
        for (auto it = Entries.rbegin(); it != Entries.rend(); ++it)
            it->Destroy(it->Pointer);
        Entries.clear();
    }
};

Scene_Arena &Scene_Records();

// A new value-initialised record (all fields zero unless T says otherwise),
// owned by the scene.
template <class T, class... Args> T *Scene_New(Args &&...args)
{
    T *p = new T(std::forward<Args>(args)...);
    Scene_Records().Entries.push_back({p, [](void *q) { delete static_cast<T *>(q); }});
    return p;
}

inline void Free_Scene() { Scene_Records().Free_All(); }
