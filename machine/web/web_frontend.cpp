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
    int16_t audio[8192];       // the sound the page takes at each animation frame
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
    machine_audio_open(MachineAudio::stream);  // played once the page may (web_page.js)
    if (layers_reset) layers_reset();
    machine_mouse_attach(true);
    g_web.realtime = true;
    const int status = machine_program_run(entry);
    g_web.realtime = false;
    return status;
}

void web_frontend_record_begin(int frames) { web_page_record_begin(frames); }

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

void web_frontend_record_audio(std::span<const uint8_t> wav) {
    web_page_record_audio(wav.data(), static_cast<int>(wav.size()));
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
    if (m.own) return 1;  // held: nothing more, and not the browser's either
    uint8_t chars[4];
    int n = 0;
    for (int i = 0; i < m.count; ++i) chars[n++] = m.chars[i];
    // A key that types one character gives it as text; named keys (Shift, Dead, ...) give nothing.
    if (n == 0 && std::strlen(key) == 1) n = key_text_chars(key, static_cast<unsigned>(mods), chars, 4);
    const uint8_t scan = web_key_code(code);
    // A repeat is the typematic's: the make code again, and its characters.
    machine_key_press(scan, KEY_SOURCE_KEYBOARD, chars, n);
    return n || scan ? 1 : 0;
}

// A key-up.
EMSCRIPTEN_KEEPALIVE void web_key_up(const char* code) {
    if (!g_web.realtime) return;
    machine_key_release(web_key_code(code), KEY_SOURCE_KEYBOARD);
}

// The page lost the focus: keys let go elsewhere would never come up here.
EMSCRIPTEN_KEEPALIVE void web_keys_release() {
    if (!g_web.realtime) return;
    machine_keys_release_all();
}

// A gamepad's button (standard layout) went down or up; slot: the gamepad's index.
EMSCRIPTEN_KEEPALIVE void web_pad_button(int slot, int button, int down) {
    if (!g_web.realtime) return;
    const uint8_t scan = web_pad_key(button);
    if (!scan) return;
    if (down) {
        uint8_t chars[2];
        const int n = key_code_chars(scan, 0, chars);
        machine_key_press(scan, key_source_pad(slot), chars, n);
    } else {
        machine_key_release(scan, key_source_pad(slot));
    }
}

// A gamepad went away: what it held goes up.
EMSCRIPTEN_KEEPALIVE void web_pad_gone(int slot) {
    if (!g_web.realtime) return;
    machine_keys_release_source(key_source_pad(slot));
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

// The machine's sound finished since the last call, into the page's buffer (web_audio_samples): how many
// samples. In real time only; the page plays them.
EMSCRIPTEN_KEEPALIVE int web_audio_take() {
    if (!g_web.realtime) return 0;
    return static_cast<int>(machine_audio_take(g_web.audio, std::size(g_web.audio)));
}
EMSCRIPTEN_KEEPALIVE const int16_t* web_audio_samples() { return g_web.audio; }

}  // extern "C"
