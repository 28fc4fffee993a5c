// streetsync: one step per displayed frame, copied at the start of the vertical retrace;
// any key ends it, unread.
#include "demo/program.h"
#include "gfx/blit.h"
#include "gfx/block.h"
#include "hw/keyboard.h"
#include "hw/video.h"

void streetsync() {
    program_begin(Program::sync, "streetsync");
    program_scene_finish();
    SceneState& s = scene();

    for (;;) {
        screen_set(s.offscreen);
        program_compose();
        screen_set_display();
        wait_retrace();
        block_put(0, 0, s.offscreen, 0);
        if (keyboard_waiting()) break;
    }

    scene_teardown();
    video_set_mode(3);
}
