#include "textures/maps.h"

#include "imagefiles/image.h"

bool map(double, double, double, Texture *, Image *, double &u, double &v)
{
    u = v = 0.0;
    return false;
}

int Image_Colour_At(Image *, double, double, Colour &) { return -1; }

void image_map(double, double, double, Texture *, Colour &colour)
{
    colour = Colour{1.0, 1.0, 1.0, 1.0};
}

void bump_map(double, double, double, Texture *, Vector &) {}
void gouge_map(double, double, double, Texture *, Vector &) {}

Texture *material_map(const Vector &, Texture *texture)
{
    return texture->Materials;
}
