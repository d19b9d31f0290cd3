/*
 * Feeds short scene texts to the parser and checks the records that come out, or the exact error
 * text when a scene is refused. The results are read from shared state: Frame holds the placed
 * objects, lights, viewpoint and fog, and Constants holds the declared items, counted from 1.
 * Spheres serve as markers, their centre's x acting as a name, so that a whole list can be
 * compared with a vector of numbers. Lists hold the newest item first, so the checks walk a scene
 * from its last statement back to its first. The casts along the way depend on that order, and a
 * changed scene text needs its walk changed too.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "language/parse.h"
#include "language/scene_files.h"
#include "scene/arena.h"
#include "scene/csg.h"
#include "scene/objects.h"
#include "shapes/sphere.h"
#include "shapes/triangle.h"
#include "textures/texture.h"

namespace {

class Scene_Blocks : public Scene_Files {};

// The cast checks nothing, so the caller must know from the scene text that the item is a sphere.
Sphere *As_Sphere(Item *s) { return static_cast<Sphere *>(s); }
// Object_Core has the shape and texture that both record forms share, so this cast fits an object
// whether its Form is 0 or 1.
Object_Core *As_Object(Item *o) { return static_cast<Object_Core *>(o); }
// An object whose full record (Form 0) is read: one with a colour, a light
// or a moved centre.
Object *As_Full_Object(Item *o)
{
    // Checked before the cast because a compact record has no colour, centre or light fields to
    // read.
    EXPECT_EQ(o->Form, 0);
    return static_cast<Object *>(o);
}

// The x of each sphere's centre along a shape list.
std::vector<double> Centres(Shape *list)
{
    // The result keeps the list's own order, newest first, and a null list gives an empty vector.
    std::vector<double> xs;
    for (Item *s = list; s; s = s->Next_Object)
        xs.push_back(As_Sphere(s)->Center.x);
    return xs;
}

// Lights have a chain of their own through Next_Light_Source, apart from Next_Object. That is how
// a light inside a composite can be found here without descending into the composite.
std::vector<Object *> Lights()
{
    std::vector<Object *> lights;
    for (Object *l = Frame.Light_Sources; l; l = l->Next_Light_Source)
        lights.push_back(l);
    return lights;
}

// "OBJECT SPHERE <x 0 0> 1 END_SPHERE <rest> END_OBJECT"
std::string Ball(int x, const std::string &rest = "")
{
    // The extra text lands after END_SPHERE, so the OBJECT block reads it and not the sphere. With
    // a light, Ball(2, "LIGHT_SOURCE") gives "OBJECT SPHERE <2 0 0> 1 END_SPHERE LIGHT_SOURCE
    // END_OBJECT". The text can also follow "DECLARE name = ".
    return "OBJECT SPHERE <" + std::to_string(x) + " 0 0> 1 END_SPHERE " + rest + " END_OBJECT\n";
}

TEST_F(Scene_Blocks, Messages)
{
    // None of these blocks is closed, so the nesting limit has to stop the parser before it gets
    // to the end of the text, which would give another message.
    std::string deep;
    for (int i = 0; i < 1001; i++)
        deep += "UNION ";
    struct Case {
        std::string Text;
        std::string Err;
    } cases[] = {
        {"OBJECT TRANSLATE <1 0 0>\n", "Error in file scene.dat line 0\nQUADRIC expected but TRANSLATE found instead\n"},
        {"OBJECT SPHERE <0 0 0> 1 END_SPHERE\nSPHERE\n",
         "Error in file scene.dat line 1\nEND_OBJECT expected but SPHERE found instead\n"},
        {"OBJECT SPHERE <0 0 0> 1 END_SPHERE BOUNDED_BY name\n",
         "Error in file scene.dat line 0\nQUADRIC expected but IDENTIFIER found instead\n"},
        {"OBJECT SPHERE <0 0 0> 1 END_SPHERE CLIPPED_BY END_BOUND\n",
         "Error in file scene.dat line 0\nQUADRIC expected but END_BOUND found instead\n"},
        {"OBJECT SPHERE <0 0 0> 1 FOG\n", "Error in file scene.dat line 0\nEND_SPHERE expected but FOG found instead\n"},
        {"OBJECT missing END_OBJECT\n", "Error in file scene.dat line 0\nUndeclared identifier missing\n"},
        {"DECLARE v = <1 2 3>\nOBJECT v END_OBJECT\n", "Error in file scene.dat line 1\nIdentifier v is the wrong type\n"},
        {"OBJECT SPHERE <0 0 0> 1 END_SPHERE TRANSLATE 1\n",
         "Error in file scene.dat line 0\n< expected but FLOAT found instead\n"},
        {"COMPOSITE LIGHT_SOURCE\n", "Error in file scene.dat line 0\nEND_COMPOSITE expected but LIGHT_SOURCE found instead\n"},
        {"COMPOSITE v\n", "Error in file scene.dat line 0\nUndeclared identifier v\n"},
        {"OBJECT UNION COLOUR\n", "Error in file scene.dat line 0\nEND_UNION expected but COLOR found instead\n"},
        {"OBJECT INTERSECTION END_OBJECT\n",
         "Error in file scene.dat line 0\nEND_INTERSECTION expected but END_OBJECT found instead\n"},
        {"OBJECT DIFFERENCE 1\n", "Error in file scene.dat line 0\nEND_DIFFERENCE expected but FLOAT found instead\n"},
        {"DECLARE s = SPHERE <0 0 0> 1 END_SPHERE\nOBJECT UNION s\n",
         "Error in file scene.dat line 1\nIdentifier s is the wrong type\n"},
        {"VIEW_POINT INVERSE\n", "Error in file scene.dat line 0\nEND_VIEW_POINT expected but INVERSE found instead\n"},
        {"VIEW_POINT LOCATION <0 0 0>\nLOOK_AT <0 0 0> END_VIEW_POINT\n",
         "Error in file scene.dat line 1\nLOOK_AT point is the LOCATION of the viewpoint\n"},
        {"VIEW_POINT LOCATION <1 2 3> LOOK_AT <1 7 3> END_VIEW_POINT\n",
         "Error in file scene.dat line 0\nLOOK_AT direction is parallel to SKY\n"},
        {"VIEW_POINT SKY <0 0 0> LOOK_AT <1 7 3> END_VIEW_POINT\n",
         "Error in file scene.dat line 0\nLOOK_AT direction is parallel to SKY\n"},
        {"FOG -5 END_FOG\n", "Error in file scene.dat line 0\nEND_FOG expected but - found instead\n"},
        {"DECLARE d = 5\nFOG d END_FOG\n", "Error in file scene.dat line 1\nEND_FOG expected but IDENTIFIER found instead\n"},
        // (past 1000 tokens: one progress dot first)
        {"OBJECT " + deep, ".Error in file scene.dat line 0\nToo many nested blocks\n"},
    };
    Expect_Parse_Failures(cases);
}

// Declared unions that hold each earlier one twice double with every
// level: the scene runs out of its budget long before the machine runs out
// of memory, and says so. The budget holds what the records really take,
// their own memory included (a quartic's terms live outside its record).
TEST_F(Scene_Blocks, SceneThatOutgrowsItsBudgetGetsTheAllocationMessage)
{
    // Builds 35 coefficients: 1, then thirty-three zeros, then -1 at i == 34.
    std::string quartic = "QUARTIC <1";
    for (int i = 1; i < 35; i++)
        quartic += i == 34 ? " -1" : " 0";
    quartic += "> END_QUARTIC";
    for (const std::string &shape : {std::string("SPHERE <1 0 0> 1 END_SPHERE"), quartic}) {
        // The first seven characters, "SPHERE " or "QUARTIC", tell the two rounds apart in a
        // failure report.
        SCOPED_TRACE(shape.substr(0, 7));
        // A0 holds two shapes and each level doubles that, so Ai holds 2^(i+1): A1 has 4, and A39
        // would have 2^40. Even at one byte a shape, A22 with its 2^23 shapes would fill the 8 MiB
        // budget alone, so the parse has to fail long before the last line.
        std::string text = "DECLARE A0 = UNION SPHERE <0 0 0> 1 END_SPHERE " + shape + " END_UNION\n";
        for (int i = 1; i < 40; i++)
            text += "DECLARE A" + std::to_string(i) + " = UNION UNION A" + std::to_string(i - 1) + " END_UNION UNION A" +
                    std::to_string(i - 1) + " END_UNION END_UNION\n";
        // Emptied before measuring, so that records left from the round before are not counted in
        // the starting figure.
        Free_Scene();
        Scene_Arena &arena = Scene_Records();
        // The arena is shared with the scenes parsed afterwards, so its normal budget is kept here
        // to be put back.
        const size_t budget = arena.Budget;
        arena.Budget = size_t(8) << 20;
        // Both readings are used just in the comparison that the sanitizer build leaves out, hence
        // maybe_unused. That comparison allows two CHECK_STEPs above the budget, because it looks
        // at real memory and not at the arena's own count.
        [[maybe_unused]] const size_t before = Scene_Arena::Memory_In_Use();
        Outcome o = Parse_Text(text);
        [[maybe_unused]] const size_t after = Scene_Arena::Memory_In_Use();
        // The arena's own count must stay within the budget even though the parse was cut short.
        EXPECT_LE(arena.Bytes, arena.Budget);
#ifndef __SANITIZE_ADDRESS__
        // The sanitizer keeps its own heap, out of the allocator's counts.
        EXPECT_LE(after - before, arena.Budget + 2 * Scene_Arena::CHECK_STEP);
#endif
        // Put back before the next parse. The checks above are EXPECT, which record a failure and
        // carry on, so this line is reached even when one of them fails.
        arena.Budget = budget;
        EXPECT_TRUE(o.Fatal);
        EXPECT_EQ(o.Exit_Code, 1);
        // The start of the message is left open because the line number in it depends on how many
        // levels fit, and so on the size of the records.
        EXPECT_TRUE(o.Err.ends_with("\nCannot allocate shape")) << o.Err;
    }
    // Within the budget the same kind of scene reads as ever.
    Free_Scene();
    // The same doubling stopped at A1, which holds four spheres, now under the normal budget.
    Parse_Ok("DECLARE A0 = UNION SPHERE <0 0 0> 1 END_SPHERE SPHERE <1 0 0> 1 END_SPHERE END_UNION\n"
             "DECLARE A1 = UNION UNION A0 END_UNION UNION A0 END_UNION END_UNION\nOBJECT UNION A1 END_UNION END_OBJECT\n");
}

// New items go in front of every list; the lights are found in composites
// at any depth, and a declared light is a light only where it is placed.
TEST_F(Scene_Blocks, ListsAndLights)
{
    // The file order is 1, 2 (a light), the composite, 5 and the placed lamp at 9. Declaring the
    // lamp adds nothing to the scene; its two OBJECT statements do, once inside the composite and
    // once at the top.
    Parse_Ok(Ball(1) + "DECLARE lamp = " + Ball(9, "LIGHT_SOURCE") + Ball(2, "LIGHT_SOURCE") +
             "COMPOSITE\n"
             "  COMPOSITE " + Ball(3, "LIGHT_SOURCE") + Ball(4) + " END_COMPOSITE\n"
             "  OBJECT lamp TRANSLATE <1 0 0> END_OBJECT\n"
             "END_COMPOSITE\n" + Ball(5) + "OBJECT lamp END_OBJECT\n");
    // A composite has no shape of its own, so -1 marks its place in the list.
    std::vector<double> top;
    for (Item *o = Frame.Objects; o; o = o->Next_Object)
        top.push_back(o->Type == OBJECT_TYPE ? As_Sphere(As_Object(o)->Shape)->Center.x : -1);
    EXPECT_EQ(top, (std::vector<double>{9, 5, -1, 2, 1}));

    // Two steps from the front pass the lamp at 9 and the ball at 5.
    auto *outer = static_cast<Composite_Object *>(Frame.Objects->Next_Object->Next_Object);
    ASSERT_EQ(outer->Type, COMPOSITE_TYPE);
    auto *placed_lamp = As_Object(outer->Objects);
    // The lamp's sphere at 9, moved by 1.
    EXPECT_EQ(As_Sphere(placed_lamp->Shape)->Center.x, 10.0);
    auto *inner = static_cast<Composite_Object *>(outer->Objects->Next_Object);
    EXPECT_EQ(As_Sphere(As_Object(inner->Objects)->Shape)->Center.x, 4.0);

    // The composite's lights join after light 2 and before lamp 9. Its members are walked newest
    // first, so the moved lamp (10) is added and then the inner composite's light (3), each going
    // to the front. That leaves 3, 10 between 9 and 2.
    std::vector<double> lights;
    for (Object *l : Lights())
        lights.push_back(As_Sphere(l->Shape)->Center.x);
    // Inside the composite the deepest members are added as the walk meets them.
    EXPECT_EQ(lights, (std::vector<double>{9, 3, 10, 2}));
    // Object_Center starts at the origin and not at the sphere's centre: it follows the object's
    // transformations, so it is 1 here while the sphere stands at 10.
    EXPECT_EQ(Lights()[2]->Object_Center.x, 1.0); // the placed copy was moved, the declared lamp was not
    EXPECT_EQ(Lights()[0]->Object_Center.x, 0.0);
}

TEST_F(Scene_Blocks, ObjectStatements)
{
    Parse_Ok("OBJECT SPHERE <0 0 0> 1 END_SPHERE\n"
             "  BOUNDED_BY SPHERE <1 0 0> 2 END_SPHERE SPHERE <2 0 0> 2 END_SPHERE END_BOUND\n"
             "  CLIPPED_BY SPHERE <3 0 0> 2 END_SPHERE END_CLIP\n"
             "  BOUNDED_BY END_BOUND\n"
             "  COLOUR RED 0.5 COLOUR GREEN 0.25\n"
             "END_OBJECT\n");
    auto *o = As_Full_Object(Frame.Objects);
    EXPECT_EQ(o->Next_Object, nullptr);
    // Both shapes of the first BOUNDED_BY are there, newest first, and the later empty BOUNDED_BY
    // block neither adds to them nor clears them.
    EXPECT_EQ(Centres(o->Bounding_Shapes), (std::vector<double>{2, 1}));
    EXPECT_EQ(Centres(o->Clipping_Shapes), (std::vector<double>{3}));
    // Bounding and clipping shapes name the object as their parent just as the main shape does,
    // including shapes further down a list.
    for (Shape *s : {o->Shape, o->Bounding_Shapes, static_cast<Shape *>(o->Bounding_Shapes->Next_Object),
                     o->Clipping_Shapes})
        EXPECT_EQ(s->Parent_Object, o);
    ASSERT_NE(o->Object_Colour, nullptr);
    // The second COLOUR does not add to the first: the red 0.5 is gone.
    EXPECT_EQ(o->Object_Colour->Red, 0.0); // the last colour given, from zero
    EXPECT_EQ(o->Object_Colour->Green, 0.25);
    EXPECT_EQ(o->Light_Source_Flag, 0);
    // Without a TEXTURE block the object points at the shared default itself, not at a copy.
    EXPECT_EQ(o->Object_Texture, Default_Texture);
}

// Each transformation applies at once to what the block holds so far.
TEST_F(Scene_Blocks, TransformationsApplyToWhatIsBuiltSoFar)
{
    // In the first ball the sphere moves from 0 to 1 before the clipping sphere is read, and the
    // scale then acts on both: the sphere ends at 2, while the clip stays at 0 with its radius
    // grown from 1 to 2. The next two balls use the same rotation and translation in opposite
    // orders.
    Parse_Ok(Ball(0, "TRANSLATE <1 0 0> CLIPPED_BY SPHERE <0 0 0> 1 END_SPHERE END_CLIP SCALE <2 2 2>") +
             Ball(1, "ROTATE <0 0 90> TRANSLATE <1 0 0>") + Ball(1, "TRANSLATE <1 0 0> ROTATE <0 0 90>") +
             "COMPOSITE " + Ball(1) + " TRANSLATE <0 0 3> END_COMPOSITE\n"
             "COMPOSITE TRANSLATE <1 0 0> END_COMPOSITE\n");
    Item *o = Frame.Objects;
    // A transformation in a composite without members has nothing to move, and the empty composite
    // still takes its place in the list.
    auto *empty = static_cast<Composite_Object *>(o);
    EXPECT_EQ(empty->Type, COMPOSITE_TYPE);
    EXPECT_EQ(empty->Objects, nullptr);
    o = o->Next_Object;
    Sphere *in_composite = As_Sphere(As_Object(static_cast<Composite_Object *>(o)->Objects)->Shape);
    EXPECT_EQ(in_composite->Center.z, 3.0);
    o = o->Next_Object;
    Sphere *translated_then_rotated = As_Sphere(As_Object(o)->Shape);
    // From x = 1 the translation gives 2, and the quarter turn about z takes that to (0, 2). The
    // comparison is approximate because the sine and cosine of the turn are rounded.
    EXPECT_NEAR(translated_then_rotated->Center.x, 0.0, 1e-9);
    EXPECT_NEAR(translated_then_rotated->Center.y, 2.0, 1e-9);
    o = o->Next_Object;
    Sphere *rotated_then_translated = As_Sphere(As_Object(o)->Shape);
    // Here the turn comes first and takes (1, 0) to (0, 1); the translation then gives (1, 1).
    EXPECT_NEAR(rotated_then_translated->Center.x, 1.0, 1e-9);
    EXPECT_NEAR(rotated_then_translated->Center.y, 1.0, 1e-9);
    auto *first = As_Full_Object(o->Next_Object);
    EXPECT_EQ(As_Sphere(first->Shape)->Center.x, 2.0);
    EXPECT_EQ(As_Sphere(first->Clipping_Shapes)->Center.x, 0.0);
    EXPECT_EQ(As_Sphere(first->Clipping_Shapes)->Radius, 2.0);
    // Object_Center takes the same steps from the origin: 0 + 1, then times 2.
    EXPECT_EQ(first->Object_Center.x, 2.0);
}

TEST_F(Scene_Blocks, TextureLayers)
{
    Parse_Ok("DECLARE shared = TEXTURE BOZO AMBIENT 0.9 END_TEXTURE\n" +
             Ball(0, "TEXTURE AMBIENT 0.1 END_TEXTURE TEXTURE shared END_TEXTURE") +
             Ball(1, "TEXTURE BOZO END_TEXTURE TRANSLATE <0 1 0>") + Ball(2, "TRANSLATE <0 1 0> TEXTURE BOZO END_TEXTURE") +
             // The default texture has no pattern to move: a later texture still replaces it.
             Ball(3, "TRANSLATE <0 1 0> TEXTURE AMBIENT 0.4 END_TEXTURE") + Ball(4, "TEXTURE END_TEXTURE"));
    // This is Ball(4), the last in the text. Even an empty TEXTURE block gives the object a
    // texture of its own.
    auto *plain = As_Object(Frame.Objects);
    EXPECT_NE(plain->Object_Texture, Default_Texture); // a private copy
    EXPECT_EQ(plain->Object_Texture->Constant_Flag, 0);
    EXPECT_EQ(plain->Object_Texture->Next_Texture, nullptr);

    // Ball(3): moving the object while it has the default texture must not turn that default into
    // a layer, so the new texture stands alone.
    auto *after_default_moved = As_Object(plain->Next_Object);
    EXPECT_EQ(after_default_moved->Object_Texture->Ambient, 0.4);
    EXPECT_EQ(after_default_moved->Object_Texture->Next_Texture, nullptr);

    // Ball(2) was moved before its texture was read, so the pattern carries no transformation.
    // Ball(1) below was moved afterwards, and its pattern moved along.
    auto *moved_before = As_Object(after_default_moved->Next_Object);
    EXPECT_EQ(moved_before->Object_Texture->Texture_Transformation, nullptr);
    auto *moved_after = As_Object(moved_before->Next_Object);
    ASSERT_NE(moved_after->Object_Texture->Texture_Transformation, nullptr);
    // Row 3 of the matrix holds the translation, and column 1 is its y.
    EXPECT_EQ(moved_after->Object_Texture->Texture_Transformation->Forward[3][1], 1.0);

    // The later texture lies in front, so the declared one gets a layer behind it. That link is
    // written into the front texture, which is why the object needs a copy: linking the declared
    // record would give the extra layer to its other users.
    auto *two = As_Object(moved_after->Next_Object);
    Texture *front = two->Object_Texture;
    Texture *declared = static_cast<Texture *>(Constants[1].Data);
    EXPECT_EQ(front->Ambient, 0.9);
    EXPECT_NE(front, declared);
    EXPECT_EQ(front->Constant_Flag, 0);
    ASSERT_NE(front->Next_Texture, nullptr);
    EXPECT_EQ(front->Next_Texture->Ambient, 0.1);
    EXPECT_EQ(front->Next_Texture->Next_Texture, nullptr);
    EXPECT_EQ(declared->Next_Texture, nullptr);
}

// A copy of a declared object arrives with its texture pointer already set to the default. That
// must count as having no texture, so that a TEXTURE block replaces it and does not stack on it.
TEST_F(Scene_Blocks, CopyOfDeclaredObjectOnDefaultTextureTakesANewTexture)
{
    Parse_Ok("DECLARE ball = OBJECT SPHERE <0 0 0> 1 END_SPHERE END_OBJECT\n"
             "OBJECT ball TEXTURE COLOUR RED 1 ALPHA 0.5 END_TEXTURE END_OBJECT\n"
             "OBJECT ball END_OBJECT\n");
    auto *untouched = As_Object(Frame.Objects);
    EXPECT_EQ(untouched->Object_Texture, Default_Texture);
    auto *textured = As_Object(untouched->Next_Object);
    ASSERT_NE(textured->Object_Texture, nullptr);
    EXPECT_EQ(textured->Object_Texture->Colour1->Alpha, 0.5);
    EXPECT_EQ(textured->Object_Texture->Next_Texture, nullptr); // no default layer behind it
}

// These words stand before END_SPHERE, so they change the shape itself and fill Shape_Colour and
// Shape_Texture, not the object's fields.
TEST_F(Scene_Blocks, ShapeModifiers)
{
    Parse_Ok("DECLARE t = TEXTURE AMBIENT 0.5 END_TEXTURE\n"
             "OBJECT SPHERE <0 0 0> 1 TEXTURE t END_TEXTURE TEXTURE AMBIENT 0.2 END_TEXTURE\n"
             "  COLOUR BLUE 1 TRANSLATE <1 0 0> INVERSE END_SPHERE END_OBJECT\n");
    Sphere *s = As_Sphere(As_Object(Frame.Objects)->Shape);
    EXPECT_EQ(s->Center.x, 1.0);
    EXPECT_EQ(s->Inverted, 1);
    ASSERT_NE(s->Shape_Colour, nullptr);
    EXPECT_EQ(s->Shape_Colour->Blue, 1.0);
    ASSERT_NE(s->Shape_Texture, nullptr);
    EXPECT_EQ(s->Shape_Texture->Ambient, 0.2);
    // The declared texture is the last layer here, so nothing is linked behind it and it can be
    // shared without a copy, unlike a declared texture placed in front of another.
    ASSERT_NE(s->Shape_Texture->Next_Texture, nullptr);
    EXPECT_EQ(s->Shape_Texture->Next_Texture->Ambient, 0.5);
    // The declared plain texture is shared, and the one in front of it
    // left it as it was.
    EXPECT_EQ(s->Shape_Texture->Next_Texture, static_cast<Texture *>(Constants[1].Data));
    EXPECT_EQ(s->Shape_Texture->Next_Texture->Next_Texture, nullptr);
}

TEST_F(Scene_Blocks, CSG)
{
    // The closing words are crossed on purpose of the check: a CSG block may end with the closing
    // word of another CSG kind. In d the second sphere, 8, is inverted and the first, 7, is not.
    Parse_Ok("DECLARE d = DIFFERENCE SPHERE <7 0 0> 1 END_SPHERE SPHERE <8 0 0> 1 END_SPHERE END_INTERSECTION\n"
             "OBJECT DIFFERENCE SPHERE <1 0 0> 1 END_SPHERE SPHERE <2 0 0> 1 END_SPHERE\n"
             "  UNION SPHERE <3 0 0> 1 END_SPHERE END_DIFFERENCE END_UNION END_OBJECT\n"
             "OBJECT UNION SPHERE <5 0 0> 1 END_SPHERE d SPHERE <6 0 0> 1 END_SPHERE TRANSLATE <0 1 0> END_DIFFERENCE\n"
             "END_OBJECT\n"
             "OBJECT DIFFERENCE d SPHERE <4 0 0> 1 END_SPHERE END_DIFFERENCE END_OBJECT\n"
             "OBJECT INTERSECTION END_INTERSECTION END_OBJECT\n");
    auto *empty = As_Object(Frame.Objects);
    auto *empty_csg = static_cast<CSG *>(empty->Shape);
    EXPECT_EQ(empty_csg->Type, CSG_INTERSECTION_TYPE);
    // A CSG block without members is accepted and has a null list.
    EXPECT_EQ(empty_csg->Shapes, nullptr);

    // A leading identifier is not the first member: the shape after it is
    // not inverted.
    auto *after_identifier = As_Object(empty->Next_Object);
    // The list of d is 8, 7. Copying turns it into 7, 8, and the sphere at 4 read afterwards goes
    // in front.
    auto *copy = static_cast<CSG *>(after_identifier->Shape);
    // (A copy holds its members in reverse, like every list.)
    EXPECT_EQ(Centres(copy->Shapes), (std::vector<double>{4, 7, 8}));
    EXPECT_EQ(As_Sphere(copy->Shapes)->Inverted, 0);
    // The third member is the sphere at 8, whose inversion from the declaration came along with
    // the copy.
    EXPECT_EQ(As_Sphere(copy->Shapes->Next_Object->Next_Object)->Inverted, 1);
    for (Item *m = copy->Shapes; m; m = m->Next_Object)
        EXPECT_EQ(static_cast<Shape *>(m)->Parent_Object, after_identifier);

    // The identifier drops what the block had read; the copy keeps its own
    // kind, and the transformation reaches every member.
    auto *replaced = As_Object(after_identifier->Next_Object);
    // The sphere at 5, read before d, is gone. The block opened as a UNION but has the
    // intersection type of d, with the sphere at 6 added in front.
    auto *r = static_cast<CSG *>(replaced->Shape);
    EXPECT_EQ(r->Type, CSG_INTERSECTION_TYPE);
    EXPECT_EQ(Centres(r->Shapes), (std::vector<double>{6, 7, 8}));
    for (Item *m = r->Shapes; m; m = m->Next_Object)
        EXPECT_EQ(As_Sphere(m)->Center.y, 1.0);

    // A difference inverts its second and later members, a nested block too.
    auto *difference = As_Object(replaced->Next_Object);
    // A difference is stored as an intersection whose later members are inverted: what lies in the
    // first and outside the others.
    auto *dcsg = static_cast<CSG *>(difference->Shape);
    EXPECT_EQ(dcsg->Type, CSG_INTERSECTION_TYPE);
    EXPECT_EQ(dcsg->Parent_Object, difference);
    // Being outside a union means being outside each member, so inverting the nested union makes
    // it an intersection and inverts the sphere inside it.
    auto *nested = static_cast<CSG *>(dcsg->Shapes);
    EXPECT_EQ(nested->Type, CSG_INTERSECTION_TYPE); // an inverted union
    EXPECT_EQ(As_Sphere(nested->Shapes)->Inverted, 1);
    // The parent is the object that owns the whole tree, not the CSG around the shape.
    EXPECT_EQ(As_Sphere(nested->Shapes)->Parent_Object, difference);
    EXPECT_EQ(As_Sphere(dcsg->Shapes->Next_Object)->Center.x, 2.0);
    EXPECT_EQ(As_Sphere(dcsg->Shapes->Next_Object)->Inverted, 1);
    EXPECT_EQ(As_Sphere(dcsg->Shapes->Next_Object->Next_Object)->Inverted, 0);

    // The declared record has no owner and is unchanged by the uses.
    auto *declared = static_cast<CSG *>(Constants[1].Data);
    // The constant's kind still says difference, although copies made from it have the
    // intersection type.
    EXPECT_EQ(Constants[1].Kind, CSG_DIFFERENCE_CONSTANT);
    EXPECT_EQ(As_Sphere(declared->Shapes)->Parent_Object, nullptr);
    EXPECT_EQ(As_Sphere(declared->Shapes)->Center.y, 0.0);
}

TEST_F(Scene_Blocks, DeclaredCompositeGetsFurtherMembers)
{
    Parse_Ok("DECLARE pair = COMPOSITE " + Ball(1) + Ball(2) + " END_COMPOSITE\n" + "COMPOSITE " + Ball(3) +
             " pair " + Ball(4) + " BOUNDED_BY SPHERE <0 0 0> 9 END_SPHERE END_BOUND END_COMPOSITE\n");
    auto *c = static_cast<Composite_Object *>(Frame.Objects);
    std::vector<double> xs;
    for (Item *m = c->Objects; m; m = m->Next_Object)
        xs.push_back(As_Sphere(As_Object(m)->Shape)->Center.x);
    // The ball at 3 came before the identifier and is dropped, as in a CSG block. The list of
    // pair, 2, 1, is reversed by the copy to 1, 2, and the ball at 4 goes in front.
    EXPECT_EQ(xs, (std::vector<double>{4, 1, 2}));
    ASSERT_NE(c->Bounding_Shapes, nullptr);
    EXPECT_EQ(As_Sphere(c->Bounding_Shapes)->Radius, 9.0);
    auto *declared = static_cast<Composite_Object *>(Constants[1].Data);
    EXPECT_NE(declared->Objects, c->Objects->Next_Object);
    // The declared composite still ends after two members, so the ball at 4 was added to the copy
    // alone.
    EXPECT_EQ(declared->Objects->Next_Object->Next_Object, nullptr);
}

// A plain object around a triangle or a sphere with a texture of its own is
// kept in a record of only its shape and texture (Form 1); anything that
// needs more keeps the full record. Shapes name the record kept as their
// parent, and copies of a compact object may still become anything.
TEST_F(Scene_Blocks, PlainTriangleAndSphereObjectsTakeTheCompactRecord)
{
    const std::string triangle = "TRIANGLE <0 0 0> <1 0 0> <0 1 0> END_TRIANGLE ";
    const std::string texture = "TEXTURE COLOUR RED 1 END_TEXTURE ";
    // Each row with Form 0 lacks a texture, has another kind of shape, or adds one statement that
    // the compact record has no room for.
    const struct {
        std::string Object;
        int Form;
    } cases[] = {
        {triangle + texture, 1},
        {"SMOOTH_TRIANGLE <0 0 0> <0 0 1> <1 0 0> <0 0 1> <0 1 0> <0 0 1> END_SMOOTH_TRIANGLE " + texture, 1},
        {triangle, 0},
        {"SPHERE <0 0 0> 1 END_SPHERE " + texture, 1},
        {"SPHERE <0 0 0> 1 END_SPHERE", 0},
        {"SPHERE <0 0 0> 1 END_SPHERE " + texture + "LIGHT_SOURCE", 0},
        {"PLANE <0 1 0> 0 END_PLANE " + texture, 0},
        {"UNION " + triangle + triangle + "END_UNION " + texture, 0},
        {triangle + texture + "TRANSLATE <1 0 0>", 0},
        {triangle + texture + "COLOUR RED 1", 0},
        {triangle + texture + "BOUNDED_BY SPHERE <0 0 0> 2 END_SPHERE END_BOUND", 0},
        {triangle + texture + "CLIPPED_BY SPHERE <0 0 0> 2 END_SPHERE END_CLIP", 0},
        {triangle + texture + "LIGHT_SOURCE", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Object);
        Parse_Ok("OBJECT " + c.Object + " END_OBJECT\n");
        auto *o = static_cast<Object_Core *>(Frame.Objects);
        EXPECT_EQ(o->Form, c.Form);
        EXPECT_EQ(o->Shape->Parent_Object, o);
        // For a union the members must name the kept record too, not just the union itself.
        if (o->Shape->Type == CSG_UNION_TYPE) {
            EXPECT_EQ(static_cast<CSG *>(o->Shape)->Shapes->Parent_Object, o);
        }
    }

    // A compact declaration is used three ways: moved and made a light, which needs the full
    // record; placed unchanged, which stays compact; and copied inside a declared composite that
    // is then moved as a whole.
    Parse_Ok("DECLARE Lamp = OBJECT " + triangle + texture + "END_OBJECT\n"
             "OBJECT Lamp TRANSLATE <1 2 3> LIGHT_SOURCE END_OBJECT\n"
             "OBJECT Lamp END_OBJECT\n"
             "DECLARE Pair = COMPOSITE OBJECT Lamp END_OBJECT OBJECT Lamp END_OBJECT END_COMPOSITE\n"
             "COMPOSITE Pair TRANSLATE <0 0 5> END_COMPOSITE\n");
    auto *declared = static_cast<Object_Core *>(Constants[1].Data);
    EXPECT_EQ(declared->Form, 1);
    // Fatal on failure, since the next line reads the first light.
    ASSERT_EQ(Lights().size(), 1u);
    Object *light = Lights()[0];
    EXPECT_EQ(light->Form, 0);
    EXPECT_EQ(light->Object_Center.x, 1.0);
    EXPECT_EQ(light->Object_Center.z, 3.0);
    EXPECT_EQ(light->Shape->Parent_Object, light);
    // The corner P1 was declared at the origin, so its x of 1 comes from the translation.
    EXPECT_EQ(static_cast<Triangle *>(light->Shape)->P1.x, 1.0);

    auto *group = static_cast<Composite_Object *>(Frame.Objects);
    auto *plain = static_cast<Object_Core *>(group->Next_Object);
    EXPECT_EQ(plain->Form, 1);
    // The placed copy owns a separate triangle; a shared one could not name both objects as its
    // parent.
    EXPECT_NE(plain->Shape, declared->Shape);
    EXPECT_EQ(plain->Shape->Parent_Object, plain);
    EXPECT_EQ(static_cast<Triangle *>(plain->Shape)->P1.x, 0.0);
    // Counted because the checks in the loop would pass without a word on an empty list.
    int members = 0;
    for (Item *m = group->Objects; m; m = m->Next_Object, members++) {
        auto *member = static_cast<Object_Core *>(m);
        EXPECT_EQ(member->Form, 1);
        EXPECT_EQ(member->Shape->Parent_Object, member);
        // Moving the composite reaches the triangles inside compact members without turning those
        // into full records.
        EXPECT_EQ(static_cast<Triangle *>(member->Shape)->P1.z, 5.0);
    }
    EXPECT_EQ(members, 2);
}

// LOOK_AT turns the three axes and keeps their lengths. With Direction of length 2 and the target
// on +x, the direction becomes <2 0 0>. Right stays perpendicular on the side it had: from <1.5 0
// 0> it goes to <0 0 -1.5>, and from the mirrored <-1.5 0 0> to <0 0 1.5>.
TEST_F(Scene_Blocks, ViewpointAndLookAt)
{
    struct Case {
        const char *Block;
        Vector Location, Direction, Up, Right;
    } cases[] = {
        {"LOCATION <0 0 -5> LOOK_AT <0 0 0>", {0, 0, -5}, {0, 0, 1}, {0, 1, 0}, {1, 0, 0}},
        // Lengths and handedness are kept; the direction is along +x.
        {"DIRECTION <0 0 2> UP <0 3 0> RIGHT <-1.5 0 0> LOOK_AT <5 0 0>", {0, 0, 0}, {2, 0, 0}, {0, 3, 0}, {0, 0, 1.5}},
        {"RIGHT <1.5 0 0> LOOK_AT <5 0 0>", {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, -1.5}},
        // Sky decides what is up.
        {"SKY <1 0 0> LOOK_AT <0 0 9>", {0, 0, 0}, {0, 0, 1}, {1, 0, 0}, {0, -1, 0}},
        // LOOK_AT before LOCATION aims from the origin; the location moves the eye only.
        {"LOOK_AT <5 0 0> LOCATION <0 0 -5>", {0, 0, -5}, {1, 0, 0}, {0, 1, 0}, {0, 0, -1}},
        {"TRANSLATE <1 2 3>", {1, 2, 3}, {0, 0, 1}, {0, 1, 0}, {1, 0, 0}},
        {"v LOCATION <0 1 0>", {0, 1, 0}, {0, 0, 4}, {0, 1, 0}, {1, 0, 0}},
    };
    for (const Case &c : cases) {
        // The second block starts again from the defaults.
        Parse_Ok(std::string("DECLARE v = VIEW_POINT DIRECTION <0 0 4> LOCATION <9 9 9> SKY <0 0 1> END_VIEW_POINT\n"
                             "VIEW_POINT LOCATION <7 7 7> DIRECTION <0 0 9> END_VIEW_POINT\n"
                             "VIEW_POINT ") +
                 c.Block + " END_VIEW_POINT\n");
        const Viewpoint &v = Frame.View_Point;
        // The comparison has a small tolerance because LOOK_AT rescales its vectors, and it adds
        // the block and the vector's name to a failure.
        auto expect = [&](const Vector &got, const Vector &want, const char *what) {
            EXPECT_NEAR(got.x, want.x, 1e-12) << c.Block << " " << what;
            EXPECT_NEAR(got.y, want.y, 1e-12) << c.Block << " " << what;
            EXPECT_NEAR(got.z, want.z, 1e-12) << c.Block << " " << what;
        };
        expect(v.Location, c.Location, "Location");
        expect(v.Direction, c.Direction, "Direction");
        expect(v.Up, c.Up, "Up");
        expect(v.Right, c.Right, "Right");
        // The check after the loop reads the viewpoint of the last case, so that viewpoint has to
        // outlive this call, and the row that starts from v has to stay last.
        Free_Scene();
    }
    // The declared viewpoint is copied whole, Sky included.
    EXPECT_EQ(Frame.View_Point.Sky.z, 1.0);
}

TEST_F(Scene_Blocks, FogBlocksAddUp)
{
    // The second block gives no distance and keeps the 200 of the first, but its COLOUR starts
    // from zero, so the red 0.5 is lost.
    Parse_Ok("FOG 200 COLOUR RED 0.5 END_FOG\nFOG COLOUR GREEN 0.25 END_FOG\n");
    EXPECT_EQ(Frame.Fog_Distance, 200.0);
    EXPECT_EQ(Frame.Fog_Colour.Red, 0.0);
    EXPECT_EQ(Frame.Fog_Colour.Green, 0.25);
    // A new scene starts without fog: the 200 is not carried over, and a FOG block without a
    // number leaves the distance at 0.
    Parse_Ok("FOG END_FOG\n");
    EXPECT_EQ(Frame.Fog_Distance, 0.0);
}

} // namespace
