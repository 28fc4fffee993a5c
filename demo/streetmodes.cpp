// streetmodes: the 60 Hz runner with the drawing-mode showcase; every key shows the next mode,
// Esc, "q" or "Q" ends it.
#include "demo/program.h"
#include "hw/keyboard.h"
#include "hw/mouse.h"
#include "hw/video.h"

void streetmodes() {
    program_begin(Program::modes, "streetmodes");
    (void)mouse_init();  // without a driver the showcase reaches to the screen's centre
    program_scene_finish();
    program_timer_begin();
    SceneState& s = scene();
    s.mode = 0;

    uint8_t last_key = 0;
    for (;;) {
        program_timed_pass();
        if (keyboard_waiting()) {
            last_key = keyboard_read();
            if (++s.mode > SHOWCASE_MODES - 1) s.mode = 0;
        }
        if (last_key == 27 || last_key == 'q' || last_key == 'Q') break;
    }

    program_timer_end();
    scene_teardown();
    (void)mouse_done();
    video_set_mode(3);
}
