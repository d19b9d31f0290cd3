// What a light source may be beyond a point of light: a spotlight's cone,
// an area of point samples that casts soft shadows, and fading with
// distance. An object carries these (Light_Extra) only once one of them is
// given; they move, turn and scale with the object, and are used only when
// the object is a light source.
#pragma once

#include "scene/frame.h"

struct Light_Extras {
    // Spotlight: full light within Radius degrees of the axis from the
    // light's centre to Point_At, none beyond Falloff degrees, a smooth step
    // between, all times cos(angle)^Concentration.
    bool Spot;
    Vector Point_At;
    double Radius, Falloff;
    // The cosines of the two angles; below -1 for an angle of 180 or more,
    // which takes in every direction.
    double Cos_Radius, Cos_Falloff;
    double Concentration;
    // Area light: Size1 x Size2 samples over the rectangle spanned by the
    // axes, centred on the light; each sits at the centre of its cell, or
    // anywhere in it with Jitter. 1 x 1 is the point light.
    Vector Axis1, Axis2;
    int Size1, Size2;
    bool Jitter;
    // Fading: the colour times 2 / (1 + (distance / Fade_Distance) ^
    // Fade_Power); none while Fade_Distance is 0.
    double Fade_Distance, Fade_Power;
};

// The object's record, made (a plain point light) when it has none yet.
Light_Extras *Light_Extras_Of(Object *object);
// The copied object's record becomes a copy of its own, so transforming
// one object leaves the other alone.
void Copy_Light_Extras(Object *copy);
// The object's transformations, applied to the points and axes of its
// record as to the light's centre.
void Translate_Light_Extras(Object *object, const Vector &v);
void Rotate_Light_Extras(Object *object, const Transformation &rotation);
void Scale_Light_Extras(Object *object, const Vector &v);
