// The demo's frame: the street scroll, the runner, the streetmodes showcase and the whole composed
// frame with its copy to the display. Sizes are those of the generated assets (56x112 body, 56x14
// shadow); the scene is built in memory, no files.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench/bench_scene.h"
#include "demo/scene.h"
#include "gfx/blit.h"
#include "gfx/block.h"
#include "hw/mouse.h"

namespace {

struct BenchScene {
    std::vector<uint8_t> display = std::vector<uint8_t>(64000);
    std::vector<uint8_t> trans = std::vector<uint8_t>(65536);

    BenchScene(Program program) {
        scene_reset();
        SceneState& s = scene();
        s.program = program;
        s.offscreen = block_new(320, 200);
        s.street = block_new(320, 200);
        uint8_t* p = block_pixels(s.street);
        for (int i = 0; i < 64000; ++i) p[i] = static_cast<uint8_t>(i * 7 + i / 320);
        for (int f = 0; f < 30; ++f) {
            s.sprites[f] = bench_scene::made_sprite(56, 112, f);
            s.sprites[f + 30] = bench_scene::made_sprite(56, 14, f);
        }
        for (int c = 0; c < 256; ++c) s.shadow_table[c] = static_cast<uint8_t>(c / 2);
        for (size_t i = 0; i < trans.size(); ++i) trans[i] = static_cast<uint8_t>((i >> 8) / 2 + (i & 255) / 2);
        s.trans_table = trans.data();
        scroll_init();
        s.runner_x = RUNNER_X;
        s.runner_y = RUNNER_Y;
        screen_display_attach(display.data());
        screen_display_size_set(320, 200);
    }
    ~BenchScene() {
        screen_set_display();
        scene().trans_table = nullptr;  // ours
        scene_teardown();
    }
};

void BM_StreetScroll(benchmark::State& state) {
    BenchScene world(Program::timed);
    screen_set(scene().offscreen);
    for (auto _ : state) {
        street_scroll();
        benchmark::DoNotOptimize(block_pixels(scene().offscreen)[64000 - 1]);
    }
    state.SetItemsProcessed(state.iterations() * 64000);  // pixels composed
}
BENCHMARK(BM_StreetScroll);

void BM_RunnerDraw(benchmark::State& state) {
    BenchScene world(Program::timed);
    screen_set(scene().offscreen);
    for (auto _ : state) {
        runner_draw();
        benchmark::DoNotOptimize(block_pixels(scene().offscreen)[50 * 320 + 150]);
    }
}
BENCHMARK(BM_RunnerDraw);

// The showcase stretched over the whole screen (the mouse at the far corner), per mode.
void BM_ShowcaseFullScreen(benchmark::State& state) {
    BenchScene world(Program::modes);
    scene().mode = static_cast<int32_t>(state.range(0));
    mouse_state().x.store(319);
    mouse_state().y.store(199);
    screen_set(scene().offscreen);
    for (auto _ : state) {
        showcase_draw();
        benchmark::DoNotOptimize(block_pixels(scene().offscreen)[100 * 320 + 160]);
    }
    state.SetItemsProcessed(state.iterations() * 64000);
}
BENCHMARK(BM_ShowcaseFullScreen)->DenseRange(0, 4);

// One composed frame as the frame loop makes it: scroll, runner (with the showcase in streetmodes),
// then the whole frame copied to the display.
void BM_ComposedFrame(benchmark::State& state) {
    const Program program = state.range(0) == 0 ? Program::timed : Program::modes;
    BenchScene world(program);
    scene().mode = 3;
    mouse_state().x.store(200);
    mouse_state().y.store(150);
    for (auto _ : state) {
        screen_set(scene().offscreen);
        street_scroll();
        runner_draw();
        screen_set_display();
        block_put(0, 0, scene().offscreen, 0);
        benchmark::DoNotOptimize(world.display[32000]);
    }
    state.SetLabel(program == Program::timed ? "streettimed" : "streetmodes, translucent showcase to (200,150)");
}
BENCHMARK(BM_ComposedFrame)->Arg(0)->Arg(1);

}  // namespace
