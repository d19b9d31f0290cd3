// SPOTLIGHT, AREA_LIGHT and fading, in the block of a light source.
#include <cmath>
#include <numbers>

#include "language/additions_parse.h"
#include "language/parse.h"
#include "scene/light_source.h"
#include "scene/vector.h"

namespace {

// The largest grid of an area light: its samples' shadow rays are most of
// a render's rays.
constexpr int MOST_AREA_SAMPLES = 4096;

// Below -1 for 180 degrees or more: a cone that takes in every direction
// even when rounding puts a cosine a hair under -1.
double Cone_Cosine(double degrees) { return degrees >= 180.0 ? -2.0 : std::cos(degrees * (std::numbers::pi / 180.0)); }

// After SPOTLIGHT: POINT_AT <p> RADIUS a FALLOFF b [CONCENTRATION c].
void Parse_Spotlight(Object *object)
{
    Light_Extras &e = *Light_Extras_Of(object);
    Get_Token();
    if (Token.Token_Id != POINT_AT_TOKEN)
        Parse_Error(POINT_AT_TOKEN);
    Parse_Vector(e.Point_At);
    if (VLength(VSub(e.Point_At, object->Object_Center)) == 0.0)
        Error("POINT_AT point is the centre of the light\n");
    Get_Token();
    if (!Word_Is("RADIUS"))
        Parse_Error_Word("RADIUS");
    e.Radius = Parse_Float();
    Get_Token();
    if (!Word_Is("FALLOFF"))
        Parse_Error_Word("FALLOFF");
    e.Falloff = Parse_Float();
    if (!(e.Radius >= 0.0 && e.Radius <= e.Falloff))
        Error("SPOTLIGHT RADIUS must be from 0 to FALLOFF\n");
    Get_Token();
    e.Concentration = 0.0;
    if (Token.Token_Id == CONCENTRATION_TOKEN) {
        e.Concentration = Parse_Float();
        if (!(e.Concentration >= 0.0))
            Error("CONCENTRATION must not be negative\n");
    } else {
        Unget_Token();
    }
    e.Spot = true;
    e.Cos_Radius = Cone_Cosine(e.Radius);
    e.Cos_Falloff = Cone_Cosine(e.Falloff);
}

// After AREA_LIGHT: <axis1> <axis2> n1 n2 [JITTER].
void Parse_Area_Light(Object *object)
{
    Light_Extras &e = *Light_Extras_Of(object);
    Parse_Vector(e.Axis1);
    Parse_Vector(e.Axis2);
    const char *sizes = "AREA_LIGHT sizes must be whole numbers of at least 1\n";
    e.Size1 = Parse_Count(sizes, 1, MOST_AREA_SAMPLES);
    e.Size2 = Parse_Count(sizes, 1, MOST_AREA_SAMPLES);
    if (e.Size1 * e.Size2 > MOST_AREA_SAMPLES)
        Error("AREA_LIGHT has more than 4096 samples\n");
    Get_Token();
    e.Jitter = Addition_Word("JITTER");
    if (!e.Jitter)
        Unget_Token();
}

} // namespace

bool Light_Statement_Word()
{
    return Addition_Word("AREA_LIGHT") || Addition_Word("FADE_DISTANCE") || Addition_Word("FADE_POWER");
}

bool Parse_Light_Statement(Object *object)
{
    if (Token.Token_Id == SPOTLIGHT_TOKEN) {
        Parse_Spotlight(object);
    } else if (Addition_Word("AREA_LIGHT")) {
        Parse_Area_Light(object);
    } else if (Addition_Word("FADE_DISTANCE")) {
        double d = Parse_Float();
        if (!(d > 0.0))
            Error("FADE_DISTANCE must be above 0\n");
        Light_Extras_Of(object)->Fade_Distance = d;
    } else if (Addition_Word("FADE_POWER")) {
        Light_Extras_Of(object)->Fade_Power = Parse_Float();
    } else {
        return false;
    }
    return true;
}

int Parse_Count(const char *message, int least, int most)
{
    double value = Parse_Float();
    if (!(value >= least && value <= most && value == std::floor(value)))
        Error(message);
    return int(value);
}
