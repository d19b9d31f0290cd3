// The light, camera and background statements: what they read into the
// scene, how they move with their object, their messages, and the rule
// that a declared identifier of the same name keeps its meaning.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "language/parse.h"
#include "language/scene_files.h"
#include "scene/light_source.h"
#include "scene/vector.h"

namespace {

class Addition_Blocks : public Scene_Files {};

// Rotations leave errors of about 1e-10 (the program's degree constant).
void Expect_Near(const Vector &v, Vector expected)
{
    EXPECT_NEAR(v.x, expected.x, 1e-9);
    EXPECT_NEAR(v.y, expected.y, 1e-9);
    EXPECT_NEAR(v.z, expected.z, 1e-9);
}

const char *const Lamp = "OBJECT SPHERE <0 0 0> 0.1 END_SPHERE LIGHT_SOURCE ";

TEST_F(Addition_Blocks, LightStatementsFillTheLightsRecord)
{
    Parse_Ok(std::string(Lamp) +
             "COLOUR RED 1 SPOTLIGHT POINT_AT <0 -1 0> RADIUS 20 FALLOFF 30 CONCENTRATION 2\n"
             "  AREA_LIGHT <2 0 0> <0 0 1> 4 2 JITTER FADE_DISTANCE 3 FADE_POWER 1.5 END_OBJECT\n");
    const Light_Extras *e = Frame.Light_Sources->Light_Extra;
    ASSERT_NE(e, nullptr);
    EXPECT_TRUE(e->Spot);
    Expect_Near(e->Point_At, {0, -1, 0});
    EXPECT_EQ(e->Radius, 20.0);
    EXPECT_EQ(e->Falloff, 30.0);
    EXPECT_NEAR(e->Cos_Radius, std::cos(20.0 * M_PI / 180), 1e-15);
    EXPECT_EQ(e->Concentration, 2.0);
    EXPECT_EQ(e->Size1, 4);
    EXPECT_EQ(e->Size2, 2);
    EXPECT_TRUE(e->Jitter);
    EXPECT_EQ(e->Fade_Distance, 3.0);
    EXPECT_EQ(e->Fade_Power, 1.5);
    // COLOUR stopped at SPOTLIGHT as at any statement.
    EXPECT_EQ(Frame.Light_Sources->Object_Colour->Red, 1.0);

    // Without the optional words: no concentration, no jitter; and a plain
    // light has no record at all.
    Free_Scene();
    Parse_Ok(std::string(Lamp) + "SPOTLIGHT POINT_AT <0 -1 0> RADIUS 0 FALLOFF 0 AREA_LIGHT <1 0 0> <0 1 0> 1 3 "
                                 "END_OBJECT\n" + Lamp + "END_OBJECT\n");
    EXPECT_EQ(Frame.Light_Sources->Light_Extra, nullptr);
    e = Frame.Light_Sources->Next_Light_Source->Light_Extra;
    EXPECT_EQ(e->Concentration, 0.0);
    EXPECT_FALSE(e->Jitter);
    EXPECT_EQ(e->Fade_Distance, 0.0);
}

// The cone's target is a point and the area's axes are directions: both
// follow the object's transformations in order, as the centre does, and a
// placed copy of a declared light is transformed on its own.
TEST_F(Addition_Blocks, LightRecordMovesWithItsObjectAndCopiesApart)
{
    Parse_Ok("DECLARE lamp = " + std::string(Lamp) +
             "SPOTLIGHT POINT_AT <1 0 0> RADIUS 10 FALLOFF 20 AREA_LIGHT <1 0 0> <0 0 2> 2 2\n"
             "  ROTATE <0 0 90> SCALE <2 2 2> TRANSLATE <0 0 5> END_OBJECT\n"
             "OBJECT lamp TRANSLATE <1 0 0> END_OBJECT\nOBJECT lamp END_OBJECT\n");
    const Object *unmoved = Frame.Light_Sources, *moved = unmoved->Next_Light_Source;
    ASSERT_NE(moved, nullptr);
    ASSERT_NE(moved->Light_Extra, unmoved->Light_Extra);
    // <1 0 0> turned 90 degrees about z is <0 1 0>, scaled <0 2 0>, moved.
    Expect_Near(unmoved->Light_Extra->Point_At, {0, 2, 5});
    Expect_Near(unmoved->Light_Extra->Axis1, {0, 2, 0});
    Expect_Near(unmoved->Light_Extra->Axis2, {0, 0, 4});
    Expect_Near(moved->Light_Extra->Point_At, {1, 2, 5});
    Expect_Near(moved->Light_Extra->Axis1, {0, 2, 0});
    Expect_Near(moved->Object_Center, {1, 0, 5});
}

// ANGLE sets the lengths of Right and Up for the picture's aspect when the
// block ends, wherever it stands in it; directions and handedness are kept.
TEST_F(Addition_Blocks, AngleIsAppliedWhenTheViewpointEnds)
{
    Frame.Screen_Width = 160;
    Frame.Screen_Height = 90;
    const std::string look = "LOCATION <0 2 -5> RIGHT <-1.3333 0 0> LOOK_AT <0 0 0> ";
    for (const std::string &text : {"VIEW_POINT ANGLE 90 " + look + "END_VIEW_POINT\n",
                                    "VIEW_POINT " + look + "ANGLE 90 END_VIEW_POINT\n",
                                    "DECLARE v = VIEW_POINT " + look + "ANGLE 90 END_VIEW_POINT\n"
                                    "VIEW_POINT v END_VIEW_POINT\n"}) {
        SCOPED_TRACE(text);
        Parse_Ok(text);
        const Viewpoint &v = Frame.View_Point;
        EXPECT_NEAR(VLength(v.Right), 2.0, 1e-12);
        EXPECT_NEAR(VLength(v.Up), 2.0 * 90 / 160, 1e-12);
        EXPECT_NEAR(VLength(v.Direction), 1.0, 1e-12);
        // Right-handed, as RIGHT <-1.3333 0 0> made it: Right points along -x.
        EXPECT_NEAR(v.Right.x, -2.0, 1e-12);
        EXPECT_GT(VDot(VCross(v.Direction, v.Up), v.Right), 0.0);
        Free_Scene();
    }
}

TEST_F(Addition_Blocks, LensAndBackground)
{
    Parse_Ok("VIEW_POINT LOCATION <0 0 -4> APERTURE 0.25 FOCAL_POINT <1 1 3> BLUR_SAMPLES 9 END_VIEW_POINT\n"
             "BACKGROUND COLOUR RED 0.25 BLUE 0.5 END_BACKGROUND\n");
    EXPECT_EQ(Frame.View_Point.Aperture, 0.25);
    EXPECT_TRUE(Frame.View_Point.Focal_Point_Given);
    Expect_Near(Frame.View_Point.Focal_Point, {1, 1, 3});
    EXPECT_EQ(Frame.View_Point.Blur_Samples, 9);
    EXPECT_EQ(Frame.Background_Colour.Red, 0.25);
    EXPECT_EQ(Frame.Background_Colour.Green, 0.0);
    EXPECT_EQ(Frame.Background_Colour.Blue, 0.5);
}

// The words compare as reserved words do in each case mode; declared, they
// are the identifiers they always were.
TEST_F(Addition_Blocks, WordsFollowTheCaseModeAndGiveWayToDeclarations)
{
    Parse_Ok("Background colour red 1 End_Background\n");
    EXPECT_EQ(Frame.Background_Colour.Red, 1.0);
    Free_Scene();
    // A colour ends where an addition may follow it: after a declared
    // colour, the next item of the top level.
    Parse_Ok("DECLARE Heaven = COLOUR BLUE 1\nBACKGROUND COLOUR Heaven END_BACKGROUND\n");
    EXPECT_EQ(Frame.Background_Colour.Blue, 1.0);
    Free_Scene();
    Parse_Ok("DECLARE Angle = VIEW_POINT LOCATION <0 0 -9> END_VIEW_POINT\nVIEW_POINT Angle END_VIEW_POINT\n");
    EXPECT_EQ(Frame.View_Point.Location.z, -9.0);
    EXPECT_EQ(Frame.View_Point.Angle, 0.0);
    Free_Scene();

    struct Case {
        std::string Text;
        std::string Err;
    } cases[] = {
        {"CASE_SENSITIVE_YES background COLOUR RED 1 END_BACKGROUND\n",
         "Error in file scene.dat line 0\nOBJECT expected but IDENTIFIER found instead\n"},
        {"DECLARE BACKGROUND = COLOUR RED 1\nBACKGROUND\n",
         "Error in file scene.dat line 1\nOBJECT expected but IDENTIFIER found instead\n"},
        {"DECLARE ANGLE = 40\nVIEW_POINT ANGLE END_VIEW_POINT\n",
         "Error in file scene.dat line 1\nIdentifier ANGLE is the wrong type\n"},
        {"DECLARE AREA_LIGHT = 1\n" + std::string(Lamp) + "AREA_LIGHT\n",
         "Error in file scene.dat line 1\nEND_OBJECT expected but IDENTIFIER found instead\n"},
        {"VIEW_POINT APERTURES 1 END_VIEW_POINT\n", "Error in file scene.dat line 0\nUndeclared identifier APERTURES\n"},
        // Where the word cannot stand, a colour reads it as the core does.
        {std::string(Lamp) + "COLOUR RED 1 BACKGROUND\n",
         "Error in file scene.dat line 0\nUndeclared identifier BACKGROUND\n"},
        {std::string(Lamp) + "TEXTURE COLOUR RED 1 AREA_LIGHT\n",
         "Error in file scene.dat line 0\nUndeclared identifier AREA_LIGHT\n"},
        {"OBJECT SPHERE <0 0 0> 1 COLOUR RED 1 END_BOX\n",
         "Error in file scene.dat line 0\nUndeclared identifier END_BOX\n"},
    };
    Expect_Parse_Failures(cases);
}

TEST_F(Addition_Blocks, Messages)
{
    auto at = [](int line, const std::string &message) {
        return "Error in file scene.dat line " + std::to_string(line) + "\n" + message + "\n";
    };
    const std::string lamp = Lamp;
    const std::string spot = lamp + "SPOTLIGHT POINT_AT <0 -1 0> ";
    struct Case {
        std::string Text;
        std::string Err;
    } cases[] = {
        {lamp + "SPOTLIGHT RADIUS 1", at(0, "POINT_AT expected but IDENTIFIER found instead")},
        {spot + "FALLOFF 1", at(0, "RADIUS expected but IDENTIFIER found instead")},
        {spot + "RADIUS 10 20", at(0, "FALLOFF expected but FLOAT found instead")},
        {spot + "RADIUS 30 FALLOFF 20", at(0, "SPOTLIGHT RADIUS must be from 0 to FALLOFF")},
        {spot + "RADIUS -1 FALLOFF 20", at(0, "SPOTLIGHT RADIUS must be from 0 to FALLOFF")},
        {spot + "RADIUS 10 FALLOFF 20 CONCENTRATION -1", at(0, "CONCENTRATION must not be negative")},
        {lamp + "TRANSLATE <0 -1 0> SPOTLIGHT POINT_AT <0 -1 0>", at(0, "POINT_AT point is the centre of the light")},
        {lamp + "AREA_LIGHT <1 0 0> <0 1 0> 0 2", at(0, "AREA_LIGHT sizes must be whole numbers of at least 1")},
        {lamp + "AREA_LIGHT <1 0 0> <0 1 0> 2 2.5", at(0, "AREA_LIGHT sizes must be whole numbers of at least 1")},
        {lamp + "AREA_LIGHT <1 0 0> <0 1 0> 65 64", at(0, "AREA_LIGHT has more than 4096 samples")},
        {lamp + "AREA_LIGHT <1 0 0> 2 2", at(0, "< expected but FLOAT found instead")},
        {lamp + "FADE_DISTANCE 0", at(0, "FADE_DISTANCE must be above 0")},
        {"VIEW_POINT ANGLE 0", at(0, "ANGLE must be above 0 and below 180 degrees")},
        {"VIEW_POINT ANGLE 180", at(0, "ANGLE must be above 0 and below 180 degrees")},
        {"VIEW_POINT APERTURE -0.1", at(0, "APERTURE must not be negative")},
        {"VIEW_POINT BLUR_SAMPLES 0", at(0, "BLUR_SAMPLES must be a whole number from 1 to 4096")},
        {"VIEW_POINT APERTURE 0.1 FOCAL_POINT <0 0 -1>\nEND_VIEW_POINT", at(1, "FOCAL_POINT must lie in front of the camera")},
        {"VIEW_POINT APERTURE 0.1 RIGHT <0 0 0> END_VIEW_POINT",
         at(0, "APERTURE needs DIRECTION, RIGHT and UP of some length")},
        {"BACKGROUND COLOUR RED 1 END_FOG", at(0, "END_BACKGROUND expected but END_FOG found instead")},
        {"BACKGROUND RED 1", at(0, "END_BACKGROUND expected but RED found instead")},
    };
    for (Case &c : cases)
        c.Text += "\n";
    Expect_Parse_Failures(cases);
}

} // namespace
