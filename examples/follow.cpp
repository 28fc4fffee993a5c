// follow: the runner from a sprite file follows the mouse over a picture, translucent, with its
// shadow; along the bottom the five drawing modes, stretched to half size. Left and Right move the
// shadow; Esc ends. Needs run.spr and street.pak in its folder (`streetkit assets DIR`).
#include <cstdio>

#include "assets/pak_file.h"
#include "assets/sprite_file.h"
#include "gfx/blit.h"
#include "gfx/remap.h"
#include "gfx/text.h"
#include "host/street_run.h"
#include "hw/keyboard.h"
#include "hw/mouse.h"
#include "hw/system.h"
#include "hw/video.h"
#include "tables/tables.h"

namespace {

constexpr int SPRITES = 60;       // run.spr: sprites 0..59, 64x112, one run cycle
constexpr uint8_t KEY_ESC = 27;
constexpr uint8_t SCAN_LEFT = 75;  // keys without a character: 0, then the scan code
constexpr uint8_t SCAN_RIGHT = 77;

Block* sprites[SPRITES];
ShadowTable shadow;
uint8_t translucency[TRANSLUCENCY_TABLE_SIZE];

// The palette's brightest entry: the silhouette's one-byte table.
uint8_t brightest(const Palette& p) {
    int best = 0;
    for (int i = 1; i < 256; ++i)
        if (p.bytes[3 * i] + p.bytes[3 * i + 1] + p.bytes[3 * i + 2] >
            p.bytes[3 * best] + p.bytes[3 * best + 1] + p.bytes[3 * best + 2])
            best = i;
    return uint8_t(best);
}

}  // namespace

void follow() {
    video_enter_graphics();
    Palette palette;
    Block* street = pak_load("street.pak");
    if (sprites_load(palette, "run.spr", sprites, 0, SPRITES - 1) != 0 ||
        sprites_load_status() != SpriteLoadStatus::OK || street == nullptr) {
        video_set_mode(3);
        std::fprintf(stderr, "follow: needs run.spr and street.pak (streetkit assets .)\n");
        sprites_free(sprites, 0, SPRITES - 1);
        block_free(street);
        system_exit(1);
    }
    palette_set(0, 255, palette);
    shadow_table_build(palette, shadow);
    // Read from trans.dat, or built once (drawing its progress) and written there.
    (void)translucency_table_obtain("trans.dat", palette, translucency);
    const uint8_t silhouette[1] = {brightest(palette)};
    const bool have_mouse = mouse_init() > 0;
    Block* frame = block_new(320, 200);  // composed off-screen, copied at the retrace
    text_foreground_set(silhouette[0]);
    text_mode_set(TEXT_FOREGROUND_ONLY);

    int shadow_dx = 16, step = 0;
    for (uint8_t key = 0; key != KEY_ESC; ++step) {
        const int16_t x = have_mouse ? mouse_state().x.load() : 160;
        const int16_t y = have_mouse ? mouse_state().y.load() : 100;
        const Block* runner = sprites[step % SPRITES];
        screen_set(frame);
        block_put(0, 0, street, 0);
        block_put_remap(int16_t(x - 32 + shadow_dx), int16_t(y - 48), runner, shadow, DRAW_SHADE);
        block_put_remap(int16_t(x - 32), int16_t(y - 56), runner, translucency, DRAW_TRANSLUCENT);

        const uint8_t* tables[5] = {shadow, shadow, shadow, translucency, silhouette};
        for (int m = 0; m < 5; ++m) {
            const int16_t left = int16_t(8 + m * 64), top = 140;
            block_put_scaled_remap(left, top, int16_t(left + 31), int16_t(top + 55), runner, tables[m],
                                   DrawMode(m));
            text_printf(int16_t(left + 36), top, nullptr, "%d", m);
        }

        screen_set_display();
        wait_retrace();
        block_put(0, 0, frame, 0);
        if (keyboard_waiting()) {
            key = keyboard_read();
            if (key == 0) {
                const uint8_t scan = keyboard_read();
                if (scan == SCAN_LEFT && shadow_dx > -24) shadow_dx -= 4;
                if (scan == SCAN_RIGHT && shadow_dx < 24) shadow_dx += 4;
            }
        }
    }

    block_free(frame);
    block_free(street);
    sprites_free(sprites, 0, SPRITES - 1);
    if (have_mouse) (void)mouse_done();
    video_set_mode(3);
}

int main(int argc, char** argv) { return street_run(argc, argv, "follow", follow); }
