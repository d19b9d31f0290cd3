// Shading: the colour seen at a hit, from its texture layers, the lights,
// shadow rays, reflected and refracted rays, and fog.
#pragma once

#include "scene/frame.h"

// With shadow false: clears colour and sets it to the colour seen at the
// hit along ray. With shadow true: filters the light colour held in colour
// by the surface (ray is not used and may be null).
void Determine_Surface_Colour(Intersection *hit, Colour &colour, Ray *ray, bool shadow);
// Whether the surface at the hit lets no light through a shadow ray,
// whatever light reaches it (Determine_Surface_Colour for a shadow ray then
// gives black).
bool Surface_Opaque(Intersection *hit);

// The terms each light adds there (after its shadow test). view is the
// viewing ray's direction, light the unit direction towards the light.
void Phong_Highlight(Texture *texture, const Vector &view, const Vector &normal, const Vector &light,
                     const Colour &layer_colour, const Colour &light_colour, Colour &result);
// reverse_view is the negated viewing direction.
void Specular_Highlight(Texture *texture, const Vector &reverse_view, const Vector &normal,
                        const Vector &light, const Colour &layer_colour, const Colour &light_colour,
                        Colour &result);
// Draws one value from the program's random sequence on every call.
void Diffuse_Term(Texture *texture, const Vector &normal, const Vector &light,
                  const Colour &layer_colour, const Colour &light_colour, Colour &result,
                  double attenuation);

void Reflect(Texture *texture, const Vector &point, Ray *ray, const Vector &normal, Colour &result);
// With a normal: the refracted ray, weighted by the texture's Refraction.
// Without (normal null): the ray straight through, unweighted.
void Refract(Texture *texture, const Vector &point, Ray *ray, const Vector *normal, Colour &result);

void Fog(double depth, const Colour &fog_colour, double fog_distance, Colour &colour);
