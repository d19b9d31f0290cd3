// Building the object index: where each member goes (the trees, the
// unbounded list, nowhere) and how it is tested, from its kind's table.
#include <algorithm>
#include <cmath>
#include <exception>
#include <system_error>
#include <thread>

#include "driver/globals.h"
#include "index/index.h"
#include "scene/bounds.h"
#include "scene/objects.h"
#include "scene/walk.h"
#include "shapes/plane.h"
#include "shapes/sphere.h"
#include "shapes/triangle.h"

namespace {

// Below this many members a group is cheaper to test member by member.
constexpr size_t GROUP_MIN_MEMBERS = 8;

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

// How the index reaches the member of id (see THROUGH_MEMBER).
uintptr_t Reach_Of(const Member_Index &index, size_t id)
{
    if (index.Plain[id] != PLAIN_DEPTHS)
        return THROUGH_MEMBER;
    // A light (only a full record can be one) keeps the way that asks
    // whether it is the light of a light ray: a shape reached directly is
    // never that light.
    const Object_Core *object = static_cast<Object_Core *>(index.Items[id]);
    if (object->Form == 0 && static_cast<const Object *>(object)->Light_Source_Flag)
        return THROUGH_MEMBER;
    Shape *shape = object->Shape;
    const uintptr_t bits = reinterpret_cast<uintptr_t>(shape);
    // Its hits must name the member as their object (they are made from the
    // shape alone), and the way must fit beside its address.
    if (static_cast<Item *>(shape->Parent_Object) != index.Items[id] || (bits & THROUGH_MASK) != 0)
        return THROUGH_MEMBER;
    const auto depths = shape->Methods->Depths_Method;
    return bits | (depths == Triangle_Depths ? THROUGH_TRIANGLE
                   : depths == Sphere_Depths ? THROUGH_SPHERE
                   : depths == Plane_Depths  ? THROUGH_PLANE
                                             : THROUGH_DEPTHS);
}

// How the pruned tree's walk reaches the member of each of its places, and
// the index each unbounded member.
void Reach_Shapes_Directly(Member_Index &index)
{
    for (int id : index.Unbounded)
        index.Unbounded_Shapes.push_back(Reach_Of(index, size_t(id)));
    const Bvh &tree = index.Pruned;
    if (tree.Empty())
        return;
    index.Pruned_Shapes = std::make_unique<uintptr_t[]>(tree.Size);
    for (size_t place = 0; place < tree.Size; place++)
        index.Pruned_Shapes[place] = Reach_Of(index, size_t(tree.Ids[place]));
}

} // namespace

std::unique_ptr<Member_Index> Build_Member_Index(std::vector<Item *> members, bool top_level, int threads)
{
    auto index = std::make_unique<Member_Index>();
    index->Methods = &Member_Index_Methods;
    index->Type = MEMBER_LIST_TYPE;
    index->Items = std::move(members);
    const std::vector<Item *> &items = index->Items;
    index->Plain.assign(items.size(), 0);
    const bool debugging = (Options & DEBUGGING) != 0;
    // Where each item goes: nowhere (it is never hit and tests nothing that
    // keeps a record), the unbounded list, or one of the two trees.
    enum : unsigned char { NOWHERE, UNBOUNDED, PRUNED, UNPRUNED, LIGHT };
    // Each item's box as its tree holds it: single precision, rounded
    // outwards.
    std::vector<Bvh_Box> boxes(items.size());
    std::vector<unsigned char> place(items.size());
    Parallel_For(items.size(), threads, [&](size_t begin, size_t end) {
        for (size_t i = begin; i < end; i++) {
            Item *item = items[i];
            if (item->Methods == &Basic_Object_Methods) {
                Object_Core *o = static_cast<Object_Core *>(item);
                // With debugging the object loop prints its clipping report.
                if (o->Shape != nullptr && o->Bounding_Shapes == nullptr && o->Clipping_Shapes == nullptr &&
                    !debugging)
                    index->Plain[i] = Plain_Kind(o->Shape);
            }
            Bounds recording = Recording_Reach(item);
            const Bounds box = Bounds_Union(Item_Bounds(item), recording);
            // A box with a side that is not a number says nothing: unbounded.
            place[i] = Has_NaN(box)                            ? UNBOUNDED
                       : Is_Empty(box)                         ? NOWHERE
                       : !Bvh_Holds(box)                       ? UNBOUNDED
                       : top_level && Is_Empty(recording) ? PRUNED
                                                               : UNPRUNED;
            if (place[i] == PRUNED || place[i] == UNPRUNED)
                boxes[i] = Bvh_Box_Of(box);
            // Only a full record (Form 0) can be a light.
            if (place[i] == PRUNED && item->Methods == &Basic_Object_Methods && item->Form == 0 &&
                static_cast<Object *>(item)->Light_Source_Flag)
                place[i] = LIGHT;
        }
    });
    std::vector<Bvh_Primitive> pruned, unpruned;
    {
        std::vector<int> pruned_ids, unpruned_ids;
        for (size_t i = 0; i < items.size(); i++) {
            int id = int(i);
            if (place[i] == UNBOUNDED)
                index->Unbounded.push_back(id);
            else if (place[i] == PRUNED)
                pruned_ids.push_back(id);
            else if (place[i] == UNPRUNED)
                unpruned_ids.push_back(id);
            else if (place[i] == LIGHT)
                index->Lights.push_back(Make_Light_Member(id, boxes[i]));
        }
        pruned = Bvh_Primitives(boxes, pruned_ids);
        unpruned = Bvh_Primitives(boxes, unpruned_ids);
    }
    // The boxes go before the trees are built: a tree needs only its
    // primitives, and a big scene's index is at its largest while its tree
    // is built.
    std::vector<Bvh_Box>().swap(boxes);
    std::vector<unsigned char>().swap(place);
    index->Pruned.Build(std::move(pruned), threads);
    index->Unpruned.Build(std::move(unpruned), threads);
    // Made after the build, whose primitives took more room.
    Reach_Shapes_Directly(*index);
    return index;
}

Scene_Index::Scene_Index(int threads)
{
    // Counted first: the list is made at its size (a doubling vector would
    // hold up to twice the room while the index is at its largest).
    size_t count = 0;
    for (Object_Header *o = Frame.Objects; o != nullptr; o = Next_Member(o))
        count++;
    std::vector<Item *> objects;
    objects.reserve(count);
    for (Object_Header *o = Frame.Objects; o != nullptr; o = Next_Member(o))
        objects.push_back(o);
    Index_Of_Frame = Build_Member_Index(std::move(objects), true, threads);
    const std::vector<Item *> &top = Index_Of_Frame->Items;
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
        Group_Indexes.push_back(Build_Member_Index(std::move(members), false, threads));
        *list.Index = Group_Indexes.back().get();
        Indexed_Fields.push_back(list.Index);
        Capacity += Group_Indexes.back()->Items.size();
    }
    Frame.Top_Item = Index_Of_Frame.get();
}

Scene_Index::~Scene_Index()
{
    Frame.Top_Item = Frame_Object_List();
    for (Item **field : Indexed_Fields)
        *field = nullptr;
}
