// Random scenes of every kind, each rendered on one thread without the
// object index (-j -u), with it (-j +u) and on every thread (+j): the three
// pictures, and the three runs' ends, must be the same byte for byte. The
// scenes come from a seeded generator of the test's own, so a failure names
// its seed and shows the scene, and every run of the test draws the same.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "driver/globals.h"
#include "driver/run_tavix.h"
#include "driver/tavix.h"
#include "scene/arena.h"

namespace {

// A generator with the same sequence on every system (the library's
// distributions are not specified to the bit).
class Draw {
  public:
    // Unsigned arithmetic wraps modulo 2^64 by definition, so this start state and each later step
    // come out the same on all systems.
    explicit Draw(uint64_t seed) : State(seed * 0x9E3779B97F4A7C15u + 1) {}
    uint64_t Next()
    {
        // State only ever takes the constant step; the mixing below works on the copy z and never
        // feeds back. The step is odd, so State runs through all 2^64 values before it repeats,
        // and the shift-xors and odd multiplications can each be undone, so different states give
        // different results.
        uint64_t z = (State += 0x9E3779B97F4A7C15u);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
        return z ^ (z >> 31);
    }
    // In [low, high).
    double Real(double low, double high) { return low + (high - low) * double(Next() >> 11) * 0x1p-53; }
    // Both ends are included: Int(2, 10) takes the remainder by 9 and gives 2 to 10. The callers
    // must keep low <= high, as a high of low - 1 would divide by zero.
    int Int(int low, int high) { return low + int(Next() % uint64_t(high - low + 1)); }
    // Real stays below 1, so a chance of 0 never comes true and a chance of 1 always does. Each
    // call uses up one draw whatever its answer.
    bool Chance(double p) { return Real(0, 1) < p; }

  private:
    uint64_t State;
};

// Rounds to three decimals in the text, so a drawn range can reach its upper end in the scene:
// 0.9996 from Real(0.2, 1) is written as 1.000.
std::string Num(double v)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", v);
    return text;
}

// Builds scene text in the scene language by recursive calls that each return a finished block,
// spaces included where the next word needs them. All choices come from the one generator D, so
// adding, dropping or moving a draw changes what the later draws of the same seed give.
class Scene_Writer {
  public:
    explicit Scene_Writer(uint64_t seed) : D(seed) {}

    std::string Scene()
    {
        // The location keeps z at -5 or less and the target at -1 or more, so the two points are
        // at least 4 apart and the view direction cannot vanish.
        std::string s = "VIEW_POINT LOCATION " + Point(-6, 6, 1, 6, -11, -5) + " LOOK_AT " +
                        Point(-1, 1, -0.5, 1.5, -1, 1);
        // The range keeps within what the ANGLE statement accepts, above 0 and below 180 degrees.
        if (D.Chance(0.3))
            s += " ANGLE " + Num(D.Real(30, 90));
        s += " END_VIEW_POINT\n";
        // The count is drawn once, in the loop's initialiser, before the draws of the body; the
        // other counted loops of this class work the same way.
        for (int i = D.Int(1, 2); i > 0; i--)
            s += Light();
        // The normal's y is at least 0.5 while x and z stay within 0.3 of zero, so the plane is a
        // gently tilted ground and its normal never has zero length.
        s += "OBJECT PLANE " + Vec(D.Real(-0.3, 0.3), D.Real(0.5, 2.5), D.Real(-0.3, 0.3)) + " " +
             Num(D.Real(-0.5, 0.5)) + " END_PLANE " + Texture() + "END_OBJECT\n";
        for (int i = D.Int(3, 12); i > 0; i--)
            s += Object(2);
        if (D.Chance(0.15))
            s += "FOG " + Num(D.Real(10, 40)) + " COLOUR RED 0.5 GREEN 0.5 BLUE 0.6 END_FOG\n";
        return s;
    }

    // Draws from the same generator as Scene, so the two must be called in a fixed order for a
    // seed to give the same pair again. The result is one string such as "+a0.213 +q9", which
    // Add_Words later splits at the spaces.
    std::string Options()
    {
        std::string o = D.Chance(0.4) ? "+a" + Num(D.Real(0, 0.4)) : "-a";
        return o + " +q" + std::to_string(D.Chance(0.7) ? 9 : D.Int(0, 8));
    }

  private:
    std::string Vec(double x, double y, double z) { return "<" + Num(x) + " " + Num(y) + " " + Num(z) + ">"; }
    std::string Point(double x0, double x1, double y0, double y1, double z0, double z1)
    {
        return Vec(D.Real(x0, x1), D.Real(y0, y1), D.Real(z0, z1));
    }
    // A place in the middle of the view: z stays from -2 to 2, while the viewpoint's z is -5 or
    // less.
    std::string Near() { return Point(-2.5, 2.5, 0, 2.5, -2, 2); }
    std::string Small() { return Point(-1, 1, -1, 1, -1, 1); }

    std::string Light()
    {
        // The lamp is made at the origin and moved before LIGHT_SOURCE, and the record's points
        // are read after the move. So POINT_AT <0 0 0> below stays at the origin, and since the
        // lamp's y is at least 4, the target is never the light's own centre, which the parser
        // refuses.
        std::string s = "OBJECT SPHERE <0 0 0> 0.1 END_SPHERE TRANSLATE " + Point(-8, 8, 4, 10, -8, 2) +
                        " LIGHT_SOURCE COLOUR RED 1 GREEN 1 BLUE 1";
        // The draws 0 and 4 add nothing, so two lights in five on average are plain ones.
        int extra = D.Int(0, 4);
        if (extra == 1)
            s += " AREA_LIGHT <1 0 0> <0 0 1> 2 2";
        else if (extra == 2)
            s += " SPOTLIGHT POINT_AT <0 0 0> RADIUS 20 FALLOFF 35";
        else if (extra == 3)
            s += " FADE_DISTANCE 8 FADE_POWER 2";
        return s + " END_OBJECT\n";
    }

    std::string Texture()
    {
        std::string s = "TEXTURE ";
        // Draws 4 and 5 both go to default, so a third of the textures are plain colours. The
        // pattern cases end in a space of their own; the colour leaves it off until ALPHA has had
        // its chance to follow.
        switch (D.Int(0, 5)) {
        case 0: s += "CHECKER COLOUR RED 1 GREEN 1 BLUE 1 COLOUR RED 0.2 SCALE <0.5 0.5 0.5> "; break;
        case 1: s += "MARBLE TURBULENCE 0.5 "; break;
        case 2: s += "WOOD SCALE <0.3 0.3 0.3> "; break;
        case 3: s += "BOZO "; break;
        default:
            s += "COLOUR RED " + Num(D.Real(0, 1)) + " GREEN " + Num(D.Real(0, 1)) + " BLUE " + Num(D.Real(0, 1));
            if (D.Chance(0.2))
                s += " ALPHA " + Num(D.Real(0.3, 0.9)) + " REFRACTION 1 IOR " + Num(D.Real(1, 1.6));
            s += " ";
        }
        if (D.Chance(0.3))
            s += "REFLECTION " + Num(D.Real(0.2, 0.9)) + " ";
        if (D.Chance(0.3))
            s += "PHONG 0.8 ";
        if (D.Chance(0.15))
            s += "BUMPS 0.4 ";
        return s + "END_TEXTURE ";
    }

    // A shape of any kind; solid ones only where solid is asked for (in an
    // intersection or a difference, as a clip). Its own transformations go
    // inside its block.
    std::string Shape(bool solid)
    {
        // Int includes its upper end, so kinds is the last case and not the number of cases: a
        // solid shape is one of cases 0 to 8, the inverse sphere among them, and any shape is one
        // of 0 to 16, where 16 falls to default and makes the CUBIC.
        const int kinds = solid ? 8 : 16;
        // Kinds made about the origin are moved into the scene by this TRANSLATE. The plane, and
        // the kinds whose own points already come from Near, set it back to empty.
        std::string body, end, moves = "TRANSLATE " + Near();
        switch (D.Int(0, kinds)) {
        case 0: body = "SPHERE " + Near() + " " + Num(D.Real(0.2, 1)), end = "END_SPHERE", moves = ""; break;
        case 1:
            body = "PLANE " + Vec(D.Real(-1.5, 1.5), D.Real(-1.5, 1.5), D.Real(-1.5, 1.5)) + " " + Num(D.Real(-1, 1));
            end = "END_PLANE", moves = "";
            break;
        case 2:
            // Only the third square term can be negative. Above 0 the surface closes into an
            // ellipsoid; below 0 it is a hyperboloid that runs on without end.
            body = "QUADRIC <" + Num(D.Real(0.5, 2)) + " " + Num(D.Real(0.5, 2)) + " " + Num(D.Real(-1, 2)) +
                   "> <0 0 0> <0 0 0> -1";
            end = "END_QUADRIC";
            break;
        case 3: body = "BOX " + Small() + " " + Small(), end = "END_BOX"; break;
        case 4: body = "CYLINDER " + Small() + " " + Small() + " " + Num(D.Real(0.1, 0.6)), end = "END_CYLINDER"; break;
        case 5:
            body = "CONE " + Small() + " " + Num(D.Real(0.2, 0.8)) + " " + Small() + " " + Num(D.Real(0, 0.4));
            end = "END_CONE";
            break;
        // The ring radius is at least 0.5 and the tube's at most 0.4, so the hole never closes.
        case 6: body = "TORUS " + Num(D.Real(0.5, 1)) + " " + Num(D.Real(0.1, 0.4)), end = "END_TORUS"; break;
        case 7:
            body = "QUARTIC <1 0 0 0 2 0 0 2 0 -2.245 0 0 0 0 0 0 0 0 0 0 1 0 0 2 0 1.755 0 0 0 0 1 0 -2.245 0 0.7655>";
            end = "END_QUARTIC";
            break;
        case 8: body = "SPHERE " + Near() + " 0.5 INVERSE", end = "END_SPHERE", moves = ""; break;
        case 9: body = "TRIANGLE " + Near() + " " + Near() + " " + Near(), end = "END_TRIANGLE", moves = ""; break;
        case 10:
            body = "SMOOTH_TRIANGLE " + Near() + " " + Small() + " " + Near() + " " + Small() + " " + Near() + " " +
                   Small();
            end = "END_SMOOTH_TRIANGLE", moves = "";
            break;
        case 11:
            body = "DISC " + Near() + " " + Small() + " " + Num(D.Real(0.3, 1)) + " " + Num(D.Real(0, 0.2));
            end = "END_DISC", moves = "";
            break;
        case 12:
            body = "POLYGON 4 <0 0 0> <1 0 0> <1 1 0> <0 1 0> ROTATE " + Point(-90, 90, -90, 90, 0, 0);
            end = "END_POLYGON";
            break;
        // The braces are needed: without them the later case labels would jump past the
        // initialisation of method, which does not compile.
        case 13: {
            // Only the methods that split the net take a flatness.
            const int method = D.Int(0, 4);
            // Method 2 gives "BICUBIC_PATCH 2 0.1 3 3" and method 1 gives "BICUBIC_PATCH 1 3 3".
            body = "BICUBIC_PATCH " + std::to_string(method) + (method == 2 || method == 3 ? " 0.1" : "") +
                   " 3 3 <0 0 0> <1 0 0> <2 0 0> <3 0 0> <0 0 1> <1 2 1> <2 2 1> <3 0 1> <0 0 2> <1 2 2>"
                   " <2 2 2> <3 0 2> <0 0 3> <1 0 3> <2 0 3> <3 0 3> SCALE <0.5 0.5 0.5>";
            end = "END_BICUBIC";
            break;
        }
        case 14:
            // This name and the mesh's below are relative, so the scene parses only while the
            // current directory holds both; Render changes into it for the run.
            body = "HEIGHT_FIELD GIF \"heights.gif\" SCALE <0.2 0.004 0.2>";
            end = "END_HEIGHT_FIELD";
            break;
        case 15: body = std::string("MESH \"model.obj\"") + (D.Chance(0.5) ? " SMOOTH" : ""), end = "END_MESH"; break;
        default:
            body = "CUBIC <0 0 0 0 0 0 0 0 0 0 1 0 0 0 1 0 1 0 0 -0.3>";
            end = "END_CUBIC";
        }
        return body + " " + moves + " " + end;
    }

    // Each level passes depth - 1 down, so Csg(1) can hold groups but those hold shapes alone. A
    // nested group draws its own kind and its own count.
    std::string Csg(int depth)
    {
        static const char *const kinds[3][2] = {{"UNION", "END_UNION"}, {"INTERSECTION", "END_INTERSECTION"},
                                                {"DIFFERENCE", "END_DIFFERENCE"}};
        const int kind = D.Int(0, 2);
        std::string s = std::string(kinds[kind][0]) + " ";
        // A union takes 2 to 10 members of any shape, the other two kinds 2 or 3 solid ones. At
        // depth 0 the && stops before Chance, so no draw is spent there.
        for (int i = D.Int(2, kind == 0 ? 10 : 3); i > 0; i--)
            s += (depth > 0 && D.Chance(0.2) ? Csg(depth - 1) : Shape(kind != 0)) + " ";
        return s + kinds[kind][1];
    }

    std::string Object(int depth)
    {
        // Scene starts at depth 2 and the members get depth - 1, so composites nest at most two
        // deep and the recursion ends.
        if (depth > 0 && D.Chance(0.12)) {
            std::string s = "COMPOSITE\n";
            // With 2 to 11 members, small composites and large ones both turn up. The size matters
            // to the index: a group of eight gets an index of its own, a pair does not.
            for (int i = D.Int(2, 11); i > 0; i--)
                s += Object(depth - 1);
            if (D.Chance(0.3))
                s += "BOUNDED_BY SPHERE <0 0.5 0> 4 END_SPHERE END_BOUND\n";
            return s + Transform() + "END_COMPOSITE\n";
        }
        std::string s = "OBJECT " + (D.Chance(0.2) ? Csg(1) : Shape(false)) + " ";
        // Surfaces without a finite box of their own get one at times.
        if (D.Chance(0.2))
            s += "BOUNDED_BY SPHERE " + Near() + " 1.5 END_SPHERE END_BOUND ";
        // The bounding spheres before and after this are placed without regard to the shape, so
        // they may cover it in part or miss it. That is allowed, as the runs are compared with
        // each other and not with a right picture.
        if (D.Chance(0.15))
            s += "CLIPPED_BY " + Shape(true) + " END_CLIP ";
        if (D.Chance(0.1))
            s += "BOUNDED_BY SPHERE " + Near() + " 2 END_SPHERE END_BOUND ";
        return s + Texture() + Transform() + "END_OBJECT\n";
    }

    // Uniform scales only: a sphere refuses any other.
    std::string Transform()
    {
        std::string s;
        if (D.Chance(0.3))
            s += "ROTATE " + Point(-45, 45, -45, 45, -45, 45) + " ";
        if (D.Chance(0.2)) {
            // Drawn and rounded once and then written three times, so the three factors are the
            // same text and the scale stays uniform.
            std::string k = Num(D.Real(0.5, 1.5));
            s += "SCALE <" + k + " " + k + " " + k + "> ";
        }
        return s;
    }

    Draw D;
};

// How one run ended. The tests compare Code and Picture, the bytes of the written image; Err
// serves the failure messages.
struct Run_Output {
    int Code;
    std::string Err, Picture;
};

// Appends the parts of text between single spaces. For "+a0.2 -j" it takes 0 to 5, then 6 to 8,
// and at 9 the loop ends. An empty text adds nothing, and two spaces in a row would add an empty
// word.
void Add_Words(std::vector<std::string> &words, const std::string &text)
{
    for (size_t at = 0, end; at < text.size(); at = end + 1) {
        end = text.find(' ', at);
        if (end == std::string::npos)
            end = text.size();
        words.push_back(text.substr(at, end - at));
    }
}

// tavix in this process, on the scene in dir, with the options and the way
// of rendering.
Run_Output Render(const std::filesystem::path &dir, const std::string &options, const std::string &way)
{
    // The strings own the characters that argv points into, so words must be complete before the
    // pointers are taken: a later push_back could move the strings and leave argv dangling.
    std::vector<std::string> words = {"tavix", "+i" + (dir / "scene.dat").string(), "+w16", "+h12", "+ft",
                                      "+o" + (dir / "out.tga").string(), "-v"};
    Add_Words(words, options + " " + way);
    std::vector<char *> argv;
    for (std::string &w : words)
        argv.push_back(w.data());
    // The current directory belongs to the whole process, so it is kept here and put back after
    // the run.
    const std::filesystem::path here = std::filesystem::current_path();
    // The mesh's and the height field's files are found beside the scene.
    std::filesystem::current_path(dir);
    // Fetching the captured text is what ends a capture, and the test library allows one per
    // stream at a time. So standard output is fetched below although its text is dropped;
    // otherwise the next Render could not start.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    Run_Output out;
    out.Code = Tavix_Main(int(argv.size()), argv.data());
    out.Picture = Read_File(dir / "out.tga");
    out.Err = testing::internal::GetCapturedStderr();
    testing::internal::GetCapturedStdout();
    std::filesystem::current_path(here);
    // Removed once it has been read, so that a later run that writes no picture cannot be given
    // this one. Removing a file that is not there is no error.
    std::filesystem::remove(dir / "out.tga");
    // The program ran inside this process, so its globals and its scene would last into the next
    // run and colour the comparison.
    Reset_Globals();
    Free_Scene();
    return out;
}

TEST(Random_Scenes, SamePictureWithoutTheIndexWithItAndOnEveryThread)
{
    Temp_Dir dir;
    // A small pyramid with four triangular sides and a four-cornered base; faces count the
    // vertices from 1.
    Write_File(dir.Path / "model.obj", "v -0.5 0 -0.5\nv 0.5 0 -0.5\nv 0.5 0 0.5\nv -0.5 0 0.5\nv 0 0.8 0\n"
                                       "f 1 2 5\nf 2 3 5\nf 3 4 5\nf 4 1 5\nf 1 4 3 2\n");
    std::filesystem::copy_file(std::string(TAVIX_SOURCE_DIR) + "/tests/imagefiles/data/nb_c16.gif",
                               dir.Path / "heights.gif");
    int rendered = 0;
    for (uint64_t seed = 1; seed <= 60; seed++) {
        Scene_Writer writer(seed);
        // The two declarators are evaluated from left to right, so the scene is drawn before the
        // options.
        const std::string scene = writer.Scene(), options = writer.Options();
        Write_File(dir.Path / "scene.dat", scene);
        // The first way is the reference that the other two are held against.
        const char *ways[3] = {"-j -u", "-j +u", "+j +u"};
        Run_Output runs[3];
        for (int i = 0; i < 3; i++)
            runs[i] = Render(dir.Path, options, ways[i]);
        rendered += runs[0].Code == 0;
        if (runs[0].Code) ADD_FAILURE() << scene << runs[0].Err.substr(runs[0].Err.rfind("Parsing"));
        for (int i = 1; i < 3; i++) {
            // The pictures are compared into a bool, so a failure shows the scene and the messages
            // instead of the raw bytes of two images.
            const bool same = runs[i].Code == runs[0].Code && runs[i].Picture == runs[0].Picture;
            EXPECT_TRUE(same) << "seed " << seed << ", " << ways[i] << " against -j -u, " << options << ":\n"
                              << scene << "\n" << runs[0].Err.substr(runs[0].Err.rfind("Parsing")) << "\n"
                              << runs[i].Err.substr(runs[i].Err.rfind("Parsing"));
        }
    }
    // The generator writes scenes that render (a failing one compares only
    // its ends).
    EXPECT_GE(rendered, 55);
}

// The index keeps the frame's lights out of its trees: lights in view,
// behind one another, clear, bounded, in a composite, unbounded, around the
// viewpoint and far off must light and show alike with it and without.
TEST(Random_Scenes, LightsRenderAlikeWithoutTheIndexWithItAndOnEveryThread)
{
    // In the second scene the viewpoint <0.7 1.7 -3.5> stands just beside a lamp: the sphere about
    // <0 1 -3.5> of radius 0.68 has a box that ends at x 0.68 and y 1.68, 0.02 short of it both
    // ways.
    const char *const scenes[] = {
        "VIEW_POINT LOCATION <0 2 -6> LOOK_AT <0 1 0> END_VIEW_POINT\n"
        "OBJECT PLANE <0 1 0> 0 END_PLANE TEXTURE COLOUR RED 0.8 GREEN 0.8 BLUE 0.8 END_TEXTURE END_OBJECT\n"
        "OBJECT SPHERE <-1 0.5 0> 0.5 END_SPHERE TEXTURE COLOUR RED 1 GREEN 0.3 BLUE 0.3 PHONG 0.5 END_TEXTURE "
        "END_OBJECT\n"
        "OBJECT SPHERE <1 0.5 1> 0.5 END_SPHERE TEXTURE COLOUR RED 0.3 GREEN 1 BLUE 0.3 ALPHA 0.5 END_TEXTURE "
        "END_OBJECT\n"
        "OBJECT SPHERE <0 2 0> 0.4 END_SPHERE LIGHT_SOURCE COLOUR RED 0.6 GREEN 0.6 BLUE 0.6 END_OBJECT\n"
        "OBJECT SPHERE <0 4 0> 0.3 END_SPHERE LIGHT_SOURCE COLOUR RED 0.5 GREEN 0.4 BLUE 0.4 END_OBJECT\n"
        "OBJECT SPHERE <2 3 -1> 0.5 END_SPHERE TEXTURE COLOUR RED 1 GREEN 1 BLUE 0.5 ALPHA 0.7 END_TEXTURE "
        "LIGHT_SOURCE COLOUR RED 0.3 GREEN 0.3 BLUE 0.2 END_OBJECT\n"
        "OBJECT SPHERE <-2 3 1> 0.3 END_SPHERE BOUNDED_BY SPHERE <-2 3 1> 0.4 END_SPHERE END_BOUND "
        "LIGHT_SOURCE COLOUR RED 0.3 GREEN 0.3 BLUE 0.5 END_OBJECT\n"
        "OBJECT SPHERE <3 5 2> 0.1 END_SPHERE LIGHT_SOURCE COLOUR RED 0.5 GREEN 0.5 BLUE 0.5 "
        "SPOTLIGHT POINT_AT <1 0 1> RADIUS 10 FALLOFF 20 END_OBJECT\n"
        "COMPOSITE OBJECT SPHERE <-3 1.5 -2> 0.2 END_SPHERE LIGHT_SOURCE COLOUR RED 0.2 GREEN 0.2 BLUE 0.2 "
        "END_OBJECT OBJECT SPHERE <-3 0.5 -2> 0.3 END_SPHERE END_OBJECT END_COMPOSITE\n"
        "OBJECT QUADRIC <1 0 1> <0 0 0> <0 0 0> -0.01 END_QUADRIC TRANSLATE <4 0 6> "
        "LIGHT_SOURCE COLOUR RED 0.2 GREEN 0.2 BLUE 0.2 END_OBJECT\n",
        "VIEW_POINT LOCATION <0.7 1.7 -3.5> LOOK_AT <0 1 0> END_VIEW_POINT\n"
        "OBJECT PLANE <0 1 0> 0 END_PLANE END_OBJECT\n"
        "OBJECT SPHERE <0 1 0> 0.7 END_SPHERE TEXTURE COLOUR RED 1 GREEN 1 BLUE 1 ALPHA 0.5 END_TEXTURE END_OBJECT\n"
        "OBJECT SPHERE <0 1 -3.5> 0.68 END_SPHERE LIGHT_SOURCE COLOUR RED 0.7 GREEN 0.7 BLUE 0.7 END_OBJECT\n"
        "OBJECT SPHERE <0 50 200> 40 END_SPHERE LIGHT_SOURCE COLOUR RED 0.4 GREEN 0.4 BLUE 0.4 END_OBJECT\n"
        "OBJECT SPHERE <1e6 1e6 1e6> 1e-3 END_SPHERE LIGHT_SOURCE COLOUR RED 0.2 GREEN 0.2 BLUE 0.2 END_OBJECT\n",
    };
    Temp_Dir dir;
    for (const char *scene : scenes) {
        Write_File(dir.Path / "scene.dat", scene);
        const char *ways[3] = {"-j -u", "-j +u", "+j +u"};
        Run_Output runs[3];
        for (int i = 0; i < 3; i++)
            runs[i] = Render(dir.Path, "+a0.2", ways[i]);
        // Without this check, three runs that all failed alike would pass as equal.
        EXPECT_EQ(runs[0].Code, 0) << scene;
        for (int i = 1; i < 3; i++)
            EXPECT_TRUE(runs[i].Code == runs[0].Code && runs[i].Picture == runs[0].Picture) << ways[i] << "\n" << scene;
    }
}

} // namespace
