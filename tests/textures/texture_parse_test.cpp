/*
 * Feeds short scene texts to the texture parser and checks the fields of the textures it builds,
 * which textures are shared, and the exact error messages. Tests of a single block go through
 * Block, which writes the body to scene.dat, calls Parse_Texture directly and leaves the texture
 * in Result. Tests of sharing run whole scenes through Parse_Text and find the declared textures
 * in Constants and the objects in Frame.Objects. Both ways return an Outcome, whose Fatal flag has
 * to be looked at before the parsed records are used. Comparisons with Default_Texture are by
 * address, because whether a texture is the shared record or a copy is part of what is tested.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "imagefiles/image.h"
#include "language/parse.h"
#include "language/scene_files.h"
#include "scene/arena.h"
#include "scene/matrices.h"
#include "scene/objects.h"
#include "shapes/sphere.h"
#include "textures/picture_fixtures.h"
#include "textures/texture.h"

namespace {

// Lines are counted from 0.
const char *const PLACE = "Error in file scene.dat line 0\n";

// Fixture for reading one TEXTURE block at a time. It adds to the scene file helpers a known
// default texture and the dump picture p.dis, which the map tests name in their bodies.
class Texture_Block : public Scene_Files {
protected:
    // The texture read by the latest Block call. It is null after a parse that ended fatally,
    // because the assignment is reached only when Parse_Texture returns.
    Texture *Result = nullptr;

    void SetUp() override
    {
        // The base set-up comes first; the default texture and the picture file are made on top of
        // what it prepares.
        Scene_Files::SetUp();
        Default_Texture = Get_Texture();
        // A 2 x 2 picture: red, green / blue, white.
        Write("p.dis", Dump_Bytes(2, 2, {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}}));
    }

    // Reads "TEXTURE body END_TEXTURE" (without the closing word when
    // close is false) on one line.
    Outcome Block(const std::string &body, bool close = true)
    {
        Write("scene.dat", "TEXTURE " + body + (close ? " END_TEXTURE" : "") + "\n");
        // Cleared before each parse so that a failed one cannot leave the texture of an earlier
        // block to be checked by mistake.
        Result = nullptr;
        return Run_Capturing([this] {
            Initialize_Tokenizer("scene.dat");
            // Consumes the word TEXTURE: Parse_Texture begins after it and reads up to and
            // including the closing word.
            Get_Token();
            Result = Parse_Texture();
            Terminate_Tokenizer();
        });
    }

};

// Copy on write: a block that says nothing returns the default texture itself, and the first
// change moves the work to a copy.
TEST_F(Texture_Block, EmptyBlockIsTheSharedDefaultAndAChangeIsMadeOnACopy)
{
    ASSERT_FALSE(Block("").Fatal);
    EXPECT_EQ(Result, Default_Texture);

    ASSERT_FALSE(Block("AMBIENT 0.5").Fatal);
    EXPECT_NE(Result, Default_Texture);
    // A flag of 0 marks a private copy that may be changed in place; a declared texture carries 1.
    EXPECT_EQ(Result->Constant_Flag, 0);
    EXPECT_EQ(Result->Ambient, 0.5);
    // The default keeps its own 0.3, so the change did not go through the shared record.
    EXPECT_EQ(Default_Texture->Ambient, 0.3);
}

// One body and the single field to look at afterwards. The field is a pointer to member, so one
// loop can check different numbers of the texture.
struct Number_Case {
    const char *body;
    double Texture::*field;
    double expected;
};

// The numbers are compared exactly, so the tokenizer has to give the same double as the literal in
// the table.
TEST_F(Texture_Block, NumberKeywordsSetTheirFieldsWithClamps)
{
    // ROUGHNESS is held between 0.001 and 1 and PHONGSIZE between 1 and 100, so 5 becomes 1 and
    // 500 becomes 100. AMBIENT has no lower bound at zero, as the -0.2 row shows, and its second
    // use replaces the first. A number without a keyword sets Randomness. The WAVES rows make sure
    // that its amount does not swallow or disturb the PHASE and AMBIENT around it; the last body
    // stands twice because a row checks one field only.
    const Number_Case cases[] = {
        {"REFLECTION 0.1", &Texture::Reflection, 0.1},
        {"AMBIENT 0.2", &Texture::Ambient, 0.2},
        {"AMBIENT 0.1 AMBIENT -0.2", &Texture::Ambient, -0.2},
        {"DIFFUSE 0.3", &Texture::Diffuse, 0.3},
        {"BRILLIANCE 4", &Texture::Brilliance, 4.0},
        {"IOR 1.5", &Texture::Index_Of_Refraction, 1.5},
        {"REFRACTION 0.6", &Texture::Refraction, 0.6},
        {"TRANSMIT 0.7", &Texture::Transmit, 0.7},
        {"SPECULAR 0.8", &Texture::Specular, 0.8},
        {"PHONG 0.9", &Texture::Phong, 0.9},
        {"FREQUENCY 2", &Texture::Frequency, 2.0},
        {"PHASE 0.25", &Texture::Phase, 0.25},
        {"TURBULENCE +0.5", &Texture::Turbulence_Amount, 0.5},
        {"0.125", &Texture::Randomness, 0.125},
        {"ROUGHNESS 0.5", &Texture::Roughness, 0.5},
        {"ROUGHNESS 5", &Texture::Roughness, 1.0},
        {"ROUGHNESS 0", &Texture::Roughness, 0.001},
        {"ROUGHNESS -3", &Texture::Roughness, 0.001},
        {"PHONGSIZE 50", &Texture::Phong_Size, 50.0},
        {"PHONGSIZE 0.5", &Texture::Phong_Size, 1.0},
        {"PHONGSIZE 500", &Texture::Phong_Size, 100.0},
        {"WAVES 0.5 PHASE 0.2", &Texture::Phase, 0.2},
        {"PHASE 0.3 WAVES 0.5 AMBIENT 0.4", &Texture::Phase, 0.3},
        {"PHASE 0.3 WAVES 0.5 AMBIENT 0.4", &Texture::Ambient, 0.4},
    };
    for (const Number_Case &c : cases) {
        Outcome o = Block(c.body);
        ASSERT_FALSE(o.Fatal) << c.body << ": " << o.Err;
        EXPECT_EQ(Result->*c.field, c.expected) << c.body;
    }
}

// A body with the colour pattern, normal pattern and bump amount it must leave. The three are
// checked together so that a keyword of one kind is seen not to touch the other.
struct Pattern_Case {
    const char *body;
    int colour_pattern;
    int normal_pattern;
    double bump_amount;
};

TEST_F(Texture_Block, PatternKeywordsSetTheirNumbers)
{
    // Colour and normal patterns are separate slots, and within a slot the last keyword wins: BOZO
    // DENTS 0.4 BUMPS 0.1 ends as BOZO with BUMPS and the amount 0.1. The amount is stored as
    // written, with its sign, as DENTS -0.4 shows.
    const Pattern_Case cases[] = {
        {"BOZO", BOZO_TEXTURE, NO_BUMPS, 0},
        {"MARBLE", MARBLE_TEXTURE, NO_BUMPS, 0},
        {"WOOD", WOOD_TEXTURE, NO_BUMPS, 0},
        {"SPOTTED", SPOTTED_TEXTURE, NO_BUMPS, 0},
        {"AGATE", AGATE_TEXTURE, NO_BUMPS, 0},
        {"GRANITE", GRANITE_TEXTURE, NO_BUMPS, 0},
        {"ONION", ONION_TEXTURE, NO_BUMPS, 0},
        {"LEOPARD", LEOPARD_TEXTURE, NO_BUMPS, 0},
        {"PAINTED1", PAINTED1_TEXTURE, NO_BUMPS, 0},
        {"PAINTED2", PAINTED2_TEXTURE, NO_BUMPS, 0},
        {"PAINTED3", PAINTED3_TEXTURE, NO_BUMPS, 0},
        {"MARBLE WOOD", WOOD_TEXTURE, NO_BUMPS, 0},
        {"WAVES 0.5", NO_TEXTURE, WAVES, 0.5},
        {"RIPPLES 0.1", NO_TEXTURE, RIPPLES, 0.1},
        {"WRINKLES 0.2", NO_TEXTURE, WRINKLES, 0.2},
        {"BUMPS 0.3", NO_TEXTURE, BUMPS, 0.3},
        {"DENTS -0.4", NO_TEXTURE, DENTS, -0.4},
        {"BUMPY1 1", NO_TEXTURE, BUMPY1, 1},
        {"BUMPY2 2", NO_TEXTURE, BUMPY2, 2},
        {"BUMPY3 3", NO_TEXTURE, BUMPY3, 3},
        {"BOZO DENTS 0.4 BUMPS 0.1", BOZO_TEXTURE, BUMPS, 0.1},
    };
    for (const Pattern_Case &c : cases) {
        Outcome o = Block(c.body);
        ASSERT_FALSE(o.Fatal) << c.body << ": " << o.Err;
        EXPECT_EQ(Result->Colour_Pattern, c.colour_pattern) << c.body;
        EXPECT_EQ(Result->Normal_Pattern, c.normal_pattern) << c.body;
        EXPECT_EQ(Result->Bump_Amount, c.bump_amount) << c.body;
    }
}

TEST_F(Texture_Block, ColoursCheckerGradientAndFlags)
{
    // METALLIC directly after the colour parts also shows that the colour ends at the first word
    // that is not one of its parts.
    ASSERT_FALSE(Block("COLOUR RED 0.5 GREEN 0.25 METALLIC").Fatal);
    EXPECT_EQ(Result->Colour_Pattern, COLOUR_TEXTURE);
    EXPECT_EQ(Result->Colour1->Red, 0.5);
    EXPECT_EQ(Result->Colour1->Green, 0.25);
    EXPECT_EQ(Result->Metallic_Flag, 1);

    // The last pair wins; the pairs end at the first word that is not COLOUR.
    ASSERT_FALSE(Block("CHECKER COLOR RED 1 COLOUR BLUE 1 COLOUR GREEN 1 COLOUR RED 0.5 AMBIENT 0.2").Fatal);
    // Four colours make two pairs, and the second pair, green and red 0.5, is kept. Colour1 has no
    // red left, so the later pair replaces the earlier one instead of being added to it.
    EXPECT_EQ(Result->Colour_Pattern, CHECKER_TEXTURE);
    EXPECT_EQ(Result->Colour1->Green, 1.0);
    EXPECT_EQ(Result->Colour1->Red, 0.0);
    EXPECT_EQ(Result->Colour2->Red, 0.5);
    EXPECT_EQ(Result->Ambient, 0.2);

    // The colours are optional: the pattern is set all the same and Colour1 stays null, so code
    // that uses a checker texture has to expect that.
    ASSERT_FALSE(Block("CHECKER").Fatal);
    EXPECT_EQ(Result->Colour_Pattern, CHECKER_TEXTURE);
    EXPECT_EQ(Result->Colour1, nullptr);

    // The vector is kept as written, not scaled to unit length: y stays -2.
    ASSERT_FALSE(Block("GRADIENT <0 -2 0>").Fatal);
    EXPECT_EQ(Result->Colour_Pattern, GRADIENT_TEXTURE);
    EXPECT_EQ(Result->Gradient.y, -2.0);

    // ONCE changes nothing but still works on a copy.
    ASSERT_FALSE(Block("ONCE").Fatal);
    EXPECT_NE(Result, Default_Texture);
    EXPECT_EQ(Result->Colour_Pattern, NO_TEXTURE);
}

// The origin is moved to 1 and then doubled to 2; in the opposite order it would end at 1. The
// inverse undoes both steps, taking 2 back to 0, where a wrongly ordered inverse would give 0.5.
TEST_F(Texture_Block, TransformationsComposeInTheOrderWritten)
{
    ASSERT_FALSE(Block("TRANSLATE <1 0 0> SCALE <2 2 2>").Fatal);
    ASSERT_NE(Result->Texture_Transformation, nullptr);
    Vector p;
    MTransformVector(p, Vector{0, 0, 0}, *Result->Texture_Transformation);
    EXPECT_EQ(p.x, 2.0);
    MInverseTransformVector(p, Vector{2, 0, 0}, *Result->Texture_Transformation);
    EXPECT_EQ(p.x, 0.0);
}

TEST_F(Texture_Block, ColourMapKeepsItsEntriesInTheOrderWritten)
{
    // An entry is its start, its end and the two colours at those ends. The upper range is written
    // first to show that entries are not sorted, and the map is opened with COLOUR but closed with
    // COLOR to show that the two spellings are interchangeable.
    ASSERT_FALSE(Block("COLOUR_MAP [0.5 1 COLOUR RED 1 COLOUR GREEN 1 ALPHA 0.5]\n"
                       "[0 0.5 COLOR BLUE 1 COLOR RED 1] END_COLOR_MAP")
                     .Fatal);
    Colour_Map *map = Result->Colour_Map;
    ASSERT_NE(map, nullptr);
    ASSERT_EQ(map->Number_Of_Entries, 2);
    EXPECT_EQ(map->Entries[0].Start, 0.5);
    EXPECT_EQ(map->Entries[0].End, 1.0);
    EXPECT_EQ(map->Entries[0].Start_Colour.Red, 1.0);
    EXPECT_EQ(map->Entries[0].End_Colour.Green, 1.0);
    EXPECT_EQ(map->Entries[0].End_Colour.Alpha, 0.5);
    EXPECT_EQ(map->Entries[1].Start_Colour.Blue, 1.0);

    // An empty map is still a record with a count of 0, not a null pointer.
    ASSERT_FALSE(Block("COLOUR_MAP END_COLOUR_MAP").Fatal);
    EXPECT_EQ(Result->Colour_Map->Number_Of_Entries, 0);

    // Twenty entries are the most a map takes: this text fills it exactly, and the same text with
    // one more entry must fail.
    std::string twenty;
    for (int i = 0; i < 20; ++i)
        twenty += "[0 1 COLOUR RED 1 COLOUR RED 1] ";
    ASSERT_FALSE(Block("COLOUR_MAP " + twenty + "END_COLOUR_MAP").Fatal);
    EXPECT_EQ(Result->Colour_Map->Number_Of_Entries, 20);

    Outcome o = Block("COLOUR_MAP " + twenty + "[0 1 COLOUR RED 1 COLOUR RED 1] END_COLOUR_MAP");
    EXPECT_TRUE(o.Fatal);
    // This message has no line break at its end, unlike those in the syntax error table.
    EXPECT_EQ(o.Err, std::string(PLACE) + "Colour_Map too long");
}

// Textures before TILE2 go to the first tile, those after it to the second. Each new one is put in
// front of its list, so the tile reads WOOD, then MARBLE, the reverse of the written order.
TEST_F(Texture_Block, CheckerTextureCollectsTwoTileLists)
{
    ASSERT_FALSE(Block("CHECKER_TEXTURE TEXTURE MARBLE END_TEXTURE TEXTURE WOOD END_TEXTURE TILE2\n"
                       "END_CHECKER_TEXTURE")
                     .Fatal);
    EXPECT_EQ(Result->Colour_Pattern, CHECKER_TEXTURE_TEXTURE);
    ASSERT_NE(Result->Tile1, nullptr);
    EXPECT_EQ(Result->Tile1->Colour_Pattern, WOOD_TEXTURE);
    ASSERT_NE(Result->Tile1->Next_Texture, nullptr);
    EXPECT_EQ(Result->Tile1->Next_Texture->Colour_Pattern, MARBLE_TEXTURE);
    // Nothing follows TILE2, so the second tile stays null; an empty tile is no error.
    EXPECT_EQ(Result->Tile2, nullptr);

    // An unchanged nested block is the shared default: the tile gets a copy.
    ASSERT_FALSE(Block("CHECKER_TEXTURE TILE2 TEXTURE END_TEXTURE END_CHECKER_TEXTURE").Fatal);
    EXPECT_EQ(Result->Tile1, nullptr);
    // The mirror case: only the second tile has a texture. A tile's textures are chained through
    // Next_Texture, and linking the shared default itself would alter it for its other users.
    ASSERT_NE(Result->Tile2, nullptr);
    EXPECT_NE(Result->Tile2, Default_Texture);
    EXPECT_EQ(Result->Tile2->Constant_Flag, 0);
}

TEST_F(Texture_Block, ColourAndTileListsNeverStandInForEachOther)
{
    // A plain colour and tiles can be present in one texture at the same time, so each needs
    // storage of its own: the colour must survive the tiles, and the unused first tile must read
    // as null, not as the colour.
    ASSERT_FALSE(Block("COLOUR RED 1 CHECKER_TEXTURE TILE2 TEXTURE BOZO END_TEXTURE END_CHECKER_TEXTURE").Fatal);
    EXPECT_EQ(Result->Colour1->Red, 1.0);
    EXPECT_EQ(Result->Tile1, nullptr);
    Texture *list = Result;
    // Moving the texture has to reach the textures inside its tiles. Row 3 of the forward matrix
    // holds the translation, so its first element is the x shift of 1. The colour is checked again
    // because a walk that took it for a tile list would write into it.
    Translate_Texture(&list, Vector{1, 0, 0});
    EXPECT_EQ(Result->Colour1->Red, 1.0);
    EXPECT_EQ(Result->Tile2->Texture_Transformation->Forward[3][0], 1.0);

    // CHECKER after a tile list switches the pattern but gives no colours; both must be null and
    // must not show the tiles read before.
    ASSERT_FALSE(Block("CHECKER_TEXTURE TEXTURE BOZO END_TEXTURE TILE2 END_CHECKER_TEXTURE CHECKER").Fatal);
    EXPECT_EQ(Result->Colour_Pattern, CHECKER_TEXTURE);
    EXPECT_EQ(Result->Colour1, nullptr);
    EXPECT_EQ(Result->Colour2, nullptr);
}

// A body and the message it must give, without the place line in front. With close false the word
// END_TEXTURE is left out, so the parser can run into the end of the file.
struct Error_Case {
    const char *body;
    const char *message;
    bool close = true;
};

TEST_F(Texture_Block, SyntaxErrorsNameTheExpectedWord)
{
    // Messages use one spelling, COLOR and END_COLOR_MAP, whichever the scene uses. Some rows mark
    // less obvious rules: a minus sign is a token of its own, so a bare -0.5 is not taken as
    // Randomness; GOUGEMAP takes no map type number, though IMAGEMAP and BUMPMAP do; GOUGESIZE is
    // refused in a BUMPMAP; checker colours come in pairs; and a material map needs at least one
    // TEXTURE.
    const Error_Case cases[] = {
        {"SPHERE", "END_TEXTURE expected but SPHERE found instead\n"},
        {"-0.5", "END_TEXTURE expected but - found instead\n"},
        {"AMBIENT", "FLOAT expected but END_TEXTURE found instead\n"},
        {"CHECKER_TEXTURE TEXTURE END_TEXTURE END_CHECKER_TEXTURE",
         "TILE2 expected but END_CHECKER_TEXTURE found instead\n"},
        {"CHECKER_TEXTURE TILE2 AMBIENT 1", "END_CHECKER_TEXTURE expected but AMBIENT found instead\n"},
        {"CHECKER COLOUR RED 1 AMBIENT 1", "COLOR expected but AMBIENT found instead\n"},
        {"COLOUR_MAP [0 1 RED 1] END_COLOUR_MAP", "COLOR expected but RED found instead\n"},
        {"COLOUR_MAP [0 1 COLOUR RED 1 COLOUR RED 1 END_COLOUR_MAP", "] expected but END_COLOR_MAP found instead\n"},
        {"COLOUR_MAP AMBIENT", "END_COLOR_MAP expected but AMBIENT found instead\n"},
        {"IMAGEMAP SPHERE", "DUMP expected but SPHERE found instead\n"},
        {"IMAGEMAP DUMP AMBIENT", "STRING expected but AMBIENT found instead\n"},
        {"GOUGEMAP 1 DUMP \"p.dis\" END_MAP", "DUMP expected but FLOAT found instead\n"},
        {"IMAGEMAP DUMP \"p.dis\" BUMPSIZE 1 END_MAP", "END_MAP expected but BUMPSIZE found instead\n"},
        {"BUMPMAP DUMP \"p.dis\" GOUGESIZE 1 END_MAP", "END_MAP expected but GOUGESIZE found instead\n"},
        {"BUMPMAP DUMP \"p.dis\" ALPHA ALL 1 END_MAP", "END_MAP expected but ALPHA found instead\n"},
        {"IMAGEMAP DUMP \"p.dis\" ALPHA", "END_MAP expected but End of File found instead\n", false},
        {"IMAGEMAP DUMP \"p.dis\" ALPHA 3 0.5 END_MAP", "Can't apply ALPHA to a non colour-mapped image\n"},
        {"MATERIAL_MAP 1 DUMP \"p.dis\"", "DUMP expected but FLOAT found instead\n"},
        {"MATERIAL_MAP DUMP \"p.dis\" TEXTURE END_TEXTURE AMBIENT 1",
         "END_MATERIAL_MAP expected but AMBIENT found instead\n"},
        {"MATERIAL_MAP DUMP \"p.dis\" ONCE END_MATERIAL_MAP", "TEXTURE expected but END_MATERIAL_MAP found instead\n"},
    };
    for (const Error_Case &c : cases) {
        Outcome o = Block(c.body, c.close);
        EXPECT_TRUE(o.Fatal) << c.body;
        EXPECT_EQ(o.Exit_Code, 1) << c.body;
        // The whole error output is compared, so a second message or a missing place line fails
        // the test too.
        EXPECT_EQ(o.Err, std::string(PLACE) + c.message) << c.body;
    }
}

// Each checker tile and material is a block inside a block: without a
// bound, a file nesting them deeply enough runs the stack out.
TEST_F(Texture_Block, NestingDepthIsBounded)
{
    // Each piece ends inside a nested TEXTURE that is still open, so repeating it goes one block
    // deeper every time. Both ways of nesting are tried, each on its own.
    const std::string opening[] = {"CHECKER_TEXTURE TEXTURE ", "MATERIAL_MAP DUMP \"p.dis\" TEXTURE "};
    for (const std::string &level : opening) {
        std::string body;
        for (int i = 0; i < 1000; i++)
            body += level;
        // The blocks are never closed: the parser has to stop on the way in, before it could miss
        // the closing words.
        Outcome o = Block(body, false);
        EXPECT_TRUE(o.Fatal) << level;
        EXPECT_EQ(o.Exit_Code, 1) << level;
        const std::string message = std::string(PLACE) + "Too many nested blocks\n";
        // Asserted before the subtraction below, which would wrap around on a shorter text and
        // make substr throw. Only the end of the output is compared.
        ASSERT_GE(o.Err.size(), message.size()) << level;
        EXPECT_EQ(o.Err.substr(o.Err.size() - message.size()), message) << level;
    }
}

// A map block with the settings expected on the texture and on its picture. The pointer to member
// picks the slot the picture must land in, Image_Map or Bump_Map.
struct Map_Case {
    const char *body;
    Image *Texture::*picture;
    int colour_pattern, normal_pattern;
    Vector gradient;
    int map_type, interpolation, once, use_colour;
    double bump_amount;
};

TEST_F(Texture_Block, MapBlocksReadTheirPictureAndSettings)
{
    // The gradient a picture has when the block gives no vector.
    const Vector standard{1, -1, 0};
    // A vector and then a map type may stand before the picture, and MAPTYPE after it replaces
    // that type. Types are cut towards zero: 5.9 gives 5 and -1.7 gives -1. Image maps start with
    // colours in use and bump and gouge maps with indices; of several USE words the last one
    // counts. GOUGEMAP accepts both BUMPSIZE and GOUGESIZE for its amount.
    const Map_Case cases[] = {
        {"IMAGEMAP DUMP \"p.dis\" END_MAP", &Texture::Image_Map, IMAGEMAP_TEXTURE, NO_BUMPS, standard, 0, 0, 0, 1, 0},
        {"IMAGEMAP <0 1 -1> 2 DUMP \"p.dis\" ONCE INTERPOLATE 4 USE_INDEX END_MAP", &Texture::Image_Map,
         IMAGEMAP_TEXTURE, NO_BUMPS, {0, 1, -1}, 2, 4, 1, 0, 0},
        {"IMAGEMAP -1.7 DUMP \"p.dis\" MAPTYPE 5.9 USE_INDEX USE_COLOR END_MAP", &Texture::Image_Map,
         IMAGEMAP_TEXTURE, NO_BUMPS, standard, 5, 0, 0, 1, 0},
        {"IMAGEMAP -1.7 DUMP \"p.dis\" END_MAP", &Texture::Image_Map, IMAGEMAP_TEXTURE, NO_BUMPS, standard, -1, 0,
         0, 1, 0},
        // ALPHA ALL on a picture without a palette changes nothing; words
        // before ALL are passed over.
        {"IMAGEMAP DUMP \"p.dis\" ALPHA SPHERE ALL 128 END_MAP", &Texture::Image_Map, IMAGEMAP_TEXTURE, NO_BUMPS,
         standard, 0, 0, 0, 1, 0},
        {"BUMPMAP 1 DUMP \"p.dis\" BUMPSIZE 0.4 USE_INDEX END_MAP", &Texture::Bump_Map, NO_TEXTURE, BUMPMAP,
         standard, 1, 0, 0, 0, 0.4},
        {"GOUGEMAP DUMP \"p.dis\" BUMPSIZE 0.2 END_MAP", &Texture::Bump_Map, NO_TEXTURE, GOUGEMAP, standard, 0, 0,
         0, 0, 0.2},
        {"GOUGEMAP <1 0 0> DUMP \"p.dis\" GOUGESIZE 0.3 USE_COLOUR INTERPOLATE 2 END_MAP", &Texture::Bump_Map,
         NO_TEXTURE, GOUGEMAP, {1, 0, 0}, 0, 2, 0, 1, 0.3},
    };
    for (const Map_Case &c : cases) {
        Outcome o = Block(c.body);
        ASSERT_FALSE(o.Fatal) << c.body << ": " << o.Err;
        EXPECT_EQ(Result->Colour_Pattern, c.colour_pattern) << c.body;
        EXPECT_EQ(Result->Normal_Pattern, c.normal_pattern) << c.body;
        EXPECT_EQ(Result->Bump_Amount, c.bump_amount) << c.body;
        Image *image = Result->*c.picture;
        ASSERT_NE(image, nullptr) << c.body;
        EXPECT_EQ(image->Image_Gradient.x, c.gradient.x) << c.body;
        EXPECT_EQ(image->Image_Gradient.y, c.gradient.y) << c.body;
        EXPECT_EQ(image->Image_Gradient.z, c.gradient.z) << c.body;
        EXPECT_EQ(image->Map_Type, c.map_type) << c.body;
        EXPECT_EQ(image->Interpolation_Type, c.interpolation) << c.body;
        EXPECT_EQ(image->Once_Flag, c.once) << c.body;
        EXPECT_EQ(image->Use_Colour_Flag, c.use_colour) << c.body;
        EXPECT_EQ(image->Pixel_Width, 2) << c.body;
        EXPECT_EQ(image->Rows[3 * 1 + 2][0], 255) << c.body; // blue of the lower left pixel
    }
}

TEST_F(Texture_Block, AlphaSetsPaletteRegistersOfTheImageMap)
{
    // Sixteen pixels that use each of the sixteen palette entries once, so a pixel's index tells
    // its place.
    std::vector<unsigned char> indices(16);
    for (int i = 0; i < 16; ++i)
        indices[i] = static_cast<unsigned char>(i);
    Write("p16.gif", Gif_Bytes(4, 4, 4, indices));

    // A register just below a whole number counts as that number: 2.995 means 3, so the second
    // ALPHA overwrites the first and entry 3 ends at 255. Registers that are not named keep 0.
    ASSERT_FALSE(Block("IMAGEMAP GIF \"p16.gif\" ALPHA 3 0.5 ALPHA 2.995 1 END_MAP").Fatal);
    Image *image = Result->Image_Map;
    ASSERT_EQ(image->Colour_Map_Size, 16);
    EXPECT_EQ(image->Rows[1][2], 6);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(image->Image_Colour_Map[i].Alpha, i == 3 ? 255 : 0) << i;

    Outcome o = Block("IMAGEMAP GIF \"p16.gif\" ALPHA 1 0.5 END_MAP");
    ASSERT_FALSE(o.Fatal) << o.Err;
    // For a single register the value runs from 0 to 1 and is scaled by 255 and cut: 0.5 gives
    // 127.5, stored as 127.
    EXPECT_EQ(Result->Image_Map->Image_Colour_Map[1].Alpha, 127);

    // With ALL the value is already on the 0 to 255 scale and is only cut, so 128.7 gives 128.
    ASSERT_FALSE(Block("IMAGEMAP GIF \"p16.gif\" ALPHA ALL 128.7 END_MAP").Fatal);
    for (const Image_Colour &entry : Result->Image_Map->Image_Colour_Map)
        EXPECT_EQ(entry.Alpha, 128);

    // A sign is no number here: "-" is passed over and 1 is the register.
    ASSERT_FALSE(Block("IMAGEMAP GIF \"p16.gif\" ALPHA -1 0.2 END_MAP").Fatal);
    EXPECT_EQ(Result->Image_Map->Image_Colour_Map[1].Alpha, 51);

    // The palette has registers 0 to 15. 15.995 is refused like 16 because it is taken for 16, by
    // the same rule that made 2.995 into 3.
    for (const char *reg : {"16", "15.995"}) {
        o = Block(std::string("IMAGEMAP GIF \"p16.gif\" ALPHA ") + reg + " 0.5 END_MAP");
        EXPECT_TRUE(o.Fatal) << reg;
        EXPECT_EQ(o.Err, std::string(PLACE) + "ALPHA colour register value out of range.\n") << reg;
    }
}

TEST_F(Texture_Block, MaterialMapListsItsTexturesInTheOrderWritten)
{
    // Settings may stand between the textures without ending the list or disturbing its order.
    ASSERT_FALSE(Block("MATERIAL_MAP <0 1 0> DUMP \"p.dis\" TEXTURE COLOUR RED 1 END_TEXTURE MAPTYPE 2\n"
                       "TEXTURE END_TEXTURE TEXTURE COLOUR BLUE 1 END_TEXTURE ONCE INTERPOLATE 4\n"
                       "END_MATERIAL_MAP")
                     .Fatal);
    EXPECT_EQ(Result->Colour_Pattern, MATERIAL_MAP_TEXTURE);
    ASSERT_EQ(Result->Number_Of_Materials, 3);
    // The count and the length of the list are separate values that have to agree.
    ASSERT_EQ(Result->Materials->size(), 3u);
    EXPECT_EQ((*Result->Materials)[0]->Colour1->Red, 1.0);
    // Unlike a checker tile, an unchanged material is the default itself: the list holds pointers,
    // so nothing has to be written into the texture to add it.
    EXPECT_EQ((*Result->Materials)[1], Default_Texture);
    EXPECT_EQ((*Result->Materials)[2]->Colour1->Blue, 1.0);
    Image *image = Result->Material_Map;
    EXPECT_EQ(image->Image_Gradient.y, 1.0);
    EXPECT_EQ(image->Map_Type, 2);
    EXPECT_EQ(image->Interpolation_Type, 4);
    EXPECT_EQ(image->Once_Flag, 1);
    // A material map starts with indices in use, as bump maps do, not with colours as image maps
    // do.
    EXPECT_EQ(image->Use_Colour_Flag, 0);
}

TEST_F(Texture_Block, DeclaredTexturesAreSharedUntilChanged)
{
    Outcome o = Parse_Text("DECLARE T = TEXTURE AMBIENT 0.9 END_TEXTURE\n"
                           "DECLARE M = TEXTURE MATERIAL_MAP DUMP \"p.dis\" TEXTURE T END_TEXTURE END_MATERIAL_MAP\n"
                           "END_TEXTURE\n"
                           "OBJECT SPHERE <0 0 0> 1 END_SPHERE TEXTURE AMBIENT 0.5 T END_TEXTURE END_OBJECT\n"
                           "OBJECT SPHERE <0 0 0> 1 END_SPHERE TEXTURE T DIFFUSE 0.1 END_TEXTURE END_OBJECT\n"
                           "OBJECT SPHERE <0 0 0> 1 END_SPHERE\n"
                           "  TEXTURE M MATERIAL_MAP DUMP \"p.dis\" TEXTURE END_TEXTURE END_MATERIAL_MAP END_TEXTURE\n"
                           "END_OBJECT\n");
    ASSERT_FALSE(o.Fatal) << o.Err;
    // The first declared name is found at index 1 of Constants and the second at index 2.
    Texture *declared = static_cast<Texture *>(Constants[1].Data);
    Texture *declared_map = static_cast<Texture *>(Constants[2].Data);
    // Objects are put in front of the frame's list, so the last one written is found first and the
    // walk goes backwards through the scene.
    Object_Core *third = static_cast<Object_Core *>(Frame.Objects);
    Object_Core *second = static_cast<Object_Core *>(third->Next_Object);
    Object_Core *first = static_cast<Object_Core *>(second->Next_Object);

    // The AMBIENT before the name is lost; the object uses the declared
    // plain texture itself.
    EXPECT_EQ(first->Object_Texture->Ambient, 0.9);
    EXPECT_EQ(first->Object_Texture, declared);
    EXPECT_EQ(second->Object_Texture->Ambient, 0.9);
    // DIFFUSE after the name changes a copy that has taken over the declared 0.9, while the
    // declared texture keeps its 0.7.
    EXPECT_EQ(second->Object_Texture->Diffuse, 0.1);
    EXPECT_EQ(declared->Diffuse, 0.7);
    EXPECT_EQ(declared->Constant_Flag, 1);

    // A material map added to a copy of a declared one leaves the declared
    // list alone. The material named by its identifier is the declared
    // texture itself.
    ASSERT_EQ(declared_map->Number_Of_Materials, 1);
    // Checked apart from the count: if the copy shared this list, adding a material would lengthen
    // it to 2 while the declared texture's own count still said 1.
    ASSERT_EQ(declared_map->Materials->size(), 1u);
    EXPECT_EQ((*declared_map->Materials)[0], declared);
    Texture *extended = third->Object_Texture;
    ASSERT_EQ(extended->Number_Of_Materials, 2);
    EXPECT_EQ((*extended->Materials)[0], declared);
    EXPECT_EQ((*extended->Materials)[1], Default_Texture);
}

// A declared texture is shared by the objects that use it as it is only
// when nothing can change it through one of them or tell them apart: plain
// colours without refraction. Everything else, and a declared texture laid
// in front of another, is a private copy; the declared one never changes.
TEST_F(Texture_Block, OnlyPlainDeclaredTexturesAreSharedByTheirUsers)
{
    // The body of the declared texture T, what follows the sphere in the tested object, and
    // whether that object must point at the declared record itself.
    struct Case {
        const char *Declared;
        const char *Object;
        bool Shared;
    };
    // A TRANSLATE on the object does not break the sharing of a plain colour, which looks the same
    // everywhere; for MARBLE it matters, so the copy takes it. In the last row T would need a link
    // to the blue texture behind it, which the declared record must not get.
    const Case cases[] = {
        {"COLOUR RED 1", "TEXTURE T END_TEXTURE", true},
        {"COLOUR RED 1 AMBIENT 0.4", "TEXTURE T END_TEXTURE TRANSLATE <1 2 3>", true},
        {"COLOUR RED 1 REFRACTION 0.5", "TEXTURE T END_TEXTURE", false},
        {"MARBLE", "TEXTURE T END_TEXTURE", false},
        {"MARBLE", "TEXTURE T END_TEXTURE TRANSLATE <1 0 0>", false},
        {"COLOUR RED 1 RIPPLES 0.5", "TEXTURE T END_TEXTURE", false},
        {"COLOUR RED 1", "TEXTURE COLOUR BLUE 1 END_TEXTURE TEXTURE T END_TEXTURE", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.Declared) + " / " + c.Object);
        Outcome o = Parse_Text(std::string("DECLARE T = TEXTURE ") + c.Declared + " END_TEXTURE\n" +
                               "OBJECT SPHERE <0 0 0> 1 END_SPHERE " + c.Object + " END_OBJECT\n" +
                               "OBJECT SPHERE <0 0 0> 1 END_SPHERE TEXTURE T END_TEXTURE END_OBJECT\n");
        ASSERT_FALSE(o.Fatal) << o.Err;
        Texture *declared = static_cast<Texture *>(Constants[1].Data);
        // The second object, which uses T as it is, was read last and so heads the list; the
        // tested one follows it.
        Object_Core *plain_use = static_cast<Object_Core *>(Frame.Objects);
        Object_Core *tested = static_cast<Object_Core *>(plain_use->Next_Object);
        EXPECT_EQ(tested->Object_Texture == declared, c.Shared);
        // These three checks run for every row, shared or not: no link, no transformation and no
        // lost flag on the declared texture.
        EXPECT_EQ(declared->Next_Texture, nullptr);
        EXPECT_EQ(declared->Texture_Transformation, nullptr);
        EXPECT_EQ(declared->Constant_Flag, 1);
    }
}

// Plain textures of one layer written in place, alike in every field, are
// one record: the objects that use them cannot be told apart by it. Any
// field that differs, refraction, a pattern or a second layer keeps them
// apart; the records of an alike one are given back.
TEST_F(Texture_Block, AlikePlainTexturesWrittenInPlaceAreOneRecord)
{
    struct Case {
        const char *First, *Second;
        bool Shared;
    };
    // Fields are compared, not text, so the order of RED and GREEN does not matter, but a
    // difference of 0.00001 in AMBIENT does. The lower rows are alike in their text and must still
    // stay apart, because refraction, a normal pattern or a colour pattern rules sharing out.
    const Case cases[] = {
        {"COLOUR RED 1 AMBIENT 0.3", "COLOUR RED 1 AMBIENT 0.3", true},
        {"COLOUR RED 1 GREEN 0.5", "COLOUR GREEN 0.5 RED 1", true},
        {"COLOUR RED 1 AMBIENT 0.3", "COLOUR RED 1 AMBIENT 0.30001", false},
        {"COLOUR RED 1", "COLOUR RED 1 ALPHA 0.5", false},
        {"COLOUR RED 1", "COLOUR RED 1 PHONG 1 PHONGSIZE 40", false},
        {"COLOUR RED 1", "COLOUR RED 1 TURBULENCE 0.5", false},
        {"COLOUR RED 1 REFRACTION 1", "COLOUR RED 1 REFRACTION 1", false},
        {"COLOUR RED 1 RIPPLES 0.5", "COLOUR RED 1 RIPPLES 0.5", false},
        {"MARBLE", "MARBLE", false},
        {"COLOUR RED 1 TRANSLATE <1 0 0>", "COLOUR RED 1 TRANSLATE <1 0 0>", false},
    };
    auto sphere = [](const char *texture) {
        return std::string("OBJECT SPHERE <0 0 0> 1 END_SPHERE TEXTURE ") + texture + " END_TEXTURE END_OBJECT\n";
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.First) + " / " + c.Second);
        // The byte counts below are only comparable if each parse starts from an empty scene.
        Free_Scene();
        Outcome o = Parse_Text(sphere(c.First));
        ASSERT_FALSE(o.Fatal) << o.Err;
        // The size of the scene with one object and its texture, against which the scene of three
        // is measured.
        const size_t one = Scene_Records().Bytes;
        Free_Scene();
        // The first texture is written once more at the end, so a shared record is also met by a
        // third object after the second.
        o = Parse_Text(sphere(c.First) + sphere(c.Second) + sphere(c.First));
        ASSERT_FALSE(o.Fatal) << o.Err;
        auto *third = static_cast<Object_Core *>(Frame.Objects);
        auto *second = static_cast<Object_Core *>(third->Next_Object);
        auto *first = static_cast<Object_Core *>(second->Next_Object);
        EXPECT_EQ(first->Object_Texture == second->Object_Texture, c.Shared);
        if (c.Shared) {
            // Only the objects and their spheres are left of the others, in
            // records of the form each object has.
            EXPECT_EQ(Scene_Records().Bytes - one,
                      Object_Record_Bytes(second) + Object_Record_Bytes(third) + 2 * sizeof(Sphere));
        }
    }
    // A texture laid in front of a shared one leaves it as it was.
    Free_Scene();
    // The texture written last lies in front: the layered object starts with red, whose link leads
    // to the blue record of the plain object. Only the red one carries a link, so the blue one can
    // stay shared and still end its own chain.
    Outcome o = Parse_Text(sphere("COLOUR BLUE 1") +
                           "OBJECT SPHERE <0 0 0> 1 END_SPHERE TEXTURE COLOUR BLUE 1 END_TEXTURE "
                           "TEXTURE COLOUR RED 1 END_TEXTURE END_OBJECT\n");
    ASSERT_FALSE(o.Fatal) << o.Err;
    Object_Core *layered = static_cast<Object_Core *>(Frame.Objects);
    Object_Core *plain = static_cast<Object_Core *>(layered->Next_Object);
    EXPECT_EQ(layered->Object_Texture->Next_Texture, plain->Object_Texture);
    EXPECT_EQ(plain->Object_Texture->Next_Texture, nullptr);
    EXPECT_EQ(plain->Object_Texture->Colour1->Blue, 1.0);
}

TEST_F(Texture_Block, IdentifiersMustBeDeclaredTextures)
{
    // An unknown name and a known name of another type give different messages.
    Outcome o = Parse_Text("OBJECT SPHERE <0 0 0> 1 END_SPHERE TEXTURE Nothing END_TEXTURE END_OBJECT\n");
    EXPECT_TRUE(o.Fatal);
    EXPECT_EQ(o.Err, std::string(PLACE) + "Undeclared identifier Nothing\n");

    o = Parse_Text("DECLARE V = <1 2 3>\nOBJECT SPHERE <0 0 0> 1 END_SPHERE TEXTURE V END_TEXTURE END_OBJECT\n");
    EXPECT_TRUE(o.Fatal);
    EXPECT_EQ(o.Err, "Error in file scene.dat line 1\nIdentifier V is the wrong type\n");
}

} // namespace
