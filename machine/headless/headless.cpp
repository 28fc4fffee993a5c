// The headless front end: virtual time, scripted input and frame capture, all on the calling thread.
#include "machine/headless/headless.h"

#include <algorithm>

#include "machine/machine.h"

namespace {

struct Run {
    const HeadlessScript* script;
    HeadlessResult* result;
    int ticks;
    int frames;
    int max_passes;
};

void key_test(void* context) {
    Run& run = *static_cast<Run*>(context);
    HeadlessResult& result = *run.result;
    const HeadlessScript& script = *run.script;
    int pass = ++result.passes;

    if (machine_timer_hooked())
        for (int i = 0; i < run.ticks; ++i) machine_irq0_raise();

    bool copied = script.frame_copied && script.frame_copied();
    if (copied) {
        const uint8_t* display = pc_display_memory();
        int frame = ++result.frames_copied;
        if (auto it = script.characters.find(frame); it != script.characters.end())
            for (uint8_t c : it->second) machine_key_push(c);
        uint8_t dac[768];
        machine_dac_copy(dac);
        if (script.on_frame) script.on_frame(frame, display, dac);
        if (frame == run.frames) {
            result.display.assign(display, display + 64000);
            result.dac.assign(dac, dac + 768);
            result.captured = true;
            machine_key_push(27);
        }
    }
    // A program that never reaches the frame still ends: Esc at the bound, and again whenever the
    // buffer has run dry after it.
    if (pass == run.max_passes || (pass > run.max_passes && machine_keys_waiting() == 0)) machine_key_push(27);

    if (script.on_key_test) script.on_key_test(pass, copied);
}

}  // namespace

HeadlessResult headless_run(void (*entry)(), const HeadlessScript& script) {
    HeadlessResult result;
    Run run{&script, &result, std::clamp(script.ticks, 1, 8), std::max(script.frames, 1), 0};
    run.max_passes = script.max_passes > 0 ? script.max_passes : 100 * run.frames + 1000;

    machine_reset(MachineClock::virtual_);
    if (script.mouse)
        machine_mouse_report_on_install(2 * std::clamp(script.mouse_x, 0, 319), std::clamp(script.mouse_y, 0, 199));
    MachineHeadlessHooks hooks;
    hooks.key_test = &key_test;
    hooks.context = &run;
    machine_headless_hooks_set(hooks);

    result.status = machine_program_run(entry);
    result.bios_ticks = machine_bios_ticks();
    if (script.on_end) script.on_end();

    // Leave nothing behind for the next run: the hooks point into this frame.
    machine_headless_hooks_set(MachineHeadlessHooks{});
    machine_reset(MachineClock::virtual_);
    return result;
}
