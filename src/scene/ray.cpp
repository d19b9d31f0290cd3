/*
 * Precomputes a ray's coordinate products and keeps its stack of refracting textures, with
 * Containing_Index at the top entry and -1 when empty.
 */
#include "scene/ray.h"

#include <cstdio>

#include "driver/error.h"
#include "textures/texture.h"

// The products are a snapshot, so call this again after changing Initial or Direction.
void Make_Ray(Ray *ray)
{
    const Vector &p = ray->Initial;
    const Vector &d = ray->Direction;
    ray->Initial_2 = {p.x * p.x, p.y * p.y, p.z * p.z};
    ray->Direction_2 = {d.x * d.x, d.y * d.y, d.z * d.z};
    ray->Initial_Direction = {p.x * d.x, p.y * d.y, p.z * d.z};
    ray->Mixed_Initial_Initial = {p.x * p.y, p.x * p.z, p.y * p.z};
    ray->Mixed_Dir_Dir = {d.x * d.y, d.x * d.z, d.y * d.z};
    // Sums both cross products per axis pair: p = (1, 2, 3), d = (4, 5, 6) gives (13, 18, 27).
    ray->Mixed_Init_Dir = {p.y * d.x + p.x * d.y, p.z * d.x + p.x * d.z, p.z * d.y + p.y * d.z};
    ray->Quadric_Constants_Cached = 1;
}

void Copy_Ray_Containers(Ray *dest, Ray *source)
{
    dest->Containing_Index = source->Containing_Index;
    if (dest->Containing_Index >= MAX_CONTAINING_OBJECTS) {
        Error_Print("ERROR - Containing Index too high\n");
        Fatal(1, true);
    }
    for (int i = 0; i < MAX_CONTAINING_OBJECTS; i++) {
        dest->Containing_Textures[i] = source->Containing_Textures[i];
        dest->Containing_IORs[i] = source->Containing_IORs[i];
    }
}

void Ray_Enter(Ray *ray, Texture *texture)
{
    // Incrementing first puts the first texture in slot 0; the check must precede the writes.
    int index = ++ray->Containing_Index;
    if (index >= MAX_CONTAINING_OBJECTS) {
        Error_Print("Too many nested refracting objects\n");
        Fatal(1, true);
    }
    ray->Containing_Textures[index] = texture;
    ray->Containing_IORs[index] = texture->Index_Of_Refraction;
}

void Ray_Exit(Ray *ray)
{
    // Leaving the last texture takes 0 to -1, which is allowed.
    if (--ray->Containing_Index < -1) {
        Error_Print("Too many exits from refractions\n");
        Fatal(1, true);
    }
}
