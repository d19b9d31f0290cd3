// The camera record and its operations.
#pragma once

#include "scene/frame.h"

extern const Method_Table Viewpoint_Methods;

// Rays per primary sample of a camera with an aperture, unless given.
constexpr int DEFAULT_BLUR_SAMPLES = 16;

// Location <0,0,0>, Direction <0,0,1>, Up <0,1,0>, Right <1,0,0>, Sky <0,1,0>;
// no field of view, a pinhole lens.
void Init_Viewpoint(Viewpoint *viewpoint);
Viewpoint *Get_Viewpoint();
// Sky is not carried over: the copy has the default.
Item *Copy_Viewpoint(Item *viewpoint);
void Translate_Viewpoint(Item *viewpoint, const Vector &v);
// Rotation and scaling move Location about the origin along with the
// direction vectors; Sky stays as it is.
void Rotate_Viewpoint(Item *viewpoint, const Vector &v);
void Scale_Viewpoint(Item *viewpoint, const Vector &v);

// A field of view given (Angle, in degrees): |Right| = 2 |Direction|
// tan(Angle / 2) and |Up| = |Right| height / width, keeping the directions
// of both and so the camera's handedness. Nothing else changes.
void Apply_View_Angle(Viewpoint *viewpoint, int width, int height);
