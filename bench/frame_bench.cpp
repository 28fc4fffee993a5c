// The programs' frames on a real scene (bench_scene.h: the generated assets, or a scene made alike).
// Both colour tables are built from the scene's palette with our own builders.
// Beside the frames: the pieces a frame is made of, at the real sprites' sizes, with memcpy of the
// same rows in the same benchmark family, and the table build's progress line.
// demo_bench.cpp measures the scroll, the runner and the showcase alone on the same scene.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_scene.h"
#include "demo/scene.h"
#include "gfx/blit.h"
#include "gfx/block.h"
#include "gfx/remap.h"
#include "gfx/text.h"
#include "hw/mouse.h"
#include "machine/rom_font.h"
#include "tables/tables.h"

namespace {

const char* program_name(Program p) {
    return p == Program::sync ? "streetsync" : p == Program::timed ? "streettimed" : "streetmodes";
}

// One frame of streettimed (one step) or streetsync as the loop composes it, without the copy to
// the display: the scroll and the runner. range(0): 0 streettimed, 1 streetsync.
void BM_frame_compose(benchmark::State& state) {
    const Program program = state.range(0) == 0 ? Program::timed : Program::sync;
    bench_scene::World world(program);
    if (!world.ready(state)) return;
    for (auto _ : state) {
        screen_set(scene().offscreen);
        street_scroll();
        runner_draw();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 64000);
    state.SetLabel(std::string(program_name(program)) + ", " + world.source());
}
BENCHMARK(BM_frame_compose)->Arg(0)->Arg(1);

// One streetmodes frame without the copy to the display, with the showcase stretched over the
// whole screen (the mouse at (319, 199)) in mode range(0).
void BM_frame_streetmodes_fullscreen(benchmark::State& state) {
    bench_scene::World world(Program::modes);
    if (!world.ready(state)) return;
    scene().mode = static_cast<int32_t>(state.range(0));
    mouse_state().x.store(319);
    mouse_state().y.store(199);
    for (auto _ : state) {
        screen_set(scene().offscreen);
        street_scroll();
        runner_draw();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 64000);
    static const char* modes[] = {"remap", "remap_masked", "shade", "translucent", "silhouette"};
    state.SetLabel(std::string(modes[state.range(0)]) + ", " + world.source());
}
BENCHMARK(BM_frame_streetmodes_fullscreen)->DenseRange(0, 4);

// A whole streetsync pass but the retrace wait: scroll, runner, then the finished frame put
// opaque onto the display.
void BM_frame_streetsync_whole(benchmark::State& state) {
    bench_scene::World world(Program::sync);
    if (!world.ready(state)) return;
    for (auto _ : state) {
        screen_set(scene().offscreen);
        street_scroll();
        runner_draw();
        screen_set_display();
        block_put(0, 0, scene().offscreen, 0);
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(world.display()[32000]);
    state.SetLabel(world.source());
}
BENCHMARK(BM_frame_streetsync_whole);

// The pieces of a frame at the real sizes, each with its memcpy of the same rows:
//   0 the whole street onto the off-screen frame with screen_copy_rect
//   1 the runner's body put with colour 0 skipped        2 memcpy of the body's rows
//   3 the body in DRAW_TRANSLUCENT                       4 the shadow in DRAW_SHADE
//   5 memcpy of the shadow's rows
// The frames cycle as the runner's do; the body is drawn at (120, 50), the shadow at (120, 158).
void BM_frame_piece(benchmark::State& state) {
    bench_scene::World world(Program::sync);
    if (!world.ready(state)) return;
    SceneState& s = scene();
    screen_set(s.offscreen);
    const int piece = static_cast<int>(state.range(0));
    uint8_t* surface = block_pixels(s.offscreen);
    int f = 0;
    int64_t pixels = 0;
    for (auto _ : state) {
        const Block* body = s.sprites[f];
        const Block* shadow = s.sprites[f + RUNNER_SHADOW_FIRST];
        switch (piece) {
            case 0:
                screen_copy_rect(0, 0, 319, 199, s.street, 0, 0, s.offscreen);
                pixels += 64000;
                break;
            case 1:
                block_put(120, 50, body, 1);
                pixels += body->width * body->height;
                break;
            case 3:
                block_put_remap(120, 50, body, s.trans_table, DRAW_TRANSLUCENT);
                pixels += body->width * body->height;
                break;
            case 4:
                block_put_remap(120, RUNNER_SHADOW_Y, shadow, s.shadow_table, DRAW_SHADE);
                pixels += shadow->width * shadow->height;
                break;
            default: {  // 2, 5: the same rows, copied plainly
                const Block* b = piece == 2 ? body : shadow;
                size_t w = b->width;
                benchmark::DoNotOptimize(w);
                const uint8_t* src = block_pixels(b);
                uint8_t* dst = surface + (piece == 2 ? 50 : RUNNER_SHADOW_Y) * 320 + 120;
                for (int r = 0; r < b->height; ++r, src += w, dst += 320) std::memcpy(dst, src, w);
                pixels += b->width * b->height;
                break;
            }
        }
        f = f == RUNNER_FRAMES - 1 ? 0 : f + 1;
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(pixels);
    static const char* names[] = {"screen_copy_rect 320x200", "body, transparent put", "body rows, memcpy",
                                  "body, translucent", "shadow, shade", "shadow rows, memcpy"};
    const Block* b = piece == 0 ? s.street : s.sprites[piece >= 4 ? RUNNER_SHADOW_FIRST : 0];
    state.SetLabel(std::string(names[piece]) + " " + std::to_string(b->width) + "x" + std::to_string(b->height) + ", " +
                   world.source());
}
BENCHMARK(BM_frame_piece)->DenseRange(0, 5);

// The translucency build's progress line, as it is drawn 256 times during the build: opaque, colour
// 15 on 0, the built-in font, at (0, 8).
void BM_frame_text_progress(benchmark::State& state) {
    Block* surface = block_new(320, 200);
    if (!surface) {
        state.SkipWithError("out of memory");
        return;
    }
    screen_set(surface);
    text_builtin_font_set(rom_font8x8);
    text_foreground_set(15);
    text_mode_set(TEXT_OPAQUE);
    short colour = 0;
    for (auto _ : state) {
        text_printf(0, 8, nullptr, "Color %03hi", colour);
        colour = static_cast<short>((colour + 1) & 255);
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(block_pixels(surface)[8 * 320 + 9]);
    screen_set_display();
    block_free(surface);
    state.SetLabel("text_printf");
}
BENCHMARK(BM_frame_text_progress);

}  // namespace
