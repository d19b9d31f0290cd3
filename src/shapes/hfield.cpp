/*
 * Finds where rays meet picture terrain, and builds, places and copies such fields. A scene ray is
 * carried into grid space, clipped to the box by Intersect_Box, then walked cell by cell from
 * entry to exit; Intersect_Pixel tries the two triangles of a cell, and the first cell with a hit
 * ends the walk. Heights are read from the picture through Get_Height each time, so no triangles
 * are stored. Moves, turns and scalings touch only the field's transformation and its texture,
 * which is why copies can share one picture.
 */
#include "shapes/hfield.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "driver/console.h"
#include "driver/globals.h"
#include "imagefiles/gif.h"
#include "imagefiles/image.h"
#include "language/parse.h"
#include "scene/arena.h"
#include "scene/bounds.h"
#include "scene/matrices.h"
#include "scene/objects.h"
#include "scene/prioq.h"
#include "scene/vector.h"
#include "shapes/shape_block.h"
#include "textures/picture_words.h"
#include "textures/texture.h"

namespace {

// Serves two purposes: the least depth that counts as a hit, and the least product of normal and
// direction at which a ray is not taken as parallel to a face or triangle.
constexpr double HF_TOLERANCE = 1e-3;
constexpr double HF_MAX_DISTANCE = 1.0e7;
// The walk's error terms count in this many parts of a cell.
constexpr double WALK_UNITS = 10000.0;

// Hits this far (in cells) outside the box still count: terrain lying on
// a face of the box, at the water level for instance, is hit at the depth
// where the ray crosses that face, give or take the rounding.
constexpr double BOX_SLACK = 1e-6;

// Samples beyond the top of a GIF height: the box reaches this high.
constexpr double HEIGHT_FIELD_TOP = 256.0;

// The height field's box in its grid space, grown by a cell on every side,
// carried into the scene by its transformation.
Bounds Height_Field_Bounds(Item *item)
{
    const Height_Field *f = static_cast<Height_Field *>(item);
    // The larger of the box and the sample count is taken, so the bounds hold even while the box
    // distances still have their starting values from Get_Height_Field_Shape.
    double w = std::max(-f->Box_Distances[0], double(f->Grid_Width));
    double top = std::max(-f->Box_Distances[2], HEIGHT_FIELD_TOP);
    // A water level above 0 does not raise the bounds; one of -5 lowers them to -6 with the extra
    // cell.
    double low = std::min(f->Box_Distances[3], 0.0);
    double h = std::max(-f->Box_Distances[4], double(f->Grid_Height));
    const double xs[2] = {-1.0, w + 1.0}, ys[2] = {low - 1.0, top + 1.0}, zs[2] = {-1.0, h + 1.0};
    Bounds b = Nowhere();
    // After a turn any of the eight corners may be the outermost one along a scene axis, so all of
    // them are carried over before the box is taken.
    for (double x : xs)
        for (double y : ys)
            for (double z : zs) {
                Vector corner{x, y, z};
                if (f->Height_Field_Transformation != nullptr)
                    MTransformVector(corner, corner, *f->Height_Field_Transformation);
                Extend(b, corner);
            }
    return Padded(b);
}

} // namespace

const Method_Table Height_Field_Methods = {
    .Intersection_Method = Object_Intersect,
    .All_Intersections_Method = All_HeightFld_Intersections,
    .Inside_Method = Inside_HeightFld,
    .Normal_Method = HeightFld_Normal,
    .Copy_Method = Copy_HeightFld,
    .Translate_Method = Translate_HeightFld,
    .Rotate_Method = Rotate_HeightFld,
    .Scale_Method = Scale_HeightFld,
    .Invert_Method = Invert_HeightFld,
    .Bounds_Method = Height_Field_Bounds,
};

namespace {

struct Cell_Triangle {
    Vector A, B, C;
};

// Triangle 1 holds the corner (x, z), triangle 2 the corner (x + 1, z + 1);
// the diagonal belongs to both.
void Cell_Triangles(int x, int z, const Height_Field *field, Cell_Triangle &t1, Cell_Triangle &t2)
{
    double h00 = Get_Height(x, z, field);
    double h10 = Get_Height(x + 1, z, field);
    double h01 = Get_Height(x, z + 1, field);
    double h11 = Get_Height(x + 1, z + 1, field);
    // Cell (2, 3) gives triangle 1 the corners (2, 3), (3, 3), (2, 4) and triangle 2 the corners
    // (3, 4), (2, 4), (3, 3). With this order the cross product of C - A and B - A has a y of 1 in
    // both, so both normals point up in the grid; changing the order of corners would turn one
    // over.
    t1 = {{double(x), h00, double(z)}, {double(x + 1), h10, double(z)}, {double(x), h01, double(z + 1)}};
    t2 = {{double(x + 1), h11, double(z + 1)}, {double(x), h01, double(z + 1)}, {double(x + 1), h10, double(z)}};
}

// u and w are the offsets of the hit within its cell. (0.25, 0.5) sums to 0.75 and lies in
// triangle 1, here number 0; (0.75, 0.5) sums to 1.25 and lies in triangle 2.
bool In_Triangle(int triangle, double u, double w)
{
    if (triangle == 0)
        return u >= 0.0 && w >= 0.0 && u + w <= 1.0;
    return u <= 1.0 && w <= 1.0 && u + w >= 1.0;
}

void Grid_Point(Vector &result, const Vector &point, const Height_Field *field)
{
    if (field->Height_Field_Transformation != nullptr)
        MInverseTransformVector(result, point, *field->Height_Field_Transformation);
    else
        result = point;
}

void Scene_Point(Vector &result, const Vector &point, const Height_Field *field)
{
    if (field->Height_Field_Transformation != nullptr)
        MTransformVector(result, point, *field->Height_Field_Transformation);
    else
        result = point;
}

int Sign(double v) { return v > 0.0 ? 1 : v < 0.0 ? -1 : 0; }

// The cell index of a coordinate of a point in the box (0 or more).
long long Cell(double coordinate) { return static_cast<long long>(coordinate); }

// The transformation is made at the first change. Until then the pointer stays null, which the
// other methods read as grid space and scene space being the same.
void Add_Transformation(Height_Field *field, const Transformation &change)
{
    if (field->Height_Field_Transformation == nullptr)
        field->Height_Field_Transformation = Get_Transformation();
    Compose_Transformations(*field->Height_Field_Transformation, change);
}

} // namespace

double Get_Height(int x, int z, const Height_Field *field)
{
    // Picture rows run down from the top while z runs up from the bottom line: with 100 rows, z =
    // 0 reads row 99 and z = 99 reads row 0. At z = 100 the row is -1 and the height 0, so the
    // cells along the far edges slope down to 0.
    int row = field->Grid_Height - 1 - z;
    double height = 0.0;
    if (field->Height_Image != nullptr && x >= 0 && x < field->Grid_Width && row >= 0 && row < field->Grid_Height) {
        const unsigned char *line = field->Height_Image->Rows[size_t(row)];
        // The left half holds whole heights, the right half 256ths: bytes 12 and 128 make 12.5.
        if (field->Image_Type == HEIGHT_FIELD_POT)
            height = double(line[x]) + double(line[x + field->Grid_Width]) / 256.0;
        else
            height = double(line[x]);
    }
    if (Options & DEBUGGING)
        Console_Print(stdout, "Returning vertex height as %f", height);
    return height;
}

bool Intersect_Pixel(int x, int z, const Vector &o, const Vector &d, const Height_Field *field, double low,
                     double high, double first, double last, double &depth)
{
    Cell_Triangle triangles[2];
    Cell_Triangles(x, z, field, triangles[0], triangles[1]);
    bool found = false;
    for (int k = 0; k < 2; k++) {
        const Cell_Triangle &t = triangles[k];
        // The height window first: most triangles the walk passes lie
        // wholly above or below the ray.
        if (std::max({t.A.y, t.B.y, t.C.y}) < low || std::min({t.A.y, t.B.y, t.C.y}) > high)
            continue;
        // Left at its natural length: the length cancels in t_hit. As its y is 1, the length is at
        // least 1.
        Vector n = VCross(VSub(t.C, t.A), VSub(t.B, t.A));
        double n_dot_d = VDot(n, d);
        if (n_dot_d >= -HF_TOLERANCE && n_dot_d <= HF_TOLERANCE)
            continue;
        // The depth along d at which the ray meets the triangle's plane; whether the point lies
        // within the triangle is settled below.
        double t_hit = (VDot(n, t.A) - VDot(n, o)) / n_dot_d;
        if (!(t_hit > HF_TOLERANCE && t_hit < HF_MAX_DISTANCE))
            continue;
        // The height window of a steep ray reaches far below the box, and
        // the terrain there (under the water level, say) is no part of the
        // field.
        if (t_hit < first - BOX_SLACK || t_hit > last + BOX_SLACK)
            continue;
        // A hit at x = 7.25, z = 3.5 in cell (7, 3) gives u = 0.25 and w = 0.5.
        double u = (o.x + t_hit * d.x) - x;
        double w = (o.z + t_hit * d.z) - z;
        if (!In_Triangle(k, u, w))
            continue;
        // Triangle 1 keeps a tie.
        if (!found || t_hit < depth)
            depth = t_hit;
        found = true;
    }
    return found;
}

// The depths come back in the order of the faces, not by nearness, so the caller has to sort them.
// A ray that meets no face misses; one that meets a single face counts only when it starts inside
// the box.
bool Intersect_Box(const Height_Field *field, const Vector &o, const Vector &d, double &depth1, double &depth2)
{
    double w = -field->Box_Distances[0];
    double top = -field->Box_Distances[2];
    double l = field->Box_Distances[3];
    double h = -field->Box_Distances[4];

    int hits = 0;
    for (int f = 0; f < 6 && hits < 2; f++) {
        const Vector &n = field->Box_Normals[f];
        double n_dot_d = VDot(n, d);
        if (!(n_dot_d > HF_TOLERANCE || n_dot_d < -HF_TOLERANCE))
            continue;
        // From N.P + d = 0 with P = o + t * d. For the +x face of a field 320 wide the distance is
        // -320, so t = (320 - o.x) / d.x.
        double t = -(VDot(n, o) + field->Box_Distances[f]) / n_dot_d;
        if (!(t > HF_TOLERANCE && t < HF_MAX_DISTANCE))
            continue;
        Vector p = VAdd(o, VScale(d, t));
        bool on_face;
        // Only the two coordinates along the face are checked, as the third is fixed by the plane.
        // The ranges take in their lower end but not the upper one.
        if (f < 2)
            on_face = p.y >= l && p.y < top && p.z >= 0.0 && p.z < h;
        else if (f < 4)
            on_face = p.x >= 0.0 && p.x < w && p.z >= 0.0 && p.z < h;
        else
            on_face = p.x >= 0.0 && p.x < w && p.y >= l && p.y < top;
        if (!on_face)
            continue;
        (hits == 0 ? depth1 : depth2) = t;
        hits++;
    }
    if (hits == 2)
        return true;
    if (hits == 0)
        return false;
    if (o.x >= 0.0 && o.x < w && o.y >= l && o.y < top && o.z >= 0.0 && o.z < h) {
        // The start itself serves as the other end of the stretch inside the box.
        depth2 = 0.0;
        return true;
    }
    return false;
}

bool Intersect_HeightFld(Ray *ray, Height_Field *field, double &depth)
{
    This_Thread.Stats.Ray_Ht_Field_Tests++;

    Vector o = ray->Initial, d = ray->Direction;
    double length = 1.0;
    if (field->Height_Field_Transformation != nullptr) {
        const Transformation &t = *field->Height_Field_Transformation;
        Vector end;
        MInverseTransformVector(o, ray->Initial, t);
        // The direction is carried over as the difference of two points, so that any shift in the
        // transformation cancels out.
        MInverseTransformVector(end, VAdd(ray->Initial, ray->Direction), t);
        d = VSub(end, o);
        // Kept to turn the grid depth back into a scene depth at the end, since d is made a unit
        // vector next.
        length = VLength(d);
        d = {d.x / length, d.y / length, d.z / length};
    }

    double t1, t2;
    if (!Intersect_Box(field, o, d, t1, t2))
        return false;
    // s is the entry and e the exit whichever face was found first; the walk relies on going from
    // near to far so that it can stop at its first hit.
    Vector s = VAdd(o, VScale(d, std::min(t1, t2)));
    Vector e = VAdd(o, VScale(d, std::max(t1, t2)));

    // An integer line walk over the cells from the entry to the exit, in
    // error terms of 1/10000 of a cell. Where the walk changes row (or
    // column) it also tries the two cells beside the corner, so that no
    // cell the ray crosses is passed over.
    long long px = Cell(s.x), pz = Cell(s.z);
    double dx = e.x - s.x, dz = e.z - s.z;
    int sx = Sign(dx), sz = Sign(dz);
    long long ddx = std::llabs(static_cast<long long>(dx * WALK_UNITS));
    long long ddz = std::llabs(static_cast<long long>(dz * WALK_UNITS));
    long long m = std::max(ddx, ddz);
    // Steps to the exit's cell. Counting whole lengths of dx and dz instead
    // falls one cell short whenever the ray's fractions add up, and leaves
    // holes in the terrain there.
    long long steps = std::max(std::llabs(Cell(e.x) - px), std::llabs(Cell(e.z) - pz));
    // How far into its first cell the ray already is, measured in its direction of travel, with m
    // standing for a whole cell. For dx = 8, dz = 2 and s.z = 3.5, m is 80000 and ez starts at
    // 40000; each column adds 20000, so the second one reaches 80000 and the row changes.
    long long ex = static_cast<long long>((dx >= 0.0 ? s.x - double(px) : double(px + 1) - s.x) * double(m));
    long long ez = static_cast<long long>((dz >= 0.0 ? s.z - double(pz) : double(pz + 1) - s.z) * double(m));

    double found;
    double first = std::min(t1, t2), last = std::max(t1, t2);
    // Every try shares the same ray and box stretch, and leaves its depth in found, which has a
    // value only after a true result.
    auto hit = [&](long long x, long long z, double low, double high) {
        return Intersect_Pixel(int(x), int(z), o, d, field, low, high, first, last, found);
    };
    bool any = false;
    // The walk goes along the axis with the longer run, one cell a step, so the other axis moves
    // on by at most one cell a step. A ray straight down has dx = dz = 0 and takes no steps: its
    // slope is infinite, so the height window is open both ways and its one cell is tried in full.
    if (ddx >= ddz) {
        double slope = d.y / d.x;
        // Within one column the ray's height changes by at most the slope, so this window covers
        // the entry column wherever the ray came in. Entry at height 40 with slope 0.5 and sx = 1
        // gives 39.5 to 40.5, then 40 to 41 in the next column.
        double low = s.y - std::fabs(slope), high = s.y + std::fabs(slope);
        for (long long i = 0; i <= steps; i++) {
            if (hit(px, pz, low, high)) {
                any = true;
                break;
            }
            ez += ddz;
            if (ez >= ddx) {
                // The remainder is kept, not cleared, so the place of each later row change stays
                // true to the ray.
                ez -= ddx;
                if (hit(px, pz + sz, low, high) || hit(px + sx, pz, low, high)) {
                    any = true;
                    break;
                }
                pz += sz;
            }
            px += sx;
            // slope is the change per unit of x, so the sign of the step is needed for rays
            // running towards lower x.
            low += sx * slope;
            high += sx * slope;
        }
    } else {
        // The same walk with x and z exchanged. ddz is above ddx here, so d.z is not 0.
        double slope = d.y / d.z;
        double low = s.y - std::fabs(slope), high = s.y + std::fabs(slope);
        for (long long i = 0; i <= steps; i++) {
            if (hit(px, pz, low, high)) {
                any = true;
                break;
            }
            ex += ddx;
            if (ex >= ddz) {
                ex -= ddz;
                if (hit(px + sx, pz, low, high) || hit(px, pz + sz, low, high)) {
                    any = true;
                    break;
                }
                px += sx;
            }
            pz += sz;
            low += sz * slope;
            high += sz * slope;
        }
    }
    if (!any)
        return false;
    // Back to the scene ray's measure: under a scaling by 2, a scene direction of length 1 is 0.5
    // long in the grid, so a grid depth of 10 becomes 20.
    depth = found / length;
    This_Thread.Stats.Ray_Ht_Field_Tests_Succeeded++;
    return true;
}

// Adds at most one hit a ray, as the walk ends at the first cell that is hit. The point is taken
// from the scene ray, for which the depth has already been converted.
bool All_HeightFld_Intersections(Item *item, Ray *ray, Priority_Queue *queue)
{
    Height_Field *field = static_cast<Height_Field *>(item);
    double depth;
    if (!Intersect_HeightFld(ray, field, depth))
        return false;
    Intersection hit;
    hit.Depth = depth;
    hit.Object = field->Parent_Object;
    hit.Point = VAdd(ray->Initial, VScale(ray->Direction, depth));
    hit.Shape = field;
    pq_add(queue, hit);
    return true;
}

bool Inside_HeightFld(const Vector &, Item *) { return false; }

// The hit record holds no cell or triangle, so both are found again from the point. A point on the
// diagonal goes to triangle 1, as ties do in Intersect_Pixel.
void HeightFld_Normal(Vector &result, Item *item, const Vector &point)
{
    const Height_Field *field = static_cast<Height_Field *>(item);
    Vector q;
    Grid_Point(q, point, field);
    // The cast cuts towards 0, so a point that rounding put just below 0 still falls in cell 0.
    int px = static_cast<int>(q.x), pz = static_cast<int>(q.z);
    double fx = q.x - px, fz = q.z - pz;
    Cell_Triangle t1, t2;
    Cell_Triangles(px, pz, field, t1, t2);
    const Cell_Triangle &t = fx + fz <= 1.0 ? t1 : t2;
    Vector a, b, c;
    // The corners are moved into the scene before the cross product is taken, so the normal stays
    // square to the triangle under uneven scalings too.
    Scene_Point(a, t.A, field);
    Scene_Point(b, t.B, field);
    Scene_Point(c, t.C, field);
    Vector n = VCross(VSub(c, a), VSub(b, a));
    double length = VLength(n);
    result = {n.x / length, n.y / length, n.z / length};
}

Item *Copy_HeightFld(Item *item)
{
    const Height_Field *source = static_cast<Height_Field *>(item);
    Height_Field *copy = Get_Height_Field_Shape();
    *copy = *source;
    // The assignment above copied the source's pointers as well. The link to the next object is
    // cut, and texture and transformation get copies of their own; otherwise moving the copy would
    // move the source. Height_Image is left shared.
    copy->Next_Object = nullptr;
    if (copy->Shape_Texture != nullptr)
        copy->Shape_Texture = Copy_Texture(copy->Shape_Texture);
    if (source->Height_Field_Transformation != nullptr) {
        copy->Height_Field_Transformation = Get_Transformation();
        *copy->Height_Field_Transformation = *source->Height_Field_Transformation;
    }
    return copy;
}

void Translate_HeightFld(Item *item, const Vector &v)
{
    Height_Field *field = static_cast<Height_Field *>(item);
    Transformation change;
    Get_Translation_Transformation(change, v);
    Add_Transformation(field, change);
    if (field->Shape_Texture != nullptr)
        Translate_Texture(&field->Shape_Texture, v);
}

void Rotate_HeightFld(Item *item, const Vector &v)
{
    Height_Field *field = static_cast<Height_Field *>(item);
    Transformation change;
    Get_Rotation_Transformation(change, v);
    Add_Transformation(field, change);
    if (field->Shape_Texture != nullptr)
        Rotate_Texture(&field->Shape_Texture, v);
}

// The grid itself never changes, so uneven factors are fine.
void Scale_HeightFld(Item *item, const Vector &v)
{
    Height_Field *field = static_cast<Height_Field *>(item);
    Transformation change;
    Get_Scaling_Transformation(change, v);
    Add_Transformation(field, change);
    if (field->Shape_Texture != nullptr)
        Scale_Texture(&field->Shape_Texture, v);
}

void Invert_HeightFld(Item *) {}

Height_Field *Get_Height_Field_Shape()
{
    Height_Field *field = New_Shape<Height_Field>();
    field->Methods = &Height_Field_Methods;
    field->Type = HEIGHT_FIELD_TYPE;
    const Vector normals[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    // Starting values: Parse_Height_Field replaces entries 0, 2, 3 and 4 once the picture's size
    // is known. Entries 1 and 5 stay 0 and hold the -x and -z faces at x = 0 and z = 0.
    const double distances[6] = {1, 0, 1, 0, 1, 0};
    for (int f = 0; f < 6; f++) {
        field->Box_Normals[f] = normals[f];
        field->Box_Distances[f] = distances[f];
    }
    field->Grid_Width = 1;
    field->Grid_Height = 1;
    return field;
}

namespace {

// A PNG or JPEG height field: each sample is the grey level of a grey
// picture, the red of a colour one (a palette picture's entry), kept as a
// GIF height field keeps its indices: one byte a sample, under a grey
// palette.
void Read_Picture_Heights(Picture_Reader reader, Image *heights)
{
    Image picture;
    Read_Named_Picture(reader, &picture);
    try {
        const size_t width = size_t(picture.Pixel_Width), lines = size_t(picture.Pixel_Height);
        heights->Start_Rows(picture.Pixel_Width, picture.Pixel_Height, lines);
        heights->Image_Colour_Map.resize(256);
        // Entry i is the grey i, so a sample's index and its grey level are the same number.
        for (int i = 0; i < 256; i++)
            heights->Image_Colour_Map[size_t(i)] = {int16_t(i), int16_t(i), int16_t(i), 0};
        heights->Colour_Map_Size = 256;
        for (size_t y = 0; y < lines; y++) {
            unsigned char *row = heights->New_Row(y);
            const unsigned char *from = picture.Rows[picture.Has_Palette() ? y : 3 * y];
            // An index is replaced by the red of its entry: index 5 with a red of 200 is stored as
            // 200.
            for (size_t x = 0; x < width; x++)
                row[x] = picture.Has_Palette() ? (unsigned char)picture.Image_Colour_Map[from[x]].Red : from[x];
        }
    } catch (const std::bad_alloc &) {
        Error("Cannot allocate space for Height Field (1st message).");
    }
}

} // namespace

Shape *Parse_Height_Field()
{
    Get_Token();
    Shape *shape;
    // An identifier may name a picture format or a declared height field. Without a reader for it,
    // the name is taken as a declared one further down.
    Picture_Reader reader = Token.Token_Id == IDENTIFIER_TOKEN ? Named_Picture_Reader() : nullptr;
    if (Token.Token_Id == GIF_TOKEN || Token.Token_Id == POT_TOKEN || reader != nullptr) {
        Height_Field *field = Get_Height_Field_Shape();
        // Pictures that come through a reader count as GIF too, as Read_Picture_Heights stores
        // them with one byte a sample.
        field->Image_Type = Token.Token_Id == POT_TOKEN ? HEIGHT_FIELD_POT : HEIGHT_FIELD_GIF;
        Image *image = Allocate_Record<Image>("Cannot allocate space for Height Field (1st message).");
        if (reader != nullptr) {
            Read_Picture_Heights(reader, image);
        } else {
            Get_Token();
            if (Token.Token_Id != STRING_TOKEN)
                Parse_Error(STRING_TOKEN);
            Read_Gif_Image(image, Token.Text);
        }
        // POT pictures keep the fractions in their right half.
        field->Grid_Width = field->Image_Type == HEIGHT_FIELD_POT ? image->Pixel_Width / 2 : image->Pixel_Width;
        field->Grid_Height = image->Pixel_Height;
        // Distances are the negated face positions, because a face is N.P + d = 0: a width of 320
        // is stored as -320.
        field->Box_Distances[0] = -field->Grid_Width;
        field->Box_Distances[2] = -HEIGHT_FIELD_TOP;
        field->Box_Distances[3] = 0.0;
        field->Box_Distances[4] = -field->Grid_Height;
        field->Height_Image = image;
        shape = field;
    } else if (Token.Token_Id == IDENTIFIER_TOKEN) {
        shape = Copy_Declared_Shape(HEIGHT_FIELD_CONSTANT);
    } else {
        Parse_Error(GIF_TOKEN);
    }

    for (;;) {
        Get_Token();
        if (Token.Token_Id == END_HEIGHT_FIELD_TOKEN)
            return shape;
        // The level is in grid heights, whatever scalings came before it in the block. It raises
        // or lowers the floor of the box, and terrain below that floor is not hit.
        if (Token.Token_Id == WATER_LEVEL_TOKEN)
            static_cast<Height_Field *>(shape)->Box_Distances[3] = Parse_Float();
        else if (!Parse_Shape_Modifier(shape))
            Parse_Error(END_HEIGHT_FIELD_TOKEN);
    }
}
