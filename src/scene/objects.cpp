#include "scene/objects.h"

#include <bit>
#include <cstdint>
#include <cstdio>

#include "driver/console.h"
#include "driver/globals.h"
#include "scene/arena.h"
#include "scene/bounds.h"
#include "scene/csg.h"
#include "scene/light_source.h"
#include "scene/matrices.h"
#include "scene/prioq.h"
#include "scene/vector.h"
#include "textures/texture.h"

namespace {

// Hits of an object are hits of its shape that lie inside every clipping
// shape. Bounding shapes only turn rays away: a shape may stick out of them,
// so they say nothing about where hits lie.
Bounds Clipped(Bounds b, Shape *clips)
{
    for (Shape *c = clips; c != nullptr; c = Next_Shape(c))
        b = Bounds_Intersection(b, Item_Bounds(c));
    return b;
}

Bounds Object_Bounds(Item *item)
{
    Object_Core *o = static_cast<Object_Core *>(item);
    if (o->Shape == nullptr)
        return Nowhere();
    return Clipped(Item_Bounds(o->Shape), o->Clipping_Shapes);
}

Bounds Composite_Bounds(Item *item)
{
    Composite_Object *c = static_cast<Composite_Object *>(item);
    Bounds b = Nowhere();
    for (Object_Header *m = c->Objects; m != nullptr; m = Next_Member(m))
        b = Bounds_Union(b, Item_Bounds(m));
    return Clipped(b, c->Clipping_Shapes);
}

void Visit_Shapes(Shape *list, Item_Visit visit, void *context)
{
    for (Shape *s = list; s != nullptr; s = Next_Shape(s))
        visit(s, context);
}

void Object_Children(Item *item, Item_Visit visit, void *context)
{
    Object_Core *o = static_cast<Object_Core *>(item);
    Visit_Shapes(o->Bounding_Shapes, visit, context);
    Visit_Shapes(o->Clipping_Shapes, visit, context);
    if (o->Shape != nullptr)
        visit(o->Shape, context);
}

void Composite_Children(Item *item, Item_Visit visit, void *context)
{
    Composite_Object *c = static_cast<Composite_Object *>(item);
    for (Object_Header *m = c->Objects; m != nullptr; m = Next_Member(m))
        visit(m, context);
    Visit_Shapes(c->Bounding_Shapes, visit, context);
    Visit_Shapes(c->Clipping_Shapes, visit, context);
}

Member_List Composite_Members(Item *item)
{
    Composite_Object *c = static_cast<Composite_Object *>(item);
    return {c->Objects, &c->Members_Index};
}

} // namespace

const Method_Table Basic_Object_Methods = {
    .Intersection_Method = Object_Intersect,
    .All_Intersections_Method = All_Object_Intersections,
    .Inside_Method = Inside_Basic_Object,
    .Normal_Method = nullptr,
    .Copy_Method = Copy_Basic_Object,
    .Translate_Method = Translate_Basic_Object,
    .Rotate_Method = Rotate_Basic_Object,
    .Scale_Method = Scale_Basic_Object,
    .Invert_Method = Invert_Basic_Object,
    .Bounds_Method = Object_Bounds,
    .Children_Method = Object_Children,
};

const Method_Table Composite_Methods = {
    .Intersection_Method = Object_Intersect,
    .All_Intersections_Method = All_Composite_Intersections,
    .Inside_Method = Inside_Composite_Object,
    .Normal_Method = nullptr,
    .Copy_Method = Copy_Composite_Object,
    .Translate_Method = Translate_Composite_Object,
    .Rotate_Method = Rotate_Composite_Object,
    .Scale_Method = Scale_Composite_Object,
    .Invert_Method = Invert_Composite_Object,
    .Bounds_Method = Composite_Bounds,
    .Children_Method = Composite_Children,
    .Members_Method = Composite_Members,
};

static bool Is_CSG(const Shape *s)
{
    return s->Type == CSG_UNION_TYPE || s->Type == CSG_INTERSECTION_TYPE || s->Type == CSG_DIFFERENCE_TYPE;
}

std::optional<Intersection> Object_Intersect(Item *item, Ray *ray)
{
    std::optional<Intersection> result;
    Priority_Queue *queue = pq_new(PQ_SIZE);
    if (item->Methods->All_Intersections_Method(item, ray, queue) && !pq_is_empty(queue))
        result = *pq_get_highest(queue);
    pq_free(queue);
    return result;
}

// A ray that misses a bounding shape still passes when it starts inside it,
// so objects seen from within their bounds are not lost.
static bool Inside_Bounds(Object_Header *object, Ray *ray)
{
    for (Shape *b = object->Bounding_Shapes; b != nullptr; b = Next_Shape(b)) {
        This_Thread.Stats.Bounding_Region_Tests++;
        if (!b->Methods->Intersection_Method(b, ray) && !b->Methods->Inside_Method(ray->Initial, b))
            return false;
        This_Thread.Stats.Bounding_Region_Tests_Succeeded++;
    }
    return true;
}

// Moves the hits of local (nearest first) that lie inside every clipping
// shape into result; local is left empty.
static bool Clip_Hits(Object_Header *object, Priority_Queue *local, Priority_Queue *result, bool debug)
{
    bool found = false;
    for (Intersection *hit = pq_get_highest(local); hit != nullptr; hit = pq_get_highest(local)) {
        bool accepted = true;
        for (Shape *c = object->Clipping_Shapes; c != nullptr; c = Next_Shape(c)) {
            if (debug)
                Console_Print(stdout, "Test (%.4lf, %.4lf, %.4lf)\n", hit->Point.x, hit->Point.y, hit->Point.z);
            This_Thread.Stats.Clipping_Region_Tests++;
            if (!c->Methods->Inside_Method(hit->Point, c)) {
                if (debug)
                    Console_Print(stdout, "not ok\n");
                accepted = false;
                break;
            }
            This_Thread.Stats.Clipping_Region_Tests_Succeeded++;
        }
        if (accepted) {
            if (debug)
                Console_Print(stdout, "ok\n");
            pq_add(result, *hit);
            found = true;
        }
        pq_delete_highest(local);
    }
    return found;
}

bool All_Object_Intersections(Item *item, Ray *ray, Priority_Queue *queue)
{
    Object_Core *object = static_cast<Object_Core *>(item);
    if (!Inside_Bounds(object, ray))
        return false;
    Priority_Queue *local = pq_new(PQ_SIZE);
    Shape *shape = object->Shape;
    shape->Methods->All_Intersections_Method(shape, ray, local);
    bool found = Clip_Hits(object, local, queue, (Options & DEBUGGING) != 0);
    pq_free(local);
    return found;
}

bool All_Composite_Intersections(Item *item, Ray *ray, Priority_Queue *queue)
{
    Composite_Object *composite = static_cast<Composite_Object *>(item);
    if (!Inside_Bounds(composite, ray))
        return false;
    Priority_Queue *local = pq_new(PQ_SIZE);
    if (Item *index = composite->Members_Index)
        index->Methods->All_Intersections_Method(index, ray, local);
    else
        for (Object_Header *m = composite->Objects; m != nullptr; m = Next_Member(m))
            m->Methods->All_Intersections_Method(m, ray, local);
    bool found = Clip_Hits(composite, local, queue, false);
    pq_free(local);
    return found;
}

static bool Inside_Bounds_And_Clips(const Vector &point, Object_Header *object)
{
    for (Shape *b = object->Bounding_Shapes; b != nullptr; b = Next_Shape(b))
        if (!b->Methods->Inside_Method(point, b))
            return false;
    for (Shape *c = object->Clipping_Shapes; c != nullptr; c = Next_Shape(c))
        if (!c->Methods->Inside_Method(point, c))
            return false;
    return true;
}

bool Inside_Basic_Object(const Vector &point, Item *item)
{
    Object_Core *object = static_cast<Object_Core *>(item);
    if (!Inside_Bounds_And_Clips(point, object))
        return false;
    return object->Shape->Methods->Inside_Method(point, object->Shape);
}

bool Inside_Composite_Object(const Vector &point, Item *item)
{
    Composite_Object *composite = static_cast<Composite_Object *>(item);
    if (!Inside_Bounds_And_Clips(point, composite))
        return false;
    for (Object_Header *m = composite->Objects; m != nullptr; m = Next_Member(m))
        if (m->Methods->Inside_Method(point, m))
            return true;
    return false;
}

static Shape *Copy_Shape(Shape *s) { return static_cast<Shape *>(s->Methods->Copy_Method(s)); }

static void Push_Shape(Shape *s, Shape **list)
{
    s->Next_Object = *list;
    *list = s;
}

// Copies a bounding or clipping list onto the front of *list (so the copy
// is in reverse order); CSG copies get the new object as their parent.
static void Copy_Shape_List(Shape *source, Shape **list, Object_Core *parent)
{
    for (Shape *s = source; s != nullptr; s = Next_Shape(s)) {
        Shape *copy = Copy_Shape(s);
        Push_Shape(copy, list);
        if (parent != nullptr && Is_CSG(copy))
            Set_CSG_Parents(static_cast<CSG *>(copy), parent);
    }
}

// A new compact object record. Under AddressSanitizer it is followed by
// the room of the fields it lacks, marked unreadable: code that reads a
// field of Object from a compact record (a cast to Object without asking
// Form) is stopped there, where it would otherwise read the next record.
#if TAVIX_ADDRESS_SANITIZER
namespace {
struct Guarded_Core {
    Object_Core Core;
    unsigned char Guard[sizeof(Object) - sizeof(Object_Core)];
};
} // namespace
#endif

static Object_Core *New_Compact_Record()
{
#if TAVIX_ADDRESS_SANITIZER
    Guarded_Core *g = Allocate_Record<Guarded_Core>("Cannot allocate object");
    ASAN_POISON_MEMORY_REGION(g->Guard, sizeof g->Guard);
    return &g->Core;
#else
    return Allocate_Record<Object_Core>("Cannot allocate object");
#endif
}

size_t Object_Record_Bytes(const Object_Core *object)
{
    if (object->Form == 0)
        return sizeof(Object);
#if TAVIX_ADDRESS_SANITIZER
    return sizeof(Guarded_Core);
#else
    return sizeof(Object_Core);
#endif
}

// The parts of source copied for copy, a record of the same form already
// holding source's fields.
static void Copy_Object_Parts(Object_Core *copy, Object_Core *source)
{
    copy->Next_Object = nullptr;
    copy->Bounding_Shapes = nullptr;
    copy->Clipping_Shapes = nullptr;
    Copy_Shape_List(source->Bounding_Shapes, &copy->Bounding_Shapes, copy);
    Copy_Shape_List(source->Clipping_Shapes, &copy->Clipping_Shapes, copy);
    copy->Shape = Copy_Shape(source->Shape);
    if (Is_CSG(copy->Shape))
        Set_CSG_Parents(static_cast<CSG *>(copy->Shape), copy);
    else
        copy->Shape->Parent_Object = copy;
    // An object still on the shared default texture keeps it shared, so that
    // a TEXTURE given to the copy replaces the default instead of being
    // layered in front of an opaque private copy of it.
    if (copy->Object_Texture != nullptr && copy->Object_Texture != Default_Texture)
        copy->Object_Texture = Copy_Texture(copy->Object_Texture);
    if (copy->Form == 0)
        Copy_Light_Extras(static_cast<Object *>(copy));
}

Item *Copy_Basic_Object(Item *item)
{
    Object_Core *source = static_cast<Object_Core *>(item);
    Object_Core *copy;
    if (source->Form == 0) {
        Object *full = Get_Object();
        *full = *static_cast<Object *>(source);
        copy = full;
    } else {
        copy = New_Compact_Record();
        *copy = *source;
    }
    Copy_Object_Parts(copy, source);
    return copy;
}

void Copy_Object_Into(Object &copy, Object_Core *source)
{
    if (source->Form == 0) {
        copy = *static_cast<Object *>(source);
    } else {
        copy = New_Object();
        static_cast<Object_Core &>(copy) = *source;
        copy.Form = 0;
    }
    Copy_Object_Parts(&copy, source);
}

// The shapes of the list, and the members of CSG among them at every
// depth, whose Parent_Object is from get to instead.
static void Replace_Parent(Shape *list, Object_Core *from, Object_Core *to)
{
    for (Shape *s = list; s != nullptr; s = Next_Shape(s)) {
        if (s->Parent_Object == from)
            s->Parent_Object = to;
        if (Is_CSG(s))
            Replace_Parent(static_cast<CSG *>(s)->Shapes, from, to);
    }
}

static bool Is_Zero(double d) { return std::bit_cast<uint64_t>(d) == 0; }

// Whether the object read is kept in an Object_Core: nothing of it is in
// the fields of Object (its centre is where it started, and that is only
// ever read for a light), and it is of the common case of a scene of many
// small objects, a triangle or a sphere with a texture of its own. Other
// plain objects would fit as well; they keep the full record for now.
static bool Kept_Compact(const Object &read)
{
    const bool plain = read.Form == 0 && read.Bounding_Shapes == nullptr && read.Clipping_Shapes == nullptr &&
                       read.Next_Light_Source == nullptr && read.Light_Source_Flag == 0 &&
                       Is_Zero(read.Object_Center.x) && Is_Zero(read.Object_Center.y) &&
                       Is_Zero(read.Object_Center.z) && read.Object_Colour == nullptr &&
                       read.Light_Extra == nullptr;
    return plain && read.Shape != nullptr &&
           (read.Shape->Type == TRIANGLE_TYPE || read.Shape->Type == SMOOTH_TRIANGLE_TYPE ||
            read.Shape->Type == SPHERE_TYPE) &&
           read.Object_Texture != nullptr && read.Object_Texture != Default_Texture;
}

Object_Core *Keep_Object(Object &read)
{
    Object_Core *kept;
    if (Kept_Compact(read)) {
        kept = New_Compact_Record();
        *kept = read;
        kept->Form = 1;
    } else {
        Object *full = Allocate_Record<Object>("Cannot allocate object");
        *full = read;
        kept = full;
    }
    Replace_Parent(kept->Shape, &read, kept);
    Replace_Parent(kept->Bounding_Shapes, &read, kept);
    Replace_Parent(kept->Clipping_Shapes, &read, kept);
    return kept;
}

Item *Copy_Composite_Object(Item *item)
{
    Composite_Object *source = static_cast<Composite_Object *>(item);
    Composite_Object *copy = Get_Composite_Object();
    *copy = *source;
    copy->Next_Object = nullptr;
    copy->Objects = nullptr;
    copy->Members_Index = nullptr;
    for (Object_Header *m = source->Objects; m != nullptr; m = Next_Member(m)) {
        Object_Header *member = static_cast<Object_Header *>(m->Methods->Copy_Method(m));
        member->Next_Object = copy->Objects;
        copy->Objects = member;
    }
    copy->Bounding_Shapes = nullptr;
    Copy_Shape_List(source->Bounding_Shapes, &copy->Bounding_Shapes, nullptr);
    copy->Clipping_Shapes = nullptr;
    Copy_Shape_List(source->Clipping_Shapes, &copy->Clipping_Shapes, nullptr);
    return copy;
}

// Bounds, then clips, then the shape; a composite's members come first.
template <class Op> static void For_Each_Part(Object_Core *object, Op op)
{
    for (Shape *b = object->Bounding_Shapes; b != nullptr; b = Next_Shape(b))
        op(b);
    for (Shape *c = object->Clipping_Shapes; c != nullptr; c = Next_Shape(c))
        op(c);
    op(object->Shape);
}

template <class Op> static void For_Each_Part(Composite_Object *composite, Op op)
{
    for (Object_Header *m = composite->Objects; m != nullptr; m = Next_Member(m))
        op(m);
    for (Shape *b = composite->Bounding_Shapes; b != nullptr; b = Next_Shape(b))
        op(b);
    for (Shape *c = composite->Clipping_Shapes; c != nullptr; c = Next_Shape(c))
        op(c);
}

void Translate_Basic_Object(Item *item, const Vector &v)
{
    Object_Core *object = static_cast<Object_Core *>(item);
    For_Each_Part(object, [&](Item *p) { p->Methods->Translate_Method(p, v); });
    if (object->Form == 0) {
        Object *full = static_cast<Object *>(object);
        full->Object_Center = VAdd(full->Object_Center, v);
        Translate_Light_Extras(full, v);
    }
    if (object->Object_Texture != nullptr)
        Translate_Texture(&object->Object_Texture, v);
}

void Rotate_Basic_Object(Item *item, const Vector &v)
{
    Object_Core *object = static_cast<Object_Core *>(item);
    For_Each_Part(object, [&](Item *p) { p->Methods->Rotate_Method(p, v); });
    if (object->Form == 0) {
        Object *full = static_cast<Object *>(object);
        Transformation t;
        Get_Rotation_Transformation(t, v);
        MTransformVector(full->Object_Center, full->Object_Center, t);
        Rotate_Light_Extras(full, t);
    }
    if (object->Object_Texture != nullptr)
        Rotate_Texture(&object->Object_Texture, v);
}

void Scale_Basic_Object(Item *item, const Vector &v)
{
    Object_Core *object = static_cast<Object_Core *>(item);
    For_Each_Part(object, [&](Item *p) { p->Methods->Scale_Method(p, v); });
    if (object->Form == 0) {
        Object *full = static_cast<Object *>(object);
        full->Object_Center = VEvaluate(full->Object_Center, v);
        Scale_Light_Extras(full, v);
    }
    if (object->Object_Texture != nullptr)
        Scale_Texture(&object->Object_Texture, v);
}

void Invert_Basic_Object(Item *item)
{
    For_Each_Part(static_cast<Object_Core *>(item), [](Item *p) { p->Methods->Invert_Method(p); });
}

void Translate_Composite_Object(Item *item, const Vector &v)
{
    For_Each_Part(static_cast<Composite_Object *>(item), [&](Item *p) { p->Methods->Translate_Method(p, v); });
}

void Rotate_Composite_Object(Item *item, const Vector &v)
{
    For_Each_Part(static_cast<Composite_Object *>(item), [&](Item *p) { p->Methods->Rotate_Method(p, v); });
}

void Scale_Composite_Object(Item *item, const Vector &v)
{
    For_Each_Part(static_cast<Composite_Object *>(item), [&](Item *p) { p->Methods->Scale_Method(p, v); });
}

void Invert_Composite_Object(Item *item)
{
    For_Each_Part(static_cast<Composite_Object *>(item), [](Item *p) { p->Methods->Invert_Method(p); });
}

Object New_Object()
{
    Object object{};
    object.Methods = &Basic_Object_Methods;
    object.Type = OBJECT_TYPE;
    object.Object_Texture = Default_Texture;
    return object;
}

Object *Get_Object()
{
    Object *object = Allocate_Record<Object>("Cannot allocate object");
    *object = New_Object();
    return object;
}

Composite_Object *Get_Composite_Object()
{
    Composite_Object *composite = Allocate_Record<Composite_Object>("Cannot allocate object");
    composite->Methods = &Composite_Methods;
    composite->Type = COMPOSITE_TYPE;
    return composite;
}
