// The demo's one record and the parts of a frame: scene set-up, street scroll, runner.
#pragma once
#include <atomic>
#include <cstdint>
#include "gfx/block.h"
#include "gfx/palette.h"

struct ScrollRow {
    int32_t pos;    // 1/256 pixel, 0..81919
    int32_t speed;  // 1/256 pixel per step
};

enum class Program { modes, timed, sync };

constexpr int16_t SPRITE_SLOTS = 200;        // sprites 0..199 of the sprite file are loaded

struct SceneState {
    Block* offscreen;
    Block* street;
    Block* sprites[SPRITE_SLOTS];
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
    int64_t steps_taken;         // animation steps since the start, for measurements
    int32_t mode;
    Program program;             // which program runs: decides the steps per frame and the showcase
    const char* name;            // the program's name, for its lines on stderr
};

// Screen geometry and animation constants shared by the scroll, the runner and the entry routines.
constexpr int16_t SCENE_WIDTH = 320;
constexpr int16_t SCENE_HEIGHT = 200;
constexpr int32_t SCROLL_WRAP = 320 * 256;   // a position is 0..SCROLL_WRAP-1
constexpr int32_t RUNNER_FRAMES = 30;        // body frames 0..29, their shadows 30..59
constexpr int32_t RUNNER_SHADOW_FIRST = 30;
constexpr int32_t RUNNER_X = 120;            // where the body and its shadow are drawn
constexpr int32_t RUNNER_Y = 50;
constexpr int16_t RUNNER_SHADOW_Y = 158;     // screen row of the shadow's top row
constexpr int32_t SHOWCASE_MODES = 5;
constexpr int32_t TIMER_DIVISOR = 19886;     // about 60.001 ticks a second
constexpr const char* SPRITE_FILE_NAME = "run.spr";
constexpr const char* PICTURE_FILE_NAME = "street.pak";
constexpr const char* TABLE_FILE_NAME = "trans.dat";

SceneState& scene();

// Every field back to its program-start value: all zero (and so Program::modes).
// Run by each entry routine first, so that a process can run several programs one after another.
void scene_reset();

// Builds the scene: off-screen block, sprites and palette from "run.spr", street from "street.pak",
// the palette into the DAC, the translucency table's memory. Stops at the first part that cannot be
// had and returns false; scene_setup_error() then names the file (or the memory) and what is wrong,
// and whatever was acquired is still held, for scene_teardown to release.
[[nodiscard]] bool scene_setup();
const char* scene_setup_error();
void scroll_init();
// Releases everything scene_setup acquired; safe after a set-up that stopped part way.
void scene_teardown();

// Steps that the scroll and the runner advance in this frame: 1 in streetsync, step_count + 1 else.
int32_t scene_steps();
void street_scroll();
void runner_draw();
// The streetmodes showcase: the current frame stretched from (0, 0) to the mouse position.
void showcase_draw();
void tick_callback();
// Takes the pending ticks for one frame: with n >= 2 pending, leaves n mod 2 and returns n;
// returns 0 (and takes nothing) with fewer than 2.
int32_t ticks_take();

// Entry routines, one per program.
void streetmodes();
void streettimed();
void streetsync();
