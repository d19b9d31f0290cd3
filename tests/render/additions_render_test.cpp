// Area lights, spotlights, the field of view, the lens and the background,
// rendered by tavix against the core scenes that mean the same thing, and
// rendered every way (threads, index, bands, continuation) to the same
// bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "driver/run_tavix.h"

namespace {

namespace fs = std::filesystem;

using Args = std::vector<std::string>;
constexpr size_t TARGA_HEADER = 18;

// The picture bytes (Targa, header left out) of scene rendered with args.
std::string Render(const Temp_Dir &dir, const std::string &scene, Args args)
{
    Write_File(dir.Path / "scene.dat", scene);
    args.insert(args.begin(), {"+iscene.dat", "+ft", "+oout.tga"});
    Run_Result r = Run_Tavix(dir.Path, args);
    EXPECT_EQ(r.Exit_Code, 0) << r.Err;
    std::string file = Read_File(dir.Path / "out.tga");
    return file.size() < TARGA_HEADER ? std::string() : file.substr(TARGA_HEADER);
}

int Largest_Difference(const std::string &a, const std::string &b)
{
    if (a.size() != b.size() || a.empty())
        return 256;
    int most = 0;
    for (size_t i = 0; i < a.size(); i++)
        most = std::max(most, std::abs(int((unsigned char)a[i]) - int((unsigned char)b[i])));
    return most;
}

const std::string Camera = "VIEW_POINT LOCATION <0 4 -6> RIGHT <1.3333 0 0> LOOK_AT <0 0.5 1> END_VIEW_POINT\n";

// A floor and an opaque ball; then a half-clear ball and a glass ball. All
// cast shadows, lit by whatever lights follow.
const std::string Opaque_Set =
    "OBJECT PLANE <0 1 0> 0 END_PLANE TEXTURE COLOUR RED 0.9 GREEN 0.8 BLUE 0.7 AMBIENT 0.1\n"
    "  DIFFUSE 0.8 END_TEXTURE END_OBJECT\n"
    "OBJECT SPHERE <-1 1 1> 1 END_SPHERE TEXTURE COLOUR RED 0.2 GREEN 0.5 BLUE 0.9 AMBIENT 0.1\n"
    "  DIFFUSE 0.7 PHONG 0.6 PHONGSIZE 20 SPECULAR 0.3 END_TEXTURE END_OBJECT\n";
const std::string Set = Opaque_Set +
                        "OBJECT SPHERE <1.5 0.7 0> 0.7 END_SPHERE TEXTURE COLOUR RED 1 GREEN 0.4 BLUE 0.4 ALPHA 0.5\n"
                        "  AMBIENT 0.1 DIFFUSE 0.5 END_TEXTURE END_OBJECT\n"
                        "OBJECT SPHERE <0.3 0.4 -1.5> 0.4 END_SPHERE TEXTURE COLOUR RED 0.9 GREEN 1 BLUE 0.9 ALPHA 0.9\n"
                        "  REFRACTION 0.9 IOR 1.5 AMBIENT 0.05 DIFFUSE 0.2 END_TEXTURE END_OBJECT\n";

// A light at <x y z>: a tiny ball, the colour and any further statements.
std::string Light(const std::string &at, const std::string &colour, const std::string &more = "")
{
    return "OBJECT SPHERE <0 0 0> 0.01 END_SPHERE TRANSLATE <" + at + "> LIGHT_SOURCE COLOUR " + colour + " " +
           more + " END_OBJECT\n";
}

// The 4 x 2 grid of AREA_LIGHT <2 0 0> <0 0 1> 4 2 around <-1 5 -1>, one
// point light per sample of an eighth of the colour, written so that the
// light list holds them in the order of the samples (the list is the
// reverse of the file): sample i * 2 + j at <-1 + 2 ((i + 0.5) / 4 - 0.5)
// 5 -1 + (j + 0.5) / 2 - 0.5>.
std::string Grid_Of_Point_Lights()
{
    const char *x[] = {"-1.75", "-1.25", "-0.75", "-0.25"};
    const char *z[] = {"-1.25", "-0.75"};
    std::string lights;
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 2; j++)
            lights = Light(std::string(x[i]) + " 5 " + z[j], "RED 0.125 GREEN 0.125 BLUE 0.125") + lights;
    return lights;
}

TEST(Additions_Render, EachAsTheCoreSceneThatMeansTheSame)
{
    const std::string white = "RED 1 GREEN 1 BLUE 1";
    const std::string lamp_at = "-1 5 -1";
    // A wall at z = 5 in front of a camera at the origin, its checks off the
    // centre of the view.
    const std::string wall = "OBJECT PLANE <0 0 1> 5 END_PLANE TEXTURE CHECKER COLOUR RED 1 GREEN 0.2 BLUE 0.1\n"
                             "  COLOUR RED 0.1 GREEN 0.3 BLUE 1 SCALE <0.7 0.7 0.7> TRANSLATE <0.37 0.21 0>\n"
                             "  AMBIENT 0.3 DIFFUSE 0.6 END_TEXTURE END_OBJECT\n" +
                             Light("-3 4 -2", white);
    const std::string fog = "FOG COLOUR RED 0.3 GREEN 0.3 BLUE 0.4 12 END_FOG\n";
    struct Case {
        const char *Name;
        std::string Addition, Core;
        Args Extra;
        int Most; // largest difference allowed in any channel
    } cases[] = {
        {"a 1 x 1 area light is the point light", Camera + Set + Light(lamp_at, white, "AREA_LIGHT <2 0 0> <0 0 1> 1 1"),
         Camera + Set + Light(lamp_at, white), {"+w40", "+h30", "+a0.2"}, 0},
        {"a 4 x 2 area light is 8 point lights of an eighth",
         Camera + Set + Light(lamp_at, white, "AREA_LIGHT <2 0 0> <0 0 1> 4 2"), Camera + Set + Grid_Of_Point_Lights(),
         {"+w40", "+h30", "+a0.2"}, 1},
        {"a spotlight lighting every direction is the point light",
         Camera + Set + Light(lamp_at, white, "SPOTLIGHT POINT_AT <0 0 0> RADIUS 180 FALLOFF 180"),
         Camera + Set + Light(lamp_at, white), {"+w40", "+h30"}, 0},
        {"fading to the same colour at every distance is no fading",
         Camera + Set + Light(lamp_at, white, "FADE_DISTANCE 2 FADE_POWER 0"), Camera + Set + Light(lamp_at, white),
         {"+w40", "+h30"}, 0},
        {"ANGLE is RIGHT and UP set by hand for the picture's aspect",
         "VIEW_POINT LOCATION <0 4 -6> ANGLE 90 LOOK_AT <0 0.5 1> END_VIEW_POINT\n" + Set + Light(lamp_at, white),
         "VIEW_POINT LOCATION <0 4 -6> RIGHT <2 0 0> UP <0 1.125 0> LOOK_AT <0 0.5 1> END_VIEW_POINT\n" + Set +
             Light(lamp_at, white),
         {"+w64", "+h36"}, 1},
        {"APERTURE 0 is a pinhole camera",
         "VIEW_POINT LOCATION <0 4 -6> RIGHT <1.3333 0 0> LOOK_AT <0 0.5 1> APERTURE 0 FOCAL_POINT <0 0 2>\n"
         "  BLUR_SAMPLES 4 END_VIEW_POINT\n" + Set + Light(lamp_at, white),
         Camera + Set + Light(lamp_at, white), {"+w40", "+h30", "+a0.2"}, 0},
        {"through a lens the plane of focus looks as through a pinhole",
         "VIEW_POINT APERTURE 0.4 FOCAL_POINT <2 1 5> BLUR_SAMPLES 8 END_VIEW_POINT\n" + wall, wall,
         {"+w40", "+h30"}, 1},
        {"fog covers the background", Camera + Set + fog + "BACKGROUND COLOUR RED 1 END_BACKGROUND\n" +
                                          Light(lamp_at, white),
         Camera + Set + fog + Light(lamp_at, white), {"+w40", "+h30"}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        Temp_Dir dir;
        std::string addition = Render(dir, c.Addition, c.Extra), core = Render(dir, c.Core, c.Extra);
        EXPECT_LE(Largest_Difference(addition, core), c.Most);
    }
}

// Without fog, the background is what the rays that meet nothing show:
// the pixels that are black without it take its colour (truncated to
// bytes, blue first), and every other pixel stays as it was. (Nothing here
// is clear or a mirror, which would show the background too.)
TEST(Additions_Render, BackgroundFillsTheMissedPixels)
{
    Temp_Dir dir;
    const std::string scene = "VIEW_POINT LOCATION <0 2 -6> RIGHT <1.3333 0 0> LOOK_AT <0 1.5 1> END_VIEW_POINT\n" +
                              Opaque_Set + Light("-1 5 -1", "RED 1 GREEN 1 BLUE 1");
    const Args size = {"+w40", "+h30"};
    std::string plain = Render(dir, scene, size);
    std::string sky = Render(dir, scene + "BACKGROUND COLOUR RED 0.2 GREEN 0.4 BLUE 0.6 END_BACKGROUND\n", size);
    ASSERT_EQ(plain.size(), sky.size());
    int missed = 0;
    for (size_t p = 0; p + 3 <= plain.size(); p += 3) {
        std::string before = plain.substr(p, 3), after = sky.substr(p, 3);
        if (before == std::string(3, '\0')) {
            missed++;
            EXPECT_EQ(after, std::string("\x99\x66\x33")) << "pixel " << p / 3;
        } else {
            EXPECT_EQ(after, before) << "pixel " << p / 3;
        }
    }
    // The floor's horizon lies in the view: some of it is sky.
    EXPECT_GT(missed, 40);
    EXPECT_LT(missed, 40 * 30 / 2);
}

// Seen with ANGLE, a ball in the middle of a 16:9 picture is as wide as it
// is high, to the pixel.
TEST(Additions_Render, ABallSeenWithAngleIsRoundAtSixteenByNine)
{
    Temp_Dir dir;
    const int width = 1920, height = 1080;
    std::string picture = Render(dir,
                                 "VIEW_POINT LOCATION <0 0 -10> ANGLE 40 END_VIEW_POINT\n"
                                 "OBJECT SPHERE <0 0 0> 1 END_SPHERE COLOUR RED 1 GREEN 1 BLUE 1 END_OBJECT\n",
                                 {"+w1920", "+h1080", "+q0"});
    ASSERT_EQ(picture.size(), size_t(width) * height * 3);
    int left = width, right = -1, top = height, bottom = -1;
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++)
            if (picture[(size_t(y) * width + x) * 3] != '\0') {
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
    const int across = right - left + 1, down = bottom - top + 1;
    // About 2 · 1920 · tan(asin(0.1)) / (2 tan 20°) = 530 pixels.
    EXPECT_NEAR(across, 530, 3);
    EXPECT_LE(std::abs(across - down), 1) << across << " x " << down;
}

// Jittered area light, spotlight, fading, field of view, lens and
// background with anti-aliasing: one thread testing every object, the
// index, several threads, a band, and a render continued from a cut file
// all give the same bytes.
TEST(Additions_Render, EveryWayGivesTheSameBytes)
{
    const std::string scene =
        "VIEW_POINT LOCATION <0 4 -6> ANGLE 60 LOOK_AT <0 0.5 1> APERTURE 0.15 FOCAL_POINT <-1 1 1>\n"
        "  BLUR_SAMPLES 3 END_VIEW_POINT\n"
        "BACKGROUND COLOUR RED 0.2 GREEN 0.3 BLUE 0.6 END_BACKGROUND\n" +
        Set + Light("-1 5 -1", "RED 1 GREEN 1 BLUE 1", "AREA_LIGHT <2 0 0> <0 0 2> 3 3 JITTER FADE_DISTANCE 5") +
        Light("3 4 -2", "RED 0.8 GREEN 0.8 BLUE 0.5", "SPOTLIGHT POINT_AT <0 0 0> RADIUS 15 FALLOFF 25 CONCENTRATION 1");
    const Args picture = {"+w48", "+h27", "+a0.1"};
    auto with = [&](Args more) {
        Args args = picture;
        args.insert(args.end(), more.begin(), more.end());
        return args;
    };
    Temp_Dir dir;
    const std::string reference = Render(dir, scene, with({"-j", "-u"}));
    ASSERT_EQ(reference.size(), 48u * 27 * 3);
    for (const Args &way : {Args{"-j", "+u"}, Args{"+j3", "+u"}, Args{"+j", "-u"}}) {
        SCOPED_TRACE(way[0] + " " + way[1]);
        EXPECT_TRUE(Render(dir, scene, with(way)) == reference);
    }

    // Lines 9 to 17 on their own.
    const size_t line = 48 * 3;
    EXPECT_TRUE(Render(dir, scene, with({"+j", "+s9", "+e18"})) == reference.substr(9 * line, 9 * line));

    // The whole file cut in the middle of line 12, continued on several
    // threads.
    Render(dir, scene, with({"-j"}));
    const std::string whole = Read_File(dir.Path / "out.tga");
    Write_File(dir.Path / "out.tga", whole.substr(0, TARGA_HEADER + 12 * line + 50));
    Run_Result r = Run_Tavix(dir.Path, with({"+iscene.dat", "+ft", "+oout.tga", "+c", "+j3"}));
    EXPECT_EQ(r.Exit_Code, 0) << r.Err;
    EXPECT_TRUE(Read_File(dir.Path / "out.tga") == whole);
}

} // namespace
