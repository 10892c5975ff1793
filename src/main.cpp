/*
 * Hands the command line to runTessaro and exits with its result.
 */
#include "app/app_startup.h"

int main(int argc, char **argv) { return runTessaro(argc, argv); }
