// The streetsync program in a web page.
#include "demo/scene.h"
#include "machine/web/web_frontend.h"

int main() { return web_frontend_main("streetsync", streetsync); }
