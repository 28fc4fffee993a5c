// Runs one program's entry routine on the headless machine and hands over the frames it shows.
#include "tools/streetkit/record_run.h"

#include <map>

#include "demo/scene.h"
#include "gfx/block.h"
#include "hw/system.h"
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

    h.on_frame = [&](int frame, const uint8_t* display, const uint8_t* dac) {
        if (frame > script.frames || !on_frame) return;
        // The record still holds this frame's pacing: the steps it advanced.
        on_frame(RecordedFrame{frame, scene_steps(), display, dac});
    };
    // The pass copied a frame when the display is the drawing surface at its key test.
    h.frame_copied = [] {
        const uint8_t* display = screen_display_memory();
        return display && screen_surface().pixels == display;
    };
    h.on_key_test = [&](int pass, bool copied) {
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
