// The headless front end: virtual time, scripted input and frame capture, all on the calling thread.
#include "machine/headless/headless.h"

#include <algorithm>

#include "machine/keymap.h"
#include "machine/machine.h"

namespace {

constexpr uint8_t ESC_KEY = 0x01;  // its make code
constexpr uint8_t ESC_CHAR = 27;

struct Run {
    const HeadlessScript* script;
    HeadlessResult* result;
    int ticks;
    int frames;
    int max_passes;
    bool esc_down = false;     // the script's Esc is down until the next key test
    bool end_pending = false;  // the Esc after frame `frames` waits for room in the buffer for its 27
};

// The script's modifiers held now, for what its keys type.
unsigned held_mods() {
    unsigned mods = 0;
    if (machine_key_held(0x2A) || machine_key_held(0x36)) mods |= KEYMOD_SHIFT;
    if (machine_key_held(0x1D) || machine_key_held(0x9D)) mods |= KEYMOD_CTRL;
    if (machine_key_held(0x38)) mods |= KEYMOD_LALT;
    if (machine_key_held(0xB8)) mods |= KEYMOD_RALT;
    return mods;
}

void press(uint8_t key) {
    uint8_t chars[2];
    const int count = key_code_chars(key, held_mods(), chars);
    machine_key_press(key, KEY_SOURCE_KEYBOARD, chars, count);
}

// The holds whose frame `frame` is the first drawn with them up, then those it is the first drawn down.
void holds_for(const HeadlessScript& script, int frame) {
    for (const HeadlessHold& h : script.holds)
        if (h.last == frame && h.first < frame) machine_key_release(h.key, KEY_SOURCE_KEYBOARD);
    for (const HeadlessHold& h : script.holds)
        if (h.first == frame) press(h.key);
}

void esc_press(Run& run) {
    const uint8_t esc = ESC_CHAR;
    machine_key_press(ESC_KEY, KEY_SOURCE_KEYBOARD, &esc, 1);
    run.esc_down = true;
}

void audio_take(HeadlessResult& result) {
    int16_t piece[4096];
    while (size_t n = machine_audio_take(piece, std::size(piece))) result.audio.insert(result.audio.end(), piece, piece + n);
}

void key_test(void* context) {
    Run& run = *static_cast<Run*>(context);
    HeadlessResult& result = *run.result;
    const HeadlessScript& script = *run.script;
    int pass = ++result.passes;
    if (script.audio) audio_take(result);

    if (run.esc_down) {
        machine_key_release(ESC_KEY, KEY_SOURCE_KEYBOARD);
        run.esc_down = false;
    }
    if (pass == 1) holds_for(script, 1);
    if (machine_timer_hooked()) {
        const int ticks = script.ticks_at ? std::clamp(script.ticks_at(pass), 1, 8) : run.ticks;
        for (int i = 0; i < ticks; ++i) machine_irq0_raise();
    }

    bool copied = script.frame_copied && script.frame_copied();
    if (copied) {
        const uint8_t* display = pc_display_memory();
        int frame = ++result.frames_copied;
        holds_for(script, frame + 1);
        if (auto it = script.characters.find(frame); it != script.characters.end())
            for (uint8_t c : it->second) machine_key_push(c);
        uint8_t dac[768];
        machine_dac_copy(dac);
        if (script.on_frame) script.on_frame(frame, display, dac);
        if (frame == run.frames) {
            result.display.assign(display, display + 64000);
            result.dac.assign(dac, dac + 768);
            result.captured = true;
            run.end_pending = true;
        }
    }
    // The end never depends on the buffer's room: with the buffer full, Esc is pressed at the first pass
    // after the program has read a character, so that its 27 goes in.
    if (run.end_pending && !machine_keys_full()) {
        esc_press(run);
        run.end_pending = false;
    }
    // A program that never reaches the frame still ends: Esc at the bound, and again whenever the
    // buffer has run dry after it.
    if (pass == run.max_passes || (pass > run.max_passes && machine_keys_waiting() == 0)) esc_press(run);

    if (script.on_key_test) script.on_key_test(pass, copied);
}

}  // namespace

HeadlessResult headless_run(void (*entry)(), const HeadlessScript& script) {
    HeadlessResult result;
    Run run{&script, &result, std::clamp(script.ticks, 1, 8), std::max(script.frames, 1), 0};
    run.max_passes = script.max_passes > 0 ? script.max_passes : 100 * run.frames + 1000;

    machine_reset(MachineClock::virtual_);
    if (script.audio) machine_audio_open(MachineAudio::record);
    if (script.mouse)
        machine_mouse_report_on_install(2 * std::clamp(script.mouse_x, 0, 319), std::clamp(script.mouse_y, 0, 199));
    MachineHeadlessHooks hooks;
    hooks.key_test = &key_test;
    hooks.context = &run;
    machine_headless_hooks_set(hooks);

    result.status = machine_program_run(entry);
    result.bios_ticks = machine_bios_ticks();
    if (script.audio) audio_take(result);
    if (script.on_end) script.on_end();

    // Leave nothing behind for the next run: the hooks point into this frame.
    machine_headless_hooks_set(MachineHeadlessHooks{});
    machine_reset(MachineClock::virtual_);
    return result;
}
