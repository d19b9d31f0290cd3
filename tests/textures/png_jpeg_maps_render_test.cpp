// PNG and JPEG pictures in scenes: every map and the height field render
// exactly as the same picture given in a core format, and bad pictures and
// the words' rules give the parser's messages.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "driver/run_tavix.h"
#include "imagefiles/picture_fixtures.h"
#include "textures/picture_fixtures.h"

namespace {

namespace fs = std::filesystem;

std::string Data(const std::string &name) { return std::string(TAVIX_SOURCE_DIR) + "/tests/imagefiles/data/" + name; }

// Lit from above on the left, a wall and a ball with the picture as an
// image map (planar, and spherical with interpolation), the ball bumped by
// it and the wall beside it choosing its material by it; optionally a
// height field of it in front. PICTURE stands for the picture statement.
const std::string Maps_Scene =
    "VIEW_POINT LOCATION <0 1 -6> DIRECTION <0 0 1> UP <0 1 0> RIGHT <1.333 0 0> END_VIEW_POINT\n"
    "OBJECT SPHERE <0 0 0> 0.2 END_SPHERE TRANSLATE <-5 6 -5> COLOUR RED 1 GREEN 1 BLUE 1 LIGHT_SOURCE END_OBJECT\n"
    "OBJECT PLANE <0 0 1> 3 END_PLANE\n"
    "  TEXTURE IMAGEMAP PICTURE END_MAP SCALE <2 2 2> AMBIENT 0.3 DIFFUSE 0.7 END_TEXTURE END_OBJECT\n"
    "OBJECT SPHERE <0 1 0> 1 END_SPHERE\n"
    "  TEXTURE IMAGEMAP 1 PICTURE INTERPOLATE 2 END_MAP BUMPMAP <1 -1 0> PICTURE BUMPSIZE 0.05 END_MAP\n"
    "    AMBIENT 0.3 DIFFUSE 0.7 PHONG 1 END_TEXTURE\n"
    "END_OBJECT\n"
    "OBJECT PLANE <1 0 0> 2.5 END_PLANE\n"
    "  TEXTURE MATERIAL_MAP <0 1 -1> PICTURE\n"
    "    TEXTURE COLOUR RED 1 AMBIENT 1 END_TEXTURE TEXTURE COLOUR GREEN 1 AMBIENT 1 END_TEXTURE\n"
    "    TEXTURE COLOUR BLUE 1 AMBIENT 1 END_TEXTURE\n"
    "  END_MATERIAL_MAP SCALE <0.5 0.5 0.5> END_TEXTURE END_OBJECT\n";
const std::string Height_Field_Scene =
    "OBJECT HEIGHT_FIELD PICTURE WATER_LEVEL 10 SCALE <0.3 0.004 0.3> TRANSLATE <-1.5 -0.5 -3.5> END_HEIGHT_FIELD\n"
    "  TEXTURE COLOUR RED 0.8 GREEN 0.7 AMBIENT 0.2 DIFFUSE 0.8 END_TEXTURE END_OBJECT\n";

// The Targa of the scene (the maps, or the height field) with the picture
// statement given, rendered in dir.
std::string Render(const Temp_Dir &dir, const std::string &scene, const std::string &picture)
{
    std::string text = scene;
    if (scene == Height_Field_Scene)
        text = "VIEW_POINT LOCATION <0 1 -6> DIRECTION <0 0 1> UP <0 1 0> RIGHT <1.333 0 0> END_VIEW_POINT\n"
               "OBJECT SPHERE <0 0 0> 0.2 END_SPHERE TRANSLATE <-5 6 -5> COLOUR RED 1 GREEN 1 BLUE 1 LIGHT_SOURCE END_OBJECT\n" +
               text;
    for (size_t at; (at = text.find("PICTURE")) != std::string::npos;)
        text.replace(at, 7, picture);
    Write_File(dir.Path / "maps.dat", text);
    Run_Result r = Run_Tavix(dir.Path, {"+imaps.dat", "+w48", "+h36", "+a0.2", "+ft", "+oout.tga"});
    EXPECT_EQ(r.Exit_Code, 0) << picture << ": " << r.Err;
    std::string picture_bytes = Read_File(dir.Path / "out.tga");
    EXPECT_EQ(picture_bytes.size(), 18u + 48 * 36 * 3);
    return picture_bytes;
}

// Runs command in dir; the PPM it writes on its standard output.
picture_fixtures::Ppm Pixels_From(const Temp_Dir &dir, const std::string &command)
{
    EXPECT_EQ(std::system(("cd " + Shell_Quote(dir.Path.string()) + " && " + command + " >pixels.ppm").c_str()), 0)
        << command;
    return picture_fixtures::Read_Ppm((dir.Path / "pixels.ppm").string());
}

void Write_Dump(const Temp_Dir &dir, const std::string &name, const picture_fixtures::Ppm &ppm)
{
    std::vector<Rgb> pixels;
    for (size_t i = 0; i + 2 < ppm.Pixels.size(); i += 3)
        pixels.push_back({ppm.Pixels[i], ppm.Pixels[i + 1], ppm.Pixels[i + 2]});
    Write_File(dir.Path / name, Dump_Bytes(ppm.Width, ppm.Height, pixels));
}

// A GIF whose palette is the grey ramp (entry i is grey i) and whose
// indices are the red channel of the pixels in pixels.ppm: the heights a
// PNG or JPEG height field takes, as the GIF height field takes them.
void Write_Red_Heights_Gif(const Temp_Dir &dir, const std::string &name)
{
    std::string command = "cd " + Shell_Quote(dir.Path.string()) +
                          " && /usr/bin/python3 -c \"from PIL import Image; r = Image.open('pixels.ppm').split()[0]; "
                          "g = Image.new('P', r.size); g.putpalette([v for i in range(256) for v in (i, i, i)]); "
                          "g.putdata(list(r.getdata())); g.save('" + name + "', optimize=False)\"";
    ASSERT_EQ(std::system(command.c_str()), 0);
}

const char Pillow_Ppm[] = "/usr/bin/python3 -c \"from PIL import Image; import sys; "
                          "Image.open(sys.argv[1]).convert('RGB').save(sys.stdout.buffer, 'PPM')\" ";

TEST(Png_Jpeg_Maps, RenderAsTheSamePictureInACoreFormat)
{
    if (std::system("command -v djpeg >/dev/null && /usr/bin/python3 -c 'import PIL'") != 0)
        GTEST_SKIP() << "djpeg or Pillow missing (scripts/setup.sh installs them)";
    Temp_Dir dir;
    for (const char *file : {"map_palette.gif", "map_palette.png", "map_rgb.png", "map_heights.gif",
                             "map_heights.png", "map_picture.jpg"})
        fs::copy_file(Data(file), dir.Path / file);

    // A palette PNG is the GIF everywhere (indices and colours), a grey ramp
    // one in the height field too, where the GIF's index is the PNG's grey.
    EXPECT_TRUE(Render(dir, Maps_Scene, "PNG \"map_palette.png\"") == Render(dir, Maps_Scene, "GIF \"map_palette.gif\""));
    EXPECT_TRUE(Render(dir, Height_Field_Scene, "PNG \"map_heights.png\"") ==
                Render(dir, Height_Field_Scene, "GIF \"map_heights.gif\""));

    // A true-colour PNG and a JPEG are the dump picture of their pixels (the
    // JPEG's as djpeg decodes it): the same colours, the same material
    // indices (the red level); their height fields are their red channels.
    const struct {
        const char *Statement, *To_Ppm;
    } cases[] = {
        {"PNG \"map_rgb.png\"", "map_rgb.png"},
        {"JPEG \"map_picture.jpg\"", "map_picture.jpg"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Statement);
        std::string command = std::string(c.Statement).starts_with("JPEG") ? "djpeg -rgb -ppm " : Pillow_Ppm;
        Write_Dump(dir, "pixels.dis", Pixels_From(dir, command + c.To_Ppm));
        EXPECT_TRUE(Render(dir, Maps_Scene, c.Statement) == Render(dir, Maps_Scene, "DUMP \"pixels.dis\""));
        Write_Red_Heights_Gif(dir, "red.gif");
        EXPECT_TRUE(Render(dir, Height_Field_Scene, c.Statement) ==
                    Render(dir, Height_Field_Scene, "GIF \"red.gif\""));
    }
}

// The reader's message after the place in the scene (the tokenizer counts
// lines from 0); exit code 1.
TEST(Png_Jpeg_Maps, PicturesThatCannotBeReadAreSceneErrors)
{
    Temp_Dir dir;
    Write_File(dir.Path / "text.jpg", "no picture");
    const struct {
        const char *Scene, *Message;
    } cases[] = {
        {"OBJECT SPHERE <0 0 0> 1 END_SPHERE\n  TEXTURE IMAGEMAP PNG \"missing.png\" END_MAP END_TEXTURE END_OBJECT\n",
         "Error in file s.dat line 1\nCannot open PNG file missing.png: No such file or directory\n"},
        {"OBJECT\n  HEIGHT_FIELD JPEG \"text.jpg\" END_HEIGHT_FIELD END_OBJECT\n",
         "Error in file s.dat line 1\nCannot read JPEG file text.jpg: Not a JPEG file: starts with 0x6e 0x6f\n"},
        {"OBJECT SPHERE <0 0 0> 1 END_SPHERE\n  TEXTURE BUMPMAP JPEG 3 END_MAP END_TEXTURE END_OBJECT\n",
         "Error in file s.dat line 1\nSTRING expected but FLOAT found instead\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Scene);
        Write_File(dir.Path / "s.dat", c.Scene);
        Run_Result r = Run_Tavix(dir.Path, {"+is.dat", "+w4", "+h4"});
        EXPECT_EQ(r.Exit_Code, 1);
        EXPECT_NE(r.Err.find(c.Message), std::string::npos) << r.Err;
    }
}

// PNG and JPEG are words only where a picture is named, spelled as reserved
// words are in the case mode, and not when declared: there the core's
// message stands.
TEST(Png_Jpeg_Maps, TheWordsFollowTheCaseModeAndGiveWayToDeclarations)
{
    Temp_Dir dir;
    fs::copy_file(Data("map_palette.png"), dir.Path / "p.png");
    const std::string sphere = "OBJECT SPHERE <0 0 0> 1 END_SPHERE TEXTURE IMAGEMAP ";
    const std::string rest = " \"p.png\" END_MAP END_TEXTURE END_OBJECT\n";
    const struct {
        std::string Scene;
        const char *Case_Option;
        const char *Error; // "" when the scene renders
    } cases[] = {
        {sphere + "PNG" + rest, "", ""},
        {sphere + "png" + rest, "", ""},
        {sphere + "Png" + rest, "+tn", ""},
        {sphere + "PNG" + rest, "+ty", ""},
        {sphere + "png" + rest, "+ty", "DUMP expected but IDENTIFIER found instead\n"},
        {"DECLARE PNG = 2\n" + sphere + "PNG" + rest, "", "DUMP expected but IDENTIFIER found instead\n"},
        {sphere + "PNGS" + rest, "", "DUMP expected but IDENTIFIER found instead\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Scene + c.Case_Option);
        Write_File(dir.Path / "s.dat", c.Scene);
        std::vector<std::string> args = {"+is.dat", "+w4", "+h4"};
        if (*c.Case_Option)
            args.push_back(c.Case_Option);
        Run_Result r = Run_Tavix(dir.Path, args);
        EXPECT_EQ(r.Exit_Code, *c.Error ? 1 : 0) << r.Err;
        if (*c.Error) {
            EXPECT_NE(r.Err.find(c.Error), std::string::npos) << r.Err;
        }
    }
}

} // namespace
