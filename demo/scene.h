// The demo's one record and the parts of a frame: scene set-up, street scroll, runner.
#pragma once
#include <atomic>
#include <cstdint>
#include "gfx/block.h"
#include "hw/palette.h"

struct ScrollRow {
    int32_t pos;    // 1/256 pixel, 0..81919
    int32_t speed;  // 1/256 pixel per step
};

enum class Program { modes, timed, sync };

struct SceneState {
    Block* offscreen;
    Block* street;
    Block* sprites[200];
    Palette palette;
    uint8_t shadow_table[256];
    uint8_t* trans_table;
    int32_t band_pos;
    int32_t band_speed;
    ScrollRow rows[80];
    int32_t runner_x;
    int32_t runner_y;
    int32_t runner_frame;
    std::atomic<int32_t> ticks;  // shared with the timer interrupt
    int32_t step_count;
    int32_t mode;
};

SceneState& scene();

void scene_setup();
void scroll_init();
void scene_teardown();
void street_scroll();
void runner_draw();
void tick_callback();

// Entry routines, one per program.
void streetmodes();
void streettimed();
void streetsync();
