// The TEXTURE block with its colour map, checker tile and picture map
// sub-blocks.
#include <bit>
#include <climits>
#include <cstdint>
#include <new>
#include <unordered_map>

#include "imagefiles/dump.h"
#include "imagefiles/gif.h"
#include "imagefiles/iff.h"
#include "imagefiles/image.h"
#include "language/expression.h"
#include "language/parse.h"
#include "scene/arena.h"
#include "scene/matrices.h"
#include "textures/picture_words.h"
#include "textures/texture.h"

namespace {

// The size of the build buffer in Parse_Colour_Map: entries are numbered 0 to 19, and a
// twenty-first in one map is an error.
constexpr int MAX_COLOUR_MAP_ENTRIES = 20;

// Copy before change: a shared working texture is replaced by its private
// copy (with the rest of its chain) before any field of it is set.
Texture *Writable(Texture *&texture)
{
    // The parameter is a reference so that the caller's working pointer moves to the copy. Later
    // words of the block then find the flag at 0 and go on changing that same copy.
    if (texture->Constant_Flag == 1) {
        texture = Copy_Texture(texture);
        texture->Constant_Flag = 0;
    }
    return texture;
}

// Reads a vector and composes the transformation that make builds from it onto this one texture.
// Unlike Translate_Texture and its siblings, it does not follow Next_Texture or move checker
// tiles.
void Transform(Texture *texture, void (*make)(Transformation &, const Vector &))
{
    Vector v;
    Parse_Vector(v);
    Transformation change;
    make(change, v);
    // The record is made at the first move. Copy_Texture gives a copy its own transformation, so
    // composing in place leaves the declared texture where it was.
    if (texture->Texture_Transformation == nullptr)
        texture->Texture_Transformation = Get_Transformation();
    Compose_Transformations(*texture->Texture_Transformation, change);
}

// The TEXTURE blocks of one tile list, up to the word that follows them,
// which must be next_token_id.
void Parse_Tile_List(Texture *&tiles, int next_token_id)
{
    // Each block goes in front of the ones before it, so the last one written comes first in the
    // list. tiles need not start empty: a copied checker texture brings its own list, and new
    // blocks are linked in front of that without changing it.
    for (;;) {
        Get_Token();
        if (Token.Token_Id != TEXTURE_TOKEN)
            break;
        tiles = Read_Texture_Layer(tiles);
    }
    // The loop has already taken the word that ended the list, so the closing word is checked here
    // and not read again.
    if (Token.Token_Id != next_token_id)
        Parse_Error(next_token_id);
}

void Parse_Checker_Texture(Texture *texture)
{
    texture->Colour_Pattern = CHECKER_TEXTURE_TEXTURE;
    Parse_Tile_List(texture->Tile1, TILE2_TOKEN);
    Parse_Tile_List(texture->Tile2, END_CHECKER_TEXTURE_TOKEN);
}

// Reads colours in pairs until a word other than COLOR, which is put back for Parse_Texture. A
// COLOR straight after a pair therefore starts a new pair that replaces the first, and three
// colours in a row are an error.
void Parse_Checker(Texture *texture)
{
    texture->Colour_Pattern = CHECKER_TEXTURE;
    for (;;) {
        Get_Token();
        if (Token.Token_Id != COLOR_TOKEN) {
            Unget_Token();
            return;
        }
        // A new record is needed here: copies of a texture share their colour pointers, so writing
        // into the old colour would recolour the declared texture as well.
        texture->Colour1 = Get_Colour();
        Parse_Colour(*texture->Colour1);
        Get_Token();
        if (Token.Token_Id != COLOR_TOKEN)
            Parse_Error(COLOR_TOKEN);
        texture->Colour2 = Get_Colour();
        Parse_Colour(*texture->Colour2);
    }
}

// The values set here hold for whatever the block leaves out. use_colour is 1 for image and bump
// maps and 0 for gouge and material maps; USE_COLOR and USE_INDEX can change it later, except in a
// material map, which takes neither word.
Image *New_Map_Image(const char *message, int use_colour)
{
    Image *image = Allocate_Record<Image>(message);
    image->Image_Gradient = Vector{1.0, -1.0, 0.0};
    image->Map_Type = 0;
    image->Interpolation_Type = 0;
    image->Once_Flag = 0;
    image->Use_Colour_Flag = static_cast<int16_t>(use_colour);
    return image;
}

// The format comes in as a value because reading the file name overwrites Token. The caller passes
// only GIF, IFF or DUMP, so the default branch stands for DUMP.
void Read_Picture(Image *image, int format_token)
{
    Get_Token();
    if (Token.Token_Id != STRING_TOKEN)
        Parse_Error(STRING_TOKEN);
    switch (format_token) {
    case GIF_TOKEN:
        Read_Gif_Image(image, Token.Text);
        break;
    case IFF_TOKEN:
        Read_Iff_Image(image, Token.Text);
        break;
    default:
        Read_Dump_Image(image, Token.Text);
        break;
    }
}

// Phase 1 of a map block: orientation vector, map type (when allowed) and
// the picture, which ends the phase.
void Parse_Map_Picture(Image *image, bool map_type_allowed)
{
    // Vector and map type may come in either order and more than once, the last one holding. Only
    // a picture leaves the loop, so the words handled after this phase can rely on an image that
    // has been read.
    for (;;) {
        Get_Token();
        switch (Token.Token_Id) {
        case LEFT_ANGLE_TOKEN:
            // Parse_Vector reads the opening bracket itself, so the token is put back first.
            Unget_Token();
            Parse_Vector(image->Image_Gradient);
            break;
        // These are the tokens a numeric expression can start with. A gouge or material map
        // refuses a bare number here but still takes MAPTYPE after its picture.
        case FLOAT_TOKEN:
        case PLUS_TOKEN:
        case DASH_TOKEN:
        case LEFT_PAREN_TOKEN:
            if (!map_type_allowed)
                Parse_Error(DUMP_TOKEN);
            Unget_Token();
            image->Map_Type = Truncate(Parse_Float());
            break;
        case GIF_TOKEN:
        case IFF_TOKEN:
        case DUMP_TOKEN:
            Read_Picture(image, Token.Token_Id);
            return;
        default:
            // PNG and JPEG have no case of their own in this switch. They are matched against the
            // current token, so this test has to come before anything else is read.
            if (Picture_Reader reader = Named_Picture_Reader()) {
                Read_Named_Picture(reader, image);
                return;
            }
            Parse_Error(DUMP_TOKEN);
        }
    }
}

// Sets the alpha of the whole palette (ALL) or of one register, given as its number and then a
// value. It runs after the picture has been read, since it changes the palette that came with it.
void Parse_Alpha(Image *image)
{
    for (;;) {
        Get_Token();
        if (Token.Token_Id == ALL_TOKEN) {
            int alpha = Truncate(Parse_Float());
            for (Image_Colour &entry : image->Image_Colour_Map)
                entry.Alpha = static_cast<int16_t>(alpha);
            return;
        }
        if (Token.Token_Id == FLOAT_TOKEN) {
            // The small addition keeps a register number stored a hair too low from losing one:
            // 2.9999 becomes 3.0099 and truncates to 3.
            int reg = Truncate(Token.Value + 0.01);
            double value = Parse_Float();
            if (!image->Has_Palette())
                Error("Can't apply ALPHA to a non colour-mapped image\n");
            // The register has to lie below both the stated palette size and the length of the
            // vector, because the vector is what gets indexed.
            if (reg < 0 || reg >= image->Colour_Map_Size ||
                static_cast<size_t>(reg) >= image->Image_Colour_Map.size())
                Error("ALPHA colour register value out of range.\n");
            // The fraction is scaled to 0..255 and truncated: 0.5 gives 127.5 and is stored as
            // 127.
            image->Image_Colour_Map[reg].Alpha = static_cast<int16_t>(Truncate(value * 255.0));
            return;
        }
        // Other words in between are passed over, but the scene's end is not
        // a word to pass over.
        if (Token.Token_Id == END_OF_FILE_TOKEN)
            Parse_Error(END_MAP_TOKEN);
    }
}

// The settings that every picture map takes, wherever they stand in its
// block: ONCE, MAPTYPE and INTERPOLATE. False (nothing read) for any other
// word.
bool Parse_Map_Setting(Image *image)
{
    switch (Token.Token_Id) {
    case ONCE_TOKEN:
        image->Once_Flag = 1;
        return true;
    case MAPTYPE_TOKEN:
        image->Map_Type = Truncate(Parse_Float());
        return true;
    case INTERPOLATE_TOKEN:
        image->Interpolation_Type = Truncate(Parse_Float());
        return true;
    default:
        return false;
    }
}

// Decides which words a block accepts: a bare map type everywhere but in a gouge map, BUMPSIZE in
// bump and gouge maps, GOUGESIZE in gouge maps and ALPHA in image maps.
enum Map_Kind { IMAGE_MAP_BLOCK, BUMP_MAP_BLOCK, GOUGE_MAP_BLOCK };

// The picture comes first, then settings in any order up to END_MAP. They go into the image,
// except for the two sizes, which belong to the texture.
void Parse_Map_Block(Texture *texture, Image *image, Map_Kind kind)
{
    Parse_Map_Picture(image, kind != GOUGE_MAP_BLOCK);
    for (;;) {
        Get_Token();
        if (Parse_Map_Setting(image))
            continue;
        switch (Token.Token_Id) {
        case USE_COLOR_TOKEN:
        case USE_COLOUR_TOKEN:
            image->Use_Colour_Flag = 1;
            break;
        case USE_INDEX_TOKEN:
            image->Use_Colour_Flag = 0;
            break;
        // Both size words write Bump_Amount, the field that WAVES, BUMPS and the other normal
        // patterns also set, so the last one written in the texture holds.
        case BUMPSIZE_TOKEN:
            if (kind == IMAGE_MAP_BLOCK)
                Parse_Error(END_MAP_TOKEN);
            texture->Bump_Amount = Parse_Float();
            break;
        case GOUGESIZE_TOKEN:
            if (kind != GOUGE_MAP_BLOCK)
                Parse_Error(END_MAP_TOKEN);
            texture->Bump_Amount = Parse_Float();
            break;
        case ALPHA_TOKEN:
            if (kind != IMAGE_MAP_BLOCK)
                Parse_Error(END_MAP_TOKEN);
            Parse_Alpha(image);
            break;
        case END_MAP_TOKEN:
            return;
        default:
            Parse_Error(END_MAP_TOKEN);
        }
    }
}

void Parse_Material_Map(Texture *texture)
{
    texture->Colour_Pattern = MATERIAL_MAP_TEXTURE;
    Image *image = New_Map_Image("Cannot allocate material map texture", 0);
    texture->Material_Map = image;
    // The list may be shared with the texture this one was copied from:
    // the new materials go into a list of this texture's own.
    auto *materials = Scene_New<std::vector<Texture *>>();
    if (texture->Materials != nullptr)
        *materials = *texture->Materials;
    texture->Materials = materials;

    Parse_Map_Picture(image, false);
    for (;;) {
        Get_Token();
        if (Parse_Map_Setting(image))
            continue;
        switch (Token.Token_Id) {
        case TEXTURE_TOKEN:
            // Stored as read: a shared texture stays shared here, since
            // nothing changes the materials afterwards.
            materials->push_back(Parse_Texture());
            // The count came along with the copied texture, as did the list, so one step per push
            // keeps the two equal: 2 inherited materials and 3 new ones give 5.
            texture->Number_Of_Materials++;
            break;
        // Inherited materials count here too, so a block without a TEXTURE of its own is accepted
        // when the copied texture already had some.
        case END_MATERIAL_MAP_TOKEN:
            // With no material there would be nothing for the map to select.
            if (materials->empty())
                Parse_Error(TEXTURE_TOKEN);
            return;
        default:
            Parse_Error(END_MATERIAL_MAP_TOKEN);
        }
    }
}

} // namespace

Texture *Read_Texture_Chain()
{
    Texture *chain = Parse_Texture();
    // The flag is still 1 only if no word changed the texture after it was named. A changed one is
    // already a private copy made by Writable and needs no second one.
    if (chain->Constant_Flag == 1)
        chain = Copy_Texture(chain);
    return chain;
}

namespace {

// Plain colours without refraction: nothing ever changes such a chain
// (moving a plain colour changes nothing) and no ray tells two users of it
// apart (only refraction compares textures).
bool Plain_Layers(const Texture *chain)
{
    // One patterned, bumpy or refracting layer anywhere rules out the whole chain.
    for (const Texture *t = chain; t != nullptr; t = t->Next_Texture)
        if ((t->Colour_Pattern != NO_TEXTURE && t->Colour_Pattern != COLOUR_TEXTURE) ||
            t->Normal_Pattern != NO_BUMPS || t->Refraction != 0.0)
            return false;
    return true;
}

// Compares bit patterns where == would not do: 0.0 and -0.0 count as different, and a NaN equals
// itself.
bool Same_Bits(double a, double b) { return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b); }

// A missing colour matches only another missing colour.
bool Same_Colour(const Colour *a, const Colour *b)
{
    if (a == nullptr || b == nullptr)
        return a == b;
    return Same_Bits(a->Red, b->Red) && Same_Bits(a->Green, b->Green) && Same_Bits(a->Blue, b->Blue) &&
           Same_Bits(a->Alpha, b->Alpha);
}

// Whether two textures of one layer give the same in every use: every
// field alike (numbers to the bit), colours by their values.
bool Same_Texture(const Texture &a, const Texture &b)
{
    // The size catches a field that makes the record longer. A small one that fits into padding,
    // such as another short after Constant_Flag, leaves it at 264 and has to be added to the
    // comparison by hand.
    static_assert(sizeof(Texture) == 264, "a new field of the texture must be compared here too");
    const double Texture::*numbers[] = {
        &Texture::Reflection, &Texture::Ambient,    &Texture::Diffuse,     &Texture::Brilliance,
        &Texture::Index_Of_Refraction, &Texture::Refraction, &Texture::Transmit, &Texture::Specular,
        &Texture::Roughness,  &Texture::Phong,      &Texture::Phong_Size,  &Texture::Bump_Amount,
        &Texture::Randomness, &Texture::Frequency,  &Texture::Phase,       &Texture::Turbulence_Amount,
    };
    for (const double Texture::*n : numbers)
        if (!Same_Bits(a.*n, b.*n))
            return false;
    // Constant_Flag is left out because a kept record has it at 1 while a freshly read one has it
    // at 0, so comparing it would defeat every match. Other records are compared by address: two
    // textures with separate transformations differ even if the numbers agree.
    return a.Next_Texture == b.Next_Texture && a.Materials == b.Materials &&
           a.Number_Of_Materials == b.Number_Of_Materials && a.Colour_Pattern == b.Colour_Pattern &&
           a.Normal_Pattern == b.Normal_Pattern && a.Texture_Transformation == b.Texture_Transformation &&
           Same_Colour(a.Colour1, b.Colour1) && Same_Colour(a.Colour2, b.Colour2) && a.Tile1 == b.Tile1 &&
           a.Tile2 == b.Tile2 && Same_Bits(a.Gradient.x, b.Gradient.x) && Same_Bits(a.Gradient.y, b.Gradient.y) &&
           Same_Bits(a.Gradient.z, b.Gradient.z) && a.Colour_Map == b.Colour_Map && a.Image_Map == b.Image_Map &&
           a.Bump_Map == b.Bump_Map && a.Material_Map == b.Material_Map && a.Metallic_Flag == b.Metallic_Flag;
}

// The plain one-layer textures written in the scene so far, one record for
// each that differs, by a hash of their colour and finish.
class Plain_Textures {
  public:
    // The earlier record alike to the texture, or null (the texture is then
    // kept as the record of its kind).
    Texture *Find_Or_Keep(Texture *texture)
    {
        // The table is static in Read_Texture_Layer and outlives a set of scene records. It has to
        // be emptied when the generation changes, before a pointer in it is followed.
        if (Generation != Scene_Records().Generation) {
            Kept.clear();
            Generation = Scene_Records().Generation;
        }
        const size_t key = Key(*texture);
        // An equal key is only a hint; Same_Texture decides. The multimap lets different textures
        // stand under one key.
        for (auto [it, end] = Kept.equal_range(key); it != end; ++it)
            if (Same_Texture(*it->second, *texture))
                return it->second;
        Kept.emplace(key, texture);
        return nullptr;
    }

  private:
    // Hashes only some of the fields Same_Texture compares. Alike textures still get the same key,
    // since both work on the bits; textures that differ only in, say, Roughness share a key and
    // are told apart by the full comparison. A field hashed here must also be compared there, or
    // alike textures could land under different keys.
    static size_t Key(const Texture &t)
    {
        size_t h = 0;
        auto mix = [&h](double v) { h = (h ^ std::bit_cast<uint64_t>(v)) * 0x100000001b3ull; };
        if (t.Colour1 != nullptr) {
            mix(t.Colour1->Red);
            mix(t.Colour1->Green);
            mix(t.Colour1->Blue);
            mix(t.Colour1->Alpha);
        }
        mix(t.Ambient);
        mix(t.Diffuse);
        mix(t.Phong);
        mix(t.Reflection);
        return h;
    }
    // Holds pointers only; the textures themselves are scene records.
    std::unordered_multimap<size_t, Texture *> Kept;
    size_t Generation = 0;
};

} // namespace

// A chain read with nothing behind it needs no record of its own when an
// alike one is at hand: a declared chain is used as it is, and a plain
// one-layer texture written in the block is the record of the first alike
// one, its own records given back.
Texture *Read_Texture_Layer(Texture *list)
{
    Scene_Arena &arena = Scene_Records();
    // Taken before the block is read, so that going back to it covers the records the block makes.
    const Scene_Arena::Mark mark = arena.Get_Mark();
    Texture *chain = Parse_Texture();
    // With a list behind it the chain cannot stay shared, because Layer_In_Front writes into its
    // last texture. Such a chain, and an unchanged Default_Texture, go on to the copy test further
    // down.
    if (list == nullptr && chain != Default_Texture && Plain_Layers(chain)) {
        if (chain->Constant_Flag == 1)
            return chain;
        static Plain_Textures plain;
        // A changed copy of a layered declaration can have several plain textures. It is not
        // looked up but falls through and is used as it is, already private.
        if (chain->Next_Texture == nullptr) {
            if (Texture *alike = plain.Find_Or_Keep(chain)) {
                arena.Release_To(mark);
                return alike;
            }
            // Shared from now on: copied before any change.
            chain->Constant_Flag = 1;
            return chain;
        }
    }
    if (chain->Constant_Flag == 1)
        chain = Copy_Texture(chain);
    return Layer_In_Front(chain, list);
}

// Changes the last record of chain, so chain must be private and not null. list may be null, which
// leaves the chain as it was.
Texture *Layer_In_Front(Texture *chain, Texture *list)
{
    Texture *last = chain;
    while (last->Next_Texture != nullptr)
        last = last->Next_Texture;
    last->Next_Texture = list;
    return chain;
}

// Collects the entries in a fixed buffer and then copies just the ones read into scene records.
// They stay in the order written, which matters because Compute_Colour takes the first range that
// holds the value: with ranges 0 to 0.5 and 0.5 to 1, the value 0.5 gets the end colour of the
// first.
Colour_Map *Parse_Colour_Map()
{
    // One build buffer for every map of the scene.
    static Colour_Map_Entry build[MAX_COLOUR_MAP_ENTRIES];
    // Starts again at 0 for each map, so entries left in the buffer by an earlier map are
    // overwritten or lie beyond count and are not copied.
    int count = 0;
    for (;;) {
        Get_Token();
        switch (Token.Token_Id) {
        case LEFT_SQUARE_TOKEN: {
            Colour_Map_Entry entry;
            entry.Start = Parse_Float();
            entry.End = Parse_Float();
            Get_Token();
            if (Token.Token_Id != COLOR_TOKEN)
                Parse_Error(COLOR_TOKEN);
            Parse_Colour(entry.Start_Colour);
            Get_Token();
            if (Token.Token_Id != COLOR_TOKEN)
                Parse_Error(COLOR_TOKEN);
            Parse_Colour(entry.End_Colour);
            Get_Token();
            if (Token.Token_Id != RIGHT_SQUARE_TOKEN)
                Parse_Error(RIGHT_SQUARE_TOKEN);
            if (count == MAX_COLOUR_MAP_ENTRIES)
                Error("Colour_Map too long");
            build[count++] = entry;
            break;
        }
        case END_COLOR_MAP_TOKEN: {
            Colour_Map *map;
            std::vector<Colour_Map_Entry> *entries;
            try {
                map = Scene_New<Colour_Map>();
                entries = Scene_New<std::vector<Colour_Map_Entry>>(build, build + count);
            } catch (const std::bad_alloc &) {
                // Must not return: map and entries are not both set at this point, and the lines
                // below use them.
                Error("Not enough memory for colour map");
            }
            // Entries points into the vector's storage, so the vector must not grow after this. A
            // map without entries is accepted; its count of 0 keeps Compute_Colour from reading
            // the pointer.
            map->Number_Of_Entries = count;
            map->Entries = entries->data();
            return map;
        }
        default:
            Parse_Error(END_COLOR_MAP_TOKEN);
        }
    }
}

// Works on one texture pointer that starts at Default_Texture. A declared name replaces it,
// dropping whatever was set before; any other word goes through Writable first. A name alone thus
// returns the declared chain itself, while a name followed by PHONG 0.5 returns a private copy of
// the chain with only its first texture changed.
Texture *Parse_Texture()
{
    // Checker tiles and materials call back into this function, so blocks can nest; each level
    // holds its own guard until it returns.
    Nesting_Guard guard;
    Texture *texture = Default_Texture;
    for (;;) {
        Get_Token();
        if (Token.Token_Id == IDENTIFIER_TOKEN) {
            texture = static_cast<Texture *>(Declared_Value(TEXTURE_CONSTANT));
            continue;
        }
        if (Token.Token_Id == END_TEXTURE_TOKEN)
            return texture;

        // Every other word changes the working texture.
        Texture *t = Writable(texture);
        switch (Token.Token_Id) {
        // A bare number has already been read as the token, so its value is taken from there. A
        // signed one is not accepted here: a leading dash falls to the error at the end.
        case FLOAT_TOKEN: t->Randomness = Token.Value; break;
        case LEFT_PAREN_TOKEN: t->Randomness = Parse_Parenthesised_Expression(); break;
        // A colour also makes the texture plain, replacing a pattern named earlier; a pattern word
        // after it takes over again. The record is new because copies share the old one.
        case COLOR_TOKEN:
            t->Colour1 = Get_Colour();
            Parse_Colour(*t->Colour1);
            t->Colour_Pattern = COLOUR_TEXTURE;
            break;
        // Sets the map but no pattern, so it may stand before or after the pattern word that uses
        // it.
        case COLOR_MAP_TOKEN: t->Colour_Map = Parse_Colour_Map(); break;
        case BOZO_TOKEN: t->Colour_Pattern = BOZO_TEXTURE; break;
        case MARBLE_TOKEN: t->Colour_Pattern = MARBLE_TEXTURE; break;
        case WOOD_TOKEN: t->Colour_Pattern = WOOD_TEXTURE; break;
        case SPOTTED_TOKEN: t->Colour_Pattern = SPOTTED_TEXTURE; break;
        case AGATE_TOKEN: t->Colour_Pattern = AGATE_TEXTURE; break;
        case GRANITE_TOKEN: t->Colour_Pattern = GRANITE_TEXTURE; break;
        case ONION_TOKEN: t->Colour_Pattern = ONION_TEXTURE; break;
        case LEOPARD_TOKEN: t->Colour_Pattern = LEOPARD_TEXTURE; break;
        case PAINTED1_TOKEN: t->Colour_Pattern = PAINTED1_TEXTURE; break;
        case PAINTED2_TOKEN: t->Colour_Pattern = PAINTED2_TEXTURE; break;
        case PAINTED3_TOKEN: t->Colour_Pattern = PAINTED3_TEXTURE; break;
        case CHECKER_TOKEN: Parse_Checker(t); break;
        case CHECKER_TEXTURE_TOKEN: Parse_Checker_Texture(t); break;
        case GRADIENT_TOKEN:
            t->Colour_Pattern = GRADIENT_TEXTURE;
            Parse_Vector(t->Gradient);
            break;
        case IMAGEMAP_TOKEN:
            // Each map block gets a new image, since the one already in the field may be shared
            // with the texture this was copied from.
            t->Colour_Pattern = IMAGEMAP_TEXTURE;
            t->Image_Map = New_Map_Image("Cannot allocate imagemap texture", 1);
            Parse_Map_Block(t, t->Image_Map, IMAGE_MAP_BLOCK);
            break;
        case BUMPMAP_TOKEN:
            t->Normal_Pattern = BUMPMAP;
            t->Bump_Map = New_Map_Image("Cannot allocate bumpmap texture", 1);
            Parse_Map_Block(t, t->Bump_Map, BUMP_MAP_BLOCK);
            break;
        // Gouge and bump maps share the Bump_Map field and Normal_Pattern tells them apart, so the
        // later of the two replaces the other.
        case GOUGEMAP_TOKEN:
            t->Normal_Pattern = GOUGEMAP;
            t->Bump_Map = New_Map_Image("Cannot allocate gougemap texture", 0);
            Parse_Map_Block(t, t->Bump_Map, GOUGE_MAP_BLOCK);
            break;
        case MATERIAL_MAP_TOKEN: Parse_Material_Map(t); break;
        case TURBULENCE_TOKEN: t->Turbulence_Amount = Parse_Float(); break;
        case WAVES_TOKEN:
            t->Normal_Pattern = WAVES;
            t->Bump_Amount = Parse_Float();
            // The phase may follow directly; any other word is put back for the main loop. That
            // loop takes PHASE as well, with the same effect, so it can also stand elsewhere in
            // the block.
            Get_Token();
            if (Token.Token_Id == PHASE_TOKEN)
                t->Phase = Parse_Float();
            else
                Unget_Token();
            break;
        // A texture holds one normal pattern and one amount, so each of these words replaces both.
        case RIPPLES_TOKEN: t->Normal_Pattern = RIPPLES; t->Bump_Amount = Parse_Float(); break;
        case WRINKLES_TOKEN: t->Normal_Pattern = WRINKLES; t->Bump_Amount = Parse_Float(); break;
        case BUMPS_TOKEN: t->Normal_Pattern = BUMPS; t->Bump_Amount = Parse_Float(); break;
        case DENTS_TOKEN: t->Normal_Pattern = DENTS; t->Bump_Amount = Parse_Float(); break;
        case BUMPY1_TOKEN: t->Normal_Pattern = BUMPY1; t->Bump_Amount = Parse_Float(); break;
        case BUMPY2_TOKEN: t->Normal_Pattern = BUMPY2; t->Bump_Amount = Parse_Float(); break;
        case BUMPY3_TOKEN: t->Normal_Pattern = BUMPY3; t->Bump_Amount = Parse_Float(); break;
        case FREQUENCY_TOKEN: t->Frequency = Parse_Float(); break;
        case PHASE_TOKEN: t->Phase = Parse_Float(); break;
        case AMBIENT_TOKEN: t->Ambient = Parse_Float(); break;
        case DIFFUSE_TOKEN: t->Diffuse = Parse_Float(); break;
        case BRILLIANCE_TOKEN: t->Brilliance = Parse_Float(); break;
        case SPECULAR_TOKEN: t->Specular = Parse_Float(); break;
        case PHONG_TOKEN: t->Phong = Parse_Float(); break;
        case REFLECTION_TOKEN: t->Reflection = Parse_Float(); break;
        case REFRACTION_TOKEN: t->Refraction = Parse_Float(); break;
        case TRANSMIT_TOKEN: t->Transmit = Parse_Float(); break;
        case IOR_TOKEN: t->Index_Of_Refraction = Parse_Float(); break;
        // Kept within 0.001 to 1: 0 becomes 0.001 and 5 becomes 1.
        case ROUGHNESS_TOKEN:
            t->Roughness = Parse_Float();
            if (t->Roughness > 1.0)
                t->Roughness = 1.0;
            if (t->Roughness < 0.001)
                t->Roughness = 0.001;
            break;
        // Kept within 1 to 100: 0.2 becomes 1 and 250 becomes 100.
        case PHONGSIZE_TOKEN:
            t->Phong_Size = Parse_Float();
            if (t->Phong_Size < 1.0)
                t->Phong_Size = 1.0;
            if (t->Phong_Size > 100.0)
                t->Phong_Size = 100.0;
            break;
        case METALLIC_TOKEN: t->Metallic_Flag = 1; break;
        // Accepted without effect here; Once_Flag belongs to an image and is set inside its map
        // block by Parse_Map_Setting.
        case ONCE_TOKEN: break;
        case TRANSLATE_TOKEN: Transform(t, Get_Translation_Transformation); break;
        case ROTATE_TOKEN: Transform(t, Get_Rotation_Transformation); break;
        case SCALE_TOKEN: Transform(t, Get_Scaling_Transformation); break;
        default: Parse_Error(END_TEXTURE_TOKEN);
        }
    }
}
