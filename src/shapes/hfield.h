// The height field: terrain from a picture, one height per pixel, two
// triangles per square of four neighbouring samples. It lives in its own
// grid space (x across the picture, z up from its bottom line, y the height
// in pixel units) placed in the scene by one accumulated transformation.
// A height field has no inside.
#pragma once

#include "scene/frame.h"

struct Image;

struct Height_Field : Shape {
    Transformation *Height_Field_Transformation; // grid space to the scene; none until the first change
    int Image_Type;                              // HEIGHT_FIELD_GIF or HEIGHT_FIELD_POT
    // The faces of the bounding box, N.P + d = 0, in the order +x, -x, +y,
    // -y, +z, -z: the box is 0 <= x <= w, l <= y <= 256, 0 <= z <= h with
    // w = -d0, 256 = -d2, l = d3 (the water level) and h = -d4.
    Vector Box_Normals[6];
    double Box_Distances[6];
    int Grid_Width, Grid_Height; // samples across and along z
    Image *Height_Image;         // shared by every copy
};

enum { HEIGHT_FIELD_GIF = 0, HEIGHT_FIELD_POT = 1 };

extern const Method_Table Height_Field_Methods;

bool All_HeightFld_Intersections(Item *shape, Ray *ray, Priority_Queue *queue);
// The nearest hit along the scene ray, depth along its direction.
bool Intersect_HeightFld(Ray *ray, Height_Field *field, double &depth);
// The grid-space ray (start o, unit direction d) against the bounding box:
// entry and exit depths (the second 0 for a ray starting inside).
bool Intersect_Box(const Height_Field *field, const Vector &o, const Vector &d, double &depth1, double &depth2);
// The height of sample (x, z); 0 outside the picture.
double Get_Height(int x, int z, const Height_Field *field);
// The two triangles of cell (x, z) against the grid-space ray; triangles
// whose heights miss [low, high] are skipped, and so are hits outside the
// part [first, last] of the ray that lies in the box.
bool Intersect_Pixel(int x, int z, const Vector &o, const Vector &d, const Height_Field *field, double low,
                     double high, double first, double last, double &depth);
bool Inside_HeightFld(const Vector &point, Item *shape);
// The flat normal of the triangle under the point.
void HeightFld_Normal(Vector &result, Item *shape, const Vector &point);
// Shares the picture; has its own transformation.
Item *Copy_HeightFld(Item *shape);
void Translate_HeightFld(Item *shape, const Vector &v);
void Rotate_HeightFld(Item *shape, const Vector &v);
void Scale_HeightFld(Item *shape, const Vector &v);
// Does nothing: a height field has no inside to exchange.
void Invert_HeightFld(Item *shape);

Height_Field *Get_Height_Field_Shape();
// Called after HEIGHT_FIELD; reads up to and including END_HEIGHT_FIELD.
Shape *Parse_Height_Field();
