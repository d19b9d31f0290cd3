// The object index: an item of a kind of its own over a list of members
// (the frame's objects, the members of a big composite or union) that finds
// the same hits as testing every member in list order, only testing fewer.
// Its operation is "the members this ray can meet, in list order"; the
// plain member list, which tests every member, is its second
// implementation: the frame's top item without the index, and the index's
// own answer for a ray it does not take.
//
// - Nearest hit (Intersection_Method): members whose boxes the ray misses,
//   or enters beyond the nearest hit found so far, are not tested; at equal
//   depth the member earlier in the list wins, as in the plain loop.
// - Hits of the members (All_Intersections_Method): every member whose box
//   the ray (as a half-line) meets puts its hits into the queue, in member
//   order. Members the ray misses have no hits, so the queue receives
//   exactly the entries, in exactly the order, that testing every member
//   gives.
// - Shadow rays (Shadow_Method): the members whose boxes the light ray meets
//   are processed in list order, each exactly as the plain loop would, so
//   light is filtered through the same surfaces in the same order.
// Members without finite bounds are tested on every ray. Members that hold
// an item that records its hits (a bicubic patch) are never skipped for
// lying behind a nearer hit: such an item counts the hits of every ray that
// tests it, so it must be tested by the rays that would test it without the
// index. The frame's lights stand in a list of their own (Light_Member).
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "index/bvh.h"
#include "scene/frame.h"

// How the index tests a member (Member_Index::Plain).
enum : unsigned char {
    NOT_PLAIN,     // through the member's own operations
    PLAIN_OBJECT,  // a basic object without bounding or clipping shapes: its shape's hits are its hits
    PLAIN_SURFACE, // ... whose shape is one surface (a kind that holds no other items): hits at equal
                   // depths are the same record, so their order between two queues cannot differ
    PLAIN_DEPTHS,  // ... whose kind also gives its depths without a queue (Depths_Method)
};

// The kind number of the index and the plain list: no scene record has it.
constexpr int MEMBER_LIST_TYPE = -1;

// A light source among the frame's objects, kept out of the trees: a
// light ray never meets its own light's object, yet would walk down to it
// every time. A nearest-hit ray tests it unless the ray passes outside the
// sphere that holds its box, or reaches that sphere only beyond the nearest
// hit.
struct Light_Member {
    int Id;
    Vector Centre;
    double Radius; // rounded up: every point of the box lies within it
};

// The light member of id, whose box is given (as a tree would hold it).
Light_Member Make_Light_Member(int id, const Bvh_Box &box);

// Whether a ray the index takes (a unit direction, to 1e-12) can meet the
// light's box at a depth in [0, limit]: false only when the line passes
// outside the light's sphere, or reaches it only behind the start or beyond
// limit. The margins outweigh the direction's deviation from unit length and
// the rounding of these few operations, so a ray that meets the box is never
// turned away; a depth or a distance that is not a number turns none away.
inline bool Light_May_Be_Met(const Light_Member &light, const Ray *ray, double limit)
{
    const Vector &o = ray->Initial, &d = ray->Direction;
    const double wx = light.Centre.x - o.x, wy = light.Centre.y - o.y, wz = light.Centre.z - o.z;
    const double along = wx * d.x + wy * d.y + wz * d.z; // the depth nearest the centre
    const double square = wx * wx + wy * wy + wz * wz;
    const double r = light.Radius;
    if (square - along * along > r * r + 1e-11 * square)
        return false;
    const double reach = r + 1e-9 * (std::fabs(along) + r);
    return !(along + reach < 0.0 || along - reach > limit);
}

// How the walk of the pruned tree reaches a member at a place of its leaves
// (Member_Index::Pruned_Shapes), and the index an unbounded member: the
// member's shape, with the way to test it in the three low bits. A plain object whose kind gives depths (and whose
// shape names it as its object) is tested through its shape alone, its
// record and the index's lists left unread: a leaf's shapes lie side by
// side in leaf order.
enum : uintptr_t {
    THROUGH_MEMBER = 0,   // through Items (the whole place is 0)
    THROUGH_DEPTHS = 1,   // the kind's Depths_Method
    THROUGH_TRIANGLE = 2, // the triangle test, called directly
    THROUGH_SPHERE = 3,   // the sphere test, called directly
    THROUGH_PLANE = 4,    // the plane test, called directly
    THROUGH_MASK = 7,
};

struct Member_Index : Item {
    std::vector<Item *> Items; // in list order; ids are positions here
    std::vector<unsigned char> Plain;
    // For each place in Pruned.Ids (see THROUGH_MEMBER); null when the
    // tree is empty.
    std::unique_ptr<uintptr_t[]> Pruned_Shapes;
    std::vector<uintptr_t> Unbounded_Shapes; // the same for each of Unbounded
    std::vector<int> Unbounded;       // ids, ascending
    std::vector<Light_Member> Lights; // the frame's bounded lights, ids ascending
    Bvh Pruned;                       // may be skipped behind a nearer hit
    Bvh Unpruned;                     // met boxes are always tested
};

extern const Method_Table Member_Index_Methods;

// The frame's objects as a plain list, read as they are when asked: the
// frame's top item (Frame.Top_Item) without the index.
Item *Frame_Object_List();

// A light ray on its way to its light, as the shadow test of shading gives
// it to the frame's top item (Shadow_Method). The members' hits between the
// ray's start and the light, nearest first member by member, are handed to
// shading's Filter until it says that nothing of the light is left.
struct Shadow_Ray {
    Ray *Towards_Light;
    double Distance;     // from the ray's start to the light
    const Object *Light; // the light's own object casts no shadow
    Colour *Light_Colour;
    // Taken from the thread's pool by the first member whose hits come
    // through a queue, for the one who cast the ray to give back; left
    // empty.
    Priority_Queue *Queue;
    // Filters the light colour by the surface at the hit; true once it is
    // all but black.
    bool (*Filter)(Intersection *hit, Colour &light_colour);
    // Whether the surface at the hit lets no light through, whatever light
    // reaches it.
    bool (*Opaque)(Intersection *hit);
};

// Owns the indexes of one render: builds them over the frame's objects
// (and sets the index fields of big composites and unions), makes the
// frame's index its top item, and takes them all down again, fields
// included, when it goes.
class Scene_Index {
  public:
    // threads: how many may build it (the index is the same on any number).
    explicit Scene_Index(int threads = 1);
    ~Scene_Index();
    Scene_Index(const Scene_Index &) = delete;
    Scene_Index &operator=(const Scene_Index &) = delete;
    // Candidates a render thread must have room for (Set_Up_Render_Thread).
    size_t Candidate_Capacity() const { return Capacity; }

  private:
    std::unique_ptr<Member_Index> Index_Of_Frame;
    std::vector<std::unique_ptr<Member_Index>> Group_Indexes;
    // The groups' fields that point at their indexes.
    std::vector<Item **> Indexed_Fields;
    size_t Capacity = 0;
};

// Builds the index over members (in list order), which it keeps.
// top_level: the frame's objects, where members may be skipped behind a
// nearer hit.
std::unique_ptr<Member_Index> Build_Member_Index(std::vector<Item *> members, bool top_level, int threads);

// Whether the index may answer for the ray. Every coordinate must be a
// number: a ray with one that is not (a normal of zero length makes one)
// meets no box, yet shapes can report hits for it at "depths" that are not
// numbers either. And the direction must be of unit length (to rounding):
// shapes take it to be (a sphere's depths do), so along a ray of another
// length (one reflected from a plane whose normal is not of unit length)
// they can report hits away from where its line meets their boxes. Other
// rays are left to the plain member list.
inline bool Index_Takes_Ray(const Ray *ray)
{
    const Vector &o = ray->Initial, &d = ray->Direction;
    if (!std::isfinite(o.x + o.y + o.z + d.x + d.y + d.z))
        return false;
    // Normalising leaves the squared length within a few units of 1e-16 of
    // 1, and so does a reflection from a unit normal.
    return std::fabs(d.x * d.x + d.y * d.y + d.z * d.z - 1.0) <= 1e-12;
}
