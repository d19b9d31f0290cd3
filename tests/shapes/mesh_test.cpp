// The mesh: model files read through the library, as the same triangles
// written in a scene, in every file format, and its errors.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "language/scene_files.h"
#include "scene/geometry_fixtures.h"
#include "scene/vector.h"
#include "shapes/mesh.h"
#include "shapes/mesh_fixtures.h"
#include "shapes/render_compare.h"

using namespace mesh_fixtures;
using namespace render_compare;

namespace {

const char *Lit = "TEXTURE COLOUR RED 1 GREEN 0.6 BLUE 0.3 AMBIENT 0.2 DIFFUSE 0.7 PHONG 0.6 END_TEXTURE";

std::string Scene(const std::string &objects)
{
    return "VIEW_POINT LOCATION <2 3 -5> LOOK_AT <0 0.3 0> END_VIEW_POINT\n"
           "OBJECT SPHERE <0 0 0> 0.1 END_SPHERE TRANSLATE <-6 8 -9>\n"
           "  COLOUR RED 1 GREEN 1 BLUE 1 LIGHT_SOURCE END_OBJECT\n" +
           objects;
}

std::string Object_Text(const std::string &shape, const std::string &statements = "")
{
    return "OBJECT " + shape + " " + statements + " " + Lit + " END_OBJECT\n";
}

struct Mesh_Case {
    const char *Name;
    bool Smooth;
    const char *File;
    std::string Contents;
    const char *Words; // after the file name
    std::string Core;  // the same triangles written in the scene
};

const Mesh_Case Cases[] = {
    {"flat", false, "pyramid.obj", Pyramid_Obj, "", Pyramid_Triangles},
    {"smooth, with the file's normals", true, "octahedron.obj", Octahedron_Obj(true), "SMOOTH", Octahedron_Smooth_Triangles()},
    {"smooth, normals computed", true, "octahedron.obj", Octahedron_Obj(false), "SMOOTH", Octahedron_Smooth_Triangles()},
    {"PLY", false, "pyramid.ply", Pyramid_Ply, "", Pyramid_Triangles},
    {"STL", false, "pyramid.stl", Pyramid_Stl(), "", Pyramid_Triangles},
    {"glTF", false, "pyramid.gltf", Pyramid_Gltf(), "", Pyramid_Triangles},
};

struct Context {
    const char *Name;
    std::string (*New)(const std::string &mesh);
    std::string (*Core)(const std::string &triangles);
};

const char *Turned = "SCALE <1.3 0.8 1.1> ROTATE <25 -40 15> TRANSLATE <0.2 -0.1 0.3>";
// A SMOOTH_TRIANGLE keeps its vertex normals as they are when it is scaled,
// so that an uneven scaling leaves them askew; a mesh turns its normals
// with its surface. The smooth ones are compared under an even scaling.
const char *Turned_Evenly = "SCALE <1.2 1.2 1.2> ROTATE <25 -40 15> TRANSLATE <0.2 -0.1 0.3>";
const char *Ball = "SPHERE <0.3 0.5 -0.4> 0.9 END_SPHERE";

const Context Contexts[] = {
    {"alone", [](const std::string &m) { return Object_Text(m); }, [](const std::string &t) { return Object_Text(t); }},
    {"transformed", [](const std::string &m) { return Object_Text(m, Turned); },
     [](const std::string &t) { return Object_Text(t, Turned); }},
    // Declared once, used twice, each copy moved its own way.
    {"declared and copied",
     [](const std::string &m) {
         return "DECLARE Model = " + m + "\n" + Object_Text("MESH Model ROTATE <0 30 0> TRANSLATE <-1 0 0> END_MESH") +
                Object_Text("MESH Model TRANSLATE <1 0 1> END_MESH");
     },
     [](const std::string &t) {
         return Object_Text(t, "ROTATE <0 30 0> TRANSLATE <-1 0 0>") + Object_Text(t, "TRANSLATE <1 0 1>");
     }},
    // Never inside: its part inside the ball is left, and nothing of the
    // ball.
    {"intersected with a ball", [](const std::string &m) { return Object_Text("INTERSECTION " + m + " " + Ball + " END_INTERSECTION"); },
     [](const std::string &t) { return Object_Text("INTERSECTION " + t + " " + Ball + " END_INTERSECTION"); }},
    {"clipped and bounded",
     [](const std::string &m) {
         return Object_Text(m, std::string("CLIPPED_BY ") + Ball + " END_CLIP BOUNDED_BY BOX <-2 -2 -2> <2 2 2> END_BOX END_BOUND");
     },
     [](const std::string &t) { return Object_Text(t, std::string("CLIPPED_BY ") + Ball + " END_CLIP"); }},
};

TEST(Mesh_Render, AMeshRendersLikeItsTrianglesWrittenInTheScene)
{
    for (const Mesh_Case &c : Cases) {
        std::string mesh = std::string("MESH \"") + c.File + "\" " + c.Words + " END_MESH";
        for (const Context &context : Contexts) {
            std::string messages, core_messages;
            std::string shown_scene = context.New(mesh), core_scene = context.Core(c.Core);
            if (c.Smooth) {
                for (std::string *text : {&shown_scene, &core_scene})
                    if (size_t at = text->find(Turned); at != std::string::npos)
                        text->replace(at, std::string(Turned).size(), Turned_Evenly);
            }
            std::string shown = Render(Scene(shown_scene), messages, 9, {{c.File, c.Contents}});
            std::string core = Render(Scene(core_scene), core_messages);
            ASSERT_FALSE(shown.empty()) << c.Name << ", " << context.Name << "\n" << messages;
            ASSERT_FALSE(core.empty()) << c.Name << ", " << context.Name << "\n" << core_messages;
            Difference d = Compare(shown, core);
            EXPECT_GT(d.Lit, 100) << c.Name << ", " << context.Name;
            EXPECT_EQ(d.Pixels, 0) << c.Name << ", " << context.Name;
        }
    }
}

TEST(Mesh_Render, ExampleSceneRenders)
{
    Temp_Dir dir;
    Run_Result r = Run_Tavix(dir.Path, {"+imesh.dat", std::string("+l") + TAVIX_SOURCE_DIR + "/scenes", "+w40",
                                        "+h30", "+ft", "+oout.tga", "-v"});
    EXPECT_EQ(r.Exit_Code, 0) << r.Err;
    EXPECT_NE(r.Out.find("  Mesh     "), std::string::npos) << r.Out;
    EXPECT_EQ(Read_File(dir.Path / "out.tga").size(), 18u + 3u * 40 * 30);
}

// A mesh scaled to nothing along an axis is flat: it meets no ray at a depth
// of no number, and the index tests it wherever a ray may meet it, so the
// ball behind and beside it looks the same with the index and without.
TEST(Mesh_Render, AFlattenedMeshRendersAlikeWithTheIndexAndWithout)
{
    for (const char *scale : {"<1 1 0>", "<1 0 1>", "<0 1 1>", "<0.5 5.5 0>"}) {
        SCOPED_TRACE(scale);
        Temp_Dir dir;
        Write_File(dir.Path / "pyramid.obj", Pyramid_Obj);
        Write_File(dir.Path / "scene.dat",
                   Scene(std::string("OBJECT MESH \"pyramid.obj\" END_MESH SCALE ") + scale + " " + Lit +
                         " END_OBJECT\nOBJECT SPHERE <0.5 0.3 0.5> 0.6 END_SPHERE " + Lit + " END_OBJECT\n"));
        std::string pictures[2];
        for (int i = 0; i < 2; i++) {
            Run_Result r = Run_Tavix(dir.Path, {"+iscene.dat", "+w24", "+h24", "-j", i == 0 ? "-u" : "+u", "+ft",
                                                "+oout.tga", "-v"});
            ASSERT_EQ(r.Exit_Code, 0) << r.Err;
            pictures[i] = Read_File(dir.Path / "out.tga");
        }
        EXPECT_EQ(pictures[0], pictures[1]);
        EXPECT_GT(Compare(pictures[0].substr(18), std::string(pictures[0].size() - 18, '\0')).Lit, 8);
    }
}

class Meshes : public Scene_Files {
  protected:
    void SetUp() override
    {
        Scene_Files::SetUp();
        pq_init();
    }
    std::vector<Shape *> Shapes()
    {
        std::vector<Shape *> shapes;
        for (Object_Header *o = Frame.Objects; o != nullptr; o = Next_Member(o))
            shapes.insert(shapes.begin(), static_cast<Object *>(o)->Shape);
        return shapes;
    }
};

// For rays from all around, the mesh (shapes[0]) gives the hits, points and
// normals a union of the same triangles (shapes[1]) gives: to the last bit
// where exact, to rounding otherwise. Returns the number of hits.
int Expect_Hits_Of_The_Same_Triangles(const std::vector<Shape *> &shapes, bool exact, const std::string &what)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<double> place(-3.0, 3.0);
    int hits = 0;
    for (int k = 0; k < 2000; k++) {
        Vector from = {place(random), place(random), place(random)};
        Vector toward = {place(random) / 3, place(random) / 3, place(random) / 3};
        Ray ray = Make_Test_Ray(from, VNormalize(VSub(toward, from)));
        std::vector<Intersection> mesh = All_Hits(shapes[0], &ray), core = All_Hits(shapes[1], &ray);
        EXPECT_EQ(mesh.size(), core.size()) << "ray " << k << " " << what;
        if (mesh.size() != core.size())
            return hits;
        for (size_t i = 0; i < mesh.size(); i++) {
            if (exact)
                EXPECT_EQ(mesh[i].Depth, core[i].Depth) << "ray " << k;
            else
                EXPECT_NEAR(mesh[i].Depth, core[i].Depth, 1e-12) << "ray " << k;
            Vector a, b;
            mesh[i].Shape->Methods->Normal_Method(a, mesh[i].Shape, mesh[i].Point);
            core[i].Shape->Methods->Normal_Method(b, core[i].Shape, core[i].Point);
            // Flat normals may point either way.
            if (VDot(a, b) < 0.0)
                b = VScale(b, -1.0);
            const double tolerance = exact ? 0.0 : 1e-12;
            EXPECT_NEAR(a.x, b.x, tolerance) << "ray " << k << " " << what;
            EXPECT_NEAR(a.y, b.y, tolerance) << "ray " << k << " " << what;
            EXPECT_NEAR(a.z, b.z, tolerance) << "ray " << k << " " << what;
        }
        hits += int(mesh.size());
    }
    return hits;
}

// The mesh as the same triangles written in the scene (the mesh turns the
// ray, the triangles their corners).
TEST_F(Meshes, HitsAndNormalsAreThoseOfTheSameTriangles)
{
    for (bool smooth : {false, true}) {
        for (const char *turn : {"", "ROTATE <10 20 30>"}) {
            Write("model.obj", smooth ? Octahedron_Obj(true) : std::string(Pyramid_Obj));
            std::string triangles = smooth ? Octahedron_Smooth_Triangles() : std::string(Pyramid_Triangles);
            Outcome o = Parse_Text("OBJECT MESH \"model.obj\" " + std::string(smooth ? "SMOOTH " : "") + turn +
                                   " END_MESH END_OBJECT\n"
                                   "OBJECT " + triangles + " " + turn + " END_OBJECT\n");
            ASSERT_FALSE(o.Fatal) << o.Err;
            EXPECT_GT(Expect_Hits_Of_The_Same_Triangles(Shapes(), *turn == '\0', turn), 500);
            Free_Scene();
        }
    }
}

// A model of some hundreds of triangles, whose index has several levels and
// leaves of several triangles, loses no hit either: a folded sheet of
// triangles crossed by rays from all sides, with corners that single
// precision holds exactly.
TEST_F(Meshes, AnIndexOfManyLevelsGivesEveryHit)
{
    const int n = 16;
    auto point = [](int i, int j) {
        double x = 2.0 * i / (n - 1) - 1.0, z = 2.0 * j / (n - 1) - 1.0;
        return Vector{std::round(x * 1024) / 1024, std::round(Wave_Height(x, z) * 4096) / 1024,
                      std::round(z * 1024) / 1024};
    };
    auto text = [](const Vector &v) {
        char b[96];
        std::snprintf(b, sizeof b, "%.17g %.17g %.17g", v.x, v.y, v.z);
        return std::string(b);
    };
    std::string obj, triangles = "UNION\n";
    for (int i = 0; i < n; i++)
        for (int j = 0; j < n; j++)
            obj += "v " + text(point(i, j)) + "\n";
    for (int i = 0; i + 1 < n; i++)
        for (int j = 0; j + 1 < n; j++) {
            int a = i * n + j + 1, b = a + 1, c = a + n, d = c + 1;
            obj += "f " + std::to_string(a) + " " + std::to_string(c) + " " + std::to_string(b) + "\nf " +
                   std::to_string(b) + " " + std::to_string(c) + " " + std::to_string(d) + "\n";
            for (auto [p, q, r] : {std::tuple{point(i, j), point(i + 1, j), point(i, j + 1)},
                                   std::tuple{point(i, j + 1), point(i + 1, j), point(i + 1, j + 1)}})
                triangles += "TRIANGLE <" + text(p) + "> <" + text(q) + "> <" + text(r) + "> END_TRIANGLE\n";
        }
    triangles += "END_UNION";
    Write("sheet.obj", obj);
    Outcome o = Parse_Text("OBJECT MESH \"sheet.obj\" END_MESH END_OBJECT\nOBJECT " + triangles + " END_OBJECT\n");
    ASSERT_FALSE(o.Fatal) << o.Err;
    EXPECT_GT(Expect_Hits_Of_The_Same_Triangles(Shapes(), true, "sheet"), 300);
    Free_Scene();
}

// Copies share the points and the index, and only the transformation is
// their own.
TEST_F(Meshes, CopiesShareTheirData)
{
    Write("pyramid.obj", Pyramid_Obj);
    Outcome o = Parse_Text("DECLARE M = MESH \"pyramid.obj\" END_MESH\n"
                           "OBJECT MESH M TRANSLATE <1 0 0> END_MESH END_OBJECT\n"
                           "OBJECT MESH M END_MESH END_OBJECT\n");
    ASSERT_FALSE(o.Fatal) << o.Err;
    std::vector<Shape *> shapes = Shapes();
    const Mesh *moved = static_cast<Mesh *>(shapes[0]), *still = static_cast<Mesh *>(shapes[1]);
    EXPECT_EQ(moved->Data, still->Data);
    EXPECT_NE(moved->Space, nullptr);
    EXPECT_EQ(still->Space, nullptr);
    EXPECT_EQ(moved->Data->Corners.size(), 18u) << "six triangles: the base is cut in two";
    EXPECT_EQ(moved->Data->Points.size(), 15u) << "five points, each held once";
}

// A grid of a million triangles is read and indexed, compactly: well under
// 100 bytes a triangle for its points, normals, triangles and index.
TEST_F(Meshes, AMillionTriangles)
{
    const int n = 709; // 2 x 708^2 = 1,002,528 triangles
    Write_Wavy_Grid_Obj((Dir / "grid.obj").string(), n);
    for (bool smooth : {false, true}) {
        Outcome o = Parse_Text(std::string("OBJECT MESH \"grid.obj\" ") + (smooth ? "SMOOTH " : "") + "END_MESH END_OBJECT\n");
        ASSERT_FALSE(o.Fatal) << o.Err;
        const Mesh *mesh = static_cast<Mesh *>(Shapes()[0]);
        const Mesh_Data &data = *mesh->Data;
        size_t triangles = data.Corners.size() / 3;
        EXPECT_EQ(triangles, size_t(2) * (n - 1) * (n - 1));
        EXPECT_EQ(data.Points.size(), size_t(3) * n * n);
        size_t bytes = sizeof(float) * (data.Points.capacity() + data.Normals.capacity()) +
                       sizeof(uint32_t) * data.Corners.capacity() + sizeof(Bvh_Node) * data.Tree.Node_Count +
                       sizeof(int) * data.Tree.Size;
        EXPECT_LT(double(bytes) / double(triangles), 60.0) << (smooth ? "smooth" : "flat");

        // Rays straight down meet the surface at its height.
        std::mt19937 random(11);
        std::uniform_real_distribution<double> place(-0.99, 0.99);
        for (int k = 0; k < 200; k++) {
            double x = place(random), z = place(random);
            Ray ray = Make_Test_Ray({x, 5, z}, {0, -1, 0});
            std::vector<Intersection> hits = All_Hits(const_cast<Mesh *>(mesh), &ray);
            ASSERT_EQ(hits.size(), 1u);
            // Flat triangles a cell of 2/708 wide lie within a thousandth
            // of the smooth surface.
            EXPECT_NEAR(hits[0].Point.y, Wave_Height(x, z), 1e-3);
        }
        Free_Scene();
    }
}

TEST_F(Meshes, Errors)
{
    Write("bad.xyz", "this is no model\n");
    Write("lines.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nl 1 2\nl 2 3\n");
    Write("pyramid.obj", Pyramid_Obj);
    struct Case {
        const char *Text, *Err;
    } cases[] = {
        {"OBJECT MESH \"none.obj\" END_MESH END_OBJECT\n",
         "Error in file scene.dat line 0\nCannot open mesh file none.obj: No such file or directory\n"},
        {"OBJECT MESH pyramid END_MESH END_OBJECT\n", "Error in file scene.dat line 0\nSTRING expected but IDENTIFIER found instead\n"},
        {"DECLARE M = MESH \"pyramid.obj\" END_MESH OBJECT MESH M SMOOTH END_MESH END_OBJECT\n",
         "Error in file scene.dat line 0\nEND_MESH expected but IDENTIFIER found instead\n"},
        {"OBJECT MESH \"pyramid.obj\" FOO END_MESH END_OBJECT\n",
         "Error in file scene.dat line 0\nEND_MESH expected but IDENTIFIER found instead\n"},
    };
    Expect_Parse_Failures(cases);

    // What the library says is passed on.
    for (const char *file : {"bad.xyz", "lines.obj"}) {
        Outcome o = Parse_Text(std::string("OBJECT MESH \"") + file + "\" END_MESH END_OBJECT\n");
        EXPECT_TRUE(o.Fatal) << file;
        EXPECT_EQ(o.Exit_Code, 1);
        std::string head = std::string("Error in file scene.dat line 0\nCannot read mesh file ") + file + ": ";
        EXPECT_EQ(o.Err.substr(0, head.size()), head) << o.Err;
        EXPECT_GT(o.Err.size(), head.size() + 2) << o.Err;
        Free_Scene();
    }
}

} // namespace
