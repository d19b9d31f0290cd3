/*
 * Implements unions and intersections of shapes as records that hold a linked list of members and
 * no geometry of their own. Hits, inside tests, boxes and transformations are passed to the
 * members through their method tables, so CSG records nest to any depth. A record's behaviour
 * comes from its table, while Type tells other code here which kind it is; the two must agree.
 * Copies need Set_CSG_Parents afterwards.
 */
#include "scene/csg.h"

#include "scene/arena.h"
#include "scene/bounds.h"
#include "scene/objects.h"
#include "scene/prioq.h"

namespace {

Bounds Union_Bounds(Item *item)
{
    // Starts from the empty box, which adds nothing to a union; a record without members stays
    // empty.
    Bounds b = Nowhere();
    for (Shape *m = static_cast<CSG *>(item)->Shapes; m != nullptr; m = Next_Shape(m))
        b = Bounds_Union(b, Item_Bounds(m));
    return b;
}

// A hit on one member lies inside all the others, and an inside point is
// inside all of them: both are in every member's box.
Bounds Intersection_Bounds(Item *item)
{
    // Starts unbounded, which is neutral for an intersection. Members without finite bounds, such
    // as planes, then leave the box to the others.
    Bounds b = Everywhere();
    for (Shape *m = static_cast<CSG *>(item)->Shapes; m != nullptr; m = Next_Shape(m))
        b = Bounds_Intersection(b, Item_Bounds(m));
    return b;
}

void CSG_Children(Item *item, Item_Visit visit, void *context)
{
    for (Shape *m = static_cast<CSG *>(item)->Shapes; m != nullptr; m = Next_Shape(m))
        visit(m, context);
}

Member_List Union_Members(Item *item)
{
    CSG *csg = static_cast<CSG *>(item);
    // The address of the field is handed out, not its value, so the caller can set or clear the
    // index in this record.
    return {csg->Shapes, &csg->Members_Index};
}

// The two tables differ in how hits and inside points come from the members,
// in the box, and in whether the members' hits are the record's.
constexpr Method_Table CSG_Table(bool (*all)(Item *, Ray *, Priority_Queue *), bool (*inside)(const Vector &, Item *),
                                 Bounds (*bounds)(Item *), Member_List (*members)(Item *))
{
    // Normal_Method stays null because the hits passed on are the members' own, not hits on the
    // CSG record.
    return {
        .Intersection_Method = Object_Intersect,
        .All_Intersections_Method = all,
        .Inside_Method = inside,
        .Normal_Method = nullptr,
        .Copy_Method = Copy_CSG,
        .Translate_Method = Translate_CSG,
        .Rotate_Method = Rotate_CSG,
        .Scale_Method = Scale_CSG,
        .Invert_Method = Invert_CSG,
        .Bounds_Method = bounds,
        .Children_Method = CSG_Children,
        .Members_Method = members,
    };
}

} // namespace

const Method_Table CSG_Union_Methods =
    CSG_Table(All_CSG_Union_Intersections, Inside_CSG_Union, Union_Bounds, Union_Members);
const Method_Table CSG_Intersection_Methods =
    CSG_Table(All_CSG_Intersect_Intersections, Inside_CSG_Intersection, Intersection_Bounds, nullptr);

// A union keeps every member's hits, hidden inner surfaces included.
bool All_CSG_Union_Intersections(Item *item, Ray *ray, Priority_Queue *queue)
{
    // With an index in place it answers for the whole member list, and the walk below is skipped.
    if (Item *index = static_cast<CSG *>(item)->Members_Index)
        return index->Methods->All_Intersections_Method(index, ray, queue);
    bool found = false;
    // No early exit on a hit: every member must add its hits to the queue, not just the first that
    // is met.
    for (Shape *m = static_cast<CSG *>(item)->Shapes; m != nullptr; m = Next_Shape(m))
        if (m->Methods->All_Intersections_Method(m, ray, queue))
            found = true;
    return found;
}

// Each member's hits are gathered in a local queue, and those inside all the other members go on
// to the caller's. If a ray meets A at depths 0 and 2 and B at 1 and 3, A's hit at 0 fails B and
// its hit at 2 passes; B's hit at 1 passes and its hit at 3 fails A. The result is 1 to 2.
bool All_CSG_Intersect_Intersections(Item *item, Ray *ray, Priority_Queue *queue)
{
    CSG *csg = static_cast<CSG *>(item);
    bool found = false;
    Priority_Queue *local = pq_new(PQ_SIZE);
    for (Shape *m = csg->Shapes; m != nullptr; m = Next_Shape(m)) {
        m->Methods->All_Intersections_Method(m, ray, local);
        for (Intersection *hit = pq_get_highest(local); hit != nullptr; hit = pq_get_highest(local)) {
            bool inside_all = true;
            // The member that was hit is left out: the point lies on its surface, where rounding
            // could make its own inside test fail.
            for (Shape *other = csg->Shapes; other != nullptr; other = Next_Shape(other))
                if (other != m && !other->Methods->Inside_Method(hit->Point, other)) {
                    inside_all = false;
                    break;
                }
            if (inside_all) {
                pq_add(queue, *hit);
                found = true;
            }
            // Removing the entry, kept or not, moves the loop on and leaves the queue empty for
            // the next member.
            pq_delete_highest(local);
        }
    }
    pq_free(local);
    return found;
}

bool Inside_CSG_Union(const Vector &point, Item *item)
{
    for (Shape *m = static_cast<CSG *>(item)->Shapes; m != nullptr; m = Next_Shape(m))
        if (m->Methods->Inside_Method(point, m))
            return true;
    return false;
}

bool Inside_CSG_Intersection(const Vector &point, Item *item)
{
    for (Shape *m = static_cast<CSG *>(item)->Shapes; m != nullptr; m = Next_Shape(m))
        if (!m->Methods->Inside_Method(point, m))
            return false;
    // With no members every point is inside, while a union with none holds no point.
    return true;
}

Item *Copy_CSG(Item *item)
{
    CSG *source = static_cast<CSG *>(item);
    CSG *copy = Get_CSG_Shape();
    // Table and type are both taken from the source, as one copy method serves unions and
    // intersections.
    copy->Methods = source->Methods;
    copy->Type = source->Type;
    for (Shape *m = source->Shapes; m != nullptr; m = Next_Shape(m)) {
        Shape *member = static_cast<Shape *>(m->Methods->Copy_Method(m));
        // Each copy goes to the front of the list, so members A, B, C are linked as C, B, A. The
        // member's own link is overwritten here.
        member->Next_Object = copy->Shapes;
        copy->Shapes = member;
    }
    return copy;
}

void Translate_CSG(Item *item, const Vector &v)
{
    for (Shape *m = static_cast<CSG *>(item)->Shapes; m != nullptr; m = Next_Shape(m))
        m->Methods->Translate_Method(m, v);
}

void Rotate_CSG(Item *item, const Vector &v)
{
    for (Shape *m = static_cast<CSG *>(item)->Shapes; m != nullptr; m = Next_Shape(m))
        m->Methods->Rotate_Method(m, v);
}

void Scale_CSG(Item *item, const Vector &v)
{
    for (Shape *m = static_cast<CSG *>(item)->Shapes; m != nullptr; m = Next_Shape(m))
        m->Methods->Scale_Method(m, v);
}

// The complement of a union is the intersection of the complements, and
// the other way round.
void Invert_CSG(Item *item)
{
    CSG *csg = static_cast<CSG *>(item);
    // Table and type change together; a mismatch would give one kind's hits under the other kind's
    // name. Inverting A and B intersected gives the union of inverted A and inverted B, and
    // inverting again restores the kind.
    if (csg->Type == CSG_INTERSECTION_TYPE) {
        csg->Type = CSG_UNION_TYPE;
        csg->Methods = &CSG_Union_Methods;
    } else if (csg->Type == CSG_UNION_TYPE) {
        csg->Type = CSG_INTERSECTION_TYPE;
        csg->Methods = &CSG_Intersection_Methods;
    }
    // Nested CSG members switch kind through their own Invert_Method, so the change reaches every
    // depth.
    for (Shape *m = csg->Shapes; m != nullptr; m = Next_Shape(m))
        m->Methods->Invert_Method(m);
}

void Set_CSG_Parents(CSG *csg, Object_Core *object)
{
    for (Shape *m = csg->Shapes; m != nullptr; m = Next_Shape(m)) {
        m->Parent_Object = object;
        // The type check guards the cast: only CSG records have a member list to descend into. The
        // nested record itself has its parent set too.
        if (m->Type == CSG_UNION_TYPE || m->Type == CSG_INTERSECTION_TYPE)
            Set_CSG_Parents(static_cast<CSG *>(m), object);
    }
}

CSG *Get_CSG_Shape() { return Allocate_Record<CSG>("Cannot allocate shape"); }

CSG *Get_CSG_Union()
{
    CSG *csg = Get_CSG_Shape();
    csg->Methods = &CSG_Union_Methods;
    csg->Type = CSG_UNION_TYPE;
    return csg;
}

CSG *Get_CSG_Intersection()
{
    CSG *csg = Get_CSG_Shape();
    csg->Methods = &CSG_Intersection_Methods;
    csg->Type = CSG_INTERSECTION_TYPE;
    return csg;
}
