// The texture record, colour maps and the texture operations that the rest
// of the program uses.
#pragma once

#include <vector>

#include "scene/frame.h"

struct Image;

struct Colour_Map_Entry {
    double Start, End;
    Colour Start_Colour, End_Colour;
};

struct Colour_Map {
    int Number_Of_Entries;
    Colour_Map_Entry *Entries; // owned by the map; shared by copies of textures
};

// Colour pattern numbers.
enum {
    NO_TEXTURE = 0,
    COLOUR_TEXTURE = 1,
    BOZO_TEXTURE = 2,
    MARBLE_TEXTURE = 3,
    WOOD_TEXTURE = 4,
    CHECKER_TEXTURE = 5,
    CHECKER_TEXTURE_TEXTURE = 6,
    SPOTTED_TEXTURE = 7,
    AGATE_TEXTURE = 8,
    GRANITE_TEXTURE = 9,
    GRADIENT_TEXTURE = 10,
    IMAGEMAP_TEXTURE = 11,
    PAINTED1_TEXTURE = 12,
    PAINTED2_TEXTURE = 13,
    PAINTED3_TEXTURE = 14,
    ONION_TEXTURE = 15,
    LEOPARD_TEXTURE = 16,
    MATERIAL_MAP_TEXTURE = 99,
};

// Normal pattern numbers.
enum {
    NO_BUMPS = 0,
    WAVES = 1,
    RIPPLES = 2,
    WRINKLES = 3,
    BUMPS = 4,
    DENTS = 5,
    BUMPY1 = 6,
    BUMPY2 = 7,
    BUMPY3 = 8,
    BUMPMAP = 9,
    GOUGEMAP = 10,
};

struct Texture {
    Texture *Next_Texture;
    // Material maps: the selectable textures in the order written (one
    // texture may stand several times); shared by copies.
    std::vector<Texture *> *Materials;
    int Number_Of_Materials;
    double Reflection;
    double Ambient;
    double Diffuse;
    double Brilliance;
    double Index_Of_Refraction;
    double Refraction;
    double Transmit;
    double Specular;
    double Roughness;
    double Phong;
    double Phong_Size;
    double Bump_Amount;
    double Randomness;
    double Frequency;
    double Phase;
    int Colour_Pattern;
    int Normal_Pattern;
    Transformation *Texture_Transformation;
    // The plain or first checker colour and the second checker colour.
    Colour *Colour1;
    Colour *Colour2;
    // The two tile texture lists of a CHECKER_TEXTURE texture. They are kept
    // apart from the colours so that a block that sets both (COLOUR, then
    // CHECKER_TEXTURE, or the other way round) never reads a colour as a
    // texture list.
    Texture *Tile1;
    Texture *Tile2;
    double Turbulence_Amount;
    Vector Gradient;
    struct Colour_Map *Colour_Map;
    Image *Image_Map;
    Image *Bump_Map;
    Image *Material_Map;
    short Metallic_Flag;
    short Constant_Flag;
};

extern Texture *Default_Texture;

Texture *Get_Texture();
Texture *Copy_Texture(Texture *texture);

// Transform every texture of a list (copying shared ones before the change).
void Translate_Texture(Texture **texture_list, const Vector &v);
void Rotate_Texture(Texture **texture_list, const Vector &v);
void Scale_Texture(Texture **texture_list, const Vector &v);

// Pattern dispatch used by the shading: the colour of the texture's
// pattern at point added to result (a texture without colour sets it to
// clear black). A plain colour, or none, needs no point and is told
// inline; Pattern_Colour_At does the patterns.
void Pattern_Colour_At(Colour &result, Texture *texture, const Vector &point);
inline void Colour_At(Colour &result, Texture *texture, const Vector &point)
{
    if (texture->Colour_Pattern == NO_TEXTURE) {
        result = Colour{0.0, 0.0, 0.0, 0.0};
    } else if (texture->Colour_Pattern == COLOUR_TEXTURE) {
        if (const Colour *c = texture->Colour1) {
            result.Red += c->Red;
            result.Green += c->Green;
            result.Blue += c->Blue;
            result.Alpha += c->Alpha;
        }
    } else {
        Pattern_Colour_At(result, texture, point);
    }
}
void Perturb_Normal(Vector &normal, Texture *texture, const Vector &point);
// The colour of the map at value (clamped to 0..1): the first entry whose
// range holds it. No entry: (0, 0, 0, 0) and a report on stdout.
void Compute_Colour(Colour &result, Colour_Map *map, double value);

// The TEXTURE ... END_TEXTURE block, called after its opening word. Returns
// the chain it read (a declared texture comes back shared, Constant_Flag 1;
// the caller copies it before linking it into a list).
Texture *Parse_Texture();
// Parse_Texture's chain, private to its new owner: copied when shared.
Texture *Read_Texture_Chain();
// Hangs list behind the last texture of chain; returns chain, the new front.
Texture *Layer_In_Front(Texture *chain, Texture *list);
// Parse_Texture's chain in front of list (null: none), the new front. A
// declared chain of plain colours without refraction, read with nothing
// behind it, is used as it is, shared by every use: nothing ever changes
// such a chain (moving a plain colour changes nothing), and no ray tells two
// users of it apart (only refraction compares textures). Any other is
// copied first, so each use of a declared texture makes no record at all
// in a scene of many objects with one declared colour.
Texture *Read_Texture_Layer(Texture *list);
// The COLOUR_MAP ... END_COLOUR_MAP block, called after its opening word.
Colour_Map *Parse_Colour_Map();
