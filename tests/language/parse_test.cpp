/*
 * Runs the scene parser on short scene texts and checks what it leaves behind. A text goes into
 * scene.dat, is parsed into Frame, and the test then reads the globals the parser fills, such as
 * Frame, Constants and Default_Texture, or compares the captured error output word for word. A
 * fatal parse error arrives as an exception that the runner turns into an Outcome, so one test can
 * go on to parse again. Globals are reset around each test but not between two parses inside one,
 * so those parses also show that nothing carries over. Line numbers in messages count from 0.
 */
#include <gtest/gtest.h>

#include <string>

#include "language/parse.h"
#include "language/scene_files.h"
#include "shapes/sphere.h"
#include "textures/texture.h"

namespace {

class Parser_Core : public Scene_Files {};

// The cast from the untyped Data pointer is unchecked, so T must be the type that belongs to the
// entry's Kind. Entries count from 1 in the order in which names are first declared. The reference
// leads to the stored declaration itself, not to a copy.
template <class T> T &Declared(int entry) { return *static_cast<T *>(Constants[entry].Data); }

TEST_F(Parser_Core, EmptySceneGivesTheFrameDefaults)
{
    // Both values are set before the parse. The threshold must be carried from the global into
    // Frame, while the width, stored in Frame directly, must survive: filling in the defaults may
    // not clear the whole structure.
    Antialias_Threshold = 0.125;
    Frame.Screen_Width = 320;
    Outcome o = Parse_Text("// nothing but a comment\n");
    ASSERT_FALSE(o.Fatal) << o.Err;
    EXPECT_EQ(Frame.Objects, nullptr);
    EXPECT_EQ(Frame.Light_Sources, nullptr);
    EXPECT_EQ(Frame.Atmosphere_IOR, 1.0);
    EXPECT_EQ(Frame.Antialias_Threshold, 0.125);
    EXPECT_EQ(Frame.Fog_Distance, 0.0);
    EXPECT_EQ(Frame.Screen_Width, 320);
    const Viewpoint &v = Frame.View_Point;
    EXPECT_EQ(v.Type, VIEWPOINT_TYPE);
    EXPECT_EQ(v.Direction.z, 1.0);
    EXPECT_EQ(v.Up.y, 1.0);
    EXPECT_EQ(v.Right.x, 1.0);
    EXPECT_EQ(v.Sky.y, 1.0);
    // An ASSERT, because the next line goes through the pointer.
    ASSERT_NE(Default_Texture, nullptr);
    EXPECT_EQ(Default_Texture->Constant_Flag, 1);
}

TEST_F(Parser_Core, Messages)
{
    std::string many;
    for (int i = 1; i <= 249; i++)
        many += "DECLARE c" + std::to_string(i) + " = " + std::to_string(i) + "\n";
    // Err is the whole of the expected error output, compared exactly, so a changed wording or a
    // missing line break fails the case.
    struct Case {
        std::string Text;
        std::string Err;
    } cases[] = {
        {"\n5\n", "Error in file scene.dat line 1\nOBJECT expected but FLOAT found instead\n"},
        {"thing\n", "Error in file scene.dat line 0\nOBJECT expected but IDENTIFIER found instead\n"},
        {"\"text\"\n", "Error in file scene.dat line 0\nOBJECT expected but STRING found instead\n"},
        {"END_SPHERE\n", "Error in file scene.dat line 0\nOBJECT expected but END_SPHERE found instead\n"},
        {"COLOUR\n", "Error in file scene.dat line 0\nOBJECT expected but COLOR found instead\n"},
        {"DECLARE 5\n", "Error in file scene.dat line 0\nIDENTIFIER expected but FLOAT found instead\n"},
        {"DECLARE x 5\n", "Error in file scene.dat line 0\n= expected but FLOAT found instead\n"},
        {"DECLARE x = END_OBJECT\n", "Error in file scene.dat line 0\nOBJECT expected but END_OBJECT found instead\n"},
        {"DECLARE x = y\n", "Error in file scene.dat line 0\nOBJECT expected but IDENTIFIER found instead\n"},
        {"DECLARE x = - - 1\n", "Error in file scene.dat line 0\nFLOAT expected but - found instead\n"},
        {"DECLARE x = + -1\n", "Error in file scene.dat line 0\nFLOAT expected but - found instead\n"},
        {"DECLARE x = -\n<\n", "Error in file scene.dat line 1\nFLOAT expected but < found instead\n"},
        {"DECLARE v = <1, 2, 3>\n", "Error in file scene.dat line 0\nFLOAT expected but , found instead\n"},
        {"DECLARE v = <1 2 3 4>\n", "Error in file scene.dat line 0\n> expected but FLOAT found instead\n"},
        // At the end of input the place is that of the last token read.
        {"DECLARE v = <1\n2\n\n", "Error in file scene.dat line 1\nFLOAT expected but End of File found instead\n"},
        {"DECLARE v = <1 2 3>\nDECLARE f = -v\n", "Error in file scene.dat line 1\nIdentifier v is the wrong type\n"},
        {"DECLARE f = 1 DECLARE c = COLOUR RED f f\n",
         "Error in file scene.dat line 0\nIdentifier f is the wrong type\n"},
        {"DECLARE f = -Missing\n", "Error in file scene.dat line 0\nUndeclared identifier Missing\n"},
        // A new identifier is not declared until its value is complete.
        {"DECLARE f = -f\n", "Error in file scene.dat line 0\nUndeclared identifier f\n"},
        {"DECLARE c = COLOUR RED 1 c\n", "Error in file scene.dat line 0\nUndeclared identifier c\n"},
        {"DECLARE t = TEXTURE t END_TEXTURE\n", "Error in file scene.dat line 0\nUndeclared identifier t\n"},
        {"DECLARE t = 1\nDECLARE t = TEXTURE t END_TEXTURE\n",
         "Error in file scene.dat line 1\nUndeclared identifier t\n"},
        {"DECLARE s = SPHERE s END_SPHERE\n", "Error in file scene.dat line 0\nUndeclared identifier s\n"},
        // (past 1000 tokens: one progress dot first)
        {many + "DECLARE c1 = 5\nDECLARE c250 = 1\n", ".Error in file scene.dat line 250\nToo many constants \"DECLARED\""},
    };
    // The cases run one after another without a reset of the globals. Several declare f and later
    // ones expect f to be undeclared, so declarations must not last from one parse to the next.
    Expect_Parse_Failures(cases);
}

TEST_F(Parser_Core, TokenNames)
{
    EXPECT_STREQ(Get_Token_String(COLOR_TOKEN), "COLOR");
    EXPECT_STREQ(Get_Token_String(COLOR_MAP_TOKEN), "COLOR_MAP");
    EXPECT_STREQ(Get_Token_String(END_COLOR_MAP_TOKEN), "END_COLOR_MAP");
    EXPECT_STREQ(Get_Token_String(END_DIFFERENCE_TOKEN), "END_DIFFERENCE");
    EXPECT_STREQ(Get_Token_String(USE_COLOUR_TOKEN), "USE_COLOUR");
    EXPECT_STREQ(Get_Token_String(END_OF_FILE_TOKEN), "End of File");
    EXPECT_STREQ(Get_Token_String(TILDE_TOKEN), "~");
    // Numbers without a name, the negative one included, must give an empty string and not a null
    // pointer; EXPECT_STREQ tells the two apart.
    for (int unused : {19, 21, 39, 166, -1})
        EXPECT_STREQ(Get_Token_String(unused), "") << unused;
}

TEST_F(Parser_Core, DeclaredValues)
{
    Outcome o = Parse_Text("DECLARE a = -2.5\n"
                           "DECLARE b = + /* sign apart */ 3\n"
                           "DECLARE c = - a\n"
                           "DECLARE v = <1 -2 a>\n"
                           "DECLARE w = <0 0 0>\n"
                           "DECLARE ruby = COLOUR RED 1 ALPHA 0.5\n"
                           "DECLARE pink = COLOR BLUE 0.25 ruby GREEN 0.5\n"
                           "DECLARE b = 7\n" // reuses its entry
                           "DECLARE w = <4 5 6>\n");
    ASSERT_FALSE(o.Fatal) << o.Err;
    // Nine declarations but seven entries, since b and w are each declared twice. In order of
    // first appearance they are a, b, c, v, w, ruby and pink, which gives the indexes used below.
    EXPECT_EQ(Number_Of_Constants, 7);
    EXPECT_EQ(Declared<double>(1), -2.5);
    EXPECT_EQ(Declared<double>(2), 7.0);
    // The sign applies to the identifier's value: a is -2.5, so - a is 2.5.
    EXPECT_EQ(Declared<double>(3), 2.5);
    const Vector &v = Declared<Vector>(4);
    EXPECT_EQ(v.x, 1.0);
    EXPECT_EQ(v.y, -2.0);
    EXPECT_EQ(v.z, -2.5);
    EXPECT_EQ(Constants[5].Kind, VECTOR_CONSTANT);
    EXPECT_EQ(Declared<Vector>(5).x, 4.0);
    // A colour identifier replaces all four components; later ones change the copy.
    const Colour &pink = Declared<Colour>(7);
    // BLUE 0.25 is set first and lost when ruby puts in 1, 0, 0 and alpha 0.5; GREEN 0.5 comes
    // after it and stays.
    EXPECT_EQ(pink.Red, 1.0);
    EXPECT_EQ(pink.Green, 0.5);
    EXPECT_EQ(pink.Blue, 0.0);
    EXPECT_EQ(pink.Alpha, 0.5);
    // GREEN 0.5 in pink must not have reached ruby.
    EXPECT_EQ(Declared<Colour>(6).Green, 0.0);
}

// A number, vector or colour redefinition starts from a new empty value of
// its new kind: naming the identifier inside it gives that, not the old one.
TEST_F(Parser_Core, ValueRedefinitionsStartEmpty)
{
    Outcome o = Parse_Text("DECLARE f = 3\nDECLARE f = - f\n"
                           "DECLARE c = COLOUR RED 1 BLUE 1\nDECLARE c = COLOUR c GREEN 0.5\n");
    ASSERT_FALSE(o.Fatal) << o.Err;
    // The old 3 would have given -3. Negating an empty value may give -0.0, which also compares
    // equal to 0.0.
    EXPECT_EQ(Declared<double>(1), 0.0);
    const Colour &c = Declared<Colour>(2);
    EXPECT_EQ(c.Red, 0.0);
    EXPECT_EQ(c.Green, 0.5);
    EXPECT_EQ(c.Blue, 0.0);
    // By the time the brackets are read, f already stands for the new vector, so using it as a
    // number is a type error and not an undeclared name.
    o = Parse_Text("DECLARE f = 3\nDECLARE f = <f 0 0>\n");
    EXPECT_EQ(o.Err, "Error in file scene.dat line 1\nIdentifier f is the wrong type\n");
}

// Changing what a use got never changes the declaration, and a later
// redefinition never changes earlier uses. A block redefinition may use
// the identifier's previous value.
TEST_F(Parser_Core, UsesAreCopies)
{
    // The declared centre goes from x = 0 to 1 and then to 2, each step starting from the previous
    // value. The first object moves its own copy to 5 in between, and the second takes the final
    // 2.
    Outcome o = Parse_Text("DECLARE s = SPHERE <0 0 0> 1 END_SPHERE\n"
                           "OBJECT SPHERE s TRANSLATE <5 0 0> END_SPHERE END_OBJECT\n"
                           "DECLARE s = SPHERE s TRANSLATE <1 0 0> END_SPHERE\n"
                           "DECLARE s = SPHERE s TRANSLATE <1 0 0> END_SPHERE\n"
                           "OBJECT SPHERE s END_SPHERE END_OBJECT\n");
    ASSERT_FALSE(o.Fatal) << o.Err;
    EXPECT_EQ(Number_Of_Constants, 1);
    EXPECT_EQ(Constants[1].Kind, SPHERE_CONSTANT);
    EXPECT_EQ(Declared<Sphere>(1).Center.x, 2.0);
    // Objects are linked in at the front, so the head of the list is the one parsed last.
    Object *second = static_cast<Object *>(Frame.Objects);
    Object *first = static_cast<Object *>(second->Next_Object);
    EXPECT_EQ(static_cast<Sphere *>(second->Shape)->Center.x, 2.0);
    EXPECT_EQ(static_cast<Sphere *>(first->Shape)->Center.x, 5.0);
    // Equal centres alone would not prove a copy, so the addresses are compared too.
    EXPECT_NE(second->Shape, static_cast<Shape *>(Constants[1].Data));
}

TEST_F(Parser_Core, DeclaredTextureLayers)
{
    // The two blocks after the first DECLARE belong to one constant, as layers linked through
    // Next_Texture; that is why plain is entry 2 and u entry 3.
    Outcome o = Parse_Text("DECLARE t = TEXTURE AMBIENT 0.1 END_TEXTURE\n"
                           "  TEXTURE AMBIENT 0.2 END_TEXTURE\n"
                           "DECLARE plain = TEXTURE END_TEXTURE\n"
                           "DECLARE u = TEXTURE t END_TEXTURE\n");
    ASSERT_FALSE(o.Fatal) << o.Err;
    Texture *t = static_cast<Texture *>(Constants[1].Data);
    EXPECT_EQ(Constants[1].Kind, TEXTURE_CONSTANT);
    EXPECT_EQ(t->Constant_Flag, 1);
    EXPECT_EQ(t->Ambient, 0.2); // the block written last is in front
    ASSERT_NE(t->Next_Texture, nullptr);
    EXPECT_EQ(t->Next_Texture->Ambient, 0.1);
    EXPECT_EQ(t->Next_Texture->Next_Texture, nullptr);
    // A shared result (the default, another declaration) is copied first.
    Texture *plain = static_cast<Texture *>(Constants[2].Data);
    EXPECT_NE(plain, Default_Texture);
    EXPECT_EQ(plain->Constant_Flag, 1);
    Texture *u = static_cast<Texture *>(Constants[3].Data);
    EXPECT_NE(u, t);
    EXPECT_EQ(u->Ambient, 0.2);
    EXPECT_EQ(u->Next_Texture->Ambient, 0.1);
    // The copy must go down the whole chain: if only the front layer were copied, u and t would
    // share the one behind it.
    EXPECT_NE(u->Next_Texture, t->Next_Texture);
}

// Every degenerate triangle is reported as it is read; the stop comes only
// after the whole scene, and prints its own line alone.
TEST_F(Parser_Core, DegenerateTrianglesStopAfterTheScene)
{
    // The first triangle has three different corners on one straight line, the second has two
    // equal corners; both count as degenerate.
    Outcome o = Parse_Text("OBJECT TRIANGLE <0 0 0> <1 1 1> <2 2 2> END_TRIANGLE END_OBJECT\n"
                           "\n"
                           "OBJECT TRIANGLE <0 0 0> <0 0 0> <0 0 1> END_TRIANGLE END_OBJECT\n" +
                           std::string("OBJECT SPHERE <0 0 0> 1 END_SPHERE END_OBJECT\n"));
    EXPECT_TRUE(o.Fatal);
    EXPECT_EQ(o.Exit_Code, 1);
    EXPECT_EQ(o.Err, "Degenerate triangle on line 0.  Please remove.\n"
                     "Degenerate triangle on line 2.  Please remove.\n"
                     "Cannot continue due to degenerate triangles.\n");
    EXPECT_EQ(Frame.Objects->Type, OBJECT_TYPE); // the whole scene was read

    // A good scene parsed straight afterwards must succeed, so the record of degenerate triangles
    // may not last into the next parse.
    o = Parse_Text("OBJECT TRIANGLE <0 0 0> <1 0 0> <0 1 0> END_TRIANGLE END_OBJECT\n");
    EXPECT_FALSE(o.Fatal) << o.Err;
}

TEST_F(Parser_Core, CoefficientLists)
{
    Write("scene.dat", "<1 2 3 -4> <1 2 3 4 5 6 7 8 9 10> <1 2 3>\n");
    // A list of order n holds (n+1)(n+2)(n+3)/6 numbers: 1 for order 0, 4 for order 1, 10 for
    // order 2. The 120 places are enough for order 7.
    double c[120] = {};
    Outcome o = Run_Capturing([&] {
        // Parse_Coeffs is called without Parse, so the test has to open the file itself. The fatal
        // error leaves the body early, and the tokenizer stays open until it is started again or
        // the fixture ends it.
        Initialize_Tokenizer("scene.dat");
        Parse_Coeffs(1, c);
        EXPECT_EQ(c[3], -4.0);
        Parse_Coeffs(2, c);
        EXPECT_EQ(c[9], 10.0);
        // The third list has three numbers where order 1 needs four, so the closing bracket turns
        // up in place of a number.
        Parse_Coeffs(1, c);
    });
    EXPECT_EQ(o.Err, "Error in file scene.dat line 0\nFLOAT expected but > found instead\n");

    Write("scene.dat", "1\n");
    o = Run_Capturing([&] {
        Initialize_Tokenizer("scene.dat");
        Parse_Coeffs(0, c);
    });
    EXPECT_EQ(o.Err, "Error in file scene.dat line 0\n< expected but FLOAT found instead\n");
    // Order 0 takes a single number, so the 2 stands where the bracket should close.
    Write("scene.dat", "<1 2>\n");
    o = Run_Capturing([&] {
        Initialize_Tokenizer("scene.dat");
        Parse_Coeffs(0, c);
    });
    EXPECT_EQ(o.Err, "Error in file scene.dat line 0\n> expected but FLOAT found instead\n");
}

TEST_F(Parser_Core, AllocatorsStartEmpty)
{
    EXPECT_EQ(*Get_Float(), 0.0);
    Vector *v = Get_Vector();
    EXPECT_EQ(v->x + v->y + v->z, 0.0);
    Colour *c = Get_Colour();
    EXPECT_EQ(c->Red + c->Green + c->Blue + c->Alpha, 0.0);
    Transformation *t = Get_Transformation();
    // A new transformation is the identity in both matrices, so Forward and Inverse agree from the
    // start.
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++) {
            EXPECT_EQ(t->Forward[i][j], i == j ? 1.0 : 0.0);
            EXPECT_EQ(t->Inverse[i][j], i == j ? 1.0 : 0.0);
        }
}

} // namespace
