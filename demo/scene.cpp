// The scene record: set-up, the scroll's start values and tear-down.
#include <cstdio>
#include <cstdlib>

#include "assets/pak_file.h"
#include "assets/sprite_file.h"
#include "demo/scene.h"
#include "demo/setup_reasons.h"
#include "hw/video.h"
#include "tables/tables.h"

namespace {
SceneState g_scene;            // all zero at program start
char g_setup_error[192];       // why the last scene_setup stopped; empty after a complete one

void setup_fail(const char* format, const char* file, const char* detail) {
    std::snprintf(g_setup_error, sizeof g_setup_error, format, file, detail);
}
}  // namespace

SceneState& scene() { return g_scene; }

void scene_reset() {
    SceneState& s = g_scene;
    s.offscreen = nullptr;
    s.street = nullptr;
    for (Block*& b : s.sprites) b = nullptr;
    s.palette = Palette{};
    for (uint8_t& c : s.shadow_table) c = 0;
    s.trans_table = nullptr;
    s.band_pos = 0;
    s.band_speed = 0;
    for (ScrollRow& r : s.rows) r = ScrollRow{0, 0};
    s.runner_x = 0;
    s.runner_y = 0;
    s.runner_frame = 0;
    s.ticks.store(0);
    s.step_count = 0;
    s.steps_taken = 0;
    s.mode = 0;
    s.program = Program::modes;
    s.name = nullptr;
    g_setup_error[0] = '\0';
}

const char* scene_setup_error() { return g_setup_error; }

// The order is that of a set-up that checks nothing; each step is checked at once, so that
// a failure stops before anything depends on the missing part (the scroll copies rows of
// the street as runs of exactly 320 pixels, the runner reads the table through its pointer).
bool scene_setup() {
    SceneState& s = g_scene;
    g_setup_error[0] = '\0';

    s.offscreen = block_new(SCENE_WIDTH, SCENE_HEIGHT);
    if (!s.offscreen) {
        setup_fail("%s%s", "out of memory for the off-screen frame", "");
        return false;
    }

    const int sprites_result = sprites_load(s.palette, SPRITE_FILE_NAME, SpriteSet(s.sprites), 0, SPRITE_SLOTS - 1);
    if (const char* why = sprite_failure_reason(sprites_result)) {
        setup_fail("%s: %s", SPRITE_FILE_NAME, why);
        return false;
    }

    s.street = pak_load(PICTURE_FILE_NAME);
    if (!s.street) {
        setup_fail("%s: %s", PICTURE_FILE_NAME, picture_failure_reason());
        return false;
    }
    if (block_width(s.street) != SCENE_WIDTH || block_height(s.street) != SCENE_HEIGHT) {
        char got[48];
        std::snprintf(got, sizeof got, "%ux%u", unsigned(block_width(s.street)), unsigned(block_height(s.street)));
        setup_fail("%s: not a 320x200 picture (got %s)", PICTURE_FILE_NAME, got);
        return false;
    }

    palette_set(0, 255, s.palette);

    s.trans_table = static_cast<uint8_t*>(std::malloc(TRANSLUCENCY_TABLE_SIZE));  // filled by the table build or the cache
    if (!s.trans_table) {
        setup_fail("%s%s", "out of memory for the translucency table", "");
        return false;
    }
    return true;
}

void scroll_init() {
    SceneState& s = g_scene;
    s.band_pos = 0;
    s.band_speed = 128;
    for (int i = 0; i < 80; ++i) {
        s.rows[i].pos = 0;
        s.rows[i].speed = i * 32 + 128;
    }
}

void scene_teardown() {
    SceneState& s = g_scene;
    std::free(s.trans_table);
    s.trans_table = nullptr;
    sprites_free(SpriteSet(s.sprites), 0, SPRITE_SLOTS - 1);
    block_free(s.street);
    s.street = nullptr;
    block_free(s.offscreen);
    s.offscreen = nullptr;
}
