// A tiny program on the window, for the smoke test. It shows a known picture, echoes every character it
// reads as "key N"; on "m" it reports the mouse record as "mouse X Y BUTTONS", on "t" it returns to text
// mode, and Esc ends it. With SMOKE_IGNORE_KEYS=1 in its environment it never reads a key. It starts
// through street_run, so it takes the host's options.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "gfx/block.h"
#include "hw/keyboard.h"
#include "hw/mouse.h"
#include "gfx/palette.h"
#include "hw/video.h"
#include "host/street_run.h"

namespace {

bool g_ignore_keys = false;

// Colour 1 on the left half, 2 on the right, a block of 4 in the top-left corner, a last row of 3.
void draw_picture() {
    uint8_t* d = screen_display_memory();
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) {
            uint8_t c = x < 160 ? 1 : 2;
            if (x < 32 && y < 20) c = 4;
            if (y == 199) c = 3;
            d[y * 320 + x] = c;
        }
}

void entry() {
    video_enter_graphics();
    Palette p{};
    palette_entry_set(1, 63, 32, 0, p);
    palette_entry_set(2, 0, 63, 32, p);
    palette_entry_set(3, 10, 20, 30, p);
    palette_entry_set(4, 63, 63, 63, p);
    palette_set(0, 255, p);
    draw_picture();
    std::printf("mouse-init %d\n", mouse_init());
    std::fflush(stdout);
    for (;;) {
        wait_retrace();
        if (g_ignore_keys) continue;
        while (keyboard_waiting()) {
            uint8_t c = keyboard_read();
            std::printf("key %d\n", c);
            if (c == 'm') {
                for (int i = 0; i < 5; ++i) wait_retrace();  // let the driver's events land
                MouseState& m = mouse_state();
                std::printf("mouse %d %d %d\n", m.x.load(), m.y.load(), m.buttons.load());
            }
            if (c == 't') {
                video_set_mode(3);
                std::printf("text\n");
            }
            std::fflush(stdout);
            if (c == 27) {
                mouse_done();
                video_set_mode(3);
                std::printf("end\n");
                return;
            }
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    const char* ignore = std::getenv("SMOKE_IGNORE_KEYS");
    g_ignore_keys = ignore && std::strcmp(ignore, "1") == 0;
    return street_run(argc, argv, "sdlsmoke", entry);
}
