/*
 * Tests the live preview from end to end, by what appears on the screen. The WindowPreview tests
 * start a private X server, point DISPLAY at it and compare screenshots with colours computed
 * through the palette functions. Some of them call the display functions in this process, which
 * share globals such as Options and Palette_Registers; others run the tavix binary and use the two
 * bells it writes as the sign that the picture is complete. The remaining tests take the window
 * away: one checks that rendering goes on with no preview, the other reads the escape sequences
 * drawn on a pseudo-terminal.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#ifdef TAVIX_HAVE_SDL2
#include <SDL.h>
#endif

#include "display/display.h"
#include "display/palette.h"
#include "display/x_server.h"
#include "driver/globals.h"
#include "driver/run_tavix.h"

namespace {

struct Pixel {
    unsigned char R, G, B;
};
using Picture = std::function<Pixel(int x, int y)>;

// What the screen shows for a pixel under a palette option.
std::uint32_t Seen(char palette, Pixel p)
{
    // High colour packs the pixel itself and needs no table. The other options refill the global
    // Palette_Registers on each call, so whatever option was set up before is gone afterwards.
    if (palette == 'H')
        return High_Colour_Pixel(High_Colour_Value(p.R, p.G, p.B));
    palette_init(palette);
    return Register_Pixel(Palette_Registers[Palette_Index(palette, p.R, p.G, p.B)]);
}

// A blue plane behind a yellow ball, lit by ambient light alone: flat
// colours with a sharp edge.
const char Ball_Scene[] =
    "VIEW_POINT LOCATION <0 0 -5> DIRECTION <0 0 1> UP <0 1 0> RIGHT <1.333 0 0> END_VIEW_POINT\n"
    "OBJECT PLANE <0 0 1> 10 END_PLANE\n"
    "  TEXTURE COLOUR RED 0.2 GREEN 0.4 BLUE 1 AMBIENT 1 DIFFUSE 0 END_TEXTURE END_OBJECT\n"
    "OBJECT SPHERE <0 0 0> 2 END_SPHERE\n"
    "  TEXTURE COLOUR RED 1 GREEN 0.8 AMBIENT 1 DIFFUSE 0 END_TEXTURE END_OBJECT\n";

// The pixels of a top-down 24-bit Targa file.
std::vector<Pixel> Targa_Pixels(const std::string &tga, int width, int height)
{
    std::vector<Pixel> pixels;
    // Any size but an 18-byte header and three bytes a pixel gives an empty result, so callers
    // check the count before they index.
    if (tga.size() != 18 + static_cast<std::size_t>(width) * height * 3)
        return pixels;
    // Targa stores blue, green, red, so the order is turned round here.
    for (std::size_t i = 18; i < tga.size(); i += 3)
        pixels.push_back({static_cast<unsigned char>(tga[i + 2]), static_cast<unsigned char>(tga[i + 1]),
                          static_cast<unsigned char>(tga[i])});
    return pixels;
}

class WindowPreview : public testing::Test {
  protected:
    void SetUp() override
    {
#ifndef TAVIX_HAVE_SDL2
        GTEST_SKIP() << "tavix was built without SDL2, so it has no window preview";
#endif
        // The cheap check for the tool comes before a server is started. Each skip returns from
        // SetUp at once, and the test body then does not run.
        if (!Screenshot_Tool_Present())
            GTEST_SKIP() << "ImageMagick's import is needed for screenshots and is not installed";
        Server.emplace();
        if (!Server->Ready())
            GTEST_SKIP() << "Xvfb is not installed or cannot start here";
        if (const char *old = std::getenv("DISPLAY"))
            Old_Display = old;
        setenv("DISPLAY", Server->Display.c_str(), 1);
        Reset_Globals();
        // DISPLAY alone leaves PROMPTEXIT off, so display_finished in Show does not wait for a
        // key; a test that wants the prompt adds the flag itself.
        Options = DISPLAY;
    }
    void TearDown() override
    {
        // The window is closed while its X server still runs: Server is a member and is destroyed
        // only after TearDown.
        display_close();
        if (Old_Display)
            setenv("DISPLAY", Old_Display->c_str(), 1);
        else
            unsetenv("DISPLAY");
        Reset_Globals();
    }

    // Shows a width x height picture with option +d<format> and takes a
    // screenshot of the window.
    Screenshot Show(const char *format, int width, int height, const Picture &picture)
    {
        // format needs two characters, the adapter and then the palette: "GH" is adapter G in high
        // colour.
        DisplayFormat = format[0];
        PaletteOption = format[1];
        display_init(width, height);
        for (int y = 0; y < height; y++)
            for (int x = 0; x < width; x++) {
                Pixel p = picture(x, y);
                display_plot(x, y, p.R, p.G, p.B);
            }
        display_finished();
        return Take_Screenshot(Server->Display, (Dir.Path / "shot.ppm").string());
    }

    std::optional<X_Server> Server;
    // Optional, so that a DISPLAY that was set but empty is put back as empty and not taken for an
    // unset one.
    std::optional<std::string> Old_Display;
    Temp_Dir Dir;
};

struct Palette_Case {
    const char *Format;
    int Width, Height;
    Pixel Left, Right;     // the left and the right half of the picture
    std::uint32_t Shown[2]; // as the window shows them
    int Window_Width, Window_Height;
};

// The expected colours follow from the registers: grey 128 is index 32 under G, and level 32 shows
// as 0x82. Blue under option 0 is {0, 3, 63}, which shows as 0x000CFF.
const Palette_Case Palette_Cases[] = {
    {"13", 320, 200, {255, 255, 255}, {0, 0, 0}, {0xFFFFFF, 0x000000}, 320, 200},
    {"1G", 320, 200, {128, 128, 128}, {255, 255, 255}, {0x828282, 0xFFFFFF}, 320, 200},
    // (255, 0, 0) is index 255, (0, 0, 255) index 234.
    {"10", 320, 200, {255, 0, 0}, {0, 0, 255}, {0xFF0014, 0x000CFF}, 320, 200},
    {"GH", 640, 480, {255, 128, 7}, {8, 16, 255}, {0xFF8400, 0x0810FF}, 640, 480},
};

TEST_F(WindowPreview, ShowsThePaletteColours)
{
    for (const Palette_Case &c : Palette_Cases) {
        Screenshot shot = Show(c.Format, c.Width, c.Height, [&](int x, int) { return x < c.Width / 2 ? c.Left : c.Right; });
        ASSERT_EQ(shot.Width, c.Window_Width) << c.Format;
        ASSERT_EQ(shot.Height, c.Window_Height) << c.Format;
        // Counting the wrong pixels gives one message for a case, where a check on each pixel
        // could print many thousands.
        int wrong = 0;
        for (int y = 0; y < shot.Height; y++)
            for (int x = 0; x < shot.Width; x++)
                wrong += shot.At(x, y) != c.Shown[x < c.Width / 2 ? 0 : 1];
        EXPECT_EQ(wrong, 0) << c.Format << ": e.g. " << std::hex << shot.At(0, 0) << " " << shot.At(shot.Width - 1, 0);
        // The next case needs a window of another size or palette. TearDown closes again after the
        // last one, so display_close has to accept a display that is already closed.
        display_close();
    }
}

TEST_F(WindowPreview, SmallImageSitsInTheTopLeftCorner)
{
    Screenshot shot = Show("13", 100, 50, [](int, int) { return Pixel{255, 255, 255}; });
    ASSERT_EQ(shot.Width, 320);
    ASSERT_EQ(shot.Height, 200);
    for (int y = 0; y < shot.Height; y++)
        for (int x = 0; x < shot.Width; x++)
            ASSERT_EQ(shot.At(x, y), x < 100 && y < 50 ? 0xFFFFFFu : 0u) << x << "," << y;
}

// Column x in red and line y in green, each as one of the eight levels the
// 3-3-2 palette tells apart.
Pixel Position_Colour(int x, int y)
{
    // Steps of 37 put each k in its own band of 32: 37 is in band 1, 74 in band 2, 222 in band 6.
    // 7 * 37 = 259 would not fit a byte, hence 255. The pattern repeats every eight places, so a
    // shift by one to seven columns or lines changes the colour.
    auto level = [](int k) { return static_cast<unsigned char>(k == 7 ? 255 : 37 * k); };
    return {level(x % 8), level(y % 8), 0};
}

TEST_F(WindowPreview, LargeImageShowsTheFirstColumnAndLineOnEachScreenPlace)
{
    // The first size shrinks the columns only, the second also halves the lines.
    const struct {
        int Width, Height;
    } sizes[] = {{640, 480}, {640, 960}};
    for (const auto &size : sizes) {
        Screenshot shot = Show("23", size.Width, size.Height, Position_Colour);
        ASSERT_EQ(shot.Width, 360);
        ASSERT_EQ(shot.Height, 480);
        int wrong = 0;
        for (int sy = 0; sy < 480; sy++)
            for (int sx = 0; sx < 360; sx++) {
                // The first image column with sx = trunc(x * 360 / 640) is
                // sx * 16 / 9 rounded up; lines alike.
                int x = (sx * 16 + 8) / 9;
                int y = size.Height == 480 ? sy : 2 * sy;
                wrong += shot.At(sx, sy) != Seen('3', Position_Colour(x, y));
            }
        EXPECT_EQ(wrong, 0) << size.Width << "x" << size.Height;
        display_close();
    }
}

// Adapter 0 asks for detection, which settles on code 23, the distance from '0' to 'G' in ASCII. A
// 400 x 300 image needs the 640 x 400 mode, 0x100.
TEST_F(WindowPreview, DetectionReportsTheWindow)
{
    testing::internal::CaptureStdout();
    Screenshot shot = Show("0H", 400, 300, [](int, int) { return Pixel{0, 0, 0}; });
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Display detected: (G) Preview window Adapter, with >= 512K RAM\n"
              "High color display in mode 0x100\n");
    EXPECT_EQ(shot.Width, 640);
    EXPECT_EQ(shot.Height, 400);
    EXPECT_EQ(whichvga, 23);
}

TEST_F(WindowPreview, QuestionMarkDetectsAndPausesFiveSeconds)
{
    testing::internal::CaptureStdout();
    const auto start = std::chrono::steady_clock::now();
    Screenshot shot = Show("?3", 640, 480, [](int, int) { return Pixel{0, 0, 0}; });
    // Only a lower bound is checked, as the time also includes opening the window, plotting and
    // the screenshot.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Display detected: (G) Preview window Adapter, with >= 512K RAM\n");
    EXPECT_EQ(shot.Width, 640);
    EXPECT_EQ(shot.Height, 480);
}

#ifdef TAVIX_HAVE_SDL2
// Puts a key press straight into SDL's event queue. That works because the preview runs in this
// process, and SDL copies the event, so the local may go out of scope.
void Press_Key()
{
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.keysym.sym = SDLK_q;
    SDL_PushEvent(&key);
}

TEST_F(WindowPreview, KeyInTheWindowIsSeenOnce)
{
    Show("13", 320, 200, [](int, int) { return Pixel{0, 0, 0}; });
    // 2000 calls span several looks at the window, so a false key would show here. The same count
    // after the press proves that the key was used up.
    for (int i = 0; i < 2000; i++)
        ASSERT_FALSE(display_key_hit());
    Press_Key();
    // The window is asked every few hundred polls.
    int polls = 0;
    while (!display_key_hit() && polls < 2000)
        polls++;
    EXPECT_LT(polls, 600);
    for (int i = 0; i < 2000; i++)
        ASSERT_FALSE(display_key_hit());
}

TEST_F(WindowPreview, PromptWaitsForAKeyInTheWindow)
{
    Show("13", 320, 200, [](int, int) { return Pixel{0, 0, 0}; });
    Options |= PROMPTEXIT;
    // A key pressed before the prompt does not answer it.
    Press_Key();
    // The second key comes from a thread because display_finished blocks this one. Nothing between
    // here and the join may leave the test, since destroying a joinable thread ends the program.
    std::thread later([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        Press_Key();
    });
    const auto start = std::chrono::steady_clock::now();
    testing::internal::CaptureStdout();
    display_finished();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "\a\a");
    later.join();
    // 400 and not 500, because the thread may have begun its sleep before start was taken.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(400));
}
#endif

// Runs tavix with a pipe on its standard input; tavix has no terminal.
class Spawned_Tavix {
  public:
    Spawned_Tavix(const std::filesystem::path &dir, const std::vector<std::string> &args,
                  const std::vector<std::string> &env)
        : Dir(dir)
    {
        int fds[2];
        // Without a pipe Pid and Input stay -1, so Wait gives -1 and the destructor has nothing to
        // clean up.
        if (pipe(fds) != 0)
            return;
        std::vector<std::string> arg_text{TAVIX_BINARY};
        arg_text.insert(arg_text.end(), args.begin(), args.end());
        // argv points into the strings of arg_text, which must not grow or go away before the
        // spawn; envp depends on env_text in the same way.
        std::vector<char *> argv;
        for (std::string &a : arg_text)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<std::string> env_text;
        // Drops the caller's own DISPLAY and TAVIXOPT, so that only the variables in env decide
        // how tavix starts.
        for (char **e = environ; *e; e++)
            if (std::strncmp(*e, "DISPLAY=", 8) != 0 && std::strncmp(*e, "TAVIXOPT=", 9) != 0)
                env_text.emplace_back(*e);
        env_text.insert(env_text.end(), env.begin(), env.end());
        std::vector<char *> envp;
        for (std::string &e : env_text)
            envp.push_back(e.data());
        envp.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The actions run in the child in the order they are added. Closing the write end there
        // leaves this object as the holder of the pipe's input side.
        posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
        posix_spawn_file_actions_addclose(&actions, fds[1]);
        // Must come before the two opens, whose relative names are meant to land in dir.
        posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
        posix_spawn_file_actions_addopen(&actions, 1, ".stdout", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, ".stderr", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        // A new session has no controlling terminal, so tavix cannot reach the one the tests were
        // started from.
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
        if (posix_spawn(&Pid, TAVIX_BINARY, &actions, &attributes, argv.data(), envp.data()) != 0)
            Pid = -1;
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
        // The write end stays open in Input; closing it now would give tavix an end of file on its
        // standard input instead of a wait for a key.
        close(fds[0]);
        Input = fds[1];
    }
    ~Spawned_Tavix()
    {
        if (Input >= 0)
            close(Input);
        // Pid is still set only if Wait has not collected the child. It is killed and then waited
        // for, so no zombie remains.
        if (Pid > 0) {
            kill(Pid, SIGKILL);
            waitpid(Pid, nullptr, 0);
        }
    }

    bool Wait_For_Output(const std::string &text, int seconds)
    {
        // Looks twenty times a second and reads the whole file again each time, so text written in
        // several pieces is still found. Only output that tavix has flushed can appear.
        for (int i = 0; i < seconds * 20; i++) {
            if (Read_File(Dir / ".stdout").find(text) != std::string::npos)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    void Type(const std::string &keys) { (void)!write(Input, keys.data(), keys.size()); }

    // The exit code, or -1 when tavix has not ended within the time.
    int Wait(int seconds)
    {
        for (int i = 0; i < seconds * 20 && Pid > 0; i++) {
            int status;
            if (waitpid(Pid, &status, WNOHANG) == Pid) {
                // Once collected, the process number may be reused, so it is forgotten here; the
                // destructor then kills nothing and a later Wait returns -1 at once.
                Pid = -1;
                // A death by signal also gives -1, the same answer as running out of time.
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return -1;
    }

    std::string Out() const { return Read_File(Dir / ".stdout"); }
    std::string Err() const { return Read_File(Dir / ".stderr"); }

  private:
    std::filesystem::path Dir;
    pid_t Pid = -1;
    int Input = -1;
};

// Screen pixels unlike the picture (as the palette shows it) in its place
// at the top left, or unlike black elsewhere.
int Unlike_The_Picture(const Screenshot &shot, const std::vector<Pixel> &picture, int width, char palette)
{
    // Width 0 gives height 0, which avoids the division and asks for a screen that is black all
    // over.
    const int height = width > 0 ? int(picture.size()) / width : 0;
    int wrong = 0;
    for (int y = 0; y < shot.Height; y++)
        for (int x = 0; x < shot.Width; x++)
            wrong += shot.At(x, y) !=
                     (x < width && y < height ? Seen(palette, picture[static_cast<std::size_t>(y) * width + x]) : 0u);
    return wrong;
}

// Here +d names neither adapter nor palette, and the checks expect detection and option 0. The
// file is read while tavix still waits, so it must be complete before the bells ring.
TEST_F(WindowPreview, RunShowsTheRenderAndWaitsForAKey)
{
    Write_File(Dir.Path / "ball.dat", Ball_Scene);
    Spawned_Tavix tavix(Dir.Path, {"+iball.dat", "+w400", "+h300", "+d", "+p", "+ft"},
                        {"DISPLAY=" + Server->Display});
    // The bells ring when the picture is complete and the prompt waits.
    ASSERT_TRUE(tavix.Wait_For_Output("\a\a", 120)) << tavix.Err();
    Screenshot shot = Take_Screenshot(Server->Display, (Dir.Path / "shot.ppm").string());
    std::vector<Pixel> image = Targa_Pixels(Read_File(Dir.Path / "data.tga"), 400, 300);
    ASSERT_EQ(image.size(), 400u * 300u);
    ASSERT_EQ(shot.Width, 640);
    ASSERT_EQ(shot.Height, 400);
    EXPECT_EQ(Unlike_The_Picture(shot, image, 400, '0'), 0);
    // Both colours of the scene are there.
    EXPECT_EQ(shot.At(0, 0), Seen('0', {51, 102, 255}));
    // The middle of the 400 x 300 image lies on the ball, the corner on the plane; 0.8 * 255 =
    // 204.
    EXPECT_EQ(shot.At(200, 150), Seen('0', {255, 204, 0}));

    // Still waiting: a key ends the run.
    EXPECT_EQ(tavix.Wait(1), -1);
    tavix.Type("x");
    EXPECT_EQ(tavix.Wait(60), 0) << tavix.Err();
    EXPECT_TRUE(tavix.Out().starts_with("\nDisplaying...\nDisplay detected: (G) Preview window Adapter, with >= "
                                        "512K RAM\n\a\aball.dat Statistics\n"))
        << tavix.Out();
}

// With an output gamma the preview shows the bytes the file holds: here in
// high colour, where 0.2 (51 linear) shows as 0.2^(1/2.2) (122).
TEST_F(WindowPreview, WithAGammaTheRenderShowsTheFileBytes)
{
    Write_File(Dir.Path / "ball.dat", Ball_Scene);
    // High colour is fine enough to tell the two apart: 51 would show as 49, but 122 as 123.
    Spawned_Tavix tavix(Dir.Path, {"+iball.dat", "+w320", "+h200", "+dGH", "+p", "+g2.2", "+ft"},
                        {"DISPLAY=" + Server->Display});
    ASSERT_TRUE(tavix.Wait_For_Output("\a\a", 120)) << tavix.Err();
    Screenshot shot = Take_Screenshot(Server->Display, (Dir.Path / "shot.ppm").string());
    std::vector<Pixel> image = Targa_Pixels(Read_File(Dir.Path / "data.tga"), 320, 200);
    ASSERT_EQ(image.size(), 320u * 200u);
    EXPECT_EQ(image[0].R, 122);
    EXPECT_EQ(Unlike_The_Picture(shot, image, 320, 'H'), 0);
    tavix.Type("x");
    EXPECT_EQ(tavix.Wait(60), 0) << tavix.Err();
}

TEST(PreviewFallback, WithoutWindowOrTerminalTheRenderGoesOn)
{
    Temp_Dir dir;
    Write_File(dir.Path / "ball.dat", Ball_Scene);
    const char unavailable[] = "Preview unavailable: no window can be opened and there is no terminal to draw on;"
                               " rendering goes on without it.\n";
    // No display at all, and a display that is not there.
    for (const char *display : {"", "DISPLAY=:9999"}) {
        // An empty entry passes no variable at all, which differs from a DISPLAY that names a
        // server.
        std::vector<std::string> env;
        if (*display)
            env.push_back(display);
        Run_Result r = Run_Tavix(dir.Path, {"+iball.dat", "+w8", "+h6", "+d", "+p", "+ft"}, env);
        // +p without a window or a keyboard does not wait.
        EXPECT_EQ(r.Exit_Code, 0) << r.Err;
        std::size_t at = r.Err.find(unavailable);
        EXPECT_NE(at, std::string::npos) << r.Err;
        // Searching on from just after the first hit shows that the message is printed once and
        // not for each line or pixel.
        EXPECT_EQ(r.Err.find(unavailable, at + 1), std::string::npos) << r.Err;
        // No adapter is reported, but the bells still ring although there is no key to wait for.
        EXPECT_TRUE(r.Out.starts_with("\nDisplaying...\n\a\aball.dat Statistics\n")) << r.Out;
        EXPECT_EQ(Targa_Pixels(Read_File(dir.Path / "data.tga"), 8, 6).size(), 48u);
    }
}

// Runs tavix on a pseudo-terminal of rows x columns and returns all it
// wrote there; keys are typed once text has appeared.
std::string Run_On_Terminal(const std::filesystem::path &dir, std::vector<std::string> args, int rows, int columns,
                            const std::string &wait_for, const std::string &keys, int &exit_code)
{
    // The size is handed to forkpty, so the terminal already has it when tavix first asks.
    struct winsize size {};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(columns);
    int master;
    pid_t pid = forkpty(&master, nullptr, nullptr, &size);
    if (pid == 0) {
        // _exit leaves without running the exit handlers and flushing the buffers that the child
        // copied from the test program.
        if (chdir(dir.c_str()) != 0)
            _exit(126);
        // With no DISPLAY there is no window to open, which leads tavix to draw on the terminal.
        unsetenv("DISPLAY");
        unsetenv("TAVIXOPT");
        setenv("TERM", "xterm-256color", 1);
        std::vector<char *> argv{const_cast<char *>(TAVIX_BINARY)};
        for (std::string &a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(TAVIX_BINARY, argv.data());
        _exit(127);
    }
    std::string out;
    exit_code = -1;
    if (pid < 0)
        return out;
    // With no keys there is nothing to type, whatever appears.
    bool typed = keys.empty();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (std::chrono::steady_clock::now() < deadline) {
        struct pollfd p {master, POLLIN, 0};
        // The timeout of 100 ms brings the loop back to the deadline even when tavix is silent.
        if (poll(&p, 1, 100) == 1) {
            char buffer[4096];
            // On Linux this read fails, and does not return 0, once the last user of the
            // terminal's other side has closed it.
            ssize_t n = read(master, buffer, sizeof buffer);
            if (n <= 0)
                break; // the child has gone and the terminal is closed
            out.append(buffer, static_cast<std::size_t>(n));
        }
        // Searches all the output so far, so a text split over two reads is found; typed keeps the
        // keys from being sent twice.
        if (!typed && out.find(wait_for) != std::string::npos) {
            (void)!write(master, keys.data(), keys.size());
            typed = true;
        }
    }
    close(master);
    int status;
    // Before the deadline the loop ended because the terminal closed, so waiting for the exit is
    // expected to be short. After it the child may still be running: it is only asked, then killed
    // and collected, and exit_code stays -1.
    if (waitpid(pid, &status, std::chrono::steady_clock::now() < deadline ? 0 : WNOHANG) == pid)
        exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    else {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    return out;
}

// One character cell shows two pixels: the upper half block takes the foreground colour (38) and
// the rest of the cell the background (48). An upper pixel 0xFF0014 gives 38;2;255;0;20.
std::string Colour_Codes(std::uint32_t upper, std::uint32_t lower)
{
    auto code = [](int kind, std::uint32_t p) {
        return "\033[" + std::to_string(kind) + ";2;" + std::to_string(p >> 16 & 255) + ";" +
               std::to_string(p >> 8 & 255) + ";" + std::to_string(p & 255) + "m";
    };
    return code(38, upper) + code(48, lower) + "\u2580";
}

TEST(TerminalPreview, DrawsBelowTheMessagesAndWipesItself)
{
    Temp_Dir dir;
    Write_File(dir.Path / "ball.dat", Ball_Scene);
    int exit_code;
    std::string out = Run_On_Terminal(dir.Path, {"+iball.dat", "+w40", "+h30", "+d", "+p", "+ft"}, 24, 80, "\a\a",
                                      "x", exit_code);
    EXPECT_EQ(exit_code, 0) << out;
    // The terminal turns each newline into \r\n, unlike the file that catches the output in the
    // window tests.
    EXPECT_NE(out.find("Display detected: (G) Terminal preview Adapter, with >= 512K RAM\r\n"), std::string::npos)
        << out;
    // The 320 x 200 mode on 80 columns and 2 x 20 pixel rows: every fourth
    // column, every fifth line; the picture takes rows 5 to 24 and the
    // messages keep rows 1 to 4.
    std::size_t region = out.find("\0337\033[1;4r\0338");
    // The sequence saves the cursor, limits scrolling to rows 1 to 4 and restores the cursor,
    // because setting the limits moves it to the top left. In "\0337" the octal escape ends after
    // three digits, so the 7 is a character of its own.
    ASSERT_NE(region, std::string::npos) << out;
    std::vector<Pixel> image = Targa_Pixels(Read_File(dir.Path / "data.tga"), 40, 30);
    ASSERT_EQ(image.size(), 40u * 30u);
    auto at = [&](int x, int y) { return Seen('0', image[static_cast<std::size_t>(y) * 40 + x]); };
    // Cell (0, 0) shows pixels (0, 0) and (0, 5) in the last drawing
    // before the wipe.
    std::size_t wipe_start = out.find("\0337\033[5;1H\033[0m\033[2K");
    ASSERT_NE(wipe_start, std::string::npos) << out;
    // Searches backwards from the wipe. The wipe's own move to row 5 starts two characters later,
    // so it is not found in place of the drawing.
    std::size_t last_draw = out.rfind("\033[5;1H", wipe_start);
    ASSERT_NE(last_draw, std::string::npos);
    // 6 is the length of the cursor move, so the comparison starts at the colours.
    EXPECT_EQ(out.compare(last_draw + 6, Colour_Codes(at(0, 0), at(0, 5)).size(), Colour_Codes(at(0, 0), at(0, 5))),
              0)
        << out.substr(last_draw, 80);
    // Row 8 of the terminal shows lines 30 and 35, below the image: black
    // from the first drawing on.
    std::size_t row_8 = out.find("\033[8;1H", region);
    // The image fills 40 / 4 = 10 cells across and 30 / 5 = 6 pixel rows, which are terminal rows
    // 5 to 7; row 8 is the first one below it.
    ASSERT_NE(row_8, std::string::npos);
    std::size_t row_8_end = out.find("\033[0m", row_8);
    std::string row_text = out.substr(row_8, row_8_end - row_8);
    // The colours are sent once, and the other 79 cells are bare blocks because nothing changes
    // along the row.
    EXPECT_EQ(row_text, "\033[8;1H" + Colour_Codes(0, 0) + [] {
        std::string rest;
        for (int i = 1; i < 80; i++)
            rest += "\u2580";
        return rest;
    }());
    // The bells come while the picture is up; then it is wiped and the
    // whole height given back before the statistics.
    std::size_t bells = out.find("\a\a");
    std::size_t wipe = out.find("\033[24;1H\033[0m\033[2K\033[r\0338");
    std::size_t stats = out.find("ball.dat Statistics");
    // The wipe has to come between the bells and the statistics: earlier it would take the picture
    // away during the prompt, later it could erase the text.
    EXPECT_LT(region, bells);
    EXPECT_LT(bells, wipe);
    EXPECT_LT(wipe_start, wipe);
    EXPECT_LT(wipe, stats);
}

} // namespace
