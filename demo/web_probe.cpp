// In the pages of the WebAssembly tree: the demo's animation steps, which the page samples at every
// animation frame for its measurements (street_run_probe_set, host/street_run.h). Registered before main, so the
// programs' main() is the same in the window and in the page.
#include "demo/scene.h"
#include "host/street_run.h"

namespace {

struct ProbeRegistration {
    ProbeRegistration() {
        street_run_probe_set([] { return static_cast<double>(scene().steps_taken); });
    }
};
ProbeRegistration g_probe;

}  // namespace
