#include "render/render.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <optional>
#include <string>
#include <thread>
#include <unordered_set>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "display/display.h"
#include "driver/console.h"
#include "driver/error.h"
#include "driver/globals.h"
#include "driver/hints.h"
#include "driver/progress.h"
#include "driver/tavix.h"
#include "imagefiles/file_handle.h"
#include "index/index.h"
#include "render/camera.h"
#include "render/cpus.h"
#include "render/keyboard.h"
#include "render/line_costs.h"
#include "render/threads.h"
#include "scene/colour.h"
#include "scene/csg.h"
#include "scene/objects.h"
#include "scene/prioq.h"
#include "scene/random.h"
#include "scene/ray.h"
#include "scene/vector.h"
#include "scene/walk.h"
#include "shapes/bezier.h"
#include "textures/noise.h"
#include "textures/texture.h"

Render_State Render;
bool Last_Line_Follows_Height;
Supersample_Source *Antialias_Source = nullptr;
bool Keep_Unclipped;

namespace {

// The previous line goes to the file: its colours as the format stores
// them.
void Write_Previous_Line(int y)
{
    const std::vector<Colour> &line = Keep_Unclipped ? Render.Previous_Unclipped : Render.Previous_Line;
    Output_File_Handle->Methods->Write_Line(Output_File_Handle, line.data(), y);
}

// Where the colour before clipping of pixel x of a line goes, or null when
// none is kept.
Colour *Unclipped_At(std::vector<Colour> &line, int x) { return Keep_Unclipped ? &line[size_t(x)] : nullptr; }

// The files of the output handle with their names: one for Targa and dump,
// three for raw.
struct Output_Stream {
    Image_Stream *Stream;
    std::string Name;
    long Whole_Lines_End;
};

int Output_Streams(File_Handle *handle, Output_Stream streams[3])
{
    if (handle->File)
        return streams[0] = {&handle->File, handle->Filename, -1}, 1;
    streams[0] = {&handle->Red_File, handle->Filename + ".r8", -1};
    streams[1] = {&handle->Green_File, handle->Filename + ".g8", -1};
    streams[2] = {&handle->Blue_File, handle->Filename + ".b8", -1};
    return 3;
}

void Mark_Whole_Lines(Output_Stream streams[3], int count)
{
    for (int i = 0; i < count; i++)
        streams[i].Whole_Lines_End = *streams[i].Stream ? std::ftell(streams[i].Stream->Get()) : -1;
}

// Cuts a line that was only partly written (the render was killed in the
// middle of it) off the end of every file, so appended lines line up.
void Cut_Partial_Line(Output_Stream streams[3], int count)
{
    for (int i = 0; i < count; i++) {
        if (streams[i].Whole_Lines_End < 0)
            continue;
        std::error_code error;
        std::filesystem::resize_file(streams[i].Name, static_cast<std::uintmax_t>(streams[i].Whole_Lines_End),
                                     error);
    }
}

void Reopen_For_Appending()
{
    File_Handle *handle = Output_File_Handle;
    std::string name = handle->Filename;
    if (handle->Methods->Open_File(handle, name, Frame.Screen_Width, Frame.Screen_Height, handle->Buffer_Size,
                                   APPEND_MODE) != 1) {
        Console_Print(stderr, "Error opening output file\n");
        Hint_Cannot_Open_Output(name, OutputFormat, false);
        Fatal(1, true);
    }
}

} // namespace

// Truncation, not rounding; the components as the output gamma encodes
// them, as in the file.
void Plot_Pixel(int x, int y, const Colour &c)
{
    unsigned char r, g, b;
    const double red = Gamma_Encode(c.Red), green = Gamma_Encode(c.Green), blue = Gamma_Encode(c.Blue);
    if (PaletteOption == 'G') {
        r = g = b = static_cast<unsigned char>((0.287 * red + 0.589 * green + 0.114 * blue) * 255);
    } else {
        r = static_cast<unsigned char>(red * 255);
        g = static_cast<unsigned char>(green * 255);
        b = static_cast<unsigned char>(blue * 255);
    }
    display_plot(x, y, r, g, b);
}

bool Early_Exit_Key()
{
    if (Key_Hit()) {
        Read_Key();
        return true;
    }
    return Option(DISPLAY) && display_key_hit();
}

bool Extra_Line(int y) { return Option(ANTIALIAS) && y == First_Line - 1; }

void Set_Up_Render_Thread(size_t candidates)
{
    Render_Thread &t = This_Thread;
    t.Primary_Ray.Initial = Frame.View_Point.Location;
    Initialize_Ray_Containers(&t.Primary_Ray);
    t.Primary_Ray.Quadric_Constants_Cached = 0;
    t.VP_Ray = &t.Primary_Ray;
    t.Trace_Level = 0;
    t.Shadow_Test_Flag = 0;
    pq_init();
    Make_Candidate_Room(candidates);
    Prepare_Patch_Hit_Tables();
}

void Initialize_Renderer()
{
    // A width below 1 renders nothing; the arrays still get one entry.
    long long entries = Frame.Screen_Width > 0 ? static_cast<long long>(Frame.Screen_Width) + 1 : 1;
    try {
        Render.Previous_Line.assign(static_cast<size_t>(entries), Colour{0.0, 0.0, 0.0, 0.0});
        Render.Current_Line.assign(static_cast<size_t>(entries), Colour{0.0, 0.0, 0.0, 0.0});
        if (Option(ANTIALIAS)) {
            Render.Previous_Line_Antialiased_Flags.assign(static_cast<size_t>(entries), 0);
            Render.Current_Line_Antialiased_Flags.assign(static_cast<size_t>(entries), 0);
        }
        Keep_Unclipped = Option(DISKWRITE) && Output_File_Handle != nullptr && Output_File_Handle->Unclipped_Lines;
        if (Keep_Unclipped) {
            Render.Previous_Unclipped.assign(static_cast<size_t>(entries), Colour{0.0, 0.0, 0.0, 0.0});
            Render.Current_Unclipped.assign(static_cast<size_t>(entries), Colour{0.0, 0.0, 0.0, 0.0});
        }
    } catch (const std::bad_alloc &) {
        Console_Print(stderr, "Cannot allocate memory for line buffers\n");
        Fatal(1, true);
    }
    // No index until Start_Tracing builds one: room for no candidates.
    Set_Up_Render_Thread(0);
    Render.SuperSampleCount = 0;
    Render.Stop_Flag = 0;
}

void Read_Rendered_Part()
{
    File_Handle *handle = Output_File_Handle;
    if (handle == nullptr)
        return;
    if (Last_Line_Follows_Height)
        Last_Line = Frame.Screen_Height;

    Output_Stream streams[3];
    int stream_count = Output_Streams(handle, streams);
    Mark_Whole_Lines(streams, stream_count);

    int line_number = 0;
    int last_line_read = -1;
    bool any_line = false;
    // A file holds no more lines than the picture has: reading stops there
    // as at the end of the file, so an endless file (/dev/zero) ends too.
    int lines_read = 0;
    int status = 0;
    while (lines_read < Frame.Screen_Height &&
           (status = handle->Methods->Read_Line(handle, Render.Previous_Line.data(), line_number)) == 1) {
        lines_read++;
        any_line = true;
        last_line_read = line_number;
        Mark_Whole_Lines(streams, stream_count);
        if (Option(DISPLAY))
            for (int x = 0; x < Frame.Screen_Width; x++)
                Plot_Pixel(x, line_number, Render.Previous_Line[x]);
    }
    // An empty file reports no line number: the start stays where the
    // options put it.
    if (any_line)
        First_Line = last_line_read + 1;
    if (status == 1)
        status = 0;

    handle->Methods->Close_File(handle);
    if (status != 0) {
        // The last line was cut short. Rendering goes on from the line after
        // the last whole one, so the file must take new lines from there.
        Console_Print(stderr, "Error reading aborted data file\n");
        Cut_Partial_Line(streams, stream_count);
    }
    Reopen_For_Appending();
}

namespace {

// The viewing direction plus the up vector's part for line y.
Vector Line_Direction(int height, double y)
{
    const Viewpoint &view = Frame.View_Point;
    double v = ((Frame.Screen_Height - 1) - y - height / 2.0) / height;
    return VAdd(view.Direction, VScale(view.Up, v));
}

// The primary direction through x on the line whose Line_Direction is given.
Vector Pixel_Direction(const Vector &line, int width, double x)
{
    double u = (x - width / 2.0) / width;
    return VNormalize(VAdd(line, VScale(Frame.View_Point.Right, u)));
}

#if defined(__x86_64__) || defined(__i386__)
// Primary_Directions four pixels at a time, where the processor has AVX:
// each lane does Pixel_Direction's operations in its order, so each
// direction is the same double. Returns the number of pixels done, a
// multiple of four.
[[gnu::target("avx")]] int Primary_Directions_4(Vector *directions, int width, const Vector &line)
{
    const Vector &right = Frame.View_Point.Right;
    const __m256d half = _mm256_set1_pd(width / 2.0), whole = _mm256_set1_pd(double(width));
    const __m256d line_x = _mm256_set1_pd(line.x), line_y = _mm256_set1_pd(line.y), line_z = _mm256_set1_pd(line.z);
    const __m256d right_x = _mm256_set1_pd(right.x), right_y = _mm256_set1_pd(right.y),
                  right_z = _mm256_set1_pd(right.z);
    int x = 0;
    for (; x + 3 < width; x += 4) {
        const __m256d u = _mm256_div_pd(_mm256_sub_pd(_mm256_set_pd(x + 3, x + 2, x + 1, x), half), whole);
        __m256d dx = _mm256_add_pd(line_x, _mm256_mul_pd(right_x, u));
        __m256d dy = _mm256_add_pd(line_y, _mm256_mul_pd(right_y, u));
        __m256d dz = _mm256_add_pd(line_z, _mm256_mul_pd(right_z, u));
        const __m256d length = _mm256_sqrt_pd(
            _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(dx, dx), _mm256_mul_pd(dy, dy)), _mm256_mul_pd(dz, dz)));
        double xs[4], ys[4], zs[4];
        _mm256_storeu_pd(xs, _mm256_div_pd(dx, length));
        _mm256_storeu_pd(ys, _mm256_div_pd(dy, length));
        _mm256_storeu_pd(zs, _mm256_div_pd(dz, length));
        for (int k = 0; k < 4; k++)
            directions[x + k] = {xs[k], ys[k], zs[k]};
    }
    return x;
}

// Asked before main: the processor's features are read first.
const bool Has_AVX = (__builtin_cpu_init(), __builtin_cpu_supports("avx"));
#endif

} // namespace

void Primary_Directions(Vector *directions, int width, int height, int y)
{
    const Vector line = Line_Direction(height, y);
    int x = 0;
#if defined(__x86_64__) || defined(__i386__)
    if (Has_AVX)
        x = Primary_Directions_4(directions, width, line);
#endif
    for (; x < width; x++)
        directions[x] = Pixel_Direction(line, width, x);
}

Vector Primary_Direction(int width, int height, double x, double y)
{
    return Pixel_Direction(Line_Direction(height, y), width, x);
}

void Create_Ray(Ray *ray, int width, int height, double x, double y)
{
    Point_Ray(ray, Primary_Direction(width, height, x, y));
}

void Supersample(Colour &result, int x, int y, int width, int height, Colour *unclipped)
{
    static const double Offsets[9][2] = {
        {0.0, 0.0},
        {-0.3333333, -0.3333333},
        {-0.3333333, 0.0},
        {-0.3333333, 0.3333333},
        {0.0, -0.3333333},
        {0.0, 0.3333333},
        {0.3333333, -0.3333333},
        {0.3333333, 0.0},
        {0.3333333, 0.3333333},
    };

    result = {0.0, 0.0, 0.0, 0.0};
    This_Thread.Stats.Number_Of_Pixels_Supersampled++;

    // One jitter for the whole pixel, from the noise tables, so a pixel is
    // sampled the same way in every run.
    int k = crctab[hashTable[(y ^ hashTable[x & 4095]) & 4095] & 255] & 32767;
    double jitter = k / 32768.0 * 0.33333333 + (-0.16666666);

    // The nine directions first, so that their divisions overlap.
    Primary_Samples<9> samples;
    for (int i = 0; i < 9; i++)
        samples.Aim(i, width, height, x + jitter + Offsets[i][0], y + jitter + Offsets[i][1]);

    if (unclipped != nullptr)
        *unclipped = {0.0, 0.0, 0.0, 0.0};
    for (int i = 0; i < 9; i++) {
        Colour sample, before;
        samples.Trace(sample, i, {x, y, 1 + i}, unclipped != nullptr ? &before : nullptr);
        Scale_Colour(sample, sample, 0.11111111);
        Add_Colour(result, result, sample);
        if (unclipped != nullptr) {
            Scale_Colour(before, before, 0.11111111);
            Add_Colour(*unclipped, *unclipped, before);
        }
    }
}

void Antialias_Supersample(Colour &result, int x, int y, Colour *unclipped)
{
    if (Antialias_Source != nullptr)
        Antialias_Source->Get(result, x, y, unclipped);
    else
        Supersample(result, x, y, Frame.Screen_Width, Frame.Screen_Height, unclipped);
}

void Antialias_Pixel(int x, int y, Colour &colour)
{
    Render_State &r = Render;
    const double threshold = Frame.Antialias_Threshold;

    r.Current_Line_Antialiased_Flags[x] = 0;
    bool needed = false;

    if (x > 0 && Colour_Distance(r.Current_Line[x - 1], r.Current_Line[x]) >= threshold) {
        needed = true;
        if (!r.Current_Line_Antialiased_Flags[x - 1]) {
            Antialias_Supersample(r.Current_Line[x - 1], x - 1, y, Unclipped_At(r.Current_Unclipped, x - 1));
            r.Current_Line_Antialiased_Flags[x - 1] = 1;
            r.SuperSampleCount++;
        }
    }

    if (!Extra_Line(y) && Colour_Distance(r.Previous_Line[x], r.Current_Line[x]) >= threshold) {
        needed = true;
        if (!r.Previous_Line_Antialiased_Flags[x]) {
            Antialias_Supersample(r.Previous_Line[x], x, y - 1, Unclipped_At(r.Previous_Unclipped, x));
            r.Previous_Line_Antialiased_Flags[x] = 1;
            r.SuperSampleCount++;
        }
    }

    if (needed) {
        Antialias_Supersample(r.Current_Line[x], x, y, Unclipped_At(r.Current_Unclipped, x));
        r.Current_Line_Antialiased_Flags[x] = 1;
        colour = r.Current_Line[x];
        r.SuperSampleCount++;
    }
}

void Report_Line_Start(int y)
{
    const bool antialias = Option(ANTIALIAS);
    // Formats 0 and 1 print the same words, on the standard output and the
    // error stream.
    auto calc_line = [&](std::FILE *stream) {
        Console_Print(stream, "Res %4d X %4d. Calc line %4d of %4d", Frame.Screen_Width, Frame.Screen_Height, y,
                      Frame.Screen_Height);
        if (!antialias)
            Console_Print(stream, "%c", '.');
    };
    if (Option(VERBOSE)) {
        switch (VerboseFormat) {
        case '0':
            Console_Print(stdout, "Tavix rendering %s to %s :\n", Input_File_Name.c_str(), Output_File_Name.c_str());
            calc_line(stdout);
            break;
        case 'O':
            Console_Print(stdout, "Line %4d", y);
            break;
        case '1':
            calc_line(stderr);
            break;
        case 'P':
            Progress_Tick();
            break;
        default:
            break;
        }
    }
    if (antialias)
        Render.SuperSampleCount = 0;
}

void Finish_Line(int y)
{
    if (Option(DISKWRITE) && y > First_Line)
        Write_Previous_Line(y - 1);

    if (Option(VERBOSE) && VerboseFormat == 'P') {
        if (!Extra_Line(y))
            Progress_Line_Done();
    } else if (Option(VERBOSE)) {
        std::FILE *stream = VerboseFormat == '1' ? stderr : stdout;
        if (Option(ANTIALIAS))
            Console_Print(stream, " supersampled %d times.", Render.SuperSampleCount);
        if (VerboseFormat == '1')
            Console_Print(stderr, "\r");
        else
            Console_Print(stdout, "\n");
    }

    Render.Previous_Line.swap(Render.Current_Line);
    Render.Previous_Line_Antialiased_Flags.swap(Render.Current_Line_Antialiased_Flags);
    Render.Previous_Unclipped.swap(Render.Current_Unclipped);
}

namespace {

bool Texture_Uses_Randomness(const Texture *t, std::unordered_set<const Texture *> &seen)
{
    for (; t != nullptr; t = t->Next_Texture) {
        if (!seen.insert(t).second)
            return false;
        if (t->Randomness != 0.0)
            return true;
        if (Texture_Uses_Randomness(t->Tile1, seen) || Texture_Uses_Randomness(t->Tile2, seen))
            return true;
        if (t->Materials != nullptr)
            for (const Texture *m : *t->Materials)
                if (Texture_Uses_Randomness(m, seen))
                    return true;
    }
    return false;
}

} // namespace

bool Scene_Uses_Randomness()
{
    std::unordered_set<const Texture *> seen;
    bool found = false;
    For_Each_Scene_Item([&](Item *item) {
        if (item->Methods == &Basic_Object_Methods)
            found = Texture_Uses_Randomness(static_cast<Object_Core *>(item)->Object_Texture, seen) || found;
        else if (item->Type != OBJECT_TYPE && item->Type != COMPOSITE_TYPE)
            found = Texture_Uses_Randomness(static_cast<Shape *>(item)->Shape_Texture, seen) || found;
    });
    return found;
}

namespace {

void Verbose_Note(const char *text)
{
    if (Option(VERBOSE))
        Console_Print(VerboseFormat == '1' || VerboseFormat == 'P' ? stderr : stdout, "%s", text);
}

// How many render threads, and whether each pixel draws from a random
// stream of its own. Bands, rendered apart from the lines above them, must
// not depend on the order of the pixels: with random textures each pixel
// then draws from its own stream, on any number of threads.
int Choose_Threads(bool bands, bool &pixel_streams)
{
    pixel_streams = bands && Scene_Uses_Randomness();
    // More threads than this would only share the same cores.
    constexpr int MOST_THREADS = 256;
    int threads = Render_Threads > 0 ? Render_Threads : Usable_CPUs();
    if (threads > MOST_THREADS)
        threads = MOST_THREADS;
    // Debug traces of several threads would interleave.
    if (threads < 2 || Option(DEBUGGING))
        return 1;
    if (pixel_streams || !Scene_Uses_Randomness())
        return threads;
    if (Render_Threads_Given) {
        Verbose_Note("Randomness in a texture: each pixel draws its own random numbers on several threads, "
                     "so the picture differs from the one-thread picture.\n");
        pixel_streams = true;
        return threads;
    }
    Verbose_Note("Randomness in a texture: rendering on one thread (+j renders on all threads, with a "
                 "different picture).\n");
    return 1;
}

} // namespace

void Trace_Lines(int first, bool pixel_streams)
{
    const int width = Frame.Screen_Width, height = Frame.Screen_Height;
    // The options stay as they are while the picture is traced.
    const bool antialias = Option(ANTIALIAS), exit_keys = Option(EXITENABLE), display = Option(DISPLAY);
    Primary_Line primary;
    for (int y = first; y < Last_Line; y++) {
        Report_Line_Start(y);
        primary.Aim(width, height, y);
        const bool shown = display && !Extra_Line(y);
        for (int x = 0; x < width; x++) {
            if (exit_keys && Early_Exit_Key())
                Render.Stop_Flag = 1;
            if (Render.Stop_Flag)
                Fatal(0, true);

            This_Thread.Stats.Number_Of_Pixels++;
            if (pixel_streams)
                tavix_srand(Pixel_Seed(x, y, 0));
            Colour colour;
            primary.Trace(colour, x, Unclipped_At(Render.Current_Unclipped, x));
            Render.Current_Line[x] = colour;

            if (antialias)
                Antialias_Pixel(x, y, colour);

            if (shown)
                Plot_Pixel(x, y, colour);
        }
        Finish_Line(y);
    }
}

void Start_Tracing(Line_Order *order)
{
    // Raw keys only while the loop runs; the session puts the terminal back
    // on every way out, the early exit included.
    std::optional<Keyboard_Session> keys;
    if (Option(EXITENABLE))
        keys.emplace();

    // With anti-aliasing one line more is traced first: it only gives the
    // first line something to compare with and is neither shown nor written.
    const int first = Option(ANTIALIAS) ? First_Line - 1 : First_Line;
    const auto start = std::chrono::steady_clock::now();

    bool pixel_streams;
    int threads = Choose_Threads(order != nullptr, pixel_streams);
    // The ordered pass hands lines to order on one thread too.
    const bool parallel = (threads > 1 || order != nullptr) && first < Last_Line;
    std::optional<Scene_Index> index;
    if (Use_Acceleration)
        index.emplace(threads);
    const size_t capacity = index ? index->Candidate_Capacity() : 0;
    Set_Up_Render_Thread(capacity);
    if (parallel) {
        // The render threads share the shapes' primary-ray caches: they are
        // filled here, before the threads start, and only read from then on.
        Create_Ray(This_Thread.VP_Ray, Frame.Screen_Width, Frame.Screen_Height, 0, 0);
        For_Each_Scene_Item([](Item *item) {
            if (auto prime = item->Methods->Prime_Method)
                prime(item, This_Thread.VP_Ray);
        });
    }
    const auto prepared = std::chrono::steady_clock::now();
    if (Progress_Shown())
        Progress_Weigh_Lines(Sample_Line_Costs(First_Line, Last_Line, capacity));
    Progress_Tracing_Starts();

    if (parallel) {
        Render_Lines_In_Parallel(threads, first, pixel_streams, capacity, order);
    } else {
        Trace_Lines(first, false);
    }

    if (Option(DISKWRITE) && order == nullptr && Last_Line - 1 >= First_Line)
        Write_Previous_Line(Last_Line - 1);

    // For the benchmark (bench/run.sh): primary, secondary and shadow rays,
    // the seconds spent building the index and those spent tracing.
    if (std::getenv("TAVIX_BENCH_RAYS") != nullptr) {
        auto seconds = [](auto from, auto to) { return std::chrono::duration<double>(to - from).count(); };
        Console_Print(stderr, "\nRays traced: %ld Shadow rays: %ld Index seconds: %.6f Trace seconds: %.6f\n",
                      This_Thread.Stats.Number_Of_Rays, This_Thread.Stats.Shadow_Rays_Cast, seconds(start, prepared),
                      seconds(prepared, std::chrono::steady_clock::now()));
        Console_Print(stderr, "Render threads: %d\n", threads);
        // The process's peak resident memory, where the system tells it.
        if (std::FILE *status = std::fopen("/proc/self/status", "r")) {
            char line[256];
            long kilobytes = -1;
            while (kilobytes < 0 && std::fgets(line, sizeof line, status) != nullptr)
                if (std::sscanf(line, "VmHWM: %ld kB", &kilobytes) != 1)
                    kilobytes = -1;
            std::fclose(status);
            if (kilobytes >= 0)
                Console_Print(stderr, "Peak memory bytes: %ld\n", kilobytes * 1024);
        }
    }
}
