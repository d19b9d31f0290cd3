// Every kind tells the object index what it needs through its own table: a
// scene of every kind the scene language can make is built into the index,
// and each item reports its box (or says it has none) through its
// Bounds_Method, a box that holds every hit and every inside point.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "language/parse.h"
#include "language/scene_files.h"
#include "index/index.h"
#include "scene/bounds.h"
#include "scene/prioq.h"
#include "scene/vector.h"
#include "scene/walk.h"
#include "shapes/mesh_fixtures.h"
#include "shapes/surfaces_fixtures.h"

namespace {

struct Sample {
    const char *Shape; // a shape block, placed into an object of its own
    bool Bounded;      // whether the kind's box is finite
};

// One sample per shape keyword of the parse table. A new shape keyword
// without a sample here fails the test below: add one with the new kind.
const std::map<std::string, Sample> Samples = {
    {"SPHERE", {"SPHERE <1 2 3> 0.5 END_SPHERE", true}},
    {"PLANE", {"PLANE <0 1 0> 2 END_PLANE", false}},
    {"QUADRIC", {"QUADRIC <1 1 1> <0 0 0> <0 0 0> -1 END_QUADRIC", false}},
    {"TRIANGLE", {"TRIANGLE <0 0 0> <2 0.5 0> <0.5 2 1> END_TRIANGLE", true}},
    {"SMOOTH_TRIANGLE",
     {"SMOOTH_TRIANGLE <0 0 0> <0 0 1> <2 0.5 0> <0 1 0> <0.5 2 1> <1 0 0> END_SMOOTH_TRIANGLE", true}},
    {"POLY", {"POLY 2 <1 0 0 0 1 0 0 1 0 -1> END_POLY", false}},
    {"CUBIC", {"CUBIC <0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 1 0 0 -0.5> END_CUBIC", false}},
    {"QUARTIC",
     {"QUARTIC <1 0 0 0 2 0 0 2 0 -1.46 0 0 0 0 0 0 0 0 0 0 1 0 0 2 0 -1.46 0 0 0 0 1 0 1.1 0 0.3025> END_QUARTIC",
      false}},
    {"BICUBIC_PATCH",
     {"BICUBIC_PATCH 1 4 4\n"
      "<-1 0 -1> <-1 0.5 -0.3> <-1 0.5 0.3> <-1 0 1> <-0.3 0.5 -1> <-0.3 1 -0.3> <-0.3 1 0.3> <-0.3 0.5 1>\n"
      "<0.3 0.5 -1> <0.3 1 -0.3> <0.3 1 0.3> <0.3 0.5 1> <1 0 -1> <1 0.5 -0.3> <1 0.5 0.3> <1 0 1>\n"
      "END_BICUBIC",
      true}},
    {"HEIGHT_FIELD", {"HEIGHT_FIELD GIF \"land.gif\" SCALE <0.5 0.02 0.5> TRANSLATE <-2 -1 -2> END_HEIGHT_FIELD", true}},
    {"BOX", {"BOX <-1 -0.5 0> <1 1 2> ROTATE <10 20 30> END_BOX", true}},
    {"CYLINDER", {"CYLINDER <0 -1 0> <1 1 0.5> 0.7 SCALE <1 2 0.5> END_CYLINDER", true}},
    {"CONE", {"CONE <0 -1 0> 1 <0.5 1 0.5> 0.2 END_CONE", true}},
    {"TORUS", {"TORUS 1.2 0.4 ROTATE <30 0 0> TRANSLATE <0 1 0> END_TORUS", true}},
    {"DISC", {"DISC <0 0.5 0> <1 1 0> 1.5 0.5 END_DISC", true}},
    {"MESH", {"MESH \"pyramid.obj\" SCALE <1 2 1> ROTATE <0 30 0> END_MESH", true}},
    {"POLYGON", {"POLYGON 5 <-1 0 -1> <1 0 1> <1 0 -1> <-1 0 1> <0 0 1.5> ROTATE <20 0 0> END_POLYGON", true}},
};

// Groups and objects with bounding and clipping shapes, around spheres.
const char *Groups = "OBJECT UNION SPHERE <0 0 0> 1 END_SPHERE SPHERE <0.5 0 0> 1 END_SPHERE SPHERE <1 0 0> 1 END_SPHERE\n"
                     "  SPHERE <1.5 0 0> 1 END_SPHERE SPHERE <2 0 0> 1 END_SPHERE SPHERE <2.5 0 0> 1 END_SPHERE\n"
                     "  SPHERE <3 0 0> 1 END_SPHERE SPHERE <3.5 0 0> 1 END_SPHERE END_UNION END_OBJECT\n"
                     "OBJECT INTERSECTION SPHERE <0 0 0> 1 END_SPHERE SPHERE <0.8 0 0> 1 END_SPHERE END_INTERSECTION "
                     "END_OBJECT\n"
                     "OBJECT DIFFERENCE SPHERE <0 1 0> 1 END_SPHERE SPHERE <0 1.5 0> 0.7 END_SPHERE END_DIFFERENCE "
                     "END_OBJECT\n"
                     "OBJECT SPHERE <0 0 1> 1.5 END_SPHERE CLIPPED_BY PLANE <0 1 0> 0.3 END_PLANE END_CLIP\n"
                     "  BOUNDED_BY SPHERE <0 0 1> 1.6 END_SPHERE END_BOUND END_OBJECT\n"
                     "COMPOSITE\n"
                     "  OBJECT SPHERE <-3 0 0> 0.5 END_SPHERE END_OBJECT OBJECT SPHERE <-2 0 0> 0.5 END_SPHERE END_OBJECT\n"
                     "  OBJECT SPHERE <-1 0 0> 0.5 END_SPHERE END_OBJECT OBJECT SPHERE <0 0 -2> 0.5 END_SPHERE END_OBJECT\n"
                     "  OBJECT SPHERE <1 0 -2> 0.5 END_SPHERE END_OBJECT OBJECT SPHERE <2 0 -2> 0.5 END_SPHERE END_OBJECT\n"
                     "  OBJECT SPHERE <3 0 -2> 0.5 END_SPHERE END_OBJECT\n"
                     "  OBJECT TRIANGLE <0 -1 0> <1 -1 0> <0 -1 1> END_TRIANGLE END_OBJECT\n"
                     "  CLIPPED_BY PLANE <0 0 1> 1 END_PLANE END_CLIP\n"
                     "END_COMPOSITE\n";

bool Holds(const Bounds &box, const Vector &p)
{
    return p.x >= box.Lower.x && p.y >= box.Lower.y && p.z >= box.Lower.z && p.x <= box.Upper.x &&
           p.y <= box.Upper.y && p.z <= box.Upper.z;
}

std::string Keyword(const Shape_Block &block)
{
    return block.Word != nullptr ? block.Word : Get_Token_String(block.Token_Id);
}

class Kinds_Test : public Scene_Files {
  protected:
    // The files the samples read.
    void Write_Sample_Files()
    {
        surfaces::Write_Gif((Dir / "land.gif").string(), 8, 8, std::vector<unsigned char>(64, 60));
        Write("pyramid.obj", mesh_fixtures::Pyramid_Obj);
    }
};

TEST_F(Kinds_Test, EveryKindReportsItsBoundsThroughItsTable)
{
    std::string scene;
    std::vector<std::string> keywords;
    for (const Shape_Block &block : All_Shape_Blocks()) {
        std::string keyword = Keyword(block);
        auto sample = Samples.find(keyword);
        ASSERT_NE(sample, Samples.end()) << "no sample of the shape " << keyword << " in this test";
        scene += std::string("OBJECT ") + sample->second.Shape + " END_OBJECT\n";
        keywords.push_back(keyword);
    }
    scene += Groups;
    Write_Sample_Files();
    Outcome parsed = Parse_Text(scene);
    ASSERT_FALSE(parsed.Fatal) << parsed.Err;
    pq_init();

    // Every item of the scene, at every depth, fills the slot, and each kind
    // has a kind number of its own.
    std::map<int, const Method_Table *> kind_of_number;
    For_Each_Scene_Item([&kind_of_number](Item *item) {
        EXPECT_NE(item->Methods->Bounds_Method, nullptr) << "kind number " << item->Type;
        auto [at, added] = kind_of_number.emplace(item->Type, item->Methods);
        EXPECT_TRUE(added || at->second == item->Methods) << "two kinds with the number " << item->Type;
    });

    // The shapes' boxes are finite where the kind is bounded. The list holds
    // the objects in the reverse of their order in the scene.
    std::vector<Object_Header *> objects;
    for (Object_Header *o = Frame.Objects; o != nullptr; o = Next_Member(o))
        objects.insert(objects.begin(), o);
    for (size_t i = 0; i < keywords.size(); i++) {
        // Either form of object record (Form) holds its shape in its core.
        ASSERT_LE(objects[i]->Form, 1) << keywords[i];
        Shape *shape = static_cast<Object_Core *>(objects[i])->Shape;
        EXPECT_EQ(Is_Finite(Item_Bounds(shape)), Samples.at(keywords[i]).Bounded) << keywords[i];
    }

    // Hits and inside points of every item lie in its box, for rays from
    // all around the scene.
    std::mt19937 random(3);
    std::uniform_real_distribution<double> place(-4.0, 4.0);
    int hits = 0;
    For_Each_Scene_Item([&](Item *item) {
        Bounds box = Item_Bounds(item);
        for (int k = 0; k < 400; k++) {
            Ray ray{};
            ray.Initial = {place(random), place(random), place(random)};
            ray.Direction = VNormalize({place(random), place(random), place(random)});
            ray.Containing_Index = -1;
            Priority_Queue *queue = pq_new(PQ_SIZE);
            item->Methods->All_Intersections_Method(item, &ray, queue);
            for (Intersection *h = pq_get_highest(queue); h != nullptr; h = pq_get_highest(queue)) {
                EXPECT_TRUE(Holds(box, h->Point)) << "kind number " << item->Type;
                hits++;
                pq_delete_highest(queue);
            }
            pq_free(queue);
            if (item->Methods->Inside_Method(ray.Initial, item)) {
                EXPECT_TRUE(Holds(box, ray.Initial)) << "kind number " << item->Type;
            }
        }
    });
    EXPECT_GT(hits, 1000);

    // The index takes the big groups' members in.
    Scene_Index index(1);
    int indexed = 0;
    For_Each_Scene_Item([&indexed](Item *item) {
        if (auto members = item->Methods->Members_Method)
            indexed += *members(item).Index != nullptr;
    });
    EXPECT_EQ(indexed, 2) << "the union and the composite of eight";
}

// The declared kind of each shape keyword's DECLARE comes from its row: the
// keyword takes its own declared value back as a copy, and rows share a
// declared kind only where they make one kind (POLY, CUBIC and QUARTIC).
TEST_F(Kinds_Test, EveryKindTakesBackADeclaredValueOfItsOwnKind)
{
    std::string scene;
    std::vector<const Shape_Block *> rows;
    for (const Shape_Block &block : All_Shape_Blocks()) {
        auto sample = Samples.find(Keyword(block));
        ASSERT_NE(sample, Samples.end()) << "no sample of the shape " << Keyword(block) << " in this test";
        std::string text = sample->second.Shape, name = "Kind_" + std::to_string(rows.size());
        std::string end_word = text.substr(text.find_last_of(" \n") + 1);
        scene += "DECLARE " + name + " = " + text + "\nOBJECT " + Keyword(block) + " " + name + " " + end_word +
                 " END_OBJECT\n";
        rows.push_back(&block);
    }
    Write_Sample_Files();
    Outcome parsed = Parse_Text(scene);
    ASSERT_FALSE(parsed.Fatal) << parsed.Err;

    std::vector<Object_Header *> objects;
    for (Object_Header *o = Frame.Objects; o != nullptr; o = Next_Member(o))
        objects.insert(objects.begin(), o);
    ASSERT_EQ(objects.size(), rows.size());
    std::map<int, const Method_Table *> kind_of_declared;
    for (size_t i = 0; i < rows.size(); i++) {
        const Constant_Struct &entry = Constants[i + 1];
        const Shape *declared = static_cast<Shape *>(entry.Data);
        const Shape *copy = static_cast<Object_Core *>(objects[i])->Shape;
        EXPECT_EQ(entry.Kind, Declared_Kind(*rows[i])) << Keyword(*rows[i]);
        EXPECT_NE(copy, declared) << Keyword(*rows[i]);
        EXPECT_EQ(copy->Methods, declared->Methods) << Keyword(*rows[i]);
        EXPECT_EQ(copy->Type, declared->Type) << Keyword(*rows[i]);
        auto [at, added] = kind_of_declared.emplace(entry.Kind, declared->Methods);
        EXPECT_TRUE(added || at->second == declared->Methods)
            << Keyword(*rows[i]) << ": two kinds with the declared kind " << entry.Kind;
    }
}

} // namespace
