#include "driver/tavix.h"

#include <cstdio>

#include "driver/error.h"
#include "driver/globals.h"

void print_credits() { std::fputs("\n  tavix\n", stderr); }
void init_vars() { Reset_Globals(); }
void close_all() {}
void print_stats() {}

int Tavix_Main(int argc, char **argv)
{
    (void)argv;
    try {
        print_credits();
        if (argc == 1)
            Fatal(1);
        init_vars();
        return 0;
    } catch (const Fatal_Error &e) {
        if (e.Run_Close_All)
            close_all();
        return e.Exit_Code;
    }
}
