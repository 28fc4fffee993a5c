// myprog: a box that the held arrows move, a line of text and a colour that pulses once a displayed
// frame; Esc ends it.
#include "myprog.h"

#include "gfx/text.h"
#include "hw/keyboard.h"
#include "hw/video.h"

void myprog() {
    video_enter_graphics();
    Palette palette{};
    palette_entry_set(1, 10, 20, 63, palette);  // 6-bit values, 0..63
    palette_entry_set(15, 63, 63, 63, palette);
    palette_set(0, 255, palette);
    text_foreground_set(15);
    text_mode_set(TEXT_FOREGROUND_ONLY);
    keyboard_state_install();  // key_down: the keys held now

    int x = 40;
    for (int frame = 0;; ++frame) {
        if (keyboard_waiting() && keyboard_read() == 27) break;  // one key test a pass; Esc ends it
        wait_retrace();
        if (key_down(KEYBOARD_LEFT) && x > 0) x -= 2;
        if (key_down(KEYBOARD_RIGHT) && x < 80) x += 2;
        screen_clear(0);
        draw_color_set(1);
        rect_fill(int16_t(x), 40, int16_t(x + 239), 159);
        text_printf(int16_t(x + 24), 96, nullptr, "myprog: arrows move, Esc ends");
        palette_entry_set(1, 10, 20, uint8_t(32 + frame % 32), palette);
        palette_set(1, 1, palette);
    }
    keyboard_state_remove();
    video_set_mode(3);
}
