// Colour patterns. Each one is given the point in texture space, the texture
// and the result colour, and adds its colour to the result (the caller has
// cleared it); checker replaces the result, checker_texture evaluates a tile
// texture into it. The texture is only read.
#pragma once

#include "textures/texture.h"

void agate(double x, double y, double z, Texture *texture, Colour &colour);
void bozo(double x, double y, double z, Texture *texture, Colour &colour);
void checker(double x, double y, double z, Texture *texture, Colour &colour);
void checker_texture(double x, double y, double z, Texture *texture, Colour &colour);
void gradient(double x, double y, double z, Texture *texture, Colour &colour);
void granite(double x, double y, double z, Texture *texture, Colour &colour);
void leopard(double x, double y, double z, Texture *texture, Colour &colour);
void marble(double x, double y, double z, Texture *texture, Colour &colour);
void onion(double x, double y, double z, Texture *texture, Colour &colour);
void spotted(double x, double y, double z, Texture *texture, Colour &colour);
void wood(double x, double y, double z, Texture *texture, Colour &colour);

// The cell number of one coordinate in the checker patterns: negative whole
// numbers belong to the cell below them.
double Checker_Cell(double c);
// Whether a sum of cell numbers, truncated to an integer, is odd.
bool Odd_Cell(double cell_sum);
