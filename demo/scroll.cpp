// The street scroll: a still top band, a middle band moving as one piece and a bottom band in
// which every row has its own speed. Every band shows D[x] = S[(x + p) mod 320].

#include "demo/scene.h"
#include "gfx/blit.h"

namespace {

// One step: add the speed, wrap once (every speed is below SCROLL_WRAP).
int32_t position_advance(int32_t pos, int32_t speed, int32_t steps) {
    for (int32_t k = 0; k < steps; ++k) {
        pos += speed;
        if (pos >= SCROLL_WRAP) pos -= SCROLL_WRAP;
    }
    return pos;
}

}  // namespace

int32_t scene_steps() {
    const SceneState& s = scene();
    return s.program == Program::sync ? 1 : s.step_count + 1;
}

void street_scroll() {
    SceneState& s = scene();
    const int32_t steps = scene_steps();
    s.steps_taken += steps;

    s.band_pos = position_advance(s.band_pos, s.band_speed, steps);
    for (ScrollRow& r : s.rows) r.pos = position_advance(r.pos, r.speed, steps);

    // The bottom band is copied as raw runs of 320 pixels; that needs a 320x200 street and surface.
    // The set-up refuses any other street, so this only guards against a scene that was never built.
    const DrawingSurface& surface = screen_surface();
    if (!s.street || !s.offscreen || block_width(s.street) != SCENE_WIDTH || block_height(s.street) != SCENE_HEIGHT ||
        surface.width != SCENE_WIDTH || surface.height != SCENE_HEIGHT || !surface.pixels)
        return;

    screen_copy_rect(0, 0, 319, 51, s.street, 0, 0, s.offscreen);

    // The middle band: two rectangles, which the clip window limits; where it leaves the whole band
    // to be drawn, the same pixels as whole rows turned by p.
    const int16_t p = int16_t(s.band_pos / 256);
    const uint8_t* street = block_pixels(s.street);
    uint8_t* frame = block_pixels(s.offscreen);
    const ClipWindow& c = surface.clip;
    if (street != frame && c.left <= 0 && c.top <= 52 && c.right >= SCENE_WIDTH - 1 && c.bottom >= 119) {
        rows_copy_rotated_all(frame + 52 * SCENE_WIDTH, street + 52 * SCENE_WIDTH, SCENE_WIDTH, 68, size_t(p));
    } else {
        screen_copy_rect(p, 52, 319, 119, s.street, 0, 52, s.offscreen);
        if (p > 0) screen_copy_rect(0, 52, int16_t(p - 1), 119, s.street, int16_t(320 - p), 52, s.offscreen);
    }

    uint16_t shifts[80];
    for (int i = 0; i < 80; ++i) shifts[i] = uint16_t(s.rows[i].pos / 256);
    rows_copy_rotated(surface.pixels + 120 * SCENE_WIDTH, street + 120 * SCENE_WIDTH, SCENE_WIDTH, shifts);
}
