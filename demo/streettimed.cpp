// streettimed: the runner paced by the 60 Hz tick; any key ends it, unread.
#include "demo/program.h"
#include "hw/keyboard.h"
#include "hw/video.h"

void streettimed() {
    program_begin(Program::timed, "streettimed");
    program_scene_finish();
    program_timer_begin();

    for (;;) {
        program_timed_pass();
        if (keyboard_waiting()) break;
    }

    program_timer_end();
    scene_teardown();
    video_set_mode(3);
}
