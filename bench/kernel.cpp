// tavix-kernel: traces the rays tavix traces for a scene with a ray tracing
// kernel library (Embree 3) as well, to tell how far tavix's tracing is
// from the kernel's on the same rays. A measuring tool for bench/kernel.sh,
// built only on request (its own target) and linked into nothing else.
//
//   tavix-kernel [--user-spheres] SCENE [WIDTH HEIGHT [ROUNDS]]
//
// The scene is read and indexed as tavix reads and indexes it (one thread,
// the index on). The rays are tavix's own: the primary ray of every pixel
// (one sample at the pixel's position, as Create_Ray makes it) and, where it
// hits a surface that takes light, the light ray towards every light and
// every sample of an area light (as Make_Light_Ray makes it, from tavix's
// hit point). Each round times, on the calling thread:
// - query: tavix finding those hits: Create_Ray, the nearest hit through the
//   frame's index, Make_Light_Ray and the shadow test of each light ray, and
//   nothing of shading besides;
// - kernel: the same primary rays through rtcIntersect1 and the same light
//   rays through rtcOccluded1, on the kernel's own copy of the scene
//   (its built-in spheres, or with --user-spheres spheres the harness
//   tests itself, in float; triangles; a plane as two large triangles;
//   without the lights' own shapes).
// The seconds of both for each round are printed, then their medians. Only
// scenes of basic objects that are one sphere, triangle or plane each are
// taken (the benchmark scenes of bench/make_scenes.py); any other is refused
// with exit code 2.
#include <embree3/rtcore.h>
#include <xmmintrin.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "driver/error.h"
#include "driver/globals.h"
#include "driver/options.h"
#include "driver/tavix.h"
#include "index/index.h"
#include "language/parse.h"
#include "render/lighting.h"
#include "render/lights.h"
#include "render/render.h"
#include "render/sampling.h"
#include "scene/objects.h"
#include "scene/prioq.h"
#include "scene/render_thread.h"
#include "scene/vector.h"
#include "shapes/plane.h"
#include "shapes/shape_hits.h"
#include "shapes/sphere.h"
#include "shapes/triangle.h"
#include "textures/noise.h"
#include "textures/texture.h"

namespace {

// The ends of a light ray that tavix does not count (index/index.cpp).
constexpr float SHADOW_TOLERANCE = 0.001f;
// Half the side of the square that stands for a plane: beyond any hit the
// benchmark scenes' rays find on theirs.
constexpr float PLANE_EXTENT = 1.0e6f;

struct Light_Ray_Record {
    float Origin[3], Direction[3], Far;
};

// The rays of the picture, pixel by pixel, for the kernel.
struct Picture_Rays {
    float Origin[3];
    std::vector<float> Primary;          // a direction for each pixel
    std::vector<unsigned> Shadows_Begin; // each pixel's first light ray; one more at the end
    std::vector<Light_Ray_Record> Shadows;
};

struct Counts {
    long Hits = 0, Light_Rays = 0, Blocked = 0;
};

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Whether shading sends light rays from the hit (Diffuse in render/lighting.cpp).
bool Takes_Light(const Intersection &hit)
{
    const Texture *t = hit.Shape->Shape_Texture != nullptr ? hit.Shape->Shape_Texture : hit.Object->Object_Texture;
    return Quality > 3 && t != nullptr && (t->Diffuse != 0.0 || t->Specular != 0.0 || t->Phong != 0.0);
}

// Shading's filter for the benchmark's surfaces: a surface blocks the light
// once nothing of it is left.
bool Filter_Light(Intersection *hit, Colour &light_colour)
{
    Determine_Surface_Colour(hit, light_colour, nullptr, true);
    return light_colour.Red < 0.01 && light_colour.Green < 0.01 && light_colour.Blue < 0.01;
}

// tavix's queries for every pixel of the picture. With rays, records them
// for the kernel.
Counts Tavix_Queries(int width, int height, Picture_Rays *rays)
{
    Counts counts;
    Item *top = Frame.Top_Item;
    Ray *primary = This_Thread.VP_Ray;
    // The sample's seed, as tavix makes it, only where a light draws from it.
    bool jittered = false;
    for (const Object *light = Frame.Light_Sources; light != nullptr; light = light->Next_Light_Source)
        jittered = jittered || (light->Light_Extra != nullptr && light->Light_Extra->Jitter);
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++) {
            if (jittered)
                This_Thread.Current_Sample_Seed = Sample_Seed({x, y, 0});
            Create_Ray(primary, width, height, x, y);
            if (rays != nullptr) {
                rays->Shadows_Begin.push_back(unsigned(rays->Shadows.size()));
                const Vector &d = primary->Direction;
                rays->Primary.insert(rays->Primary.end(), {float(d.x), float(d.y), float(d.z)});
            }
            std::optional<Intersection> hit = top->Methods->Intersection_Method(top, primary);
            if (!hit)
                continue;
            counts.Hits++;
            if (!Takes_Light(*hit))
                continue;
            int number = 0;
            for (Object *light = Frame.Light_Sources; light != nullptr; light = light->Next_Light_Source, number++)
                for (int sample = 0, samples = Light_Sample_Count(light); sample < samples; sample++) {
                    Light_Ray light_ray;
                    if (!Make_Light_Ray(light, number, sample, hit->Point, light_ray))
                        continue;
                    counts.Light_Rays++;
                    This_Thread.Shadow_Test_Flag = 1;
                    // As shading casts it: the queue, when a member takes
                    // one, is given back by the caster.
                    Shadow_Ray shadow = {&light_ray.ray,  light_ray.distance, light, &light_ray.colour, nullptr,
                                         Filter_Light, Surface_Opaque};
                    counts.Blocked += top->Methods->Shadow_Method(top, shadow);
                    if (shadow.Queue != nullptr)
                        pq_free(shadow.Queue);
                    This_Thread.Shadow_Test_Flag = 0;
                    if (rays != nullptr) {
                        const Vector &o = light_ray.ray.Initial, &d = light_ray.ray.Direction;
                        rays->Shadows.push_back({{float(o.x), float(o.y), float(o.z)},
                                                 {float(d.x), float(d.y), float(d.z)},
                                                 float(light_ray.distance) - SHADOW_TOLERANCE});
                    }
                }
        }
    if (rays != nullptr)
        rays->Shadows_Begin.push_back(unsigned(rays->Shadows.size()));
    return counts;
}

[[noreturn]] void Refuse(const char *what)
{
    std::fprintf(stderr, "tavix-kernel: %s; only objects of one sphere, triangle or plane each are taken\n", what);
    std::exit(2);
}

struct Sphere_List {
    std::vector<float> Spheres;
};

// The kernel's copy of the frame's objects.
struct Kernel_Scene {
    RTCDevice Device = nullptr;
    RTCScene Scene = nullptr;
    long Primitives = 0;
    // Spheres as the harness's own shapes, not the kernel's.
    bool User_Spheres = false;
    Sphere_List Kept_Spheres;
};

void Attach(Kernel_Scene &k, RTCGeometry g)
{
    rtcCommitGeometry(g);
    rtcAttachGeometry(k.Scene, g);
    rtcReleaseGeometry(g);
}

// Spheres as the harness's own shapes (the kernel calls back for those
// whose boxes a ray meets): centre and radius, four floats each.
const float *Sphere_Of(void *spheres, unsigned id) { return &static_cast<Sphere_List *>(spheres)->Spheres[4 * id]; }

void User_Sphere_Bounds(const RTCBoundsFunctionArguments *a)
{
    const float *s = Sphere_Of(a->geometryUserPtr, a->primID);
    *a->bounds_o = {s[0] - s[3], s[1] - s[3], s[2] - s[3], 0, s[0] + s[3], s[1] + s[3], s[2] + s[3], 0};
}

// The nearer of the ray's depths on the sphere that lies between its ends,
// else the farther.
bool User_Sphere_Depth(const float *s, const RTCRay &r, float &t)
{
    const float x = s[0] - r.org_x, y = s[1] - r.org_y, z = s[2] - r.org_z;
    const float b = x * r.dir_x + y * r.dir_y + z * r.dir_z;
    const float d = b * b - (x * x + y * y + z * z - s[3] * s[3]);
    if (d < 0.0f)
        return false;
    const float root = std::sqrt(d);
    t = b - root;
    if (t > r.tnear && t < r.tfar)
        return true;
    t = b + root;
    return t > r.tnear && t < r.tfar;
}

// Rays come one at a time (rtcIntersect1, rtcOccluded1): N is 1.
void User_Sphere_Intersect(const RTCIntersectFunctionNArguments *a)
{
    auto *rh = reinterpret_cast<RTCRayHit *>(a->rayhit);
    const float *s = Sphere_Of(a->geometryUserPtr, a->primID);
    float t;
    if (!a->valid[0] || !User_Sphere_Depth(s, rh->ray, t))
        return;
    rh->ray.tfar = t;
    rh->hit.Ng_x = rh->ray.org_x + t * rh->ray.dir_x - s[0];
    rh->hit.Ng_y = rh->ray.org_y + t * rh->ray.dir_y - s[1];
    rh->hit.Ng_z = rh->ray.org_z + t * rh->ray.dir_z - s[2];
    rh->hit.u = rh->hit.v = 0.0f;
    rh->hit.geomID = a->geomID;
    rh->hit.primID = a->primID;
    rh->hit.instID[0] = RTC_INVALID_GEOMETRY_ID;
}

void User_Sphere_Occluded(const RTCOccludedFunctionNArguments *a)
{
    auto *r = reinterpret_cast<RTCRay *>(a->ray);
    float t;
    if (a->valid[0] && User_Sphere_Depth(Sphere_Of(a->geometryUserPtr, a->primID), *r, t))
        r->tfar = -std::numeric_limits<float>::infinity();
}

void Add_Spheres(Kernel_Scene &k, const std::vector<float> &spheres)
{
    if (spheres.empty())
        return;
    if (k.User_Spheres) {
        k.Kept_Spheres.Spheres = spheres;
        RTCGeometry g = rtcNewGeometry(k.Device, RTC_GEOMETRY_TYPE_USER);
        rtcSetGeometryUserPrimitiveCount(g, unsigned(spheres.size() / 4));
        rtcSetGeometryUserData(g, &k.Kept_Spheres);
        rtcSetGeometryBoundsFunction(g, User_Sphere_Bounds, nullptr);
        rtcSetGeometryIntersectFunction(g, User_Sphere_Intersect);
        rtcSetGeometryOccludedFunction(g, User_Sphere_Occluded);
        Attach(k, g);
        k.Primitives += long(spheres.size() / 4);
        return;
    }
    RTCGeometry g = rtcNewGeometry(k.Device, RTC_GEOMETRY_TYPE_SPHERE_POINT);
    size_t n = spheres.size() / 4;
    auto *v = static_cast<float *>(rtcSetNewGeometryBuffer(g, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT4,
                                                           4 * sizeof(float), n));
    std::copy(spheres.begin(), spheres.end(), v);
    Attach(k, g);
    k.Primitives += long(n);
}

void Add_Triangles(Kernel_Scene &k, const std::vector<float> &corners)
{
    if (corners.empty())
        return;
    RTCGeometry g = rtcNewGeometry(k.Device, RTC_GEOMETRY_TYPE_TRIANGLE);
    size_t n = corners.size() / 9;
    auto *v = static_cast<float *>(rtcSetNewGeometryBuffer(g, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3,
                                                           3 * sizeof(float), 3 * n));
    std::copy(corners.begin(), corners.end(), v);
    auto *index = static_cast<unsigned *>(rtcSetNewGeometryBuffer(g, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3,
                                                                  3 * sizeof(unsigned), n));
    for (unsigned i = 0; i < 3 * n; i++)
        index[i] = i;
    Attach(k, g);
    k.Primitives += long(n);
}

void Push(std::vector<float> &to, const Vector &p) { to.insert(to.end(), {float(p.x), float(p.y), float(p.z)}); }

// A plane as a square about its point nearest the origin.
void Push_Plane(std::vector<float> &to, const Plane &plane)
{
    const Vector n = plane.Normal_Vector;
    const Vector centre = VScale(n, -plane.Distance);
    const Vector other = std::fabs(n.x) < 0.9 ? Vector{1, 0, 0} : Vector{0, 1, 0};
    const Vector u = VScale(VNormalize(VCross(n, other)), PLANE_EXTENT);
    const Vector v = VScale(VNormalize(VCross(n, u)), PLANE_EXTENT);
    const Vector a = VSub(VSub(centre, u), v), b = VSub(VAdd(centre, u), v), c = VAdd(VAdd(centre, u), v),
                 d = VAdd(VSub(centre, u), v);
    for (const Vector &p : {a, b, c, a, c, d})
        Push(to, p);
}

// Bytes the kernel holds (its memory monitor), and the most it held.
long Kernel_Bytes = 0, Kernel_Peak_Bytes = 0;
bool Monitor(void *, ssize_t bytes, bool)
{
    Kernel_Bytes += long(bytes);
    Kernel_Peak_Bytes = std::max(Kernel_Peak_Bytes, Kernel_Bytes);
    return true;
}

// Builds k (its User_Spheres set) from the frame.
void Build_Kernel_Scene(Kernel_Scene &k)
{
    k.Device = rtcNewDevice("threads=1");
    if (k.Device == nullptr) {
        std::fprintf(stderr, "tavix-kernel: the kernel library gave no device (error %d)\n", rtcGetDeviceError(nullptr));
        std::exit(1);
    }
    rtcSetDeviceMemoryMonitorFunction(k.Device, Monitor, nullptr);
    k.Scene = rtcNewScene(k.Device);
    std::vector<float> spheres, triangles;
    for (Object_Header *o = Frame.Objects; o != nullptr; o = Next_Member(o)) {
        if (o->Methods != &Basic_Object_Methods || o->Bounding_Shapes != nullptr || o->Clipping_Shapes != nullptr)
            Refuse("the scene has a composite, bounded or clipped object");
        const auto *object = static_cast<const Object_Core *>(o);
        const Shape *shape = object->Shape;
        if (shape == nullptr || shape->Next_Object != nullptr)
            Refuse("the scene has an object of several shapes");
        // A light's own shape casts no shadow on its rays, and the kernel's
        // primary rays may pass it by (the "Hits" line tells how many of
        // tavix's hit one): as a shape of its own it would cost the kernel
        // a second hierarchy on every ray.
        if (object->Form == 0 && static_cast<const Object *>(object)->Light_Source_Flag)
            continue;
        switch (shape->Type) {
        case SPHERE_TYPE: {
            const auto *s = static_cast<const Sphere *>(shape);
            if (s->Inverted)
                Refuse("the scene has an inverted sphere");
            Push(spheres, s->Center);
            spheres.push_back(float(s->Radius));
            break;
        }
        case TRIANGLE_TYPE: {
            const auto *t = static_cast<const Triangle *>(shape);
            for (const Vector &p : {t->P1, t->P2, t->P3})
                Push(triangles, p);
            break;
        }
        case PLANE_TYPE:
            Push_Plane(triangles, *static_cast<const Plane *>(shape));
            break;
        default:
            Refuse("the scene has a shape of another kind");
        }
    }
    Add_Spheres(k, spheres);
    Add_Triangles(k, triangles);
    rtcCommitScene(k.Scene);
}

// The kernel on the same rays: seconds, and what it found.
double Kernel_Round(const Kernel_Scene &k, const Picture_Rays &rays, Counts &counts)
{
    counts = {};
    // Denormals flushed, as the library asks of its callers; tavix's own
    // rounds run without.
    const unsigned csr = _mm_getcsr();
    _mm_setcsr(csr | 0x8040);
    const auto start = std::chrono::steady_clock::now();
    RTCIntersectContext context;
    rtcInitIntersectContext(&context);
    const size_t pixels = rays.Shadows_Begin.size() - 1;
    for (size_t p = 0; p < pixels; p++) {
        RTCRayHit rh;
        rh.ray.org_x = rays.Origin[0];
        rh.ray.org_y = rays.Origin[1];
        rh.ray.org_z = rays.Origin[2];
        rh.ray.dir_x = rays.Primary[3 * p];
        rh.ray.dir_y = rays.Primary[3 * p + 1];
        rh.ray.dir_z = rays.Primary[3 * p + 2];
        rh.ray.tnear = float(DEPTH_TOLERANCE);
        rh.ray.tfar = std::numeric_limits<float>::infinity();
        rh.ray.time = 0;
        rh.ray.mask = ~0u;
        rh.ray.id = 0;
        rh.ray.flags = 0;
        rh.hit.geomID = RTC_INVALID_GEOMETRY_ID;
        rh.hit.instID[0] = RTC_INVALID_GEOMETRY_ID;
        rtcIntersect1(k.Scene, &context, &rh);
        counts.Hits += rh.hit.geomID != RTC_INVALID_GEOMETRY_ID;
        for (unsigned s = rays.Shadows_Begin[p]; s < rays.Shadows_Begin[p + 1]; s++) {
            const Light_Ray_Record &l = rays.Shadows[s];
            RTCRay r;
            r.org_x = l.Origin[0];
            r.org_y = l.Origin[1];
            r.org_z = l.Origin[2];
            r.dir_x = l.Direction[0];
            r.dir_y = l.Direction[1];
            r.dir_z = l.Direction[2];
            r.tnear = SHADOW_TOLERANCE;
            r.tfar = l.Far;
            r.time = 0;
            r.mask = ~0u;
            r.id = 0;
            r.flags = 0;
            rtcOccluded1(k.Scene, &context, &r);
            counts.Blocked += r.tfar < 0.0f;
        }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    _mm_setcsr(csr);
    counts.Light_Rays = long(rays.Shadows.size());
    return seconds;
}

double Seconds_Since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

int Run(const char *scene, int width, int height, int rounds, bool user_spheres)
{
    init_vars();
    for (const std::string &word : {"+w" + std::to_string(width), "+h" + std::to_string(height), std::string("-j"),
                                    std::string("+u"), std::string("-d"), std::string("-f")})
        parse_option(word.c_str());
    Input_File_Name = scene;
    const auto read_start = std::chrono::steady_clock::now();
    Initialize_Tokenizer(Input_File_Name.c_str());
    Parse(&Frame);
    Terminate_Tokenizer();
    const double read = Seconds_Since(read_start);
    Initialize_Noise();
    Set_Up_Render_Thread(0);
    const auto index_start = std::chrono::steady_clock::now();
    Scene_Index index(1);
    const double index_seconds = Seconds_Since(index_start);
    Set_Up_Render_Thread(index.Candidate_Capacity());

    const auto kernel_start = std::chrono::steady_clock::now();
    Kernel_Scene kernel;
    kernel.User_Spheres = user_spheres;
    Build_Kernel_Scene(kernel);
    const double kernel_build = Seconds_Since(kernel_start);

    Picture_Rays rays;
    const Vector &eye = Frame.View_Point.Location;
    rays.Origin[0] = float(eye.x), rays.Origin[1] = float(eye.y), rays.Origin[2] = float(eye.z);
    const Counts tavix = Tavix_Queries(width, height, &rays);
    Counts found;
    Kernel_Round(kernel, rays, found);

    std::printf("Pixels: %ld Light rays: %ld Primitives: %ld\n", long(width) * height, tavix.Light_Rays,
                kernel.Primitives);
    std::printf("Hits: tavix %ld kernel %ld Light rays blocked: tavix %ld kernel %ld\n", tavix.Hits, found.Hits,
                tavix.Blocked, found.Blocked);
    std::printf("Read seconds: %.6f Index seconds: %.6f Kernel build seconds: %.6f Kernel peak bytes: %ld\n", read,
                index_seconds, kernel_build, Kernel_Peak_Bytes);
    std::vector<double> query, traced;
    for (int r = 0; r < rounds; r++) {
        const auto start = std::chrono::steady_clock::now();
        Tavix_Queries(width, height, nullptr);
        query.push_back(Seconds_Since(start));
        traced.push_back(Kernel_Round(kernel, rays, found));
        std::printf("Round %d: query %.6f kernel %.6f\n", r + 1, query.back(), traced.back());
    }
    std::printf("Query seconds: %.6f Kernel seconds: %.6f\n", Median(query), Median(traced));
    rtcReleaseScene(kernel.Scene);
    rtcReleaseDevice(kernel.Device);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    const bool user_spheres = argc > 1 && std::string(argv[1]) == "--user-spheres";
    argc -= user_spheres, argv += user_spheres;
    if (argc != 2 && argc != 4 && argc != 5) {
        std::fprintf(stderr, "usage: tavix-kernel [--user-spheres] SCENE [WIDTH HEIGHT [ROUNDS]]\n");
        return 2;
    }
    const int width = argc > 2 ? std::atoi(argv[2]) : 640, height = argc > 2 ? std::atoi(argv[3]) : 480;
    const int rounds = argc > 4 ? std::atoi(argv[4]) : 5;
    if (width < 1 || height < 1 || rounds < 1) {
        std::fprintf(stderr, "tavix-kernel: the size and the rounds must be at least 1\n");
        return 2;
    }
    try {
        return Run(argv[1], width, height, rounds, user_spheres);
    } catch (const Fatal_Error &e) {
        return e.Exit_Code != 0 ? e.Exit_Code : 1;
    }
}
