// The camera record and its operations.
#pragma once

#include "scene/frame.h"

extern const Method_Table Viewpoint_Methods;

// Location <0,0,0>, Direction <0,0,1>, Up <0,1,0>, Right <1,0,0>, Sky <0,1,0>.
void Init_Viewpoint(Viewpoint *viewpoint);
Viewpoint *Get_Viewpoint();
// Sky is not carried over: the copy has the default.
Item *Copy_Viewpoint(Item *viewpoint);
void Translate_Viewpoint(Item *viewpoint, const Vector &v);
// Rotation and scaling move Location about the origin along with the
// direction vectors; Sky stays as it is.
void Rotate_Viewpoint(Item *viewpoint, const Vector &v);
void Scale_Viewpoint(Item *viewpoint, const Vector &v);
