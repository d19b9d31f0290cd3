#include "textures/texture.h"

#include <cstdio>
#include <unordered_map>

#include "driver/console.h"
#include "language/parse.h"
#include "scene/arena.h"
#include "scene/matrices.h"

Texture *Default_Texture = nullptr;

Texture *Get_Texture()
{
    Texture *t = Allocate_Record<Texture>("Cannot allocate object");
    t->Next_Texture = nullptr;
    t->Materials = nullptr;
    t->Number_Of_Materials = 0;
    t->Reflection = 0.0;
    t->Ambient = 0.3;
    t->Diffuse = 0.7;
    t->Brilliance = 1.0;
    t->Index_Of_Refraction = 1.0;
    t->Refraction = 0.0;
    t->Transmit = 0.0;
    t->Specular = 0.0;
    t->Roughness = 0.05;
    t->Phong = 0.0;
    t->Phong_Size = 40.0;
    t->Bump_Amount = 0.0;
    t->Randomness = 0.0;
    t->Frequency = 1.0;
    t->Phase = 0.0;
    t->Colour_Pattern = NO_TEXTURE;
    t->Normal_Pattern = NO_BUMPS;
    t->Texture_Transformation = nullptr;
    t->Colour1 = nullptr;
    t->Colour2 = nullptr;
    t->Tile1 = nullptr;
    t->Tile2 = nullptr;
    t->Turbulence_Amount = 0.0;
    t->Gradient = Vector{0.0, 0.0, 0.0};
    t->Colour_Map = nullptr;
    t->Image_Map = nullptr;
    t->Bump_Map = nullptr;
    t->Material_Map = nullptr;
    t->Metallic_Flag = 0;
    t->Constant_Flag = 1;
    return t;
}

// Everything a texture points at is shared with the copy except its
// transformation, which the copy may go on to change.
Texture *Copy_Texture(Texture *texture)
{
    Texture *first = nullptr;
    Texture **link = &first;
    for (Texture *t = texture; t != nullptr; t = t->Next_Texture) {
        Texture *copy = Allocate_Record<Texture>("Cannot allocate object", *t);
        copy->Constant_Flag = 0;
        copy->Next_Texture = nullptr;
        if (t->Texture_Transformation != nullptr)
            copy->Texture_Transformation =
                Allocate_Record<Transformation>("Cannot allocate texture transformation", *t->Texture_Transformation);
        *link = copy;
        link = &copy->Next_Texture;
    }
    return first;
}

namespace {

// The private copy, already moved, that one transformation made of a tile
// list, by the list it copied.
using Moved_Tiles = std::unordered_map<const Texture *, Texture *>;

void Transform_Texture_List(Texture **list, const Transformation &change, Moved_Tiles &moved);

// Copies of a checker texture share their tile lists, and a tile that
// already is a private copy carries no Constant_Flag to say so: moving the
// tiles in place would move them for every other user of the declared
// checker texture. So a transformation moves its own copy of each tile
// list. Checker textures declared from one another share tile lists at
// every level; one copy per list (not one per way of reaching it) keeps the
// work and memory linear in what was written instead of exponential in the
// depth.
Texture *Moved_Tile_List(Texture *tiles, const Transformation &change, Moved_Tiles &moved)
{
    if (tiles == nullptr)
        return nullptr;
    if (auto found = moved.find(tiles); found != moved.end())
        return found->second;
    Texture *copy = Copy_Texture(tiles);
    Transform_Texture_List(&copy, change, moved);
    moved[tiles] = copy;
    return copy;
}

void Transform_Texture_List(Texture **list, const Transformation &change, Moved_Tiles &moved)
{
    for (Texture **link = list; *link != nullptr; link = &(*link)->Next_Texture) {
        Texture *t = *link;
        // A plain colour looks the same wherever it is.
        if ((t->Colour_Pattern == NO_TEXTURE || t->Colour_Pattern == COLOUR_TEXTURE) &&
            t->Normal_Pattern == NO_BUMPS)
            continue;
        if (t->Constant_Flag == 1) {
            // The copy takes the rest of the chain along, so every later
            // texture of this list is private from here on too.
            t = Copy_Texture(t);
            *link = t;
        }
        if (t->Texture_Transformation == nullptr)
            t->Texture_Transformation = Get_Transformation();
        Compose_Transformations(*t->Texture_Transformation, change);
        if (t->Colour_Pattern == CHECKER_TEXTURE_TEXTURE) {
            t->Tile1 = Moved_Tile_List(t->Tile1, change, moved);
            t->Tile2 = Moved_Tile_List(t->Tile2, change, moved);
        }
    }
}

void Transform_Texture_List(Texture **list, const Transformation &change)
{
    Moved_Tiles moved;
    Transform_Texture_List(list, change, moved);
}

} // namespace

void Translate_Texture(Texture **texture_list, const Vector &v)
{
    Transformation change;
    Get_Translation_Transformation(change, v);
    Transform_Texture_List(texture_list, change);
}

void Rotate_Texture(Texture **texture_list, const Vector &v)
{
    Transformation change;
    Get_Rotation_Transformation(change, v);
    Transform_Texture_List(texture_list, change);
}

void Scale_Texture(Texture **texture_list, const Vector &v)
{
    Transformation change;
    Get_Scaling_Transformation(change, v);
    Transform_Texture_List(texture_list, change);
}

void Compute_Colour(Colour &result, Colour_Map *map, double value)
{
    if (value > 1.0)
        value = 1.0;
    else if (value < 0.0)
        value = 0.0;

    int count = map != nullptr ? map->Number_Of_Entries : 0;
    for (int i = 0; i < count; ++i) {
        const Colour_Map_Entry &e = map->Entries[i];
        if (e.Start <= value && value <= e.End) {
            // An entry of zero width holds only its start colour (the
            // fraction would be 0 / 0).
            double fraction = e.End > e.Start ? (value - e.Start) / (e.End - e.Start) : 0.0;
            result.Red = e.Start_Colour.Red + fraction * (e.End_Colour.Red - e.Start_Colour.Red);
            result.Green = e.Start_Colour.Green + fraction * (e.End_Colour.Green - e.Start_Colour.Green);
            result.Blue = e.Start_Colour.Blue + fraction * (e.End_Colour.Blue - e.Start_Colour.Blue);
            result.Alpha = e.Start_Colour.Alpha + fraction * (e.End_Colour.Alpha - e.Start_Colour.Alpha);
            return;
        }
    }
    result = Colour{0.0, 0.0, 0.0, 0.0};
    Console_Print(stdout, "No colour for value: %g\n", value);
}
