// The camera's field of view and lens, and the scene's background.
#include "language/additions_parse.h"
#include "language/parse.h"
#include "scene/vector.h"
#include "scene/viewpoint.h"

namespace {

// The limit is also spelled out in the BLUR_SAMPLES message below, so the two must change
// together.
constexpr int MOST_BLUR_SAMPLES = 4096;

} // namespace

bool Parse_Camera_Statement(Viewpoint *viewpoint)
{
    if (Addition_Word("ANGLE")) {
        double a = Parse_Float();
        // Put as a negated range so that a value that is not a number fails as well.
        if (!(a > 0.0 && a < 180.0))
            Error("ANGLE must be above 0 and below 180 degrees\n");
        // Only stored here: Finish_Viewpoint applies it at the end of the block, so ANGLE may
        // stand before or after the camera vectors.
        viewpoint->Angle = a;
    } else if (Addition_Word("APERTURE")) {
        double r = Parse_Float();
        if (!(r >= 0.0))
            Error("APERTURE must not be negative\n");
        viewpoint->Aperture = r;
    } else if (Addition_Word("FOCAL_POINT")) {
        Parse_Vector(viewpoint->Focal_Point);
        viewpoint->Focal_Point_Given = true;
    } else if (Addition_Word("BLUR_SAMPLES")) {
        viewpoint->Blur_Samples =
            Parse_Count("BLUR_SAMPLES must be a whole number from 1 to 4096\n", 1, MOST_BLUR_SAMPLES);
    } else {
        return false;
    }
    return true;
}

void Finish_Viewpoint(Viewpoint *viewpoint)
{
    Apply_View_Angle(viewpoint, Parsing_Frame_Ptr->Screen_Width, Parsing_Frame_Ptr->Screen_Height);
    // Without an aperture the focal point goes unchecked, even one behind the camera.
    if (viewpoint->Aperture == 0.0)
        return;
    // The lens lies in the plane of Right and Up, and focuses on a plane
    // facing Direction in front of the camera.
    if (VLength(viewpoint->Right) == 0.0 || VLength(viewpoint->Up) == 0.0 || VLength(viewpoint->Direction) == 0.0)
        Error("APERTURE needs DIRECTION, RIGHT and UP of some length\n");
    // The default is the tip of Direction: Location <0 0 -5> and Direction <0 0 2> give <0 0 -3>,
    // and the product tested below is 4. A point level with the lens gives 0 and is refused.
    Vector focal_point = viewpoint->Focal_Point_Given ? viewpoint->Focal_Point
                                                      : VAdd(viewpoint->Location, viewpoint->Direction);
    if (!(VDot(VSub(focal_point, viewpoint->Location), viewpoint->Direction) > 0.0))
        Error("FOCAL_POINT must lie in front of the camera\n");
}

bool Top_Level_Word() { return Addition_Word("BACKGROUND"); }

// END_BACKGROUND is an identifier to the tokenizer, so Parse_Colour is handed a test that
// recognises it as the colour's end.
void Parse_Background()
{
    for (;;) {
        Get_Token();
        if (Token.Token_Id == COLOR_TOKEN)
            Parse_Colour(Parsing_Frame_Ptr->Background_Colour, [] { return Addition_Word("END_BACKGROUND"); });
        else if (Word_Is("END_BACKGROUND"))
            return;
        else
            Parse_Error_Word("END_BACKGROUND");
    }
}
