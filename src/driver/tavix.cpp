#include "driver/tavix.h"

#include <cstdio>

#include "driver/error.h"
#include "driver/globals.h"
#include "driver/options.h"
#include "scene/frame.h"

std::chrono::steady_clock::time_point tstart, tstop;
double tused;
int Display_Started;
File_Handle *Output_File_Handle;

void print_credits()
{
    std::fputs("\n"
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
               "  ----------------------------------------------------------------------\n",
               stderr);
}

void init_vars()
{
    Reset_Globals();
    Output_File_Handle = nullptr;
    Display_Started = 0;
    tused = 0;
}

void close_all()
{
}

void print_stats()
{
    const Statistics &s = Stats;
    std::printf("%s Statistics\n", Input_File_Name.c_str());
    std::printf("--------------------------------------\n");
    std::printf("# Rays:  %10ld    # Pixels:  %10ld  # Pixels supersampled: %10ld\n", s.Number_Of_Rays,
                s.Number_Of_Pixels, s.Number_Of_Pixels_Supersampled);
    std::printf(" Intersection Tests:\n");
    std::printf("   Type       Tests    Succeeded\n");
    std::printf("   ----    ----------  ----------\n");
    struct Kind {
        const char *Format;
        long Tests, Succeeded;
    };
    const Kind kinds[] = {
        {"  Sphere   %10ld  %10ld\n", s.Ray_Sphere_Tests, s.Ray_Sphere_Tests_Succeeded},
        {"  Plane    %10ld  %10ld\n", s.Ray_Plane_Tests, s.Ray_Plane_Tests_Succeeded},
        {"  Triangle %10ld  %10ld\n", s.Ray_Triangle_Tests, s.Ray_Triangle_Tests_Succeeded},
        {"  Quadric  %10ld  %10ld\n", s.Ray_Quadric_Tests, s.Ray_Quadric_Tests_Succeeded},
        {"  Poly     %10ld  %10ld\n", s.Ray_Poly_Tests, s.Ray_Poly_Tests_Succeeded},
        {"  Bicubic  %10ld  %10ld\n", s.Ray_Bicubic_Tests, s.Ray_Bicubic_Tests_Succeeded},
        {"  Hght_Fld %10ld  %10ld\n", s.Ray_Ht_Field_Tests, s.Ray_Ht_Field_Tests_Succeeded},
        {"  Bounds   %10ld  %10ld\n", s.Bounding_Region_Tests, s.Bounding_Region_Tests_Succeeded},
        {"  Clips    %10ld  %10ld\n", s.Clipping_Region_Tests, s.Clipping_Region_Tests_Succeeded},
    };
    for (const Kind &k : kinds)
        if (k.Tests != 0)
            std::printf(k.Format, k.Tests, k.Succeeded);
    if (s.Calls_To_Noise != 0)
        std::printf("  Calls to Noise:   %10ld\n", s.Calls_To_Noise);
    if (s.Calls_To_DNoise != 0)
        std::printf("  Calls to DNoise:  %10ld\n", s.Calls_To_DNoise);
    if (s.Shadow_Ray_Tests != 0)
        std::printf("  Shadow Ray Tests: %10ld     Blocking Objects Found:  %10ld\n", s.Shadow_Ray_Tests,
                    s.Shadow_Rays_Succeeded);
    if (s.Reflected_Rays_Traced != 0)
        std::printf("  Reflected Rays:   %10ld\n", s.Reflected_Rays_Traced);
    if (s.Refracted_Rays_Traced != 0)
        std::printf("  Refracted Rays:   %10ld\n", s.Refracted_Rays_Traced);
    if (s.Transmitted_Rays_Traced != 0)
        std::printf("  Transmitted Rays: %10ld\n", s.Transmitted_Rays_Traced);
    if (tused != 0) {
        int hours = static_cast<int>(tused) / 3600;
        int minutes = static_cast<int>(tused - hours * 3600) / 60;
        double seconds = tused - (hours * 3600 + minutes * 60);
        std::printf("  Time For Trace:   %2d hours %2d minutes %4.2f seconds\n", hours, minutes, seconds);
    }
}

namespace {

// Settles the output format (and, once chosen, its handle and file name).
void Choose_Output_Format()
{
    if (!(Options & DISKWRITE))
        return;
    switch (OutputFormat) {
    case 'd':
    case 'r':
    case 't':
        break;
    default:
        std::fprintf(stderr, "Unrecognized output file format %c\n", OutputFormat);
        Fatal(1);
    }
}

void Run(int argc, char **argv)
{
    print_credits();
    if (argc == 1)
        usage();
    init_vars();
    Output_File_Name.clear();
    Library_Paths.clear();
    Library_Path_Index = 0;
    get_defaults();
    for (int i = 1; i < argc; i++) {
        if (argv[i][0] == '+' || argv[i][0] == '-')
            parse_option(argv[i]);
        else
            parse_file_name(argv[i]);
    }
    if (Last_Line == -1)
        Last_Line = Frame.Screen_Height;
    Choose_Output_Format();
    Print_Options();
}

} // namespace

int Tavix_Main(int argc, char **argv)
{
    try {
        Run(argc, argv);
        return 0;
    } catch (const Fatal_Error &e) {
        if (e.Run_Close_All)
            close_all();
        std::fflush(stdout);
        return e.Exit_Code;
    }
}
