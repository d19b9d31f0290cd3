/*
 * Checks how texture records are created, copied and transformed, how a value is looked up in a
 * colour map, and which texture lists parsed objects end up with. The record tests build chains by
 * hand, pass the address of the list head to a transforming call, then look at both the resulting
 * list and the originals. Constant_Flag is central to them: a set flag marks a shared record,
 * which must be replaced by a copy before it moves, while a cleared one may be changed in place.
 * The colour tests compare results and captured output, and the last group repeats the ownership
 * checks on parsed scene text.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "language/parse.h"
#include "language/scene_files.h"
#include "scene/arena.h"
#include "scene/matrices.h"
#include "textures/texture.h"

namespace {

// Gives each test a clean slate: textures come from Get_Texture, no test deletes them, and the
// release happens in TearDown, so no texture pointer may be kept from one test to the next.
class Texture_Record : public testing::Test {
protected:
    void TearDown() override { Free_Scene(); }

    // The result has a pattern that depends on position, so transformations apply to it. Its
    // Constant_Flag is still 1 as Get_Texture leaves it, which means it counts as shared until
    // passed through Private.
    static Texture *Marble()
    {
        Texture *t = Get_Texture();
        t->Colour_Pattern = MARBLE_TEXTURE;
        return t;
    }

    // Clears the flag on the record itself and hands back the same pointer, so calls can be
    // nested. Only this one record changes; textures behind it in the chain or below it as tiles
    // keep their own flags.
    static Texture *Private(Texture *t)
    {
        t->Constant_Flag = 0;
        return t;
    }
};

TEST_F(Texture_Record, FreshTextureHasTheDefaults)
{
    Texture *t = Get_Texture();
    EXPECT_EQ(t->Next_Texture, nullptr);
    EXPECT_EQ(t->Materials, nullptr);
    EXPECT_EQ(t->Number_Of_Materials, 0);
    EXPECT_EQ(t->Reflection, 0.0);
    // These comparisons are exact, with no tolerance: a value that had been rounded through float
    // on the way would already differ from the double literal 0.3.
    EXPECT_EQ(t->Ambient, 0.3);
    EXPECT_EQ(t->Diffuse, 0.7);
    EXPECT_EQ(t->Brilliance, 1.0);
    EXPECT_EQ(t->Index_Of_Refraction, 1.0);
    EXPECT_EQ(t->Refraction, 0.0);
    EXPECT_EQ(t->Transmit, 0.0);
    EXPECT_EQ(t->Specular, 0.0);
    EXPECT_EQ(t->Roughness, 0.05);
    EXPECT_EQ(t->Phong, 0.0);
    EXPECT_EQ(t->Phong_Size, 40.0);
    EXPECT_EQ(t->Bump_Amount, 0.0);
    EXPECT_EQ(t->Randomness, 0.0);
    EXPECT_EQ(t->Frequency, 1.0);
    EXPECT_EQ(t->Phase, 0.0);
    EXPECT_EQ(t->Colour_Pattern, NO_TEXTURE);
    EXPECT_EQ(t->Normal_Pattern, NO_BUMPS);
    EXPECT_EQ(t->Texture_Transformation, nullptr);
    EXPECT_EQ(t->Colour1, nullptr);
    EXPECT_EQ(t->Colour2, nullptr);
    EXPECT_EQ(t->Tile1, nullptr);
    EXPECT_EQ(t->Tile2, nullptr);
    EXPECT_EQ(t->Turbulence_Amount, 0.0);
    EXPECT_EQ(t->Gradient.x, 0.0);
    EXPECT_EQ(t->Gradient.y, 0.0);
    EXPECT_EQ(t->Gradient.z, 0.0);
    EXPECT_EQ(t->Colour_Map, nullptr);
    EXPECT_EQ(t->Image_Map, nullptr);
    EXPECT_EQ(t->Bump_Map, nullptr);
    EXPECT_EQ(t->Material_Map, nullptr);
    EXPECT_EQ(t->Metallic_Flag, 0);
    // A fresh texture starts out shared. The tests below rely on this whenever they leave out
    // Private.
    EXPECT_EQ(t->Constant_Flag, 1);
}

TEST_F(Texture_Record, CopyDuplicatesTheChainAndItsTransformationsButSharesTheRest)
{
    Texture *back = Marble();
    Texture *front = Marble();
    front->Next_Texture = back;
    front->Ambient = 0.9;
    front->Texture_Transformation = Get_Transformation();
    Get_Translation_Transformation(*front->Texture_Transformation, Vector{1, 2, 3});
    // These three live on the stack because only their addresses matter: the copy must point at
    // the very same objects, not at equal ones.
    Colour colour{1, 0, 0, 0};
    Colour_Map map{0, nullptr};
    Texture tile_list{};
    front->Colour1 = &colour;
    front->Colour_Map = &map;
    front->Tile1 = &tile_list;

    Texture *copy = Copy_Texture(front);

    // ASSERT is used where later lines dereference the pointer or make no sense without the check,
    // since it ends the test at once; EXPECT lets the remaining checks run.
    ASSERT_NE(copy, front);
    ASSERT_NE(copy->Next_Texture, nullptr);
    EXPECT_NE(copy->Next_Texture, back);
    EXPECT_EQ(copy->Next_Texture->Next_Texture, nullptr);
    EXPECT_EQ(copy->Constant_Flag, 0);
    EXPECT_EQ(copy->Next_Texture->Constant_Flag, 0);
    EXPECT_EQ(copy->Ambient, 0.9);
    EXPECT_EQ(copy->Colour1, &colour);
    EXPECT_EQ(copy->Colour_Map, &map);
    EXPECT_EQ(copy->Tile1, &tile_list);
    ASSERT_NE(copy->Texture_Transformation, nullptr);
    EXPECT_NE(copy->Texture_Transformation, front->Texture_Transformation);
    // Translations sit in row 3 of the matrix, so <1 2 3> puts 3 in Forward[3][2] and -3 in the
    // inverse. Checking both shows that the whole transformation was copied, not just one half.
    EXPECT_EQ(copy->Texture_Transformation->Forward[3][2], 3.0);
    EXPECT_EQ(copy->Texture_Transformation->Inverse[3][2], -3.0);
    // The back texture never had a transformation, and copying must not invent one for it.
    EXPECT_EQ(copy->Next_Texture->Texture_Transformation, nullptr);
    // The source is left as it was.
    EXPECT_EQ(front->Constant_Flag, 1);
    EXPECT_EQ(front->Next_Texture, back);
}

// Both textures are still flagged as shared, yet the list keeps its original records: with nothing
// to move there is no reason to copy. One has a plain colour, the other neither a colour pattern
// nor a normal pattern.
TEST_F(Texture_Record, PositionFreeTexturesAreNotTransformed)
{
    Texture *plain = Get_Texture();
    plain->Colour_Pattern = COLOUR_TEXTURE;
    Texture *none = Get_Texture();
    plain->Next_Texture = none;
    Texture *list = plain;

    Translate_Texture(&list, Vector{1, 0, 0});

    EXPECT_EQ(list, plain);
    EXPECT_EQ(plain->Next_Texture, none);
    EXPECT_EQ(plain->Texture_Transformation, nullptr);
    EXPECT_EQ(none->Texture_Transformation, nullptr);
}

TEST_F(Texture_Record, SharedTextureIsCopiedIntoTheListBeforeItMoves)
{
    Texture *shared = Marble();
    Texture *behind = Marble();
    shared->Next_Texture = behind;
    // The private head stays in place, so the copy of the shared texture has to be linked in
    // through its Next_Texture rather than through the list pointer.
    Texture *plain = Private(Get_Texture());
    plain->Colour_Pattern = COLOUR_TEXTURE;
    plain->Next_Texture = shared;
    Texture *list = plain;

    Translate_Texture(&list, Vector{0, 5, 0});

    EXPECT_EQ(list, plain);
    Texture *moved = plain->Next_Texture;
    ASSERT_NE(moved, shared);
    EXPECT_EQ(moved->Constant_Flag, 0);
    ASSERT_NE(moved->Texture_Transformation, nullptr);
    EXPECT_EQ(moved->Texture_Transformation->Forward[3][1], 5.0);
    // The texture behind the shared one came along as a private copy.
    ASSERT_NE(moved->Next_Texture, nullptr);
    EXPECT_NE(moved->Next_Texture, behind);
    ASSERT_NE(moved->Next_Texture->Texture_Transformation, nullptr);
    // Exactly 5 also shows that the copied tail was moved once; a second pass over it would give
    // 10.
    EXPECT_EQ(moved->Next_Texture->Texture_Transformation->Forward[3][1], 5.0);
    EXPECT_EQ(shared->Texture_Transformation, nullptr);
    EXPECT_EQ(behind->Texture_Transformation, nullptr);
}

TEST_F(Texture_Record, LaterTransformationsActAfterEarlierOnes)
{
    Texture *t = Private(Marble());
    Texture *list = t;
    Translate_Texture(&list, Vector{1, 0, 0});
    Scale_Texture(&list, Vector{2, 2, 2});
    Rotate_Texture(&list, Vector{0, 0, 90});

    EXPECT_EQ(list, t);
    Vector p;
    // Following the origin: the translation takes it to <1 0 0>, the scale to <2 0 0>, and the
    // quarter turn about z puts it on the y axis at distance 2. In the opposite order the origin
    // would stay put until the translation and end at <1 0 0>.
    MTransformVector(p, Vector{0, 0, 0}, *t->Texture_Transformation);
    // The rotation is built from a degree factor a hair above pi / 180.
    EXPECT_NEAR(p.x, 0.0, 1e-9);
    // The absolute value leaves the direction of rotation open; this test is only about the order.
    EXPECT_NEAR(std::fabs(p.y), 2.0, 1e-9);
    EXPECT_NEAR(p.z, 0.0, 1e-12);
}

TEST_F(Texture_Record, CheckerTilesMoveWithTheirTextureOnTheirOwnCopies)
{
    // Both tiles are private, but that doesn't allow moving them in place: the marble tile must
    // still be replaced by a copy, because the checks below need the original untouched.
    Texture *plain_tile = Private(Get_Texture());
    plain_tile->Colour_Pattern = COLOUR_TEXTURE;
    Texture *marble_tile = Private(Marble());
    Texture *checker = Private(Get_Texture());
    checker->Colour_Pattern = CHECKER_TEXTURE_TEXTURE;
    checker->Tile1 = plain_tile;
    checker->Tile2 = marble_tile;
    Texture *list = checker;

    Translate_Texture(&list, Vector{0, 0, 2});

    EXPECT_EQ(checker->Texture_Transformation->Forward[3][2], 2.0);
    // The plain tile has nothing that depends on position, so it gets no transformation even
    // though its checker moves.
    EXPECT_EQ(checker->Tile1->Texture_Transformation, nullptr);
    ASSERT_NE(checker->Tile2, marble_tile);
    ASSERT_NE(checker->Tile2->Texture_Transformation, nullptr);
    EXPECT_EQ(checker->Tile2->Texture_Transformation->Forward[3][2], 2.0);
    EXPECT_EQ(marble_tile->Texture_Transformation, nullptr);
}

// Checker textures declared from one another share their tile lists at
// every level: a transformation moves each shared list once, on one copy,
// instead of once for every way down to it (2^depth copies).
TEST_F(Texture_Record, SharedTileListsAreMovedOnceEach)
{
    // Twelve checkers over one marble give 13 distinct textures but 2^12 = 4096 ways down to the
    // marble, so copying once per way would be plain to see in the count below.
    constexpr int depth = 12;
    std::vector<Texture *> level{Private(Marble())};
    for (int i = 1; i <= depth; i++) {
        Texture *checker = Private(Get_Texture());
        checker->Colour_Pattern = CHECKER_TEXTURE_TEXTURE;
        // Both tiles point to the same list, which doubles the number of ways down at each level.
        checker->Tile1 = checker->Tile2 = level.back();
        level.push_back(checker);
    }
    Texture *list = level.back();

    Translate_Texture(&list, Vector{0, 0, 2});

    // Collects each distinct texture once, breadth first. The loop goes by index because the
    // vector grows while it is being walked, which would invalidate iterators.
    std::vector<Texture *> reached{list};
    for (size_t i = 0; i < reached.size(); i++)
        for (Texture *tile : {reached[i]->Tile1, reached[i]->Tile2})
            if (tile != nullptr && std::find(reached.begin(), reached.end(), tile) == reached.end())
                reached.push_back(tile);
    // The top checker plus one copy for each of the 12 levels below it. Without sharing, the full
    // tree would hold 8191 textures.
    EXPECT_EQ(reached.size(), size_t(depth + 1));
    for (Texture *t : reached) {
        ASSERT_NE(t->Texture_Transformation, nullptr);
        // A list moved once for each of its two tile pointers would show 4 or more here.
        EXPECT_EQ(t->Texture_Transformation->Forward[3][2], 2.0);
    }
    // Stops short of level[depth], the private checker at the top, which is moved itself rather
    // than copied.
    for (int i = 0; i < depth; i++)
        EXPECT_EQ(level[i]->Texture_Transformation, nullptr) << i;
}

// One row of the lookup table: the input, the colour it must give and the exact text expected on
// standard output, empty when an entry holds the value.
struct Colour_Case {
    const char *name;
    double value;
    Colour expected;
    const char *printed;
};

TEST(Compute_Colour, LooksUpTheFirstEntryHoldingTheClampedValue)
{
    // The entries overlap and are out of order on purpose, so that the first match in array order
    // decides, not the nearest or narrowest range. At 0.25 the first entry is half way through,
    // which gives half of its end colour: 0.5, 0.25, 0, 0.5.
    Colour_Map_Entry entries[] = {
        {0.0, 0.5, {0, 0, 0, 0}, {1, 0.5, 0, 1}},
        {0.25, 0.5, {9, 9, 9, 9}, {9, 9, 9, 9}}, // hidden by the first
        {0.6, 1.0, {0, 1, 0, 0}, {0, 0, 1, 0.5}},
        {0.55, 0.55, {0.2, 0.3, 0.4, 0.5}, {1, 1, 1, 1}},
    };
    Colour_Map map{4, entries};
    const Colour_Case cases[] = {
        {"start", 0.0, {0, 0, 0, 0}, ""},
        {"inside", 0.25, {0.5, 0.25, 0, 0.5}, ""},
        {"shared end goes to the first", 0.5, {1, 0.5, 0, 1}, ""},
        {"above one is one", 1.5, {0, 0, 1, 0.5}, ""},
        {"below zero is zero", -3.0, {0, 0, 0, 0}, ""},
        {"zero-width entry gives its start colour", 0.55, {0.2, 0.3, 0.4, 0.5}, ""},
        {"gap", 0.57, {0, 0, 0, 0}, "No colour for value: 0.57\n"},
    };
    for (const Colour_Case &c : cases) {
        // Starts from 7 in every channel, so a lookup that left the result unwritten could not
        // pass for black.
        Colour result{7, 7, 7, 7};
        // Capturing must start before the call and be ended by GetCapturedStdout in the same
        // round, since only one capture can be active at a time.
        testing::internal::CaptureStdout();
        Compute_Colour(result, &map, c.value);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed) << c.name;
        EXPECT_DOUBLE_EQ(result.Red, c.expected.Red) << c.name;
        EXPECT_DOUBLE_EQ(result.Green, c.expected.Green) << c.name;
        EXPECT_DOUBLE_EQ(result.Blue, c.expected.Blue) << c.name;
        EXPECT_DOUBLE_EQ(result.Alpha, c.expected.Alpha) << c.name;
    }
}

TEST(Compute_Colour, ReportsTheClampedValueWhenNothingHoldsIt)
{
    // Covers only the lower half. The value 2 is first clamped to 1, still finds no entry, and is
    // reported as 1 rather than 2.
    Colour_Map_Entry entries[] = {{0.0, 0.5, {1, 1, 1, 1}, {1, 1, 1, 1}}};
    Colour_Map half{1, entries};
    // With no entries the lookup must report the value and give zeros without touching the null
    // entry pointer.
    Colour_Map empty{0, nullptr};
    struct {
        Colour_Map *map;
        double value;
        const char *printed;
    } cases[] = {
        {&half, 0.75, "No colour for value: 0.75\n"},
        {&half, 2.0, "No colour for value: 1\n"},
        {&empty, 0.5, "No colour for value: 0.5\n"},
    };
    for (const auto &c : cases) {
        Colour result{7, 7, 7, 7};
        testing::internal::CaptureStdout();
        Compute_Colour(result, c.map, c.value);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed);
        EXPECT_EQ(result.Red, 0.0);
        EXPECT_EQ(result.Alpha, 0.0);
    }
}

// Texture lists as objects carry them after a whole scene has been read.
class Texture_Lists : public Scene_Files {
protected:
    // The objects of the frame in the order written (the frame holds them
    // the other way round).
    std::vector<Object_Core *> Objects()
    {
        std::vector<Object_Core *> list;
        // Inserting at the front while walking the chain reverses it, so index 0 is the object
        // written first.
        for (Item *o = Frame.Objects; o != nullptr; o = o->Next_Object)
            list.insert(list.begin(), static_cast<Object_Core *>(o));
        return list;
    }
    // The cast is unchecked: the caller must know that the constant at this index holds a texture.
    Texture *Declared(int index) { return static_cast<Texture *>(Constants[index].Data); }
};

TEST_F(Texture_Lists, CopiesOfOneDeclaredCheckerTextureMoveIndependently)
{
    // The three objects differ only in what follows the texture: a move, a scale, and nothing. The
    // third one and the declaration itself serve as controls.
    Outcome o = Parse_Text("DECLARE Tiles = TEXTURE\n"
                           "  CHECKER_TEXTURE TEXTURE MARBLE END_TEXTURE TILE2 TEXTURE WOOD END_TEXTURE\n"
                           "  END_CHECKER_TEXTURE END_TEXTURE\n"
                           "OBJECT SPHERE <0 0 0> 1 END_SPHERE TEXTURE Tiles END_TEXTURE TRANSLATE <1 0 0> END_OBJECT\n"
                           "OBJECT SPHERE <0 0 0> 1 END_SPHERE TEXTURE Tiles END_TEXTURE SCALE <3 3 3> END_OBJECT\n"
                           "OBJECT SPHERE <0 0 0> 1 END_SPHERE TEXTURE Tiles END_TEXTURE END_OBJECT\n");
    ASSERT_FALSE(o.Fatal) << o.Err;
    std::vector<Object_Core *> objects = Objects();
    ASSERT_EQ(objects.size(), 3u);

    Texture *moved = objects[0]->Object_Texture;
    Texture *scaled = objects[1]->Object_Texture;
    Texture *still = objects[2]->Object_Texture;
    ASSERT_EQ(moved->Colour_Pattern, CHECKER_TEXTURE_TEXTURE);
    // If the objects shared tiles, the move and the later scale would pile up on one matrix,
    // leaving 3 in both Forward[3][0] and Forward[0][0] for either object.
    for (Texture *tile : {moved->Tile1, moved->Tile2}) {
        ASSERT_NE(tile->Texture_Transformation, nullptr);
        EXPECT_EQ(tile->Texture_Transformation->Forward[3][0], 1.0);
        EXPECT_EQ(tile->Texture_Transformation->Forward[0][0], 1.0);
    }
    for (Texture *tile : {scaled->Tile1, scaled->Tile2}) {
        ASSERT_NE(tile->Texture_Transformation, nullptr);
        EXPECT_EQ(tile->Texture_Transformation->Forward[3][0], 0.0);
        EXPECT_EQ(tile->Texture_Transformation->Forward[0][0], 3.0);
    }
    EXPECT_EQ(still->Tile1->Texture_Transformation, nullptr);
    EXPECT_EQ(still->Tile2->Texture_Transformation, nullptr);
    EXPECT_EQ(Declared(1)->Tile1->Texture_Transformation, nullptr);
    EXPECT_EQ(Declared(1)->Tile2->Texture_Transformation, nullptr);
}

TEST_F(Texture_Lists, TextureAfterMovingAnUntexturedObjectReplacesTheDefault)
{
    // In the first object the move comes before any texture is given, so it meets the default
    // texture, which other objects also rely on and which must stay unmoved.
    Outcome o = Parse_Text("OBJECT SPHERE <0 0 0> 1 END_SPHERE TRANSLATE <1 2 3>\n"
                           "  TEXTURE COLOUR RED 1 ALPHA 1 END_TEXTURE END_OBJECT\n"
                           "OBJECT SPHERE <0 0 0> 1 END_SPHERE\n"
                           "  TEXTURE MARBLE END_TEXTURE TEXTURE AMBIENT 0.1 END_TEXTURE TRANSLATE <1 0 0> END_OBJECT\n");
    ASSERT_FALSE(o.Fatal) << o.Err;
    std::vector<Object_Core *> objects = Objects();
    ASSERT_EQ(objects.size(), 2u);

    Texture *single = objects[0]->Object_Texture;
    EXPECT_EQ(single->Colour_Pattern, COLOUR_TEXTURE);
    EXPECT_EQ(single->Colour1->Alpha, 1.0);
    // A null here shows that the block took the place of the default instead of being layered in
    // front of it.
    EXPECT_EQ(single->Next_Texture, nullptr);
    EXPECT_EQ(Default_Texture->Texture_Transformation, nullptr);

    // Layers: the block written last is in front; only the patterned layer
    // was moved.
    Texture *front = objects[1]->Object_Texture;
    EXPECT_EQ(front->Ambient, 0.1);
    // The front layer sets only its ambient value and has no pattern, so the move that reaches the
    // marble behind it leaves it without a transformation.
    EXPECT_EQ(front->Texture_Transformation, nullptr);
    ASSERT_NE(front->Next_Texture, nullptr);
    EXPECT_EQ(front->Next_Texture->Colour_Pattern, MARBLE_TEXTURE);
    ASSERT_NE(front->Next_Texture->Texture_Transformation, nullptr);
    EXPECT_EQ(front->Next_Texture->Texture_Transformation->Forward[3][0], 1.0);
    // The chain ends after the two written layers: the default texture is not kept behind them.
    EXPECT_EQ(front->Next_Texture->Next_Texture, nullptr);
}

} // namespace
