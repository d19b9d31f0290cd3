// Ray operations: the quadric products and the stack of refracting
// objects the ray is inside.
#pragma once

#include "scene/frame.h"

// Fills the six product vectors and sets Quadric_Constants_Cached.
void Make_Ray(Ray *ray);
// The ray is inside nothing.
inline void Initialize_Ray_Containers(Ray *ray) { ray->Containing_Index = -1; }
void Copy_Ray_Containers(Ray *dest, Ray *source);
// Push texture and its index of refraction; the eleventh level is fatal.
void Ray_Enter(Ray *ray, Texture *texture);
// Pop one level; popping an empty stack is fatal.
void Ray_Exit(Ray *ray);
