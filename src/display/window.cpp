// The window preview, over SDL2 when the program is built with it. The
// library (and the sound, input and window-system libraries it brings) is
// loaded when a preview first asks for a window, not at every start of the
// program: most runs show no window.
#include "display/preview.h"

#ifdef TAVIX_HAVE_SDL2

#include <SDL.h>
#include <dlfcn.h>

#include <cstdlib>
#include <string>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

// The window system keeps memory for itself for as long as it is loaded,
// and leaves it behind when its libraries are unloaded at the end; that is
// not the program's to free, so the leak checker of a sanitizer build is
// told to look away while the window system runs.
#if defined(__SANITIZE_ADDRESS__)
struct Library_Scope {
    Library_Scope() { __lsan_disable(); }
    ~Library_Scope() { __lsan_enable(); }
};
#else
struct Library_Scope {
    Library_Scope() {}
    ~Library_Scope() {}
};
#endif

// The library's functions this preview calls, by their names in it.
#define TAVIX_SDL_FUNCTIONS(X)                                                                                        \
    X(FreeSurface, "SDL_FreeSurface")                                                                                 \
    X(DestroyWindow, "SDL_DestroyWindow")                                                                             \
    X(Quit, "SDL_Quit")                                                                                               \
    X(PollEvent, "SDL_PollEvent")                                                                                     \
    X(GetWindowSurface, "SDL_GetWindowSurface")                                                                       \
    X(UpperBlit, "SDL_UpperBlit")                                                                                     \
    X(UpdateWindowSurfaceRects, "SDL_UpdateWindowSurfaceRects")                                                       \
    X(Delay, "SDL_Delay")                                                                                             \
    X(SetHint, "SDL_SetHint")                                                                                         \
    X(InitSubSystem, "SDL_InitSubSystem")                                                                             \
    X(CreateWindow, "SDL_CreateWindow")                                                                               \
    X(CreateRGBSurfaceWithFormatFrom, "SDL_CreateRGBSurfaceWithFormatFrom")

struct Sdl_Library {
#define TAVIX_SDL_POINTER(name, symbol) decltype(&SDL_##name) name = nullptr;
    TAVIX_SDL_FUNCTIONS(TAVIX_SDL_POINTER)
#undef TAVIX_SDL_POINTER
};

// The library, loaded on the first call and kept for the rest of the run;
// null when it cannot be loaded or lacks a function (no preview then, as
// without a display).
const Sdl_Library *Sdl()
{
    static const Sdl_Library *library = []() -> const Sdl_Library * {
        void *handle = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr)
            return nullptr;
        static Sdl_Library loaded;
        bool complete = true;
#define TAVIX_SDL_LOAD(name, symbol)                                                                                  \
    loaded.name = reinterpret_cast<decltype(&SDL_##name)>(dlsym(handle, symbol));                                     \
    complete = complete && loaded.name != nullptr;
        TAVIX_SDL_FUNCTIONS(TAVIX_SDL_LOAD)
#undef TAVIX_SDL_LOAD
        return complete ? &loaded : nullptr;
    }();
    return library;
}

bool Video_Ready = false;

class Window_Preview : public Preview {
  public:
    Window_Preview(SDL_Window *window, SDL_Surface *picture, int width, int height)
        : Window(window), Picture(picture), Width(width), Height(height)
    {
    }
    ~Window_Preview() override
    {
        Library_Scope scope;
        Sdl()->FreeSurface(Picture);
        Sdl()->DestroyWindow(Window);
        Sdl()->Quit();
        Video_Ready = false;
    }

    void Show(const std::uint32_t *pixels, int top, int bottom) override
    {
        // The picture surface wraps the display's pixels; it only has to
        // point at their present place.
        Picture->pixels = const_cast<std::uint32_t *>(pixels);
        Has_Picture = true;
        Copy(top, bottom);
        Poll();
    }

    void Poll() override
    {
        Library_Scope scope;
        SDL_Event event;
        bool uncovered = false;
        while (Sdl()->PollEvent(&event)) {
            switch (event.type) {
            case SDL_KEYDOWN:
                Key = true;
                break;
            case SDL_QUIT:
                Is_Closed = true;
                break;
            case SDL_WINDOWEVENT:
                if (event.window.event == SDL_WINDOWEVENT_EXPOSED ||
                    event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
                    event.window.event == SDL_WINDOWEVENT_RESTORED)
                    uncovered = true;
                else if (event.window.event == SDL_WINDOWEVENT_CLOSE)
                    Is_Closed = true;
                break;
            default:
                break;
            }
        }
        if (uncovered && Has_Picture)
            Copy(0, Height - 1);
    }

    bool Take_Key() override
    {
        bool key = Key;
        Key = false;
        return key;
    }
    bool Closed() const override { return Is_Closed; }
    bool Is_Window() const override { return true; }
    int Refresh_Interval() const override { return 40; }

  private:
    void Copy(int top, int bottom)
    {
        Library_Scope scope;
        SDL_Surface *screen = Sdl()->GetWindowSurface(Window);
        if (screen == nullptr)
            return;
        SDL_Rect rows{0, top, Width, bottom - top + 1};
        SDL_Rect target = rows;
        Sdl()->UpperBlit(Picture, &rows, screen, &target);
        Sdl()->UpdateWindowSurfaceRects(Window, &rows, 1);
    }

    SDL_Window *Window;
    SDL_Surface *Picture;
    int Width, Height;
    bool Has_Picture = false;
    bool Key = false;
    bool Is_Closed = false;
};

} // namespace

bool Window_Available()
{
    if (Video_Ready)
        return true;
    // Only a display server gives a window someone can see: left to itself
    // the library would fall back to drawing off screen, or take over the
    // console. A driver the user names is used as named.
    std::string drivers;
    if (std::getenv("SDL_VIDEODRIVER") == nullptr) {
        if (const char *x = std::getenv("DISPLAY"); x && *x)
            drivers = "x11";
        if (const char *w = std::getenv("WAYLAND_DISPLAY"); w && *w)
            drivers += drivers.empty() ? "wayland" : ",wayland";
        if (drivers.empty())
            return false;
    }
    Library_Scope scope;
    if (Sdl() == nullptr)
        return false;
    // A display server that is busy can refuse a connection now and take
    // one a moment later; a few tries cost little where there is one at all.
    // SDL_Quit clears the hints, so each try sets them again.
    for (int attempt = 0; attempt < 3 && !Video_Ready; attempt++) {
        if (attempt > 0)
            Sdl()->Delay(200);
        if (!drivers.empty())
            Sdl()->SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
        // Interrupting a render must stay the shell's business, not the
        // window system's.
        Sdl()->SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        // The picture goes to the window as it is; drawing it through a
        // (software) graphics pipeline would only take processor time from
        // the render.
        Sdl()->SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        Video_Ready = Sdl()->InitSubSystem(SDL_INIT_VIDEO) == 0;
        if (!Video_Ready)
            Sdl()->Quit();
    }
    return Video_Ready;
}

std::unique_ptr<Preview> Open_Window(int width, int height)
{
    if (!Window_Available())
        return nullptr;
    Library_Scope scope;
    SDL_Window *window = Sdl()->CreateWindow("tavix", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width,
                                          height, SDL_WINDOW_SHOWN);
    SDL_Surface *picture =
        window ? Sdl()->CreateRGBSurfaceWithFormatFrom(nullptr, width, height, 32, width * 4, SDL_PIXELFORMAT_XRGB8888)
               : nullptr;
    if (picture == nullptr) {
        if (window)
            Sdl()->DestroyWindow(window);
        Sdl()->Quit();
        Video_Ready = false;
        return nullptr;
    }
    return std::make_unique<Window_Preview>(window, picture, width, height);
}

#else

bool Window_Available() { return false; }
std::unique_ptr<Preview> Open_Window(int, int) { return nullptr; }

#endif
