#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <string>

#include "driver/globals.h"
#include "language/parse.h"
#include "language/scene_files.h"
#include "shapes/bezier.h"
#include "shapes/poly.h"
#include "shapes/sphere.h"
#include "textures/texture.h"

namespace {

class Expressions : public Scene_Files {};

constexpr double Pi = 3.14159265358979323846;

// The value the scene's last declaration holds.
double Last_Declared() { return *static_cast<double *>(Constants[Number_Of_Constants].Data); }

// Each scene ends with the declaration of v; its value must be the same
// arithmetic written out here, to the last bit (so the order of every
// operation counts).
TEST_F(Expressions, ComputeWhatTheSameArithmeticGivesByHand)
{
    struct Case {
        const char *Text;
        double Value;
    } cases[] = {
        {"DECLARE v = (1 + 2 * 3)", 1.0 + 2.0 * 3.0},
        {"DECLARE v = ((1 + 2) * 3)", (1.0 + 2.0) * 3.0},
        // Left to right: (0.1 + 0.2) + 0.3 differs from 0.1 + (0.2 + 0.3).
        {"DECLARE v = (0.1 + 0.2 + 0.3)", (0.1 + 0.2) + 0.3},
        {"DECLARE v = (1 - 0.3 - 0.3)", (1.0 - 0.3) - 0.3},
        {"DECLARE v = (2 / 3 / 7)", (2.0 / 3.0) / 7.0},
        {"DECLARE v = (2 / 3 * 7)", (2.0 / 3.0) * 7.0},
        {"DECLARE v = (1 + 2 / 3 - 4 * 5)", (1.0 + 2.0 / 3.0) - 4.0 * 5.0},
        {"DECLARE v = (-2 * -3 - -1)", (-2.0 * -3.0) - -1.0},
        {"DECLARE v = (- - 2 + +1)", 2.0 + 1.0},
        {"DECLARE v = -(1 / 3)", (1.0 / 3.0) * -1.0},
        {"DECLARE v = (((((0.7)))))", 0.7},
        {"DECLARE v = ( 1 /* a comment */ + { another } 2 // to the end of the line\n )", 3.0},
        {"DECLARE v = (sin(0.5))", std::sin(0.5)},
        {"DECLARE v = (cos(0.5))", std::cos(0.5)},
        {"DECLARE v = (tan(0.5))", std::tan(0.5)},
        {"DECLARE v = (asin(0.3))", std::asin(0.3)},
        {"DECLARE v = (acos(-1))", std::acos(-1.0)},
        {"DECLARE v = (atan(2))", std::atan(2.0)},
        {"DECLARE v = (atan2(1, -2))", std::atan2(1.0, -2.0)},
        {"DECLARE v = (sqrt(2))", std::sqrt(2.0)},
        {"DECLARE v = (pow(2, 0.5))", std::pow(2.0, 0.5)},
        {"DECLARE v = (pow(-2, 3))", -8.0},
        {"DECLARE v = (exp(1.5))", std::exp(1.5)},
        {"DECLARE v = (log(10))", std::log(10.0)},
        {"DECLARE v = (abs(-3.5))", 3.5},
        {"DECLARE v = (floor(-1.5) + ceil(-1.5) * 10)", -2.0 + -1.0 * 10.0},
        {"DECLARE v = (min(3, -2) * 10 + max(3, -2))", -2.0 * 10.0 + 3.0},
        {"DECLARE v = (radians(30))", 30.0 * Pi / 180.0},
        {"DECLARE v = (degrees(1))", 1.0 * 180.0 / Pi},
        {"DECLARE v = (2 * pi)", 2.0 * Pi},
        {"DECLARE v = (sqrt(pow(3, 2) + pow(4, 2)))", std::sqrt(std::pow(3.0, 2.0) + std::pow(4.0, 2.0))},
        // Function words and pi match as reserved words do: without regard
        // to case by default.
        {"DECLARE v = (SIN(0.5) + Pi)", std::sin(0.5) + Pi},
        {"DECLARE a = 3 DECLARE v = (a * a - a / 2)", 3.0 * 3.0 - 3.0 / 2.0},
        {"DECLARE v = CLOCK", 0.25},
        {"DECLARE v = (CLOCK * 360)", 0.25 * 360.0},
        {"DECLARE v = -clock", 0.25 * -1.0},
        // In parentheses a redefinition reads the value before: 20, then 19.
        {"DECLARE v = 2 DECLARE v = (v * 10) DECLARE v = -(1 - v)", (1.0 - 2.0 * 10.0) * -1.0},
        // Without them, as ever, the new value starts empty: -0.
        {"DECLARE v = 4 DECLARE v = -v", 0.0 * -1.0},
        // A scene that declares one of the words keeps its own.
        {"DECLARE pi = 3 DECLARE v = (pi)", 3.0},
        {"DECLARE CLOCK = 0.5 DECLARE v = (CLOCK + 1)", 1.5},
        {"DECLARE sin = 4 DECLARE v = (sin)", 4.0},
    };
    for (const Case &c : cases) {
        Clock_Value = 0.25;
        Outcome o = Parse_Text(std::string(c.Text) + "\n");
        ASSERT_FALSE(o.Fatal) << c.Text << "\n" << o.Err;
        EXPECT_EQ(std::bit_cast<std::uint64_t>(Last_Declared()), std::bit_cast<std::uint64_t>(c.Value))
            << c.Text << ": " << Last_Declared() << " instead of " << c.Value;
        Free_Scene();
    }
}

// Every place that reads a number takes an expression, also the blocks that
// look at a token to see whether a number comes.
TEST_F(Expressions, StandWhereverANumberIsRead)
{
    std::string net;
    for (int i = 0; i < 16; i++)
        net += "<" + std::to_string(i % 4) + " " + std::to_string(i / 4) + " 0> ";
    Clock_Value = 0.5;
    Outcome o = Parse_Text("OBJECT SPHERE <(1 / 4) -(CLOCK) 0> (sqrt(2) / 2) END_SPHERE\n"
                           "  TEXTURE (0.125 * 2) COLOUR RED (CLOCK / 2) END_TEXTURE END_OBJECT\n"
                           "OBJECT POLY (1 + 1) <1 0 0 0 0 0 0 0 0 (-1)> END_POLY END_OBJECT\n"
                           "OBJECT BICUBIC_PATCH (2 - 1) 3 3 " + net + " END_BICUBIC END_OBJECT\n"
                           "FOG (CLOCK * 100) COLOUR RED 1 END_FOG\n");
    ASSERT_FALSE(o.Fatal) << o.Err;
    EXPECT_EQ(Frame.Fog_Distance, 50.0);
    // Objects are in the reverse of their order in the file.
    Object *patch = static_cast<Object *>(Frame.Objects);
    EXPECT_EQ(static_cast<Bicubic_Patch *>(patch->Shape)->Patch_Type, 1);
    Object *poly = static_cast<Object *>(patch->Next_Object);
    EXPECT_EQ(static_cast<Poly *>(poly->Shape)->Order, 2);
    EXPECT_EQ(static_cast<Poly *>(poly->Shape)->Coefficients.back(), -1.0);
    auto *ball = static_cast<Object_Core *>(poly->Next_Object);
    Sphere *sphere = static_cast<Sphere *>(ball->Shape);
    EXPECT_EQ(sphere->Center.x, 0.25);
    EXPECT_EQ(sphere->Center.y, -0.5);
    EXPECT_EQ(sphere->Radius, std::sqrt(2.0) / 2.0);
    EXPECT_EQ(ball->Object_Texture->Randomness, 0.25);
    EXPECT_EQ(ball->Object_Texture->Colour1->Red, 0.25);
}

TEST_F(Expressions, ErrorsAreParseErrors)
{
    std::string deep = "DECLARE v = ";
    for (int i = 0; i < 1001; i++)
        deep += "(";
    struct Case {
        std::string Text;
        std::string Err;
    } cases[] = {
        {"DECLARE v = (1 /\n(2 - 2))\n", "Error in file scene.dat line 1\nDivision by zero\n"},
        {"DECLARE v = (sqrt(-1))\n", "Error in file scene.dat line 0\nDomain error in sqrt\n"},
        {"DECLARE v = (log(0))\n", "Error in file scene.dat line 0\nDomain error in log\n"},
        {"DECLARE v = (asin(1.5))\n", "Error in file scene.dat line 0\nDomain error in asin\n"},
        {"DECLARE v = (acos(-2))\n", "Error in file scene.dat line 0\nDomain error in acos\n"},
        {"DECLARE v = (pow(-8, 1 / 3))\n", "Error in file scene.dat line 0\nDomain error in pow\n"},
        {"DECLARE v = (pow(0, -1))\n", "Error in file scene.dat line 0\nDomain error in pow\n"},
        {"DECLARE v = (exp(1000))\n", "Error in file scene.dat line 0\nNumber out of range in expression\n"},
        {"DECLARE v = (1e300 * 1e300)\n", "Error in file scene.dat line 0\nNumber out of range in expression\n"},
        {"DECLARE v = (cosh(1))\n", "Error in file scene.dat line 0\nUnknown function cosh\n"},
        // An unknown name is reported at its own place, although the token
        // after it was read to tell it from a function.
        {"DECLARE v = (Missing\n+ 1)\n", "Error in file scene.dat line 0\nUndeclared identifier Missing\n"},
        {"DECLARE c = <1 2 3> DECLARE v = (c + 1)\n", "Error in file scene.dat line 0\nIdentifier c is the wrong type\n"},
        // A new identifier is not declared until its value is complete.
        {"DECLARE v = (v + 1)\n", "Error in file scene.dat line 0\nUndeclared identifier v\n"},
        {"DECLARE v = (1 + 2\n", "Error in file scene.dat line 0\n) expected but End of File found instead\n"},
        {"DECLARE v = (1 2)\n", "Error in file scene.dat line 0\n) expected but FLOAT found instead\n"},
        {"DECLARE v = (1 < 2)\n", "Error in file scene.dat line 0\n) expected but < found instead\n"},
        {"DECLARE v = (pow(2 3))\n", "Error in file scene.dat line 0\n, expected but FLOAT found instead\n"},
        {"DECLARE v = (sin(1, 2))\n", "Error in file scene.dat line 0\n) expected but , found instead\n"},
        {"DECLARE v = (sin 1)\n", "Error in file scene.dat line 0\n( expected but FLOAT found instead\n"},
        {"DECLARE v = (1 + )\n", "Error in file scene.dat line 0\nFLOAT expected but ) found instead\n"},
        {"DECLARE v = ()\n", "Error in file scene.dat line 0\nFLOAT expected but ) found instead\n"},
        // The tokenizer reads 1e+5 as 1e, "+" and 5, and 2e3-4 as a number
        // of which only 2e3 counts.
        {"DECLARE v = (1e+5)\n", "Error in file scene.dat line 0\nMalformed number 1e in expression\n"},
        {"DECLARE v = (2e3-4)\n", "Error in file scene.dat line 0\nMalformed number 2e3-4 in expression\n"},
        // (past 1000 tokens: one progress dot first)
        {deep + "1\n", ".Error in file scene.dat line 0\nExpression nested too deeply\n"},
        // Where no number can stand, "(" gets the message it always got.
        {"(1)\n", "Error in file scene.dat line 0\nOBJECT expected but ( found instead\n"},
        {"OBJECT SPHERE <0 0 0> 1 (2) END_SPHERE END_OBJECT\n",
         "Error in file scene.dat line 0\nEND_SPHERE expected but ( found instead\n"},
        {"DECLARE v = - - (1)\n", "Error in file scene.dat line 0\nFLOAT expected but - found instead\n"},
        // A declared word keeps its meaning, also where only the word fits.
        {"DECLARE CLOCK = <1 2 3> DECLARE v = -CLOCK\n",
         "Error in file scene.dat line 0\nIdentifier CLOCK is the wrong type\n"},
        // Case sensitive, the words match only as the table writes them
        // (the mode stays for the cases after these).
        {"CASE_SENSITIVE_YES DECLARE v = (SIN(1))\n", "Error in file scene.dat line 0\nUnknown function SIN\n"},
        {"CASE_SENSITIVE_YES DECLARE v = clock\n",
         "Error in file scene.dat line 0\nOBJECT expected but IDENTIFIER found instead\n"},
    };
    Expect_Parse_Failures(cases);
}

} // namespace
