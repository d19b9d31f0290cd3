// Normal patterns and the test patterns. A normal pattern is given the point
// in texture space, the texture and the normal, which it bends in place and
// leaves of unit length. The test colour patterns have the form of the colour
// patterns (see patterns.h).
#pragma once

#include "textures/texture.h"

void ripples(double x, double y, double z, Texture *texture, Vector &normal);
void waves(double x, double y, double z, Texture *texture, Vector &normal);
void bumps(double x, double y, double z, Texture *texture, Vector &normal);
void dents(double x, double y, double z, Texture *texture, Vector &normal);
void wrinkles(double x, double y, double z, Texture *texture, Vector &normal);
void bumpy1(double x, double y, double z, Texture *texture, Vector &normal);
void bumpy2(double x, double y, double z, Texture *texture, Vector &normal);
void bumpy3(double x, double y, double z, Texture *texture, Vector &normal);

void painted1(double x, double y, double z, Texture *texture, Colour &colour);
void painted2(double x, double y, double z, Texture *texture, Colour &colour);
void painted3(double x, double y, double z, Texture *texture, Colour &colour);
