// Picture maps: image maps (colour pattern), bump and gouge maps (normal
// patterns) and material maps. The colour and normal forms take the point
// already in texture space, as the other patterns do; the texture and its
// picture are only read.
#pragma once

#include "textures/texture.h"

struct Image;

// Projects the point onto the picture. Returns false when the point lies
// outside it (a ONCE map, or a point the projection cannot place); otherwise
// sets u and v, which then satisfy 0 <= u < Pixel_Width, 0 <= v < Pixel_Height.
bool map(double x, double y, double z, Texture *texture, Image *image, double &u, double &v);

// Adds the colour of the picture at (u, v) to `colour` and returns the pixel's
// palette index (-1 for a picture without a palette), plain or interpolated
// as the picture's Interpolation_Type says.
int Image_Colour_At(Image *image, double u, double v, Colour &colour);

void image_map(double x, double y, double z, Texture *texture, Colour &colour);
void bump_map(double x, double y, double z, Texture *texture, Vector &normal);
void gouge_map(double x, double y, double z, Texture *texture, Vector &normal);

// The material of a material-map texture at an intersection point (in world
// space; the texture's transformation is applied here). Never null for a
// texture the block built: a material map always has at least one material.
Texture *material_map(const Vector &point, Texture *texture);
