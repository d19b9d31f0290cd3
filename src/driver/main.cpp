/*
 * Hands the command line to Tavix_Main and returns its result.
 */
#include "driver/tavix.h"

int main(int argc, char **argv) { return Tavix_Main(argc, argv); }
