// Colour patterns. Each one is given the point in texture space, the texture
// and the result colour, and adds its colour to the result (the caller has
// cleared it); checker replaces the result, checker_texture evaluates a tile
// texture into it. The texture is only read.
#pragma once

#include "textures/noise.h"
#include "textures/texture.h"

// The turbulent point of the patterns and maps that displace theirs:
// p + DTurbulence(p) x the texture's Turbulence_Amount. A texture without
// turbulence leaves the point where it is and costs no noise call.
inline void Turbulent_Point(double &x, double &y, double &z, const Texture *texture)
{
    if (texture->Turbulence_Amount != 0.0) {
        Vector d;
        DTurbulence(d, x, y, z);
        x += d.x * texture->Turbulence_Amount;
        y += d.y * texture->Turbulence_Amount;
        z += d.z * texture->Turbulence_Amount;
    }
}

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
