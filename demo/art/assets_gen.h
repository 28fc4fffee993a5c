// The generated demo assets: the palette, the street picture and the runner's body and shadow frames.
// Everything is made with integer arithmetic and a fixed-seed hash, so the bytes are the same on every
// run and every machine.
#pragma once
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "demo/scene.h"
#include "gfx/block.h"
#include "gfx/palette.h"

constexpr int32_t ART_STREET_WIDTH = 320;
constexpr int32_t ART_STREET_HEIGHT = 200;
constexpr int32_t ART_STREET_MIDDLE_TOP = 52;   // rows 0..51 stand still
constexpr int32_t ART_STREET_GROUND_TOP = 120;  // rows 52..119 move as one band; 120..199 row by row

// The frames' numbers and where the programs draw them: RUNNER_FRAMES, RUNNER_SHADOW_FIRST, RUNNER_X,
// RUNNER_Y and RUNNER_SHADOW_Y in demo/scene.h.
constexpr int32_t ART_RUNNER_WIDTH = 64;
constexpr int32_t ART_RUNNER_HEIGHT = 112;
constexpr int32_t ART_SHADOW_WIDTH = ART_RUNNER_WIDTH;
constexpr int32_t ART_SHADOW_HEIGHT = 12;
constexpr int32_t ART_RUNNER_GROUND_ROW = 109;  // sprite row on which the stance foot's sole rests

// The palette: 16 ramps of 16 entries. Ramp r occupies entries 16r..16r+15; within a linear ramp
// entry 16r+k holds the ramp's full colour scaled by (k+1)/16, so half the brightness of an even step
// is exactly a lower step of the same hue. Entry 0 is black (the sprites' transparent colour) and
// entry 15 is white (the tables' progress text).
enum Ramp : int32_t {
    RAMP_GREY = 0,      // 0 black .. 15 white
    RAMP_SKY = 1,       // sky gradient, top to horizon (together with RAMP_SUNSET: 32 steps)
    RAMP_SUNSET = 2,
    RAMP_BRICK = 3,
    RAMP_OCHRE = 4,     // roof tiles, plaster, wood
    RAMP_STONE = 5,     // pavement, kerbs, stone facades
    RAMP_ASPHALT = 6,   // road, slate, far towers
    RAMP_GREEN = 7,
    RAMP_TEAL = 8,      // far hills, glass, signs
    RAMP_SKIN = 9,
    RAMP_SHIRT = 10,
    RAMP_DENIM = 11,    // trousers, unlit windows
    RAMP_LIGHT = 12,    // lit windows, lamps, the sun
    RAMP_VIOLET = 13,
    RAMP_CYAN = 14,     // neon signs, shoe trim
    RAMP_ROSE = 15,     // neon, awnings; where the red shirt mixes with the violet sky
};

// Entry of step 0..15 (dark to bright) of a ramp; steps outside 0..15 are clamped.
constexpr uint8_t ramp_colour(Ramp ramp, int32_t step) {
    return uint8_t(ramp * 16 + (step < 0 ? 0 : step > 15 ? 15 : step));
}

// Browns (hair, tree trunks, doors) are the ochre ramp's lower steps: step 0..15 of a brown scale.
constexpr uint8_t brown_colour(int32_t step) { return ramp_colour(RAMP_OCHRE, step * 3 / 4); }

// An 8-bit picture, row by row from the top.
struct ArtPicture {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> pixels;
};

struct ArtBlockRelease {
    void operator()(Block* b) const { block_free(b); }
};
using ArtBlock = std::unique_ptr<Block, ArtBlockRelease>;

// The picture as a Block of the graphics core; null when there is no memory for it.
inline ArtBlock art_block_from(const ArtPicture& pic) {
    ArtBlock b(block_new(int16_t(pic.width), int16_t(pic.height)));
    if (b) std::memcpy(block_pixels(b.get()), pic.pixels.data(), pic.pixels.size());
    return b;
}

Palette assets_palette_make();
ArtPicture assets_street_make();
ArtPicture assets_runner_make(int32_t frame);  // 0..29
ArtPicture assets_shadow_make(int32_t frame);  // 0..29, the shadow of body frame `frame`

// Writes DIR/run.spr (body frames as sprites 0..29, shadows as 30..59, the palette) and DIR/street.pak,
// creating DIR when needed. When an existing run.spr there had another palette, DIR/trans.dat (built
// from the old palette) is removed. false with a message in error when a file cannot be written.
[[nodiscard]] bool assets_write(const std::string& dir, std::string& error);

// Fixed-point helpers shared by the generators.
// sine of angle given in 1/65536 of a turn, as a value in 1/16384 (exact integer arithmetic).
int32_t assets_sin(int32_t turn_fraction);
int32_t assets_cos(int32_t turn_fraction);
// Largest integer whose square is at most v.
int64_t assets_isqrt(int64_t v);
// A well-mixed 32-bit hash of three values.
uint32_t assets_hash(uint32_t a, uint32_t b, uint32_t c);
