#include "render/accelerate.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <system_error>
#include <thread>

#include "driver/globals.h"
#include "render/bounds.h"
#include "scene/csg.h"
#include "scene/objects.h"
#include "scene/prioq.h"
#include "shapes/hfield.h"
#include "shapes/plane.h"
#include "shapes/poly.h"
#include "shapes/quadric.h"
#include "shapes/shape_hits.h"
#include "shapes/sphere.h"
#include "shapes/triangle.h"

const Member_Index *Frame_Index = nullptr;

namespace {

// Below this many members a group is cheaper to test member by member.
constexpr size_t GROUP_MIN_MEMBERS = 8;
constexpr double NO_LIMIT = HUGE_VAL;

struct Candidate_Buffer {
    int *Data;
    size_t Top, Capacity;
};
thread_local constinit Candidate_Buffer Candidates{nullptr, 0, 0};

Shape *Next_Shape(Shape *s) { return static_cast<Shape *>(s->Next_Object); }
Object_Header *Next_Member(Object_Header *o) { return static_cast<Object_Header *>(o->Next_Object); }

bool Has_NaN(const Bounds &b)
{
    return std::isnan(b.Lower.x) || std::isnan(b.Lower.y) || std::isnan(b.Lower.z) || std::isnan(b.Upper.x) ||
           std::isnan(b.Upper.y) || std::isnan(b.Upper.z);
}

bool Is(const Item *item, const Method_Table &methods) { return item != nullptr && item->Methods == &methods; }

// Applies f to every item reachable from item: shapes, bounding and
// clipping shapes, members of composites and CSG records.
template <class F> void For_Each_Item(Item *item, F &f)
{
    if (item == nullptr)
        return;
    f(item);
    auto shapes = [&f](Shape *list) {
        for (Shape *s = list; s != nullptr; s = Next_Shape(s))
            For_Each_Item(s, f);
    };
    if (Is(item, Basic_Object_Methods)) {
        Object *o = static_cast<Object *>(item);
        shapes(o->Bounding_Shapes);
        shapes(o->Clipping_Shapes);
        For_Each_Item(o->Shape, f);
    } else if (Is(item, Composite_Methods)) {
        Composite_Object *c = static_cast<Composite_Object *>(item);
        for (Object_Header *m = c->Objects; m != nullptr; m = Next_Member(m))
            For_Each_Item(m, f);
        shapes(c->Bounding_Shapes);
        shapes(c->Clipping_Shapes);
    } else if (Is(item, CSG_Union_Methods) || Is(item, CSG_Intersection_Methods)) {
        shapes(static_cast<CSG *>(item)->Shapes);
    }
}

// The plain kind of an object's only shape (see Member_Index::Plain).
unsigned char Plain_Kind(const Shape *s)
{
    if (Is(s, Sphere_Methods))
        return PLAIN_SPHERE;
    if (Is(s, Plane_Methods))
        return PLAIN_PLANE;
    if (Is(s, Triangle_Methods) || Is(s, Smooth_Triangle_Methods))
        return PLAIN_TRIANGLE;
    if (Is(s, Quadric_Methods) || Is(s, Poly_Methods) || Is(s, Height_Field_Methods))
        return PLAIN_SURFACE;
    return PLAIN_OBJECT;
}

// Runs f(begin, end) over [0, count) in chunks on up to threads threads.
template <class F> void Parallel_For(size_t count, int threads, F f)
{
    constexpr size_t CHUNK = 4096;
    size_t parts = std::min(size_t(threads > 0 ? threads : 1), (count + CHUNK - 1) / CHUNK);
    if (parts <= 1) {
        f(size_t(0), count);
        return;
    }
    std::vector<std::thread> helpers;
    std::vector<std::exception_ptr> failures(parts);
    auto part = [&](size_t k) {
        try {
            f(count * k / parts, count * (k + 1) / parts);
        } catch (...) {
            failures[k] = std::current_exception();
        }
    };
    // A part whose thread cannot be had is done here.
    std::vector<size_t> here = {0};
    for (size_t k = 1; k < parts; k++) {
        try {
            helpers.emplace_back(part, k);
        } catch (const std::system_error &) {
            here.push_back(k);
        }
    }
    for (size_t k : here)
        part(k);
    for (std::thread &t : helpers)
        t.join();
    for (const std::exception_ptr &e : failures)
        if (e)
            std::rethrow_exception(e);
}

std::unique_ptr<Member_Index> Build_Index(const std::vector<Item *> &items, bool top_level, int threads)
{
    auto index = std::make_unique<Member_Index>();
    index->Items = items;
    index->Plain.assign(items.size(), 0);
    const bool debugging = (Options & DEBUGGING) != 0;
    // Where each item goes: nowhere (it is never hit and tests nothing that
    // keeps a record), the unbounded list, or one of the two trees.
    enum : unsigned char { NOWHERE, UNBOUNDED, PRUNED, UNPRUNED };
    std::vector<Bounds> boxes(items.size());
    std::vector<unsigned char> place(items.size());
    Parallel_For(items.size(), threads, [&](size_t begin, size_t end) {
        for (size_t i = begin; i < end; i++) {
            Item *item = items[i];
            if (Is(item, Basic_Object_Methods)) {
                Object *o = static_cast<Object *>(item);
                // With debugging the object loop prints its clipping report.
                if (o->Shape != nullptr && o->Bounding_Shapes == nullptr && o->Clipping_Shapes == nullptr &&
                    !debugging)
                    index->Plain[i] = Plain_Kind(o->Shape);
            }
            Bounds patches = Patch_Reach(item);
            boxes[i] = Bounds_Union(Item_Bounds(item), patches);
            // A box with a side that is not a number says nothing: unbounded.
            place[i] = Has_NaN(boxes[i])                     ? UNBOUNDED
                       : Is_Empty(boxes[i])                  ? NOWHERE
                       : !Bvh_Holds(boxes[i])                ? UNBOUNDED
                       : top_level && Is_Empty(patches) ? PRUNED
                                                             : UNPRUNED;
        }
    });
    std::vector<int> pruned_ids, unpruned_ids;
    for (size_t i = 0; i < items.size(); i++) {
        int id = int(i);
        if (place[i] == UNBOUNDED)
            index->Unbounded.push_back(id);
        else if (place[i] == PRUNED)
            pruned_ids.push_back(id);
        else if (place[i] == UNPRUNED)
            unpruned_ids.push_back(id);
    }
    index->Pruned.Build(boxes, pruned_ids, threads);
    index->Unpruned.Build(boxes, unpruned_ids, threads);
    return index;
}

// The nearest hit of one item, as its Intersection_Method gives it. For a
// plain object that is the nearest entry its shape puts into a queue: the
// object's own operation moves the shape's hits through a second queue in
// depth order, and the first of the nearest depth stays first.
inline std::optional<Intersection> Item_Nearest(const Member_Index &index, int id, Ray *ray)
{
    Item *item = index.Items[size_t(id)];
    const unsigned char kind = index.Plain[size_t(id)];
    if (kind == NOT_PLAIN)
        return item->Methods->Intersection_Method(item, ray);
    Shape *shape = static_cast<Object *>(item)->Shape;
    double depths[2];
    int count = Direct_Depths(kind, shape, ray, depths);
    if (count >= 0)
        return count == 0 ? std::nullopt : std::optional<Intersection>(Shape_Hit(shape, ray, depths[0]));
    Priority_Queue *queue = pq_new(PQ_SIZE);
    shape->Methods->All_Intersections_Method(shape, ray, queue);
    std::optional<Intersection> result;
    if (!pq_is_empty(queue))
        result = *pq_get_highest(queue);
    pq_free(queue);
    return result;
}

void Insertion_Sort(int *begin, int *end)
{
    for (int *p = begin + 1; p < end; p++) {
        int v = *p;
        int *q = p;
        for (; q > begin && q[-1] > v; q--)
            *q = q[-1];
        *q = v;
    }
}

// Fills the candidates of the index above the buffer's top; false (nothing
// taken) when the buffer cannot hold them all, or the index does not take
// the ray.
bool Take_Candidates(const Member_Index &index, const Ray *ray, double limit, Candidate_Range &range)
{
    Candidate_Buffer &b = Candidates;
    if (b.Data == nullptr || b.Capacity - b.Top < index.Items.size() || !Index_Takes_Ray(ray))
        return false;
    int *begin = b.Data + b.Top;
    int *end = begin;
    for (int id : index.Unbounded)
        *end++ = id;
    Box_Ray box_ray;
    Prepare_Box_Ray(box_ray, ray->Initial, ray->Direction);
    auto take = [&end](int id) { *end++ = id; };
    Bvh_Walk(index.Pruned, box_ray, limit, take);
    Bvh_Walk(index.Unpruned, box_ray, limit, take);
    if (end - begin > 24)
        std::sort(begin, end);
    else
        Insertion_Sort(begin, end);
    b.Top = size_t(end - b.Data);
    range = {begin, end};
    return true;
}

void Collect_Items(Item *item, std::vector<CSG *> &unions, std::vector<Composite_Object *> &composites)
{
    auto f = [&](Item *i) {
        if (Is(i, CSG_Union_Methods))
            unions.push_back(static_cast<CSG *>(i));
        else if (Is(i, Composite_Methods))
            composites.push_back(static_cast<Composite_Object *>(i));
    };
    For_Each_Item(item, f);
}

} // namespace

Scene_Acceleration::Scene_Acceleration(int threads)
{
    std::vector<Item *> top;
    for (Object_Header *o = Frame.Objects; o != nullptr; o = Next_Member(o))
        top.push_back(o);
    Index_Of_Frame = Build_Index(top, true, threads);
    Capacity = top.size();

    std::vector<CSG *> unions;
    std::vector<Composite_Object *> composites;
    for (Item *item : top)
        Collect_Items(item, unions, composites);
    for (CSG *u : unions) {
        std::vector<Item *> members;
        for (Shape *m = u->Shapes; m != nullptr; m = Next_Shape(m))
            members.push_back(m);
        if (members.size() < GROUP_MIN_MEMBERS || u->Members_Index != nullptr)
            continue;
        Group_Indexes.push_back(Build_Index(members, false, threads));
        u->Members_Index = Group_Indexes.back().get();
        Indexed_Unions.push_back(u);
        Capacity += members.size();
    }
    for (Composite_Object *c : composites) {
        std::vector<Item *> members;
        for (Object_Header *m = c->Objects; m != nullptr; m = Next_Member(m))
            members.push_back(m);
        if (members.size() < GROUP_MIN_MEMBERS || c->Members_Index != nullptr)
            continue;
        Group_Indexes.push_back(Build_Index(members, false, threads));
        c->Members_Index = Group_Indexes.back().get();
        Indexed_Composites.push_back(c);
        Capacity += members.size();
    }
    Frame_Index = Index_Of_Frame.get();
}

Scene_Acceleration::~Scene_Acceleration()
{
    Frame_Index = nullptr;
    for (CSG *u : Indexed_Unions)
        u->Members_Index = nullptr;
    for (Composite_Object *c : Indexed_Composites)
        c->Members_Index = nullptr;
}

Render_Thread_Scratch::Render_Thread_Scratch(size_t capacity) : Storage(std::make_unique_for_overwrite<int[]>(capacity + 1))
{
    Candidates = {Storage.get(), 0, capacity};
}

Render_Thread_Scratch::~Render_Thread_Scratch() { Candidates = {nullptr, 0, 0}; }

int Direct_Depths(unsigned char kind, Shape *shape, Ray *ray, double depths[2])
{
    switch (kind) {
    case PLAIN_SPHERE: {
        double depth1, depth2;
        if (!Intersect_Sphere(ray, static_cast<Sphere *>(shape), depth1, depth2))
            return 0;
        // Equal depths are one hit (the ray starts inside).
        depths[0] = depth2 < depth1 ? depth2 : depth1;
        depths[1] = depth2 < depth1 ? depth1 : depth2;
        return depth1 == depth2 ? 1 : 2;
    }
    case PLAIN_PLANE:
        // As All_Plane_Intersections: a hit at exactly the tolerance is not kept.
        return Intersect_Plane(ray, static_cast<Plane *>(shape), depths[0]) && depths[0] > DEPTH_TOLERANCE ? 1 : 0;
    case PLAIN_TRIANGLE:
        return Intersect_Triangle(ray, static_cast<Triangle *>(shape), depths[0]) ? 1 : 0;
    default:
        return -1;
    }
}

std::optional<Intersection> Indexed_Nearest(const Member_Index &index, Ray *ray)
{
    std::optional<Intersection> nearest;
    if (!Index_Takes_Ray(ray)) {
        for (Item *item : index.Items) {
            std::optional<Intersection> hit = item->Methods->Intersection_Method(item, ray);
            if (hit && (!nearest || hit->Depth < nearest->Depth))
                nearest = hit;
        }
        return nearest;
    }
    int nearest_id = 0;
    double limit = NO_LIMIT;
    // The result does not depend on the order of the tests: the smallest
    // depth wins, and at equal depth the item first in the list.
    auto consider = [&](int id) {
        std::optional<Intersection> hit = Item_Nearest(index, id, ray);
        if (hit && (!nearest || hit->Depth < nearest->Depth || (hit->Depth == nearest->Depth && id < nearest_id))) {
            nearest = hit;
            nearest_id = id;
            limit = hit->Depth;
        }
    };
    // Unbounded items first: a floor plane's hit then cuts the walk short.
    for (int id : index.Unbounded)
        consider(id);
    Box_Ray box_ray;
    Prepare_Box_Ray(box_ray, ray->Initial, ray->Direction);
    const double unlimited = NO_LIMIT;
    Bvh_Walk(index.Unpruned, box_ray, unlimited, consider);
    Bvh_Walk(index.Pruned, box_ray, limit, consider);
    return nearest;
}

Candidate_Range Collect_Candidates(const Member_Index &index, const Ray *ray, double limit)
{
    Candidate_Range range{nullptr, nullptr};
    if (!Take_Candidates(index, ray, limit, range)) {
        // No room (never expected): every item, in order, from the list
        // itself is the caller's fallback, signalled by a null range.
        return {nullptr, nullptr};
    }
    return range;
}

void Release_Candidates(const Candidate_Range &range)
{
    if (range.Begin != nullptr)
        Candidates.Top = size_t(range.Begin - Candidates.Data);
}

void Release_All_Candidates() { Candidates.Top = 0; }

bool Indexed_Member_Intersections(const Member_Index &index, Ray *ray, Priority_Queue *queue)
{
    bool found = false;
    Candidate_Range range;
    if (!Take_Candidates(index, ray, NO_LIMIT, range)) {
        for (Item *m : index.Items)
            if (m->Methods->All_Intersections_Method(m, ray, queue))
                found = true;
        return found;
    }
    for (const int *p = range.Begin; p != range.End; p++) {
        Item *m = index.Items[size_t(*p)];
        if (m->Methods->All_Intersections_Method(m, ray, queue))
            found = true;
    }
    Release_Candidates(range);
    return found;
}

void Prime_Primary_Ray_Caches(Ray *primary)
{
    Statistics saved = Stats;
    auto prime = [primary](Item *item) {
        double d1, d2;
        if (Is(item, Sphere_Methods))
            Intersect_Sphere(primary, static_cast<Sphere *>(item), d1, d2);
        else if (Is(item, Plane_Methods))
            Intersect_Plane(primary, static_cast<Plane *>(item), d1);
        else if (Is(item, Triangle_Methods) || Is(item, Smooth_Triangle_Methods))
            Intersect_Triangle(primary, static_cast<Triangle *>(item), d1);
        else if (Is(item, Quadric_Methods))
            Intersect_Quadric(primary, static_cast<Quadric *>(item), d1, d2);
    };
    for (Object_Header *o = Frame.Objects; o != nullptr; o = Next_Member(o))
        For_Each_Item(o, prime);
    Stats = saved;
}
