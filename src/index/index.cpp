// The object index and the plain member list at work, ray by ray.
#include "index/index.h"

#include <algorithm>
#include <optional>

#include "driver/globals.h"
#include "scene/objects.h"
#include "scene/prioq.h"
#include "scene/render_thread.h"
#include "scene/vector.h"
#include "shapes/shape_hits.h"
#include "shapes/plane.h"
#include "shapes/sphere.h"
#include "shapes/triangle.h"

namespace {

constexpr double NO_LIMIT = HUGE_VAL;
// Hits at the ends of a light ray are passed over.
constexpr double SHADOW_TOLERANCE = 0.001;

// ------------------------------------------------------ the plain list

// Every member of the list from first on, in list order: the loops the
// index must agree with.

std::optional<Intersection> Plain_Nearest(Item *first, Ray *ray)
{
    std::optional<Intersection> nearest;
    for (Item *m = first; m != nullptr; m = m->Next_Object) {
        std::optional<Intersection> hit = m->Methods->Intersection_Method(m, ray);
        // Ties go to the member that comes first in the list.
        if (hit && (!nearest || hit->Depth < nearest->Depth))
            nearest = hit;
    }
    return nearest;
}

bool Plain_All(Item *first, Ray *ray, Priority_Queue *queue)
{
    bool found = false;
    for (Item *m = first; m != nullptr; m = m->Next_Object)
        if (m->Methods->All_Intersections_Method(m, ray, queue))
            found = true;
    return found;
}

void Empty_Queue(Priority_Queue *queue)
{
    while (pq_get_highest(queue) != nullptr)
        pq_delete_highest(queue);
}

// Hits of the light's own object, and hits at the ends of the light ray,
// do not count.
inline bool Counted(const Intersection &hit, const Shadow_Ray &s)
{
    return hit.Object != s.Light && hit.Depth < s.Distance - SHADOW_TOLERANCE && hit.Depth > SHADOW_TOLERANCE;
}

// The shadow step's part for a shape that gives depths: each of its hits
// that counts, nearest first, handed to decide; true once decide says the
// light is blocked.
template <class Decide>
[[gnu::always_inline]] inline bool Shadow_Depths(Shape *shape, const double depths[2], int count, Shadow_Ray &s,
                                                 Decide &decide)
{
    for (int k = 0; k < count; k++) {
        // Whether it counts needs only the depth and the object: the hit's
        // point is made for those that do.
        const Intersection bare = {depths[k], shape->Parent_Object, {}, shape};
        if (!Counted(bare, s))
            continue;
        Intersection hit = Shape_Hit(shape, s.Towards_Light, depths[k]);
        if (decide(hit))
            return true;
    }
    return false;
}

// The one shadow step, for one member tested as plain says: its hits along
// the light ray, nearest first, each that counts handed to decide; true
// (with the queue emptied) once decide says the light is blocked. A plain
// object's shape puts its hits into the queue itself: through the object
// they would arrive in depth order, and hits of one surface at one depth
// are the same record, so they are looked at in the same order.
template <class Decide>
[[gnu::always_inline]] inline bool Member_Shadow(Item *member, unsigned char plain, Shadow_Ray &s, Decide &decide)
{
    This_Thread.Stats.Shadow_Ray_Tests++;
    if (member == s.Light)
        return false;
    Item *source = member;
    if (plain >= PLAIN_SURFACE) {
        Shape *shape = static_cast<Object_Core *>(member)->Shape;
        if (plain == PLAIN_DEPTHS) {
            double depths[2];
            int count = shape->Methods->Depths_Method(shape, s.Towards_Light, depths);
            return Shadow_Depths(shape, depths, count, s, decide);
        }
        source = shape;
    }
    if (s.Queue == nullptr)
        s.Queue = pq_new(PQ_SIZE);
    // False only when it put nothing into the queue.
    if (!source->Methods->All_Intersections_Method(source, s.Towards_Light, s.Queue))
        return false;
    while (Intersection *h = pq_get_highest(s.Queue)) {
        Intersection hit = *h;
        pq_delete_highest(s.Queue);
        if (Counted(hit, s) && decide(hit)) {
            Empty_Queue(s.Queue);
            return true;
        }
    }
    return false;
}

// Shading filters the light by every surface before it, in list order.
struct Filter_Light {
    Shadow_Ray &S;
    bool operator()(Intersection &hit)
    {
        This_Thread.Stats.Shadow_Rays_Succeeded++;
        return S.Filter(&hit, *S.Light_Colour);
    }
};

bool Plain_Shadow(Item *first, Shadow_Ray &s)
{
    Filter_Light filter{s};
    for (Item *m = first; m != nullptr; m = m->Next_Object)
        if (Member_Shadow(m, NOT_PLAIN, s, filter))
            return true;
    return false;
}

// The frame's objects, read from the frame at every call.
struct Object_List : Item {
    Object_Header *const *Objects;
};

Item *First_Object(Item *list) { return *static_cast<Object_List *>(list)->Objects; }

std::optional<Intersection> List_Nearest(Item *list, Ray *ray) { return Plain_Nearest(First_Object(list), ray); }
bool List_All(Item *list, Ray *ray, Priority_Queue *queue) { return Plain_All(First_Object(list), ray, queue); }
bool List_Shadow(Item *list, Shadow_Ray &s) { return Plain_Shadow(First_Object(list), s); }

const Method_Table Object_List_Methods = {
    .Intersection_Method = List_Nearest,
    .All_Intersections_Method = List_All,
    .Shadow_Method = List_Shadow,
};

Object_List Frame_Objects = {{&Object_List_Methods, MEMBER_LIST_TYPE, 0, nullptr}, &Frame.Objects};

// ------------------------------------------------------------ the index

const Member_Index &Index_Of(Item *item) { return *static_cast<Member_Index *>(item); }

// A member reached through its shape (see THROUGH_MEMBER): its depths along the ray, as its kind's Depths_Method
// gives them, the common kinds' tests called directly.
inline Shape *Reached_Shape(uintptr_t place) { return reinterpret_cast<Shape *>(place & ~uintptr_t(THROUGH_MASK)); }

[[gnu::always_inline]] inline int Reached_Depths(uintptr_t place, Ray *ray, double depths[2])
{
    Shape *shape = Reached_Shape(place);
    // Tested in turn, not through a table of jumps: the same way comes
    // again and again.
    const uintptr_t way = place & THROUGH_MASK;
    if (way == THROUGH_TRIANGLE)
        return Triangle_Test_Depths<true>(ray, static_cast<Triangle *>(shape), depths);
    if (way == THROUGH_SPHERE)
        return Sphere_Test_Depths(ray, static_cast<Sphere *>(shape), depths);
    if (way == THROUGH_PLANE)
        return Plane_Test_Depths(ray, static_cast<Plane *>(shape), depths);
    return shape->Methods->Depths_Method(shape, ray, depths);
}

// A walk's visitor of whole leaves (Bvh_Walk), by reference: Each is a
// search with Leaf(first, count), or a function of (first, count).
template <class F> struct Leaf_Visit {
    F &Each;
    [[gnu::always_inline]] auto Leaf(int first, int count)
    {
        if constexpr (requires { Each.Leaf(first, count); })
            return Each.Leaf(first, count);
        else
            return Each(first, count);
    }
};

// Whether the index has a tree to walk; without one its members are the
// unbounded ones and the lights.
bool Has_Trees(const Member_Index &index) { return !index.Pruned.Empty() || !index.Unpruned.Empty(); }

Item *First_Member(const Member_Index &index) { return index.Items.empty() ? nullptr : index.Items.front(); }

// The nearest hit of a member whose hit comes in full. For a plain object
// that is the nearest entry its shape puts into a queue: the object's own
// operation moves the shape's hits through a second queue in depth order,
// and the first of the nearest depth stays first. Kept out of line, so that
// the test of a shape that gives depths stays small where it is called.
[[gnu::noinline]] std::optional<Intersection> Member_Nearest_Full(Item *item, unsigned char plain, Ray *ray)
{
    if (plain == NOT_PLAIN)
        return item->Methods->Intersection_Method(item, ray);
    Shape *shape = static_cast<Object_Core *>(item)->Shape;
    Priority_Queue *queue = pq_new(PQ_SIZE);
    shape->Methods->All_Intersections_Method(shape, ray, queue);
    std::optional<Intersection> result;
    if (!pq_is_empty(queue))
        result = *pq_get_highest(queue);
    pq_free(queue);
    return result;
}

// The nearest hit of one member, as its Intersection_Method gives it: its
// depth, and the whole hit in full unless the member is a shape that gives
// depths (that hit is made from the depth once it is known to be the
// nearest).
inline bool Member_Nearest(const Member_Index &index, int id, Ray *ray, double &depth,
                           std::optional<Intersection> &full)
{
    Item *item = index.Items[size_t(id)];
    const unsigned char plain = index.Plain[size_t(id)];
    if (plain == PLAIN_DEPTHS) {
        Shape *shape = static_cast<Object_Core *>(item)->Shape;
        double depths[2];
        if (shape->Methods->Depths_Method(shape, ray, depths) == 0)
            return false;
        depth = depths[0];
        return true;
    }
    full = Member_Nearest_Full(item, plain, ray);
    if (!full)
        return false;
    depth = full->Depth;
    return true;
}

// The nearest hit's search over the index's members. The result does not
// depend on the order of the tests: the smallest depth wins, and at equal
// depth the member first in the list.
struct Nearest_Search {
    const Member_Index &Index;
    Ray *Along;
    bool Found = false;
    double Depth = 0.0;
    int Id = 0;
    // The nearest member's hit, when it came in full.
    bool Is_Full = false;
    Intersection Full{};
    // Otherwise its shape, whose hit is made from the depth at the end.
    Shape *Nearest_Shape = nullptr;
    double Limit = NO_LIMIT;

    [[gnu::always_inline]] bool Nearer(double depth, int id) const
    {
        return !Found || depth < Depth || (depth == Depth && id < Id);
    }
    [[gnu::always_inline]] void Take(double depth, int id, Shape *shape)
    {
        Found = true;
        Depth = depth;
        Id = id;
        Is_Full = false;
        Nearest_Shape = shape;
        Limit = depth;
    }
    [[gnu::always_inline]] void Consider(int id)
    {
        double depth;
        std::optional<Intersection> full;
        if (Member_Nearest(Index, id, Along, depth, full) && Nearer(depth, id)) {
            Take(depth, id, full ? nullptr : static_cast<Object_Core *>(Index.Items[size_t(id)])->Shape);
            if (full) {
                Is_Full = true;
                Full = *full;
            }
        }
    }
    // The member of id, reached as place says (see THROUGH_MEMBER).
    [[gnu::always_inline]] void Reached(uintptr_t place, int id)
    {
        if (place == THROUGH_MEMBER) {
            Consider(id);
            return;
        }
        double depths[2];
        if (Reached_Depths(place, Along, depths) != 0 && Nearer(depths[0], id))
            Take(depths[0], id, Reached_Shape(place));
    }
    // The pruned tree's leaves, whose members are mostly reached through
    // their shapes.
    [[gnu::always_inline]] void Leaf(int first, int count)
    {
        const uintptr_t *reached = Index.Pruned_Shapes.get();
        const int *ids = Index.Pruned.Ids.get();
        for (int k = first; k < first + count; k++)
            Reached(reached[k], ids[k]);
    }
};

// The box ray of a thread's last nearest search, prepared again for the
// next one (Reaim_Box_Ray): most of them are primary rays, which share
// their origin. Busy while a walk uses it: a search within the walk (of an
// index within a member) prepares a box ray of its own.
struct Kept_Box_Ray {
    Box_Ray Box;
    bool Prepared;
    bool Busy;
};

thread_local constinit Kept_Box_Ray Nearest_Box_Ray{};

[[gnu::always_inline]] inline void Walk_Trees(Nearest_Search &search, const Box_Ray &box_ray)
{
    const double unlimited = NO_LIMIT;
    Bvh_Walk(search.Index.Unpruned, box_ray, unlimited,
             [&search](int id) __attribute__((always_inline)) { search.Consider(id); });
    Leaf_Visit<Nearest_Search> leaves{search};
    Bvh_Walk(search.Index.Pruned, box_ray, search.Limit, leaves);
}

// The walks of the trees, where a candidate's test is inlined; out of
// line, so that an index without trees (a floor plane and a light) keeps a
// small Index_Nearest.
[[gnu::noinline]] void Search_Trees(Nearest_Search &search)
{
    Kept_Box_Ray &kept = Nearest_Box_Ray;
    if (kept.Busy) {
        Box_Ray box_ray;
        Prepare_Box_Ray(box_ray, search.Along->Initial, search.Along->Direction);
        Walk_Trees(search, box_ray);
        return;
    }
    if (kept.Prepared)
        Reaim_Box_Ray(kept.Box, search.Along->Initial, search.Along->Direction);
    else
        Prepare_Box_Ray(kept.Box, search.Along->Initial, search.Along->Direction);
    kept.Prepared = true;
    kept.Busy = true;
    Walk_Trees(search, kept.Box);
    kept.Busy = false;
}

std::optional<Intersection> Index_Nearest(Item *item, Ray *ray)
{
    const Member_Index &index = Index_Of(item);
    if (!Index_Takes_Ray(ray))
        return Plain_Nearest(First_Member(index), ray);
    Nearest_Search search{index, ray};
    // Unbounded members first: a floor plane's hit then cuts the walk short.
    for (size_t k = 0; k < index.Unbounded.size(); k++)
        search.Reached(index.Unbounded_Shapes[k], index.Unbounded[k]);
    if (Has_Trees(index))
        Search_Trees(search);
    // The lights last: most lie beyond the nearest hit by now.
    for (const Light_Member &light : index.Lights)
        if (Light_May_Be_Met(light, ray, search.Limit))
            search.Consider(light.Id);
    if (!search.Found)
        return std::nullopt;
    if (search.Is_Full)
        return search.Full;
    return Shape_Hit(search.Nearest_Shape, ray, search.Depth);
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

// The ids of the members whose boxes meet the ray between depth 0 and
// limit, in ascending (list) order, taken above the buffer's top. They stay
// valid until the range is released; ranges nest (a group met while the
// caller walks its range takes its own above it).
struct Candidate_Range {
    const int *Begin, *End;
};

// False (nothing taken) when the buffer cannot hold them all (never
// expected), or the index does not take the ray: the caller then goes
// through the plain list.
bool Take_Candidates(const Member_Index &index, const Ray *ray, double limit, Candidate_Range &range)
{
    Render_Thread &t = This_Thread;
    if (t.Candidates == nullptr || t.Candidate_Capacity - t.Candidate_Top < index.Items.size() ||
        !Index_Takes_Ray(ray))
        return false;
    int *begin = t.Candidates + t.Candidate_Top;
    int *end = begin;
    for (int id : index.Unbounded)
        *end++ = id;
    for (const Light_Member &light : index.Lights)
        *end++ = light.Id;
    if (Has_Trees(index)) {
        Box_Ray box_ray;
        Prepare_Box_Ray(box_ray, ray->Initial, ray->Direction);
        auto take = [&end](int id) { *end++ = id; };
        Bvh_Walk_Any_Order(index.Pruned, box_ray, limit, take);
        Bvh_Walk_Any_Order(index.Unpruned, box_ray, limit, take);
    }
    if (end - begin > 24)
        std::sort(begin, end);
    else
        Insertion_Sort(begin, end);
    t.Candidate_Top = size_t(end - t.Candidates);
    range = {begin, end};
    return true;
}

void Release_Candidates(const Candidate_Range &range)
{
    This_Thread.Candidate_Top = size_t(range.Begin - This_Thread.Candidates);
}

bool Index_All(Item *item, Ray *ray, Priority_Queue *queue)
{
    const Member_Index &index = Index_Of(item);
    Candidate_Range range;
    if (!Take_Candidates(index, ray, NO_LIMIT, range))
        return Plain_All(First_Member(index), ray, queue);
    bool found = false;
    for (const int *p = range.Begin; p != range.End; p++) {
        Item *m = index.Items[size_t(*p)];
        if (m->Methods->All_Intersections_Method(m, ray, queue))
            found = true;
    }
    Release_Candidates(range);
    return found;
}

// The members that can meet the light ray, in the index's order (nearest
// boxes first), until one has a surface before the light that lets nothing
// through. Whatever the order, the list order is then blocked too, at that
// surface or sooner; and when no surface lies before the light, the list
// order finds none and leaves the light as it is. Only when every surface
// found lets some light through does the order matter (filtered is set):
// the light must then be filtered in list order. For rays the index takes,
// and indexes without members that must always be tested.
struct Shadow_Search {
    const Member_Index &Index;
    Shadow_Ray &S;
    bool &Filtered;

    // A surface that lets nothing through stops the search.
    bool operator()(Intersection &hit)
    {
        This_Thread.Stats.Shadow_Rays_Succeeded++;
        if (S.Opaque(&hit))
            return true;
        Filtered = true;
        return false;
    }
    // Inlined into the walk, as the nearest hit's test of each candidate.
    [[gnu::always_inline]] bool Blocks(int id)
    {
        return Member_Shadow(Index.Items[size_t(id)], Index.Plain[size_t(id)], S, *this);
    }
    // The member of id, reached as place says (see THROUGH_MEMBER): the
    // shape's object is the member, which is no light (every light ray's
    // light is one), so it is never the light ray's own.
    [[gnu::always_inline]] bool Reached(uintptr_t place, int id)
    {
        if (place == THROUGH_MEMBER)
            return Blocks(id);
        This_Thread.Stats.Shadow_Ray_Tests++;
        Shape *shape = Reached_Shape(place);
        double depths[2];
        const int hits = Reached_Depths(place, S.Towards_Light, depths);
        return Shadow_Depths(shape, depths, hits, S, *this);
    }
    // The pruned tree's leaves, whose members are mostly reached through
    // their shapes.
    [[gnu::always_inline]] bool Leaf(int first, int count)
    {
        const uintptr_t *reached = Index.Pruned_Shapes.get();
        const int *ids = Index.Pruned.Ids.get();
        for (int k = first; k < first + count; k++)
            if (Reached(reached[k], ids[k]))
                return true;
        return false;
    }
};

// The walk of the pruned tree, out of line (see Search_Trees).
[[gnu::noinline]] bool Blocked_In_Pruned(Shadow_Search &search)
{
    Box_Ray box_ray;
    Prepare_Box_Ray(box_ray, search.S.Towards_Light->Initial, search.S.Towards_Light->Direction);
    Leaf_Visit<Shadow_Search> leaves{search};
    return Bvh_Walk_Any_Order(search.Index.Pruned, box_ray, search.S.Distance, leaves);
}

bool Blocked_In_Any_Order(const Member_Index &index, Shadow_Ray &s, bool &filtered)
{
    Shadow_Search search{index, s, filtered};
    for (size_t k = 0; k < index.Unbounded.size(); k++)
        if (search.Reached(index.Unbounded_Shapes[k], index.Unbounded[k]))
            return true;
    // The light's own object casts no shadow; other lights may.
    for (const Light_Member &light : index.Lights)
        if (index.Items[size_t(light.Id)] != s.Light && search.Blocks(light.Id))
            return true;
    return !index.Pruned.Empty() && Blocked_In_Pruned(search);
}

bool Index_Shadow(Item *item, Shadow_Ray &s)
{
    const Member_Index &index = Index_Of(item);
    // With debugging the plain loop's reports come in list order.
    if (index.Unpruned.Empty() && !Debugging() && Index_Takes_Ray(s.Towards_Light)) {
        bool filtered = false;
        if (Blocked_In_Any_Order(index, s, filtered))
            return true;
        if (!filtered)
            return false;
    }
    Candidate_Range range;
    if (!Take_Candidates(index, s.Towards_Light, s.Distance, range))
        return Plain_Shadow(First_Member(index), s);
    // Only members whose boxes meet the light ray can have hits before the
    // light; they are taken in list order.
    Filter_Light filter{s};
    bool blocked = false;
    for (const int *p = range.Begin; p != range.End && !blocked; p++)
        blocked = Member_Shadow(index.Items[size_t(*p)], index.Plain[size_t(*p)], s, filter);
    Release_Candidates(range);
    return blocked;
}

} // namespace

Light_Member Make_Light_Member(int id, const Bvh_Box &box)
{
    const Vector lower = {box.B[0][0], box.B[0][1], box.B[0][2]}, upper = {box.B[1][0], box.B[1][1], box.B[1][2]};
    const Vector centre = VScale(VAdd(lower, upper), 0.5);
    // Every point of the box lies within the sum of its half sides of the
    // centre; the sum is rounded up.
    auto half = [](double low, double mid, double high) { return std::max(high - mid, mid - low); };
    const double sum =
        half(lower.x, centre.x, upper.x) + half(lower.y, centre.y, upper.y) + half(lower.z, centre.z, upper.z);
    return {id, centre, sum * (1.0 + 1e-9)};
}

const Method_Table Member_Index_Methods = {
    .Intersection_Method = Index_Nearest,
    .All_Intersections_Method = Index_All,
    .Shadow_Method = Index_Shadow,
};

Item *Frame_Object_List() { return &Frame_Objects; }
