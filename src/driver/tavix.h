// The run sequence, statistics and close_all.
#pragma once

// The whole run; returns the exit code (fatal errors are caught here).
int Tavix_Main(int argc, char **argv);

void init_vars();
void close_all();
void print_stats();
void print_credits();
