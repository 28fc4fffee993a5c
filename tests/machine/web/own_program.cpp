// A program written on the system, built into a page by one line (street_web_program in this folder's
// CMakeLists.txt) and run through its one entry point. Every frame it waits for the retrace and draws
// pixel (x, y) = (x + y + frame) mod 256 over a ramp; Esc ends it, 'x' ends it with status 3, and 'w'
// waits for the next key without testing first: 'k' then ends it with status 4, any other key with 5;
// 'm' prints the mouse record as "mouse X Y BUTTONS".
#include <cstdio>

#include "gfx/block.h"
#include "gfx/palette.h"
#include "hw/keyboard.h"
#include "hw/mouse.h"
#include "hw/system.h"
#include "hw/video.h"
#include "host/street_run.h"

namespace {

void entry() {
    video_enter_graphics();
    Palette p{};
    for (int i = 0; i < 256; ++i) palette_entry_set(i, uint8_t(i / 4), uint8_t(i / 4), uint8_t(63 - i / 4), p);
    palette_set(0, 255, p);
    (void)mouse_init();
    for (int frame = 0;; ++frame) {
        wait_retrace();
        uint8_t* d = screen_display_memory();
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 320; ++x) d[y * 320 + x] = uint8_t(x + y + frame);
        while (keyboard_waiting()) {
            const uint8_t c = keyboard_read();
            if (c == 'x') system_exit(3);
            if (c == 'w') system_exit(keyboard_read() == 'k' ? 4 : 5);
            if (c == 'm') {
                const MouseState& m = mouse_state();
                std::printf("mouse %d %d %d\n", m.x.load(), m.y.load(), m.buttons.load());
                std::fflush(stdout);
            }
            if (c == 27) {
                (void)mouse_done();
                video_set_mode(3);
                return;
            }
        }
    }
}

}  // namespace

int main(int argc, char** argv) { return street_run(argc, argv, "ownprogram", entry); }
