// Runs one program's entry routine on the headless machine and hands over the frames it shows.
#include "tools/streetkit/record_run.h"

#include <map>

#include "gfx/block.h"
#include "hw/system.h"
#include "hw/timer.h"
#include "machine/headless/headless.h"

RecordResult record_run(const RecordScript& script, const std::function<void(const RecordedFrame&)>& on_frame,
                        const std::function<void(int32_t pass, bool copied)>& on_pass) {
    HeadlessScript h;
    h.frames = script.frames;
    h.ticks = script.ticks;
    h.mouse = script.mouse;
    h.mouse_x = script.mouse_x;
    h.mouse_y = script.mouse_y;
    for (const RecordScript::KeyPress& k : script.keys) h.characters[k.frame].push_back(k.character);

    // Steps of the passes since the previous frame, without the present one.
    int32_t steps_before = 0;
    auto pass_steps = [&] { return timer_state().previous.load() ? int32_t(h.ticks) : 1; };
    h.on_frame = [&](int frame, const uint8_t* display, const uint8_t* dac) {
        if (frame > script.frames || !on_frame) return;
        // The record still holds this frame's pacing: the steps it advanced.
        // The first frame counts its own pass only: what came before it was the program's start.
        const int32_t steps =
            script.frame_steps ? script.frame_steps() : (frame == 1 ? 0 : steps_before) + pass_steps();
        on_frame(RecordedFrame{frame, steps, display, dac});
    };
    // The pass copied a frame when the display is the drawing surface at its key test.
    h.frame_copied = [] {
        const uint8_t* display = screen_display_memory();
        return display && screen_surface().pixels == display;
    };
    h.on_key_test = [&](int pass, bool copied) {
        steps_before = copied ? 0 : steps_before + pass_steps();
        if (on_pass) on_pass(pass, copied);
    };

    hw_reset();
    const HeadlessResult r = headless_run(script.entry, h);
    // The surface may point into a block the program has freed.
    screen_set_display();
    hw_reset();
    RecordResult result;
    result.status = r.status;
    result.frames_shown = r.frames_copied;
    return result;
}
