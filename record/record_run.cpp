// The one headless run of a program.
#include "record/record_run.h"

#include "gfx/block.h"
#include "hw/system.h"

namespace {
constexpr uint8_t KEY_CODE_SPACE = 0x39;  // Space's make code
}  // namespace

RecordResult record_run(void (*entry)(), const RecordScript& script, const RecordHooks& hooks) {
    HeadlessScript h;
    h.frames = script.frames;
    h.ticks = script.ticks;
    h.mouse = script.mouse;
    h.mouse_x = script.mouse_x;
    h.mouse_y = script.mouse_y;
    h.max_passes = script.max_passes;
    h.audio = !script.audio.empty();
    // A key typed at frame F's key test is Space pressed there: down for frame F + 1, which the program
    // draws after it reads that test's character. Its character is the script's.
    for (const RecordScript::KeyPress& k : script.keys) {
        if (k.character == ' ') h.holds.push_back({KEY_CODE_SPACE, k.frame + 1, k.frame + 2});
        else h.characters[k.frame].push_back(k.character);
    }
    for (const auto* list : {&script.holds, &script.presses})
        for (const RecordScript::KeyHold& k : *list) h.holds.push_back({k.key, k.first, k.last});
    if (hooks.on_frame)
        h.on_frame = [&](int frame, const uint8_t* display, const uint8_t* dac) {
            hooks.on_frame(RecordedFrame{frame, display, dac});
        };
    // The pass copied a frame when the display is the drawing surface at its key test.
    h.frame_copied = [] {
        const uint8_t* display = screen_display_memory();
        return display && screen_surface().pixels == display;
    };
    if (hooks.on_pass) h.on_key_test = [&](int pass, bool copied) { hooks.on_pass(pass, copied); };
    if (hooks.ticks_at) h.ticks_at = [&](int pass) { return hooks.ticks_at(pass); };
    h.on_end = hooks.on_end;

    hw_reset();
    RecordResult result = headless_run(entry, h);
    // The surface may point into a block the program has freed.
    screen_set_display();
    hw_reset();
    return result;
}
