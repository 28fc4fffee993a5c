// The streetsync program: in a window, or headless with --record (see --help).
#include "demo/scene.h"
#include "host/street_run.h"

int main(int argc, char** argv) { return street_run(argc, argv, "streetsync", streetsync); }
