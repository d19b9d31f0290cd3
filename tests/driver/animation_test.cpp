/*
 * Runs the tavix binary on a small scene that depends on CLOCK and checks the numbered frame
 * files, the messages and the exit codes of its animations. The frames are judged by comparing
 * their bytes with a single picture rendered at the same clock, or with the frames of an earlier
 * uninterrupted run. Each test that renders works in its own Temp_Dir, so the tests share nothing
 * but the constant scene text and the base options. Run_Tavix gives back a finished run; the test
 * that kills an animation forks one itself, because it needs the process id while frames are still
 * being written.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "driver/animation.h"
#include "driver/run_tavix.h"

namespace {

namespace fs = std::filesystem;

TEST(Animation, FrameFileNames)
{
    // The number has at least three digits, and more when the last frame, Count - 1, needs them:
    // 1001 frames end at 1000 and get four digits, 1000 frames end at 999 and keep three. It goes
    // before the extension, which is looked for in the file name alone: the dot of the folder
    // "out.d" does not count, nor does the leading dot of ".tga".
    const struct {
        const char *Name;
        int Frame, Count;
        const char *Expected;
    } cases[] = {
        {"anim.tga", 7, 10, "anim007.tga"},
        {"anim.tga", 0, 1, "anim000.tga"},
        // As many digits as the last frame needs.
        {"anim.tga", 12, 1001, "anim0012.tga"},
        {"anim.tga", 999, 1000, "anim999.tga"},
        {"a.b.tga", 1, 2, "a.b001.tga"},
        // The raw format's base name has no extension.
        {"data", 3, 5, "data003"},
        {"out.d/data", 3, 5, "out.d/data003"},
        {"out.d/data.tga", 3, 5, "out.d/data003.tga"},
        {"out/.tga", 3, 5, "out/.tga003"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Frame_File_Name(c.Name, c.Frame, c.Count), c.Expected) << c.Name << " " << c.Frame;
}

// A ball that moves and changes colour with the clock, in front of a
// granite wall (so that a frame takes a little while to render).
const char Moving_Ball[] =
    "VIEW_POINT LOCATION <0 0 -5> DIRECTION <0 0 1> UP <0 1 0> RIGHT <1.333 0 0> END_VIEW_POINT\n"
    "OBJECT SPHERE <(CLOCK * 2 - 1) 0 0> 1 END_SPHERE\n"
    "  TEXTURE COLOUR RED 1 GREEN (CLOCK) AMBIENT 0.2 DIFFUSE 0.7 END_TEXTURE END_OBJECT\n"
    "OBJECT PLANE <0 0 -1> -3 END_PLANE\n"
    "  TEXTURE GRANITE TURBULENCE 2 AMBIENT 0.3 DIFFUSE 0.7 END_TEXTURE END_OBJECT\n"
    "OBJECT SPHERE <0 0 0> 1 END_SPHERE TRANSLATE <-3 3 -10> LIGHT_SOURCE\n"
    "  COLOUR RED 1 GREEN 1 BLUE 1 END_OBJECT\n";

// Takes args by value, so the caller's list stays as it was. The additions go last, and the kill
// test relies on that: a later +o replaces an earlier one.
std::vector<std::string> With(std::vector<std::string> args, const std::vector<std::string> &more)
{
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

// At 16 by 12 pixels and three bytes a pixel, a Targa frame has 18 + 12 * 48 = 594 bytes.
const std::vector<std::string> Small = {"+iball.dat", "+w16", "+h12", "+ft", "+a"};

TEST(Animation, FramesArePicturesAtTheirClocks)
{
    Temp_Dir dir;
    Write_File(dir.Path / "ball.dat", Moving_Ball);
    Run_Result r = Run_Tavix(dir.Path, With(Small, {"+n5", "+oanim.tga"}));
    ASSERT_EQ(r.Exit_Code, 0) << r.Err;
    EXPECT_NE(r.Err.find("+n5 -q9 -w16 -h12"), std::string::npos) << r.Err;
    // Frame k of N has the clock k / (N - 1), so five frames step by 0.25. The texts serve both as
    // the expected message and as the value given to +k.
    const char *clocks[] = {"0", "0.25", "0.5", "0.75", "1"};
    for (int k = 0; k < 5; k++) {
        std::string frame = "anim00" + std::to_string(k) + ".tga";
        // The line end right after the file name matters: a frame that is continued or already
        // complete has more words there.
        EXPECT_NE(r.Err.find("Frame " + std::to_string(k) + " (of 0 to 4), CLOCK " + clocks[k] + ": " + frame +
                             "\nParsing..."),
                  std::string::npos)
            << r.Err;
        Run_Result one = Run_Tavix(dir.Path, With(Small, {std::string("+k") + clocks[k], "+oone.tga"}));
        ASSERT_EQ(one.Exit_Code, 0) << one.Err;
        EXPECT_EQ(Read_File(dir.Path / frame), Read_File(dir.Path / "one.tga")) << frame;
    }
    // Each frame prints its statistics.
    size_t count = 0;
    for (size_t at = r.Out.find("ball.dat Statistics"); at != std::string::npos;
         at = r.Out.find("ball.dat Statistics", at + 1))
        count++;
    EXPECT_EQ(count, 5u);
    // The clock moves the ball.
    EXPECT_NE(Read_File(dir.Path / "anim000.tga"), Read_File(dir.Path / "anim004.tga"));
}

// Checks which files appear when only the frames A to B of +nN:A-B are rendered, and that N, not
// the part, decides the digits and the clocks.
TEST(Animation, PartOfTheFramesAndTheirNames)
{
    const struct {
        std::vector<std::string> Args;
        std::vector<std::string> Files;
    } cases[] = {
        {{"+n5:1-3", "+oanim.tga"}, {"anim001.tga", "anim002.tga", "anim003.tga"}},
        // The format's own name, numbered.
        {{"+n1001:999-1000", "+fd"}, {"data0999.dis", "data1000.dis"}},
        {{"+n2:1-1", "+fr"}, {"data001.r8", "data001.g8", "data001.b8"}},
        {{"+n1"}, {"data000.tga"}},
    };
    for (const auto &c : cases) {
        Temp_Dir dir;
        Write_File(dir.Path / "ball.dat", Moving_Ball);
        Run_Result r = Run_Tavix(dir.Path, With(Small, c.Args));
        ASSERT_EQ(r.Exit_Code, 0) << c.Args[0] << r.Err;
        std::vector<std::string> written;
        for (const fs::directory_entry &e : fs::directory_iterator(dir.Path))
            if (e.path().filename() != "ball.dat")
                written.push_back(e.path().filename().string());
        // A directory is listed in no particular order, so both lists are sorted. Comparing them
        // whole also catches a file too many.
        std::sort(written.begin(), written.end());
        std::vector<std::string> expected = c.Files;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(written, expected) << c.Args[0];
    }
    // A frame of a part is the same frame as in the whole animation.
    Temp_Dir dir;
    Write_File(dir.Path / "ball.dat", Moving_Ball);
    // Frame 3 of 5 has the clock 3 / 4 = 0.75; a clock spread over the part alone would give
    // another picture.
    ASSERT_EQ(Run_Tavix(dir.Path, With(Small, {"+n5:3-3", "+opart.tga"})).Exit_Code, 0);
    ASSERT_EQ(Run_Tavix(dir.Path, With(Small, {"+k0.75", "+oone.tga"})).Exit_Code, 0);
    EXPECT_EQ(Read_File(dir.Path / "part003.tga"), Read_File(dir.Path / "one.tga"));
}

// What a stopped animation leaves: whole frames, a cut one, missing ones.
// Continuing passes over the whole frames (even a wrong picture stays as it
// is), finishes the cut one and renders the rest.
TEST(Animation, ContinuingSkipsWholeFramesAndFinishesTheCutOne)
{
    Temp_Dir dir;
    Write_File(dir.Path / "ball.dat", Moving_Ball);
    std::vector<std::string> args = With(Small, {"+n5", "+oanim.tga"});
    ASSERT_EQ(Run_Tavix(dir.Path, args).Exit_Code, 0);
    std::string whole[5];
    for (int k = 0; k < 5; k++)
        whole[k] = Read_File(dir.Path / ("anim00" + std::to_string(k) + ".tga"));

    // Frame 2 cut inside its sixth line; 3 gone; 4 whole but black.
    size_t line = 16 * 3;
    // Keeps 18 + 5 * 48 + 7 = 265 bytes: the header, five whole lines, then two pixels and one
    // byte of a third.
    Write_File(dir.Path / "anim002.tga", whole[2].substr(0, 18 + 5 * line + 7));
    fs::remove(dir.Path / "anim003.tga");
    // The black file has the full 594 bytes, so it passes for a whole frame although its pixels
    // are wrong. If it is still black afterwards, the frame was not rendered again.
    std::string black = whole[4].substr(0, 18) + std::string(12 * line, '\0');
    Write_File(dir.Path / "anim004.tga", black);

    Run_Result r = Run_Tavix(dir.Path, With(args, {"+c"}));
    ASSERT_EQ(r.Exit_Code, 0) << r.Err;
    EXPECT_NE(r.Err.find("Frame 0 (of 0 to 4), CLOCK 0: anim000.tga is complete\n"
                         "Frame 1 (of 0 to 4), CLOCK 0.25: anim001.tga is complete\n"
                         "Frame 2 (of 0 to 4), CLOCK 0.5: anim002.tga (continued)\n"
                         "Parsing...Error reading aborted data file\n"),
              std::string::npos)
        << r.Err;
    EXPECT_NE(r.Err.find("Frame 3 (of 0 to 4), CLOCK 0.75: anim003.tga\nParsing..."), std::string::npos) << r.Err;
    EXPECT_NE(r.Err.find("Frame 4 (of 0 to 4), CLOCK 1: anim004.tga is complete\n"), std::string::npos) << r.Err;
    // Stops before frame 4, which has to stay black and is checked on its own.
    for (int k = 0; k < 4; k++)
        EXPECT_EQ(Read_File(dir.Path / ("anim00" + std::to_string(k) + ".tga")), whole[k]) << k;
    EXPECT_EQ(Read_File(dir.Path / "anim004.tga"), black);
}

// Whether a process of the group is still alive (zombies, which only wait
// to be reaped, are not).
bool Group_Alive(pid_t group)
{
    for (const fs::directory_entry &e : fs::directory_iterator("/proc")) {
        // Entries that are no process, and processes that end during the walk, give no line to
        // read and are passed over.
        std::ifstream in(e.path() / "stat");
        std::string stat;
        if (!std::getline(in, stat))
            continue;
        // The line reads "pid (name) state parent group ...", and the name may itself hold spaces
        // and parentheses. Only what follows the last parenthesis can be split safely into fields.
        size_t end = stat.rfind(')');
        if (end == std::string::npos)
            continue;
        char state;
        int parent, process_group;
        if (std::sscanf(stat.c_str() + end + 1, " %c %d %d", &state, &parent, &process_group) == 3 &&
            process_group == group && state != 'Z')
            return true;
    }
    return false;
}

TEST(Animation, AKilledAnimationContinuesToTheSameFiles)
{
    Temp_Dir dir;
    Write_File(dir.Path / "ball.dat", Moving_Ball);
    // Big enough that the kill falls inside a frame.
    std::vector<std::string> args = {"+iball.dat", "+w480", "+h360", "+ft", "-j", "+n3", "+oanim.tga"};
    // The reference run: the added +owhole.tga overrides +oanim.tga, so its frames lie beside
    // those of the run to be killed.
    ASSERT_EQ(Run_Tavix(dir.Path, With(args, {"+owhole.tga"})).Exit_Code, 0);

    pid_t animation = fork();
    ASSERT_GE(animation, 0);
    if (animation == 0) {
        // The child leads a new group whose id is its own pid. Processes it starts inherit the
        // group, so Group_Alive(animation) finds them too, and the test itself stays outside it.
        setpgid(0, 0);
        if (chdir(dir.Path.c_str()) != 0)
            _exit(127);
        int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        std::vector<char *> argv = {const_cast<char *>(TAVIX_BINARY)};
        for (std::string &a : args)
            argv.push_back(a.data());
        // execv finds the end of the arguments by this null pointer.
        argv.push_back(nullptr);
        execv(TAVIX_BINARY, argv.data());
        _exit(127);
    }
    // Killed once frame 1 has some of its lines, but not all of them.
    const fs::path frame = dir.Path / "anim001.tga";
    const std::uintmax_t whole_size = 18 + 480 * 360 * 3;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (;;) {
        std::error_code ignored;
        // With an error code, a frame that does not exist yet is no exception, just a reason to
        // look again. More than 18 bytes means that pixels have arrived after the header.
        std::uintmax_t size = fs::file_size(frame, ignored);
        if (!ignored && size > 18 && size < whole_size)
            break;
        // With WNOHANG, waitpid returns 0 while the animation runs and its pid once it has ended,
        // so the loop does not wait for a frame that can no longer come.
        if (std::chrono::steady_clock::now() > deadline || waitpid(animation, nullptr, WNOHANG) == animation) {
            ADD_FAILURE() << "the animation ended before it could be killed";
            return;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    // SIGKILL cannot be caught, so the animation gets no chance to finish or tidy up its files.
    kill(animation, SIGKILL);
    waitpid(animation, nullptr, 0);
    // The frame being rendered dies with the animation.
    deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Other processes of the group may take a moment to go. Continuing before that could put two
    // writers on the same frame file.
    while (Group_Alive(animation) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_FALSE(Group_Alive(animation));
    // Makes sure that the continued run has a cut frame to finish and a missing one to render.
    EXPECT_LT(fs::file_size(frame), whole_size);
    EXPECT_FALSE(fs::exists(dir.Path / "anim002.tga"));

    Run_Result r = Run_Tavix(dir.Path, With(args, {"+c"}));
    ASSERT_EQ(r.Exit_Code, 0) << r.Err;
    for (int k = 0; k < 3; k++)
        EXPECT_EQ(Read_File(dir.Path / ("anim00" + std::to_string(k) + ".tga")),
                  Read_File(dir.Path / ("whole00" + std::to_string(k) + ".tga")))
            << k;
}

TEST(Animation, AFailingFrameEndsTheAnimation)
{
    Temp_Dir dir;
    // Frame 2 of 5 has CLOCK 0.5.
    Write_File(dir.Path / "ball.dat", std::string(Moving_Ball) + "DECLARE Bad = (1 / (CLOCK - 0.5))\n");
    // Frames 0 and 1 divide by -0.5 and -0.25 and render normally; frame 2 divides by zero.
    Run_Result r = Run_Tavix(dir.Path, With(Small, {"+n5", "+oanim.tga"}));
    EXPECT_EQ(r.Exit_Code, 1);
    // Comparing the end of the stream shows that no later frame was announced after the error.
    EXPECT_TRUE(r.Err.ends_with("Frame 2 (of 0 to 4), CLOCK 0.5: anim002.tga\n"
                                "Parsing...Error in file ball.dat line 7\nDivision by zero\n"))
        << r.Err;
    EXPECT_TRUE(fs::exists(dir.Path / "anim001.tga"));
    // The scene fails while it is parsed, and no picture file is left for that frame.
    EXPECT_FALSE(fs::exists(dir.Path / "anim002.tga"));
    EXPECT_FALSE(fs::exists(dir.Path / "anim003.tga"));
}

TEST(Animation, EarlyExitStopsTheAnimation)
{
    Temp_Dir dir;
    Write_File(dir.Path / "ball.dat", Moving_Ball);
    // A byte waiting on the standard input is a key hit.
    Run_Result r = Run_Tavix(dir.Path, With(Small, {"+n5", "+x", "+oanim.tga"}), {}, "q");
    // Stopping by a key is not an error: the exit code is 0, and the file of the frame begun
    // stays.
    EXPECT_EQ(r.Exit_Code, 0) << r.Err;
    EXPECT_EQ(r.Out.find("Statistics"), std::string::npos) << r.Out;
    EXPECT_EQ(r.Err.find("Frame 1"), std::string::npos) << r.Err;
    EXPECT_TRUE(fs::exists(dir.Path / "anim000.tga"));
    EXPECT_FALSE(fs::exists(dir.Path / "anim001.tga"));
}

} // namespace
