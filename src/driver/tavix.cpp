/*
 * Carries one render from the command line to the closing statistics. Tavix_Main calls Run, which
 * sets the globals from the options, settles the output format, parses the scene, opens the
 * output, traces and closes everything again. The steps share globals such as Options, Frame,
 * First_Line and Output_File_Handle, so their order matters: options before format, format before
 * the size check, scene before renderer. A Fatal_Error or a failed allocation leaves Run at once,
 * and Tavix_Main turns it into the exit code.
 */
#include "driver/tavix.h"

#include <cstdio>

#include <memory>
#include <new>
#include <optional>

#include "display/display.h"
#include "driver/animation.h"
#include "driver/console.h"
#include "driver/error.h"
#include "driver/globals.h"
#include "driver/hints.h"
#include "driver/options.h"
#include "driver/progress.h"
#include "imagefiles/file_handle.h"
#include "imagefiles/output_formats.h"
#include "language/parse.h"
#include "render/band.h"
#include "render/render.h"
#include "scene/frame.h"
#include "textures/noise.h"

std::chrono::steady_clock::time_point tstart, tstop;
double tused;
int Display_Started;
// Owns nothing: Output_File_Owner deletes the handle. It stays null when nothing is written to
// disk, so code must test it, as close_all does, or know that DISKWRITE is on.
File_Handle *Output_File_Handle;

namespace {
// Owns the handle Output_File_Handle points to.
std::unique_ptr<File_Handle> Output_File_Owner;
} // namespace

void print_credits()
{
    Console_Print(stderr, "%s", "\n"
               "  tavix ray tracer\n"
               "  Version " TAVIX_VERSION "\n"
               "  ----------------------------------------------------------------------\n"
               "  Copyright (c) the tavix developers. All rights reserved.\n"
               "  Report problems and send questions to the tavix developers.\n"
               "  tavix was written from scratch by its developers.\n"
               "  You may use and share it freely; it comes with no warranty of any kind.\n"
               "\n"
               "  Contributors:\n"
               "  ----------------------------------------------------------------------\n"
               "  the tavix developers\n"
               "  ----------------------------------------------------------------------\n");
}

// Must run before get_defaults and the option loop in Run, because it would wipe out the settings
// they make.
void init_vars()
{
    Reset_Globals();
    // Destroying the handle leaves the plain pointer dangling, so it is cleared straight after.
    Output_File_Owner.reset();
    Output_File_Handle = nullptr;
    Display_Started = 0;
    tused = 0;
}

// Can be called at almost any stage of a run, so it tests what was started: a fatal error during
// parsing finds Display_Started still 0 and leaves the display alone.
bool close_all()
{
    if ((Options & DISPLAY) && Display_Started == 1)
        display_close();
    if (Output_File_Handle != nullptr && !Output_File_Handle->Methods->Close_File(Output_File_Handle)) {
        Error_Print("Error writing output file\n");
        return false;
    }
    return Close_Band_File();
}

// Rows with no tests are left out, so the table shows only the kinds that were tested. tused must
// be set before the call, or the time is missing.
void print_stats()
{
    const Statistics &s = This_Thread.Stats;
    Console_Print(stdout, "%s Statistics\n", Input_File_Name.c_str());
    Console_Print(stdout, "--------------------------------------\n");
    Console_Print(stdout, "# Rays:  %10ld    # Pixels:  %10ld  # Pixels supersampled: %10ld\n", s.Number_Of_Rays,
                  s.Number_Of_Pixels, s.Number_Of_Pixels_Supersampled);
    Console_Print(stdout, " Intersection Tests:\n");
    Console_Print(stdout, "   Type       Tests    Succeeded\n");
    Console_Print(stdout, "   ----    ----------  ----------\n");
    struct Kind {
        const char *Format;
        long Tests, Succeeded;
    };
    const Kind core_shapes[] = {
        {"  Sphere   %10ld  %10ld\n", s.Ray_Sphere_Tests, s.Ray_Sphere_Tests_Succeeded},
        {"  Plane    %10ld  %10ld\n", s.Ray_Plane_Tests, s.Ray_Plane_Tests_Succeeded},
        {"  Triangle %10ld  %10ld\n", s.Ray_Triangle_Tests, s.Ray_Triangle_Tests_Succeeded},
        {"  Quadric  %10ld  %10ld\n", s.Ray_Quadric_Tests, s.Ray_Quadric_Tests_Succeeded},
        {"  Poly     %10ld  %10ld\n", s.Ray_Poly_Tests, s.Ray_Poly_Tests_Succeeded},
        {"  Bicubic  %10ld  %10ld\n", s.Ray_Bicubic_Tests, s.Ray_Bicubic_Tests_Succeeded},
        {"  Hght_Fld %10ld  %10ld\n", s.Ray_Ht_Field_Tests, s.Ray_Ht_Field_Tests_Succeeded},
    };
    const Kind regions[] = {
        {"  Bounds   %10ld  %10ld\n", s.Bounding_Region_Tests, s.Bounding_Region_Tests_Succeeded},
        {"  Clips    %10ld  %10ld\n", s.Clipping_Region_Tests, s.Clipping_Region_Tests_Succeeded},
    };
    for (const Kind &k : core_shapes)
        if (k.Tests != 0)
            Console_Print(stdout, k.Format, k.Tests, k.Succeeded);
    // The shapes numbered from the shape table, in the order of their rows.
    for (const Shape_Block &block : All_Shape_Blocks()) {
        // A negative place means the block has no counters in Table_Kinds, so it is tested before
        // it is used as an index.
        int place = Table_Kind_Place(block);
        if (place >= 0 && block.Statistics_Name != nullptr && s.Table_Kinds[place].Tests != 0)
            Console_Print(stdout, "  %-8s %10ld  %10ld\n", block.Statistics_Name, s.Table_Kinds[place].Tests,
                          s.Table_Kinds[place].Succeeded);
    }
    for (const Kind &k : regions)
        if (k.Tests != 0)
            Console_Print(stdout, k.Format, k.Tests, k.Succeeded);
    if (s.Calls_To_Noise != 0)
        Console_Print(stdout, "  Calls to Noise:   %10ld\n", s.Calls_To_Noise);
    if (s.Calls_To_DNoise != 0)
        Console_Print(stdout, "  Calls to DNoise:  %10ld\n", s.Calls_To_DNoise);
    if (s.Shadow_Ray_Tests != 0)
        Console_Print(stdout, "  Shadow Ray Tests: %10ld     Blocking Objects Found:  %10ld\n", s.Shadow_Ray_Tests,
                      s.Shadow_Rays_Succeeded);
    if (s.Reflected_Rays_Traced != 0)
        Console_Print(stdout, "  Reflected Rays:   %10ld\n", s.Reflected_Rays_Traced);
    if (s.Refracted_Rays_Traced != 0)
        Console_Print(stdout, "  Refracted Rays:   %10ld\n", s.Refracted_Rays_Traced);
    if (s.Transmitted_Rays_Traced != 0)
        Console_Print(stdout, "  Transmitted Rays: %10ld\n", s.Transmitted_Rays_Traced);
    // Takes the hours off first, then the minutes: 3725 seconds give 1 hour, (3725 - 3600) / 60 =
    // 2 minutes and 5.00 seconds. A zero, from a render shorter than a second, prints no line.
    if (tused != 0) {
        int hours = static_cast<int>(tused) / 3600;
        int minutes = static_cast<int>(tused - hours * 3600) / 60;
        double seconds = tused - (hours * 3600 + minutes * 60);
        Console_Print(stdout, "  Time For Trace:   %2d hours %2d minutes %4.2f seconds\n", hours, minutes, seconds);
    }
}

namespace {

// Makes the handle of the chosen output format and settles the file name.
void Choose_Output_Format()
{
    // Without disk output the handle stays null, and the functions below return before they reach
    // through it.
    if (!(Options & DISKWRITE))
        return;
    const Output_Format *format = Find_Output_Format(OutputFormat);
    if (format == nullptr) {
        Console_Print(stderr, "Unrecognized output file format %c\n", OutputFormat);
        Fatal(1);
    }
    Output_File_Owner = format->Make();
    Output_File_Handle = Output_File_Owner.get();
    if (Output_File_Handle == nullptr)
        Fatal(1, true);
    // A name already set by the options is kept; the format's own default only fills a gap.
    if (Output_File_Name.empty())
        Output_File_Name = Output_File_Handle->Methods->Default_File_Name();
}

// A picture of a negative size, or one larger than the output format can
// hold, is refused before anything is rendered: its file would contradict
// itself (a header that says another size than its lines).
void Check_Picture_Size()
{
    const int width = Frame.Screen_Width, height = Frame.Screen_Height;
    // Only negative sizes are refused here; a width or height of zero passes.
    if (width < 0 || height < 0) {
        Console_Print(stderr, "Picture size %d x %d: a size cannot be negative\n", width, height);
        Fatal(1, true);
    }
    if (!(Options & DISKWRITE))
        return;
    const File_Handle_Methods *format = Output_File_Handle->Methods;
    // The limits themselves are allowed: with a largest width of 65535, a picture 65535 wide
    // passes and one 65536 wide is refused.
    if (width > format->Largest_Width || height > format->Largest_Height) {
        Console_Print(stderr, "Picture size %d x %d is too large for a %s file: at most %d x %d\n", width, height,
                      format->Name, format->Largest_Width, format->Largest_Height);
        Fatal(1, true);
    }
}

// Needs the handle made by Choose_Output_Format. When a render is continued, the open call may
// replace the size in Frame with the one found in the file.
void Open_Output_File()
{
    int mode = (Options & CONTINUE_TRACE) ? READ_MODE : WRITE_MODE;
    if (Output_File_Handle->Methods->Open_File(Output_File_Handle, Output_File_Name, Frame.Screen_Width,
                                               Frame.Screen_Height, File_Buffer_Size, mode) != 1) {
        Console_Print(stderr, "Error opening output file\n");
        Hint_Cannot_Open_Output(Output_File_Name, OutputFormat, mode == READ_MODE);
        Fatal(1, true);
    }
    // A continued file gives the size (Targa and dump read it from the file).
    if (mode == READ_MODE)
        Check_Picture_Size();
}

// Returns normally only when the run succeeded; failures leave through Fatal, so the steps need
// not pass error codes upwards.
void Run(int argc, char **argv)
{
    print_credits();
    if (argc == 1)
        usage();
    // The whole command line is searched for a help word before any option takes effect.
    for (int i = 1; i < argc; i++)
        if (Is_Help_Word(argv[i]))
            help();
    init_vars();
    Output_File_Name.clear();
    Library_Paths.clear();
    Library_Path_Index = 0;
    get_defaults();
    // The defaults are already in place, so the words given here are applied on top of them, from
    // left to right.
    for (int i = 1; i < argc; i++) {
        if (argv[i][0] == '+' || argv[i][0] == '-')
            parse_option(argv[i]);
        else if (!parse_file_name(argv[i]))
            Hint_No_Options_File(argv[i], i > 1 ? argv[i - 1] : nullptr);
    }
    // -1 stands for no last line given. The fact is noted before the value is replaced, because
    // afterwards a default of 480 looks just like a 480 that was asked for.
    Last_Line_Follows_Height = Last_Line == -1;
    if (Last_Line == -1)
        Last_Line = Frame.Screen_Height;
    if (Band_Mode)
        Check_Band_Options();
    Choose_Output_Format();
    Print_Options();
    // A continued render to disk does not know its size yet; Open_Output_File checks it once the
    // file has been read.
    if (!(Options & CONTINUE_TRACE && Options & DISKWRITE))
        Check_Picture_Size();
    if (Frame_Count > 0) {
        // The animation's process returns here when the frames are done; a
        // frame's process goes on below.
        if (std::optional<int> code = Render_Frames()) {
            // A code other than 0 goes through Fatal so that Tavix_Main returns it; a plain return
            // means 0.
            if (*code != 0)
                Fatal(*code);
            return;
        }
    }

    Initialize_Tokenizer(Input_File_Name.c_str());
    Console_Print(stderr, "Parsing...");
    Parse(&Frame);
    Terminate_Tokenizer();

    if (Options & DISPLAY) {
        Console_Print(stdout, "Displaying...\n");
        display_init(Frame.Screen_Width, Frame.Screen_Height);
        // Set only after display_init has returned, so close_all never closes a display whose
        // start failed.
        Display_Started = 1;
    }

    // Lines a continued render finds in its file count as done.
    const int first_line_asked = First_Line;
    if (Band_Mode) {
        Initialize_Renderer();
        Open_Band_File();
    } else if (Options & DISKWRITE) {
        // Comes before Initialize_Renderer because a continued file can change the size in Frame.
        Open_Output_File();
        Initialize_Renderer();
        if (Options & CONTINUE_TRACE)
            Read_Rendered_Part();
    } else {
        Initialize_Renderer();
    }
    // No line below the picture is rendered, so no file holds more lines
    // than its header says.
    if (Last_Line > Frame.Screen_Height)
        Last_Line = Frame.Screen_Height;

    Initialize_Noise();

    // The clock starts here, so parsing and opening the files do not count in the time reported.
    tstart = std::chrono::steady_clock::now();
    if (Options & VERBOSE) {
        if (VerboseFormat == '1' || VerboseFormat == 'P')
            Console_Print(stderr, "Tavix rendering %s to %s :\n", Input_File_Name.c_str(), Output_File_Name.c_str());
        else
            Console_Print(stdout, "Rendering...\n");
        if (VerboseFormat == 'P')
            Progress_Begin(Last_Line - first_line_asked, First_Line - first_line_asked);
    }
    if (Band_Mode)
        Render_Band();
    else
        Start_Tracing();
    Progress_End(Progress_Ending::Done);
    if ((Options & VERBOSE) && VerboseFormat == '1')
        Console_Print(stderr, "\n");
    tstop = std::chrono::steady_clock::now();
    // Whole seconds, so that a render shorter than a second reports no time.
    tused = static_cast<double>(std::chrono::duration_cast<std::chrono::seconds>(tstop - tstart).count());

    display_finished();
    // The last bytes may fail to reach the file only now, so the statistics wait for this result.
    // Fatal is not asked to run close_all, which has just run.
    if (!close_all())
        Fatal(1);
    print_stats();
    if (!(Options & (DISKWRITE | DISPLAY)))
        Hint_No_Picture_Written();
}

} // namespace

// Turns every way Run can end by a Fatal_Error or a failed allocation into a return value, after
// closing what was open and ending the progress line.
int Tavix_Main(int argc, char **argv)
{
    int code = 0;
    // Tells a run that was stopped early with code 0 from one that reached its end with code 0;
    // the exit code alone cannot.
    bool fatal = false;
    try {
        Run(argc, argv);
    } catch (const Fatal_Error &e) {
        // The early exit too ends with code 1 when its file came out short.
        const bool written = !e.Run_Close_All || close_all();
        // Exit code 0 before the end is the early exit by key hit.
        Progress_End(e.Exit_Code == 0 && written ? Progress_Ending::Stopped : Progress_Ending::Failed);
        std::fflush(stdout);
        code = written ? e.Exit_Code : 1;
        fatal = true;
    } catch (const std::bad_alloc &) {
        // Memory the program found missing where it had no message of its
        // own for it (the scene's records and the big buffers have theirs).
        Error_Print("Out of memory\n");
        // The result is not needed, since the code is 1 whether or not the file closes well.
        close_all();
        Progress_End(Progress_Ending::Failed);
        std::fflush(stdout);
        code = 1;
        fatal = true;
    }
    // The second argument is true only for an early stop whose output closed well: a failure has a
    // code other than 0, and a normal end leaves fatal false.
    if (In_Frame_Process())
        Finish_Frame_Process(code, fatal && code == 0);
    return code;
}
