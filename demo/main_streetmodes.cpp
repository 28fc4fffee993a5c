// The streetmodes program in a window.
#include "demo/scene.h"
#include "machine/sdl/sdl_frontend.h"

int main() { return sdl_frontend_main("streetmodes", streetmodes); }
