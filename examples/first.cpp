// first: graphics mode, a palette, filled rectangles and text, then the retrace loop, which turns
// the palette by one entry a frame until a key is pressed.
#include "gfx/text.h"
#include "host/street_run.h"
#include "hw/keyboard.h"
#include "hw/video.h"

namespace {

constexpr int RAMP_FIRST = 1;  // colours 1..64 cycle; 0 stays black, 255 is the text's white
constexpr int RAMP_COLOURS = 64;
constexpr int WHITE = 255;

// One trip round the colour wheel in 64 steps, as 6-bit DAC values (0..63).
void ramp_make(Palette& palette) {
    for (int i = 0; i < RAMP_COLOURS; ++i) {
        const int sector = i / 16, t = (i % 16) * 63 / 15;  // four sectors of 16 steps
        const int up = t, down = 63 - t;
        const int rgb[4][3] = {{63, up, 0}, {down, 63, up}, {0, down, 63}, {up, 0, down}};
        palette_entry_set(RAMP_FIRST + i, uint8_t(rgb[sector][0]), uint8_t(rgb[sector][1]),
                          uint8_t(rgb[sector][2]), palette);
    }
}

// Entry RAMP_FIRST takes the colour of the next one; the last takes the first's.
void ramp_turn(Palette& palette) {
    uint8_t* ramp = palette.bytes + 3 * RAMP_FIRST;
    uint8_t first[3] = {ramp[0], ramp[1], ramp[2]};
    for (int i = 0; i < 3 * (RAMP_COLOURS - 1); ++i) ramp[i] = ramp[i + 3];
    for (int c = 0; c < 3; ++c) ramp[3 * (RAMP_COLOURS - 1) + c] = first[c];
}

}  // namespace

void first() {
    video_enter_graphics();  // mode 13h: 320x200, 256 colours; the display is the drawing surface
    Palette palette{};
    ramp_make(palette);
    palette_entry_set(WHITE, 63, 63, 63, palette);
    palette_set(0, 255, palette);

    // 64 bands of 5 columns, one per ramp colour, and a black box for the text.
    for (int i = 0; i < RAMP_COLOURS; ++i) {
        draw_color_set(RAMP_FIRST + i);
        rect_fill(int16_t(i * 5), 0, int16_t(i * 5 + 4), 199);
    }
    draw_color_set(0);
    rect_fill(72, 84, 247, 115);
    text_foreground_set(WHITE);
    text_mode_set(TEXT_FOREGROUND_ONLY);
    text_printf(88, 92, nullptr, "Hello from %s!", "street");
    text_printf(80, 104, nullptr, "Press a key to end.");

    // Drawing is done; from now on only the DAC changes, once a displayed frame.
    while (!keyboard_waiting()) {
        wait_retrace();
        ramp_turn(palette);
        palette_set(RAMP_FIRST, RAMP_FIRST + RAMP_COLOURS - 1, palette);
    }
    (void)keyboard_read();
    video_set_mode(3);  // back to text mode
}

int main(int argc, char** argv) { return street_run(argc, argv, "first", first); }
