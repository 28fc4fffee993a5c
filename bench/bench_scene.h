// The scene the frame benchmarks and the peer's runner benchmarks draw: the assets that
// `streetkit assets` writes, read from the folder named by STREET_BENCH_ASSETS (bench/report makes
// them), or without it a scene of the same kind made here (oval 56x112 bodies and 56x14 shadows,
// a street of short runs, 16 hue ramps as the palette).
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "assets/pak_file.h"
#include "assets/sprite_file.h"
#include "gfx/block.h"
#include "gfx/palette.h"
#include "tests/tables/palettes.h"

namespace bench_scene {

constexpr int FRAMES = 30;       // bodies 0..29, shadows 30..59
constexpr int SHADOW_FIRST = 30;

// 16 hue ramps of 16 darker steps, 6-bit: the tables tests' realistic palette, so that the
// benchmarks and the tests build the same tables.
inline Palette ramps_palette() { return palette_ramps(); }

// An oval figure of varied colours on colour 0.
inline Block* made_sprite(int w, int h, int f) {
    Block* b = block_new(static_cast<int16_t>(w), static_cast<int16_t>(h));
    if (!b) return nullptr;
    uint8_t* p = block_pixels(b);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double dx = (x - w / 2.0) / (w / 2.0), dy = (y - h / 2.0) / (h / 2.0);
            p[y * w + x] = dx * dx + dy * dy <= 1.0 ? static_cast<uint8_t>(1 + (x * 7 + y * 3 + f) % 255) : 0;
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

}  // namespace bench_scene
