/*
 * Hands myprog to street_run, whose result becomes the exit status.
 */
#include "host/street_run.h"
#include "myprog.h"

int main(int argc, char** argv) { return street_run(argc, argv, "myprog", myprog); }
