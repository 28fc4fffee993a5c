// Contact sheet and composed frames of the generated assets.
#include "demo/art/assets_preview.h"

#include <cstring>
#include <memory>
#include <vector>

#include "demo/scene.h"
#include "gfx/block.h"
#include "tables/tables.h"
#include "image/png_io.h"
#include "demo/art/assets_gen.h"

namespace {

// Both writers call this before they allocate or draw, so a bad scale leaves only the error text
// behind.
bool scale_ok(int32_t scale, std::string& error) {
    if (scale >= 1 && scale <= 8) return true;
    error = "the scale must be 1..8";
    return false;
}

}  // namespace

// Composes the sheet at 1x, one palette index per byte, and enlarges it only at the end, so the
// placement sums never involve the scale.
bool assets_sheet_write(const std::string& png, int32_t scale, std::string& error) {
    if (!scale_ok(scale, error)) return false;
    constexpr int32_t COLUMNS = 10, ROWS = 3, PAD = 6;
    // The shadow hangs below the body: its top row is body row (158 - 50).
    constexpr int32_t SHADOW_ROW = RUNNER_SHADOW_Y - RUNNER_Y;
    constexpr int32_t CELL_W = ART_RUNNER_WIDTH + 2 * PAD;
    constexpr int32_t CELL_H = SHADOW_ROW + ART_SHADOW_HEIGHT + 2 * PAD;
    const int32_t w = CELL_W * COLUMNS, h = CELL_H * ROWS;
    const uint8_t background = ramp_colour(RAMP_GREY, 8), shade = ramp_colour(RAMP_GREY, 5);
    std::vector<uint8_t> sheet(size_t(w * h), background);
    for (int32_t f = 0; f < RUNNER_FRAMES; ++f) {
        // Frames fill the grid row by row: frame 23 goes to column 3, row 2, and PAD keeps it off
        // the cell's edge.
        const int32_t ox = (f % COLUMNS) * CELL_W + PAD, oy = (f / COLUMNS) * CELL_H + PAD;
        const ArtPicture body = assets_runner_make(f), shadow = assets_shadow_make(f);
        // The shadow picture serves only as a mask: any non-zero pixel becomes the one grey
        // `shade`. It goes down before the body, which must cover it where they overlap.
        for (int32_t y = 0; y < shadow.height; ++y)
            for (int32_t x = 0; x < shadow.width; ++x)
                if (shadow.pixels[size_t(y * shadow.width + x)]) sheet[size_t((oy + SHADOW_ROW + y) * w + ox + x)] = shade;
        for (int32_t y = 0; y < body.height; ++y)
            for (int32_t x = 0; x < body.width; ++x)
                if (const uint8_t c = body.pixels[size_t(y * body.width + x)]) sheet[size_t((oy + y) * w + ox + x)] = c;
    }
    // Enlarging repeats whole pixels, since blended palette indices would be unrelated colours. At
    // scale 3, output columns 0..2 all read sheet column 0.
    std::vector<uint8_t> big(size_t(w * scale) * size_t(h * scale));
    for (int32_t y = 0; y < h * scale; ++y)
        for (int32_t x = 0; x < w * scale; ++x) big[size_t(y) * size_t(w * scale) + size_t(x)] = sheet[size_t((y / scale) * w + x / scale)];
    const Palette palette = assets_palette_make();
    return png_write_indexed(png.c_str(), w * scale, h * scale, big, png_palette_from_dac(palette.bytes), false, error);
}

bool assets_preview_write(const std::string& png, int32_t steps, int32_t frames, int32_t scale, std::string& error) {
    if (!scale_ok(scale, error)) return false;
    if (steps < 1 || frames < 1 || frames > 64) {
        error = "the steps must be 1 or more and the frames 1..64";
        return false;
    }
    const Palette palette = assets_palette_make();
    // Keeps the sprite blocks alive while the scene holds bare pointers to them; `offscreen`,
    // `street` and `trans` must likewise outlast the drawing loop.
    std::vector<ArtBlock> owned;
    ArtBlock offscreen(block_new(320, 200));
    ArtBlock street = art_block_from(assets_street_make());
    std::vector<uint8_t> trans(TRANSLUCENCY_TABLE_SIZE);
    if (!offscreen || !street) {
        error = "out of memory";
        return false;
    }

    // The scene as the programs' set-up leaves it, with the assets taken from memory.
    scene_reset();
    SceneState& s = scene();
    s.program = Program::sync;
    s.offscreen = offscreen.get();
    s.street = street.get();
    for (int32_t f = 0; f < RUNNER_FRAMES; ++f) {
        owned.push_back(art_block_from(assets_runner_make(f)));
        s.sprites[f] = owned.back().get();
        owned.push_back(art_block_from(assets_shadow_make(f)));
        // A frame's shadow sits at a fixed distance from its body in the sprite table, so both
        // loads must use the same `f`.
        s.sprites[RUNNER_SHADOW_FIRST + f] = owned.back().get();
    }
    s.palette = palette;
    shadow_table_build(palette, s.shadow_table);
    translucency_table_compute(palette, trans.data());
    s.trans_table = trans.data();
    scroll_init();
    s.runner_x = RUNNER_X;
    s.runner_y = RUNNER_Y;
    s.runner_frame = 0;

    const PngPalette rgb = png_palette_from_dac(palette.bytes);
    const int32_t w = 320 * scale, h = 200 * scale;
    std::vector<uint8_t> out;
    out.reserve(size_t(w) * size_t(h) * size_t(frames) * 3);
    screen_set(offscreen.get());
    int32_t done = 0;
    for (int32_t k = 0; k < frames; ++k) {
        // `done` carries on across pictures, so the scene is never restarted: with 5 steps,
        // picture 0 runs steps 0..4 and picture 1 runs 5..9.
        for (; done < steps * (k + 1); ++done) {
            street_scroll();
            runner_draw();
        }
        const uint8_t* px = block_pixels(offscreen.get());
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                // 320 is the row length of the offscreen block. At scale 2, output pixel (5, 3)
                // reads index 1 * 320 + 2 = 322.
                const Rgb8 c = rgb[px[(y / scale) * 320 + x / scale]];
                // Appending in row order stacks the pictures by itself, giving the height h *
                // frames passed to the writer.
                out.insert(out.end(), {c.r, c.g, c.b});
            }
    }
    screen_set_display();
    // The scene must not point at what is released here.
    scene_reset();
    // `out` holds finished RGB bytes, so a failed write still leaves the scene cleared.
    return png_write_rgb(png.c_str(), w, h * frames, out, error);
}
