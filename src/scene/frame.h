// The records that hold a scene and the values that flow through the renderer.
#pragma once

#include <optional>

struct Texture;
struct Priority_Queue;
struct Method_Table;
struct Object;
struct Object_Core;
struct Shape;
struct Bounds;
struct Shadow_Ray;
struct Light_Extras;

struct Vector {
    double x, y, z;
};

struct Colour {
    double Red, Green, Blue, Alpha;
};

// [row][column]; points are row vectors multiplied from the left, translation in row 3.
typedef double Matrix[4][4];

struct Transformation {
    Matrix Forward;
    Matrix Inverse;
};

constexpr int MAX_CONTAINING_OBJECTS = 10;

struct Ray {
    Vector Initial;
    Vector Direction;
    // Products for the quadric test, filled on demand by Make_Ray.
    Vector Initial_2;
    Vector Direction_2;
    Vector Initial_Direction;
    Vector Mixed_Initial_Initial;
    Vector Mixed_Dir_Dir;
    Vector Mixed_Init_Dir;
    int Containing_Index;
    Texture *Containing_Textures[MAX_CONTAINING_OBJECTS];
    double Containing_IORs[MAX_CONTAINING_OBJECTS];
    int Quadric_Constants_Cached;
};

struct Intersection {
    double Depth;
    Object_Core *Object;
    Vector Point;
    struct Shape *Shape;
};

// Kind numbers.
enum {
    SPHERE_TYPE = 0,
    TRIANGLE_TYPE = 1,
    SMOOTH_TRIANGLE_TYPE = 2,
    PLANE_TYPE = 3,
    QUADRIC_TYPE = 4,
    POLY_TYPE = 5,
    BICUBIC_PATCH_TYPE = 6,
    COMPOSITE_TYPE = 7,
    OBJECT_TYPE = 8,
    CSG_UNION_TYPE = 9,
    CSG_INTERSECTION_TYPE = 10,
    CSG_DIFFERENCE_TYPE = 11, // parser code only; no record carries it
    VIEWPOINT_TYPE = 12,
    HEIGHT_FIELD_TYPE = 13,
    // The shapes added to the language after these are numbered from here
    // on, in the order of their rows in the shape table (Table_Kind_Type,
    // language/parse.h).
    FIRST_TABLE_TYPE = 14,
};

// Common header of everything that can be intersected or transformed.
struct Item {
    const Method_Table *Methods;
    int Type;
    // Which record of its kind the item is, where a kind has two: 0 for the
    // full one. Objects: 1 for the compact record of a plain object
    // (Object_Core). It sits where the header has room anyway.
    unsigned char Form;
    Item *Next_Object;
};

// Calls back for each item another holds (Children_Method); context is the
// caller's.
using Item_Visit = void (*)(Item *child, void *context);

// The members of a group whose hits are its members' hits in member order
// (composites and unions), and the field that holds the index over them
// while the renderer runs (null when there is none).
struct Member_List {
    Item *First;
    Item **Index;
};

struct Method_Table {
    // Nearest hit, by value: no heap record per call.
    std::optional<Intersection> (*Intersection_Method)(Item *item, Ray *ray) = nullptr;
    bool (*All_Intersections_Method)(Item *item, Ray *ray, Priority_Queue *queue) = nullptr;
    bool (*Inside_Method)(const Vector &point, Item *item) = nullptr;
    void (*Normal_Method)(Vector &result, Item *shape, const Vector &point) = nullptr;
    Item *(*Copy_Method)(Item *item) = nullptr;
    void (*Translate_Method)(Item *item, const Vector &v) = nullptr;
    void (*Rotate_Method)(Item *item, const Vector &v) = nullptr;
    void (*Scale_Method)(Item *item, const Vector &v) = nullptr;
    void (*Invert_Method)(Item *item) = nullptr;

    // What the renderer and the object index ask of a kind besides
    // (docs/architecture.md, "Adding a shape").

    // Every kind that can stand in an object: the box that holds every point
    // where a ray can hit the item and every point its inside test accepts
    // (scene/bounds.h); No_Bounds for a kind without finite bounds.
    Bounds (*Bounds_Method)(Item *item) = nullptr;
    // Optional: the depths, nearest first, at which the ray meets the shape,
    // with every test its All_Intersections_Method makes, which puts exactly
    // these hits into the queue: how many (0 to 2). The index then finds the
    // hits of a plain object of this kind without a queue.
    int (*Depths_Method)(Item *shape, Ray *ray, double depths[2]) = nullptr;
    // Optional, for a kind that caches values of the primary ray's origin in
    // its record (for rays that are This_Thread.VP_Ray): fills the cache from the primary
    // ray. Render threads start only after every cache is filled, and then
    // only read it.
    void (*Prime_Method)(Item *item, Ray *primary) = nullptr;
    // Kinds that hold other items (objects, composites, CSG): calls visit
    // for each item held directly. One walker (scene/walk.h) reaches every
    // item of a scene through it.
    void (*Children_Method)(Item *item, Item_Visit visit, void *context) = nullptr;
    // Groups whose hits are their members' hits in member order (composites
    // and unions): their members, which the index may index.
    Member_List (*Members_Method)(Item *item) = nullptr;
    // A kind whose All_Intersections_Method records what it found for later
    // (the bicubic patch keeps its hits for the normal): every ray that meets
    // its box must test it, as without the index, so it is never skipped for
    // lying behind a nearer hit.
    bool Records_Hits = false;

    // Only the member lists of the object index (index/index.h) fill this:
    // the shadow test of a light ray through their members.
    bool (*Shadow_Method)(Item *list, Shadow_Ray &ray) = nullptr;
};

// Header of every primitive shape (and of CSG records, which leave the
// texture and colour empty).
struct Shape : Item {
    Object_Core *Parent_Object;
    Texture *Shape_Texture;
    Colour *Shape_Colour;
};

// The next shape of a bounding, clipping or member list.
inline Shape *Next_Shape(Shape *s) { return static_cast<Shape *>(s->Next_Object); }

struct CSG : Shape {
    Shape *Shapes;
    // The index over the members, set while the renderer runs for unions
    // with many members (index/index.h); null otherwise.
    Item *Members_Index;
};

// The fields shared by basic and composite objects.
struct Object_Header : Item {
    Shape *Bounding_Shapes;
    Shape *Clipping_Shapes;
};

// The next object of the frame's or a composite's list.
inline Object_Header *Next_Member(Object_Header *o) { return static_cast<Object_Header *>(o->Next_Object); }

// What every basic object has: its shape and its texture. A plain object
// around a triangle or a sphere (no bounding or clipping shapes, no colour,
// no light, its centre never moved, a texture of its own) is kept in a
// record of only these (Form 1, Keep_Object): a scene of many such objects
// takes 56 bytes less for each. The renderer reads an object through this part, and
// the fields of Object only where Form is 0.
struct Object_Core : Object_Header {
    struct Shape *Shape;
    Texture *Object_Texture;
};

// A basic object with everything it may carry (Form 0).
struct Object : Object_Core {
    struct Object *Next_Light_Source;
    unsigned char Light_Source_Flag;
    Vector Object_Center;
    Colour *Object_Colour;
    // A light's cone, area and fading (scene/light_source.h); null for a
    // plain point light and for objects that are no lights.
    Light_Extras *Light_Extra;
};

// The object's colour (COLOUR in its block), null when it has none.
inline Colour *Object_Colour_Of(const Object_Core *o)
{
    return o->Form == 0 ? static_cast<const Object *>(o)->Object_Colour : nullptr;
}

struct Composite_Object : Object_Header {
    Object_Header *Objects;
    // The index over the members, set while the renderer runs for
    // composites with many members (index/index.h); null otherwise.
    Item *Members_Index;
};

// Next_Object is unused: a viewpoint stands in no list.
struct Viewpoint : Item {
    Vector Location;
    Vector Direction;
    Vector Up;
    Vector Right;
    Vector Sky;
    // Horizontal field of view in degrees, 0 when not given; the lengths of
    // Right and Up follow from it when the block ends.
    double Angle;
    // Depth of field: the radius of the lens (0: a pinhole camera), the
    // point the plane of focus passes through (Location + Direction unless
    // given) and the rays per sample.
    double Aperture;
    Vector Focal_Point;
    bool Focal_Point_Given;
    int Blur_Samples;
};

struct Frame_Record {
    Viewpoint View_Point;
    int Screen_Height;
    int Screen_Width;
    Object *Light_Sources;
    Object_Header *Objects;
    double Atmosphere_IOR;
    double Antialias_Threshold;
    double Fog_Distance;
    Colour Fog_Colour;
    // The colour of a ray that meets nothing when there is no fog.
    Colour Background_Colour;
    // What Trace and the shadow test ask for the objects a ray can meet: the
    // plain list of Objects, or while rendering with the object index, the
    // index over them (index/index.h).
    Item *Top_Item;
};

extern Frame_Record Frame;

// What changes while rendering (the primary ray, the shadow-test flag, the
// counters) is in each render thread's record: scene/render_thread.h.
