// myprog: a box, a line of text and a colour that pulses once a displayed frame; a key ends it.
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

    draw_color_set(1);
    rect_fill(40, 40, 279, 159);
    text_foreground_set(15);
    text_mode_set(TEXT_FOREGROUND_ONLY);
    text_printf(64, 96, nullptr, "myprog: press a key");

    for (int frame = 0; !keyboard_waiting(); ++frame) {
        wait_retrace();
        palette_entry_set(1, 10, 20, uint8_t(32 + frame % 32), palette);
        palette_set(1, 1, palette);
    }
    (void)keyboard_read();
    video_set_mode(3);
}
