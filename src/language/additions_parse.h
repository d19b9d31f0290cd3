// The statements that light sources, the camera and the scene take beyond
// the core language. Their words are not reserved: they reach the parser as
// identifiers and are taken as these words only where undeclared
// (Addition_Word), so a scene that declares them keeps its meaning.
#pragma once

#include "scene/frame.h"

// In an object block, the current token being a statement's first word:
// SPOTLIGHT, AREA_LIGHT, FADE_DISTANCE or FADE_POWER, read into the
// object's light record; false (nothing read) for any other word.
bool Parse_Light_Statement(Object *object);
// Whether the current token begins such a statement (an undeclared
// AREA_LIGHT, FADE_DISTANCE or FADE_POWER; SPOTLIGHT is reserved).
bool Light_Statement_Word();

// In a VIEW_POINT block: ANGLE, APERTURE, FOCAL_POINT or BLUR_SAMPLES;
// false (nothing read) for any other word.
bool Parse_Camera_Statement(Viewpoint *viewpoint);
// At the end of a VIEW_POINT block: the field of view applied for the
// picture's size, and a camera with an aperture checked.
void Finish_Viewpoint(Viewpoint *viewpoint);

// Whether the current token is an undeclared BACKGROUND, the one addition
// at the top level.
bool Top_Level_Word();
// At the top level, after BACKGROUND: COLOUR statements up to
// END_BACKGROUND.
void Parse_Background();

// A number that must be a whole one from least to most; Error(message)
// otherwise.
int Parse_Count(const char *message, int least, int most);
