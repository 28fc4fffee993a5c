// The web front end: runs the program on the browser's clock or shows a recording's frames, on the
// canvas through the DAC, and its end on the page.
#include "machine/web/web_frontend.h"

#include <emscripten.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "image/dac_widen.h"
#include "machine/frontend.h"
#include "machine/keymap.h"
#include "machine/machine.h"
#include "machine/web/web_clock.h"
#include "machine/web/web_keys.h"
#include "machine/web/web_page.h"

namespace {

// A recording hands the browser the page this often, so its frames are seen and the page stays alive.
constexpr double RECORD_YIELD_MS = 16.0;

struct WebFront {
    uint32_t rgba[64000];
    MachineFrame frame;
    uint64_t serial = 0;       // the last frame put on the canvas
    double last_yield = 0;
    bool realtime = false;     // the page's keys, mouse and animation frames drive the machine
    double (*probe)() = nullptr;
};
WebFront g_web;

// 6-bit DAC components widened to 8 bits by the DAC's rule (image/dac_widen.h), as the window does.
void picture_to_rgba(const uint8_t* pixels, const uint8_t* dac, uint32_t* out) {
    uint32_t colours[256];
    for (int i = 0; i < 256; ++i) {
        uint32_t c[3];
        for (int k = 0; k < 3; ++k) c[k] = dac_widen(dac[3 * i + k]);
        colours[i] = 0xFF000000u | (c[2] << 16) | (c[1] << 8) | c[0];  // RGBA bytes on a little-endian host
    }
    for (int i = 0; i < 64000; ++i) out[i] = colours[pixels[i]];
}

void present(const uint8_t* pixels, const uint8_t* dac) {
    picture_to_rgba(pixels, dac, g_web.rgba);
    web_page_present(reinterpret_cast<const uint8_t*>(g_web.rgba));
}

}  // namespace

void web_frontend_probe_set(double (*probe)()) { g_web.probe = probe; }

std::string web_frontend_begin() {
    std::vector<char> query(1024);
    const int length = web_page_query(query.data(), static_cast<int>(query.size()));
    if (length >= static_cast<int>(query.size())) {
        query.resize(static_cast<size_t>(length) + 1);
        web_page_query(query.data(), static_cast<int>(query.size()));
    }
    g_web.last_yield = web_page_now();
    return query.data();
}

void web_frontend_message(const std::string& text) { web_page_message(text.c_str()); }

int web_frontend_run(void (*entry)(), void (*layers_reset)()) {
    machine_reset_with(clock_browser());
    if (layers_reset) layers_reset();
    machine_mouse_attach(true);
    g_web.realtime = true;
    const int status = machine_program_run(entry);
    g_web.realtime = false;
    return status;
}

void web_frontend_present(const uint8_t* pixels, const uint8_t* dac) { present(pixels, dac); }

void web_frontend_record_pass() {
    const double now = web_page_now();
    if (now - g_web.last_yield >= RECORD_YIELD_MS) {
        web_page_yield();
        g_web.last_yield = web_page_now();
    }
}

void web_frontend_record_done(std::span<const uint8_t> display, std::span<const uint8_t> dac) {
    std::vector<uint8_t> bytes(display.begin(), display.end());
    bytes.insert(bytes.end(), dac.begin(), dac.end());
    web_page_record_done(bytes.data(), static_cast<int>(bytes.size()));
}

void web_frontend_end(int status) {
    std::fflush(stdout);
    std::fflush(stderr);
    web_page_end(status);
}

// The page's calls, made while the program sleeps in one of its waits (web_page.js).
extern "C" {

// A key-down: 0 when it means nothing here, 1 when it went to the program, 2 full screen, 3 a screenshot.
EMSCRIPTEN_KEEPALIVE int web_key(const char* code, const char* key, int mods, int repeat) {
    if (!g_web.realtime) return 0;
    const HostKey k = web_host_key(code, key);
    const KeyMeaning m = key_meaning(k, static_cast<unsigned>(mods), repeat != 0);
    if (m.host == HostAction::TOGGLE_FULLSCREEN) return 2;
    if (m.host == HostAction::SCREENSHOT) return 3;
    if (k == HostKey::f11 || k == HostKey::f12) return 1;  // held: nothing more, and not the browser's either
    for (int i = 0; i < m.count; ++i) machine_key_push(m.chars[i]);
    if (m.count) return 1;
    // A key that types one character gives it as text; named keys (Shift, Dead, ...) give nothing.
    uint8_t text[4];
    const int n = std::strlen(key) == 1 ? key_text_chars(key, static_cast<unsigned>(mods), text, 4) : 0;
    for (int i = 0; i < n; ++i) machine_key_push(text[i]);
    return n ? 1 : 0;
}

// The pointer on the picture, in display pixels (0..319, 0..199), and the buttons as the driver has them.
EMSCRIPTEN_KEEPALIVE void web_mouse(int buttons, int x, int y) {
    if (!g_web.realtime) return;
    machine_mouse_event(buttons, 2 * x, y);
}

// An animation frame has started: the newest handed-over picture goes on the canvas, and the machine's
// retrace begins.
EMSCRIPTEN_KEEPALIVE void web_frame() {
    if (!g_web.realtime) return;
    if (machine_frame_take(&g_web.frame, g_web.serial)) {
        g_web.serial = g_web.frame.serial;
        present(g_web.frame.pixels, g_web.frame.dac);
    }
    machine_retrace_begin();
    if (g_web.probe) web_page_probe(g_web.probe());
}

}  // extern "C"
