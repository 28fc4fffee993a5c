// In the pages of the WebAssembly tree: the demo's animation steps, which the page samples at every
// animation frame for its measurements (machine/web/web_frontend.h). Registered before main, so the
// programs' main() is the same in the window and in the page.
#include "demo/scene.h"
#include "machine/web/web_frontend.h"

namespace {

struct ProbeRegistration {
    ProbeRegistration() {
        web_frontend_probe_set([] { return static_cast<double>(scene().steps_taken); });
    }
};
ProbeRegistration g_probe;

}  // namespace
