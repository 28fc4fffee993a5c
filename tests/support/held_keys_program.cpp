// A small program for the held-keys tests of the window and the page: it installs the key-state handler and,
// once a displayed frame, moves a marker one pixel right while Right is down (left while Left is). It
// prints "ready" once it runs, "right 1 T" / "right 0 T" when it finds Right down or up in a frame (T:
// the steady clock in nanoseconds), "x X F" in every frame the marker moved (F counts the frames), and
// "end" when Esc, read as a character, ends it.
#include <chrono>
#include <cstdio>
#include <cstring>

#include "gfx/block.h"
#include "gfx/palette.h"
#include "host/street_run.h"
#include "hw/keyboard.h"
#include "hw/video.h"

namespace {

long long now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void marker_draw(int x, uint8_t colour) {
    uint8_t* d = screen_display_memory();
    for (int y = 96; y < 104; ++y) std::memset(d + y * 320 + x, colour, 8);
}

void entry() {
    video_enter_graphics();
    Palette p{};
    palette_entry_set(1, 63, 63, 63, p);
    palette_set(0, 255, p);
    keyboard_state_install();
    int x = 100;
    bool right = false;
    marker_draw(x, 1);
    std::printf("ready\n");
    std::fflush(stdout);
    for (int frame = 1;; ++frame) {
        wait_retrace();
        if (key_down(KEYBOARD_RIGHT) != right) {
            right = !right;
            std::printf("right %d %lld\n", right ? 1 : 0, now_ns());
        }
        const int step = (key_down(KEYBOARD_RIGHT) ? 1 : 0) - (key_down(KEYBOARD_LEFT) ? 1 : 0);
        if (step != 0 && x + step >= 0 && x + step <= 312) {
            marker_draw(x, 0);
            x += step;
            marker_draw(x, 1);
            std::printf("x %d %d\n", x, frame);
        }
        std::fflush(stdout);
        // One key test a frame, as a recording counts them; one character read when there is one.
        if (keyboard_waiting() && keyboard_read() == 27) break;
    }
    keyboard_state_remove();
    video_set_mode(3);
    std::printf("end\n");
}

}  // namespace

int main(int argc, char** argv) { return street_run(argc, argv, "heldkeys", entry); }
