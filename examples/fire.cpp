// fire: the classic palette fire, one step per tick of the 60 Hz timer, drawn into a 160x100 block
// and stretched over the screen. Any key ends it.
#include <atomic>

#include "gfx/block.h"
#include "gfx/remap.h"
#include "gfx/text.h"
#include "host/street_run.h"
#include "hw/keyboard.h"
#include "hw/timer.h"
#include "hw/video.h"

namespace {

constexpr int W = 160, H = 100;
constexpr int32_t DIVISOR_60HZ = 19886;  // 1193182 / 19886: about 60 interrupts a second

// The timer callback runs at interrupt time: it counts, and touches nothing else.
std::atomic<int32_t> ticks{0};
void tick() { ticks.fetch_add(1, std::memory_order_relaxed); }

// Heat 0..255 is the colour: black, red, yellow, white.
void fire_palette(Palette& palette) {
    for (int i = 0; i < 256; ++i) {
        const int r = i < 64 ? i : 63, g = i < 64 ? 0 : i < 128 ? i - 64 : 63, b = i < 128 ? 0 : i < 192 ? i - 128 : 63;
        palette_entry_set(i, uint8_t(r), uint8_t(g), uint8_t(b), palette);
    }
}

// A fixed sequence, so that every run (and every recording) burns the same.
uint32_t random_next(uint32_t& seed) { return seed = seed * 1664525u + 1013904223u; }

// New embers in the bottom row; every other pixel is the cooled mean of the four below it.
void fire_step(Block* heat, uint32_t& seed) {
    uint8_t* p = block_pixels(heat);
    for (int x = 0; x < W; ++x) p[(H - 1) * W + x] = (random_next(seed) >> 28) > 6 ? 255 : 0;
    for (int y = 0; y < H - 1; ++y)
        for (int x = 0; x < W; ++x) {
            const uint8_t* below = p + (y + 1) * W;
            const uint8_t* further = y + 2 < H ? p + (y + 2) * W : below;
            const int sum = below[(x + W - 1) % W] + below[x] + below[(x + 1) % W] + further[x];
            p[y * W + x] = uint8_t(sum > 4 * 3 ? sum / 4 - 3 : 0);
        }
}

}  // namespace

void fire() {
    video_enter_graphics();
    Palette palette;
    fire_palette(palette);
    palette_set(0, 255, palette);
    uint8_t identity[256];  // DRAW_REMAP through this table is a plain (stretched) copy
    for (int i = 0; i < 256; ++i) identity[i] = uint8_t(i);
    Block* heat = block_new(W, H);
    text_foreground_set(255);
    text_mode_set(TEXT_FOREGROUND_ONLY);

    uint32_t seed = 1;
    screen_set(heat);  // the display is the surface only in a pass that copied a frame
    ticks.store(0);
    timer_install();
    timer_start(tick, DIVISOR_60HZ);
    while (!keyboard_waiting()) {
        const int32_t n = ticks.exchange(0);
        screen_set(heat);
        if (n == 0) continue;
        for (int32_t i = 0; i < n && i < 6; ++i) fire_step(heat, seed);  // catch up, within reason
        screen_set_display();
        block_put_scaled_remap(0, 0, 319, 199, heat, identity, DRAW_REMAP);
        text_printf(8, 8, nullptr, "fire: any key ends");
    }
    (void)keyboard_read();
    timer_stop();
    timer_remove();
    block_free(heat);
    video_set_mode(3);
}

int main(int argc, char** argv) { return street_run(argc, argv, "fire", fire); }
