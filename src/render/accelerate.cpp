#include "render/accelerate.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <system_error>
#include <thread>

#include "driver/globals.h"
#include "scene/bounds.h"
#include "scene/objects.h"
#include "scene/prioq.h"
#include "scene/walk.h"
#include "shapes/shape_hits.h"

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

bool Has_NaN(const Bounds &b)
{
    return std::isnan(b.Lower.x) || std::isnan(b.Lower.y) || std::isnan(b.Lower.z) || std::isnan(b.Upper.x) ||
           std::isnan(b.Upper.y) || std::isnan(b.Upper.z);
}

// The plain kind of an object's only shape (see Member_Index::Plain).
unsigned char Plain_Kind(const Shape *s)
{
    const Method_Table *m = s->Methods;
    if (m->Children_Method != nullptr)
        return PLAIN_OBJECT;
    return m->Depths_Method != nullptr ? PLAIN_DEPTHS : PLAIN_SURFACE;
}

// The box of every item anywhere in the item that records its hits (its
// shape, members, bounding or clipping shapes, CSG members); empty when
// there is none. Such an item records the hits of every ray that tests it,
// even hits its object then clips away, so an item holding one must be
// tested by every ray that meets this box as well as its own.
Bounds Recording_Reach(Item *item)
{
    Bounds reach = Nowhere();
    For_Each_Item(item, [&reach](Item *i) {
        if (i->Methods->Records_Hits)
            reach = Bounds_Union(reach, Item_Bounds(i));
    });
    return reach;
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

bool All_Member_Intersections(Item *index, Ray *ray, Priority_Queue *queue)
{
    return Indexed_Member_Intersections(*static_cast<Member_Index *>(index), ray, queue);
}

std::unique_ptr<Member_Index> Build_Index(const std::vector<Item *> &items, bool top_level, int threads)
{
    auto index = std::make_unique<Member_Index>();
    index->Methods = &Member_Index_Methods;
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
            if (item->Methods == &Basic_Object_Methods) {
                Object *o = static_cast<Object *>(item);
                // With debugging the object loop prints its clipping report.
                if (o->Shape != nullptr && o->Bounding_Shapes == nullptr && o->Clipping_Shapes == nullptr &&
                    !debugging)
                    index->Plain[i] = Plain_Kind(o->Shape);
            }
            Bounds recording = Recording_Reach(item);
            boxes[i] = Bounds_Union(Item_Bounds(item), recording);
            // A box with a side that is not a number says nothing: unbounded.
            place[i] = Has_NaN(boxes[i])                       ? UNBOUNDED
                       : Is_Empty(boxes[i])                    ? NOWHERE
                       : !Bvh_Holds(boxes[i])                  ? UNBOUNDED
                       : top_level && Is_Empty(recording) ? PRUNED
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
    if (kind == PLAIN_DEPTHS) {
        double depths[2];
        int count = shape->Methods->Depths_Method(shape, ray, depths);
        return count == 0 ? std::nullopt : std::optional<Intersection>(Shape_Hit(shape, ray, depths[0]));
    }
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

} // namespace

const Method_Table Member_Index_Methods = {
    .All_Intersections_Method = All_Member_Intersections,
};

Scene_Acceleration::Scene_Acceleration(int threads)
{
    std::vector<Item *> top;
    for (Object_Header *o = Frame.Objects; o != nullptr; o = Next_Member(o))
        top.push_back(o);
    Index_Of_Frame = Build_Index(top, true, threads);
    Capacity = top.size();

    // The members of big groups get an index of their own.
    std::vector<Item *> groups;
    for (Item *item : top)
        For_Each_Item(item, [&groups](Item *i) {
            if (i->Methods->Members_Method != nullptr)
                groups.push_back(i);
        });
    for (Item *group : groups) {
        Member_List list = group->Methods->Members_Method(group);
        std::vector<Item *> members;
        for (Item *m = list.First; m != nullptr; m = m->Next_Object)
            members.push_back(m);
        if (members.size() < GROUP_MIN_MEMBERS || *list.Index != nullptr)
            continue;
        Group_Indexes.push_back(Build_Index(members, false, threads));
        *list.Index = Group_Indexes.back().get();
        Indexed_Fields.push_back(list.Index);
        Capacity += members.size();
    }
    Frame_Index = Index_Of_Frame.get();
}

Scene_Acceleration::~Scene_Acceleration()
{
    Frame_Index = nullptr;
    for (Item **field : Indexed_Fields)
        *field = nullptr;
}

Render_Thread_Scratch::Render_Thread_Scratch(size_t capacity) : Storage(std::make_unique_for_overwrite<int[]>(capacity + 1))
{
    Candidates = {Storage.get(), 0, capacity};
}

Render_Thread_Scratch::~Render_Thread_Scratch() { Candidates = {nullptr, 0, 0}; }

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
    For_Each_Scene_Item([primary](Item *item) {
        if (auto prime = item->Methods->Prime_Method)
            prime(item, primary);
    });
}
