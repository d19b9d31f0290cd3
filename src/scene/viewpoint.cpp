/*
 * Creates, copies, moves and sizes the camera record. Init_Viewpoint installs the method table,
 * through which a viewpoint can be copied and transformed like any other scene item. Rotation and
 * scaling each build a matrix and share one routine to apply it. Apply_View_Angle measures
 * Direction as it stands, so transformations made before the call affect its result.
 */
#include "scene/viewpoint.h"

#include <cmath>
#include <numbers>

#include "scene/arena.h"
#include "scene/matrices.h"
#include "scene/vector.h"

// A viewpoint is never intersected or tested, so those slots stay empty.
const Method_Table Viewpoint_Methods = {
    .Copy_Method = Copy_Viewpoint,
    .Translate_Method = Translate_Viewpoint,
    .Rotate_Method = Rotate_Viewpoint,
    .Scale_Method = Scale_Viewpoint,
};

void Init_Viewpoint(Viewpoint *viewpoint)
{
    viewpoint->Methods = &Viewpoint_Methods;
    viewpoint->Type = VIEWPOINT_TYPE;
    viewpoint->Next_Object = nullptr;
    viewpoint->Location = {0.0, 0.0, 0.0};
    viewpoint->Direction = {0.0, 0.0, 1.0};
    viewpoint->Up = {0.0, 1.0, 0.0};
    viewpoint->Right = {1.0, 0.0, 0.0};
    viewpoint->Sky = {0.0, 1.0, 0.0};
    // Zero stands for no angle given; Apply_View_Angle then leaves Right and Up alone.
    viewpoint->Angle = 0.0;
    viewpoint->Aperture = 0.0;
    viewpoint->Focal_Point = {0.0, 0.0, 0.0};
    viewpoint->Focal_Point_Given = false;
    viewpoint->Blur_Samples = DEFAULT_BLUR_SAMPLES;
}

Viewpoint *Get_Viewpoint()
{
    Viewpoint *viewpoint = Allocate_Record<Viewpoint>("Cannot allocate viewpoint");
    Init_Viewpoint(viewpoint);
    return viewpoint;
}

Item *Copy_Viewpoint(Item *item)
{
    Viewpoint *source = static_cast<Viewpoint *>(item);
    // Starting from a fresh record gives the copy its own method table and a null Next_Object, so
    // it is not linked into the source's list.
    Viewpoint *copy = Get_Viewpoint();
    copy->Location = source->Location;
    copy->Direction = source->Direction;
    copy->Up = source->Up;
    copy->Right = source->Right;
    copy->Angle = source->Angle;
    copy->Aperture = source->Aperture;
    copy->Focal_Point = source->Focal_Point;
    copy->Focal_Point_Given = source->Focal_Point_Given;
    copy->Blur_Samples = source->Blur_Samples;
    return copy;
}

void Translate_Viewpoint(Item *item, const Vector &v)
{
    Viewpoint *viewpoint = static_cast<Viewpoint *>(item);
    // Only Location shifts: the other vectors are directions and do not depend on where the camera
    // stands.
    viewpoint->Location = VAdd(viewpoint->Location, v);
}

// Location and the direction vectors get the same treatment, so t must be a pure rotation or
// scaling.
static void Transform_Viewpoint(Viewpoint *viewpoint, const Transformation &t)
{
    MTransformVector(viewpoint->Location, viewpoint->Location, t);
    MTransformVector(viewpoint->Direction, viewpoint->Direction, t);
    MTransformVector(viewpoint->Up, viewpoint->Up, t);
    MTransformVector(viewpoint->Right, viewpoint->Right, t);
}

void Rotate_Viewpoint(Item *item, const Vector &v)
{
    Transformation t;
    Get_Rotation_Transformation(t, v);
    Transform_Viewpoint(static_cast<Viewpoint *>(item), t);
}

void Scale_Viewpoint(Item *item, const Vector &v)
{
    Transformation t;
    Get_Scaling_Transformation(t, v);
    Transform_Viewpoint(static_cast<Viewpoint *>(item), t);
}

// A vector of length zero has no direction to keep and stays as it is.
static Vector Scaled_To(const Vector &v, double length)
{
    double now = VLength(v);
    return now == 0.0 ? v : VScale(v, length / now);
}

void Apply_View_Angle(Viewpoint *viewpoint, int width, int height)
{
    if (viewpoint->Angle == 0.0)
        return;
    // Dividing by 360 rather than 180 halves the angle while turning it into radians. With Angle
    // 90 and a Direction of length 1, the tangent is 1 and Right gets length 2; an 800 by 600
    // picture then gives Up 2 * 600 / 800 = 1.5.
    double right = 2.0 * VLength(viewpoint->Direction) * std::tan(viewpoint->Angle * (std::numbers::pi / 360.0));
    viewpoint->Right = Scaled_To(viewpoint->Right, right);
    // Without a picture there is no aspect to follow.
    if (width > 0 && height > 0)
        viewpoint->Up = Scaled_To(viewpoint->Up, right * height / width);
}
