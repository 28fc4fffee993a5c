// The one scene the benchmarks draw (World: the demo's, the frames', the peer's runner's): the assets that
// `streetkit assets` writes, read from the folder named by STREET_BENCH_ASSETS (bench/report makes
// them), or without it a scene of the same kind made here (oval 56x112 bodies and 56x14 shadows,
// a street of short runs, 16 hue ramps as the palette).
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "assets/pak_file.h"
#include "assets/sprite_file.h"
#include "demo/scene.h"
#include "gfx/block.h"
#include "gfx/palette.h"
#include "tables/tables.h"
#include "fixtures/palettes.h"

namespace bench_scene {

constexpr int FRAMES = 30;       // bodies 0..29, shadows 30..59
constexpr int SHADOW_FIRST = 30;

// 16 hue ramps of 16 darker steps, 6-bit: the tables tests' realistic palette, so that the
// benchmarks and the tests build the same tables.
inline Palette ramps_palette() { return palette_ramps(); }

// An oval figure of varied colours on colour 0 (`oval` false: the whole block in those colours).
inline Block* made_sprite(int w, int h, int f, bool oval = true) {
    Block* b = block_new(static_cast<int16_t>(w), static_cast<int16_t>(h));
    if (!b) return nullptr;
    uint8_t* p = block_pixels(b);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double dx = (x - w / 2.0) / (w / 2.0), dy = (y - h / 2.0) / (h / 2.0);
            const bool inside = !oval || dx * dx + dy * dy <= 1.0;
            p[y * w + x] = static_cast<uint8_t>(inside ? 1 + (x * 7 + y * 3 + f) % 255 : 0);
        }
    return b;
}

// Runs of a few pixels in one colour, as a painted street has; no pixel is 0.
inline Block* made_street() {
    Block* b = block_new(320, 200);
    if (!b) return nullptr;
    uint8_t* p = block_pixels(b);
    uint32_t seed = 7;
    for (int i = 0; i < 64000;) {
        seed = seed * 1664525u + 1013904223u;
        const int run = 1 + static_cast<int>((seed >> 8) % 12);
        const auto colour = static_cast<uint8_t>(1 + (seed >> 20) % 255);
        for (int k = 0; k < run && i < 64000; ++k) p[i++] = colour;
    }
    return b;
}

struct Loaded {
    std::string source;  // "streetkit assets" or "made scene"
    std::string error;   // empty when everything is there
};

// Fills palette, sprites[0..59] and street (the caller owns and frees what is put there, also on
// failure).
inline Loaded load(Palette& palette, Block* (&sprites)[200], Block*& street) {
    Loaded r;
    const char* dir = std::getenv("STREET_BENCH_ASSETS");
    if (dir && *dir) {
        const std::string spr = std::string(dir) + "/run.spr";
        const std::string pak = std::string(dir) + "/street.pak";
        if (sprites_load(palette, spr.c_str(), SpriteSet(sprites), 0, 199) != 0 ||
            sprites_load_status() != SpriteLoadStatus::OK) {
            r.error = "cannot read " + spr;
            return r;
        }
        street = pak_load(pak.c_str());
        if (!street || block_width(street) != 320 || block_height(street) != 200) {
            r.error = "cannot read a 320x200 picture from " + pak;
            return r;
        }
        r.source = "streetkit assets";
    } else {
        palette = ramps_palette();
        street = made_street();
        for (int f = 0; f < FRAMES; ++f) {
            sprites[f] = made_sprite(56, 112, f);
            sprites[f + SHADOW_FIRST] = made_sprite(56, 14, f);
        }
        r.source = "made scene";
    }
    for (int f = 0; f < FRAMES + SHADOW_FIRST; ++f)
        if (!sprites[f] || block_width(sprites[f]) == 0 || block_height(sprites[f]) == 0) {
            r.error = "runner sprite " + std::to_string(f) + " missing or empty";
            return r;
        }
    if (!street) r.error = "out of memory";
    return r;
}

// The scene in SceneState for the life of one benchmark, with the display in host memory.
class World {
public:
    explicit World(Program program) {
        scene_reset();
        SceneState& s = scene();
        s.program = program;
        saved_display_ = screen_display_memory();
        saved_width_ = screen_display_width();
        saved_height_ = screen_display_height();
        s.offscreen = block_new(320, 200);
        const Loaded got = load(s.palette, s.sprites, s.street);
        source_ = got.source;
        error_ = got.error;
        if (!s.offscreen && error_.empty()) error_ = "out of memory";
        if (!error_.empty()) return;
        shadow_table_build(s.palette, s.shadow_table);
        trans_.resize(TRANSLUCENCY_TABLE_SIZE);
        translucency_table_compute(s.palette, trans_.data());
        s.trans_table = trans_.data();
        scroll_init();
        s.runner_x = RUNNER_X;
        s.runner_y = RUNNER_Y;
        s.step_count = 0;
        screen_display_attach(display_.data());
        screen_display_size_set(320, 200);
        // The off-screen frame starts as a composed street, as the runner always finds it.
        screen_set(s.offscreen);
        street_scroll();
        scroll_init();
    }
    ~World() {
        // The display memory goes with this record: hand the core back the one it had before.
        screen_display_attach(saved_display_);
        screen_display_size_set(saved_width_, saved_height_);
        screen_set_display();
        scene().trans_table = nullptr;  // owned here, not by the scene
        scene_teardown();
    }
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    // False (and the benchmark skipped with the reason) when the scene could not be had.
    bool ready(benchmark::State& state) const {
        if (error_.empty()) return true;
        state.SkipWithError(error_.c_str());
        return false;
    }
    const std::string& source() const { return source_; }
    uint8_t* display() { return display_.data(); }

private:
    std::vector<uint8_t> display_ = std::vector<uint8_t>(64000);
    std::vector<uint8_t> trans_;
    std::string error_;
    std::string source_;
    uint8_t* saved_display_ = nullptr;
    int16_t saved_width_ = 0;
    int16_t saved_height_ = 0;
};

}  // namespace bench_scene
