// Acceleration of the object loops: an index over the frame's objects, and
// over the members of big composites and CSG unions, that finds the same
// hits as testing every object in list order, only testing fewer.
//
// - Nearest hit: objects whose boxes the ray misses, or enters beyond the
//   nearest hit found so far, are not tested; at equal depth the object
//   earlier in the list wins, as in the plain loop.
// - Shadow rays: the objects whose boxes the light ray meets are processed
//   in list order, each exactly as the plain loop would, so light is filtered
//   through the same surfaces in the same order.
// - Members of a group: every member whose box the ray (as a half-line)
//   meets puts its hits into the queue, in member order. Members the ray
//   misses have no hits, so the queue receives exactly the entries, in
//   exactly the order, that testing every member gives.
// Objects without finite bounds are tested on every ray. Objects that hold a
// bicubic patch are never skipped for lying behind a nearer hit: a patch
// counts the hits of every ray that tests it, so it must be tested by the
// rays that would test it without the index. Rays with a coordinate that is
// not a number go through the plain loops.
#pragma once

#include <cmath>
#include <memory>
#include <optional>
#include <vector>

#include "render/bvh.h"
#include "scene/frame.h"

// An item of its own kind over a list of members: its All_Intersections_
// Method puts the hits of every member the ray can meet into the queue, in
// member order.
struct Member_Index : Item {
    std::vector<Item *> Items;           // in list order; ids are positions here
    // Basic objects with a shape and no bounding or clipping shapes:
    // PLAIN_OBJECT, or PLAIN_SURFACE (and above) when the shape is one
    // primitive surface (a kind that holds no other items), whose hits at
    // equal depths are the same record; PLAIN_DEPTHS when its kind also
    // gives its depths without a queue (Depths_Method).
    std::vector<unsigned char> Plain;
    std::vector<int> Unbounded;          // ids, ascending
    Bvh Pruned;                          // may be skipped behind a nearer hit
    Bvh Unpruned;                        // met boxes are always tested
};

enum : unsigned char { NOT_PLAIN, PLAIN_OBJECT, PLAIN_SURFACE, PLAIN_DEPTHS };

extern const Method_Table Member_Index_Methods;

// The index of the frame's objects while Start_Tracing runs (null with -u
// and outside rendering, when Trace runs the plain loop).
extern const Member_Index *Frame_Index;

// Owns the indexes of one render: builds them over the frame's objects (and
// sets the index fields of big composites and unions), and takes them all
// down again, fields included, when it goes.
class Scene_Acceleration {
  public:
    // threads: how many may build it (the index is the same on any number).
    explicit Scene_Acceleration(int threads = 1);
    ~Scene_Acceleration();
    Scene_Acceleration(const Scene_Acceleration &) = delete;
    Scene_Acceleration &operator=(const Scene_Acceleration &) = delete;
    // Candidate buffer entries a render thread needs (see Render_Thread_Scratch).
    size_t Candidate_Capacity() const { return Capacity; }
    const Member_Index &Top() const { return *Index_Of_Frame; }

  private:
    std::unique_ptr<Member_Index> Index_Of_Frame;
    std::vector<std::unique_ptr<Member_Index>> Group_Indexes;
    // The groups' fields that point at their indexes.
    std::vector<Item **> Indexed_Fields;
    size_t Capacity = 0;
};

// Per-thread room for the candidates of shadow rays and groups, made once
// when a render thread starts and freed when it ends.
class Render_Thread_Scratch {
  public:
    explicit Render_Thread_Scratch(size_t capacity);
    ~Render_Thread_Scratch();
    Render_Thread_Scratch(const Render_Thread_Scratch &) = delete;
    Render_Thread_Scratch &operator=(const Render_Thread_Scratch &) = delete;

  private:
    std::unique_ptr<int[]> Storage;
};

// Whether the index may answer for the ray. Every coordinate must be a
// number: a ray with one that is not (a normal of zero length makes one)
// meets no box, yet shapes can report hits for it at "depths" that are not
// numbers either. And the direction must be of unit length (to rounding):
// shapes take it to be (a sphere's depths do), so along a ray of another
// length (one reflected from a plane whose normal is not of unit length)
// they can report hits away from where its line meets their boxes. Other
// rays are left to the plain loops.
inline bool Index_Takes_Ray(const Ray *ray)
{
    const Vector &o = ray->Initial, &d = ray->Direction;
    if (!std::isfinite(o.x + o.y + o.z + d.x + d.y + d.z))
        return false;
    // Normalising leaves the squared length within a few units of 1e-16 of
    // 1, and so does a reflection from a unit normal.
    return std::fabs(d.x * d.x + d.y * d.y + d.z * d.z - 1.0) <= 1e-12;
}

// Calls test(id) for each item of the index that can have a hit along the
// ray between depths 0 and limit: the unbounded ones first, then those
// whose boxes the ray meets, nearer boxes first; stops at the first test
// that returns true and returns true then. For rays the index takes, and indexes
// without items that must always be tested (Unpruned is empty).
template <class Test> bool Any_Candidate(const Member_Index &index, const Ray *ray, double limit, Test test)
{
    for (int id : index.Unbounded)
        if (test(id))
            return true;
    Box_Ray box_ray;
    Prepare_Box_Ray(box_ray, ray->Initial, ray->Direction);
    return Bvh_Walk(index.Pruned, box_ray, limit, [&test](int id) -> bool { return test(id); });
}

// The nearest hit along the ray among the index's items.
std::optional<Intersection> Indexed_Nearest(const Member_Index &index, Ray *ray);

// The ids of the items whose boxes meet the ray between depth 0 and limit,
// in ascending order. They stay valid until the matching Release_Candidates;
// ranges nest (a group met while the caller walks its range takes its own
// above it). A null range (Begin null) asks the caller for the plain loop:
// the index does not take the ray (Index_Takes_Ray), or (never expected)
// there is no room.
struct Candidate_Range {
    const int *Begin, *End;
};
Candidate_Range Collect_Candidates(const Member_Index &index, const Ray *ray, double limit);
void Release_Candidates(const Candidate_Range &range);
// Every range of this thread at once (after an error left some taken).
void Release_All_Candidates();

// For All_Composite_Intersections and All_CSG_Union_Intersections: puts the
// hits of every member the ray can meet into the queue, in member order;
// true when a member reported a hit.
bool Indexed_Member_Intersections(const Member_Index &index, Ray *ray, Priority_Queue *queue);

// Fills every per-primary-ray cache of the scene's shapes (spheres, planes,
// triangles, quadrics) from the primary ray, so that render threads only
// read them. Leaves the statistics as they were.
void Prime_Primary_Ray_Caches(Ray *primary);
