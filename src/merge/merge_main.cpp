/*
 * Passes the command line to Merge_Main unchanged and exits with its result.
 */
#include "merge/merge.h"

int main(int argc, char **argv) { return Merge_Main(argc, argv); }
