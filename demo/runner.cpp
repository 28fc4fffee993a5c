// The runner: its shadow darkens the street, its body mixes with it; in streetmodes the
// showcase is drawn first, under both.
#include "demo/scene.h"
#include "gfx/remap.h"
#include "hw/mouse.h"

namespace {

const Block* sprite(const SceneState& s, int32_t number) {
    return (number >= 0 && number < SPRITE_SLOTS) ? s.sprites[number] : nullptr;
}

}  // namespace

void showcase_draw() {
    SceneState& s = scene();
    if (s.mode < 0 || s.mode >= SHOWCASE_MODES) return;

    // Read once each; the driver may move the mouse between the two reads.
    const int16_t x = mouse_state().x.load(std::memory_order_relaxed);
    const int16_t y = mouse_state().y.load(std::memory_order_relaxed);

    uint8_t silhouette[1];
    const uint8_t* table = s.shadow_table;
    if (s.mode == DRAW_TRANSLUCENT) {
        table = s.trans_table;
    } else if (s.mode == DRAW_SILHOUETTE) {
        silhouette[0] = 15;
        table = silhouette;
    }
    block_put_scaled_remap(0, 0, x, y, sprite(s, s.runner_frame), table, DrawMode(s.mode));
}

void runner_draw() {
    SceneState& s = scene();
    const int32_t steps = scene_steps();
    for (int32_t k = 0; k < steps; ++k)
        if (++s.runner_frame > RUNNER_FRAMES - 1) s.runner_frame = 0;

    if (s.program == Program::modes) showcase_draw();

    block_put_remap(int16_t(s.runner_x), RUNNER_SHADOW_Y, sprite(s, s.runner_frame + RUNNER_SHADOW_FIRST),
                    s.shadow_table, DRAW_SHADE);
    block_put_remap(int16_t(s.runner_x), int16_t(s.runner_y), sprite(s, s.runner_frame), s.trans_table,
                    DRAW_TRANSLUCENT);
}
