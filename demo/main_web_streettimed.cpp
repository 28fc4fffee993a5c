// The streettimed program in a web page; the page samples its animation steps.
#include "demo/scene.h"
#include "machine/web/web_frontend.h"

int main() {
    web_frontend_probe_set([] { return static_cast<double>(scene().steps_taken); });
    return web_frontend_main("streettimed", streettimed);
}
