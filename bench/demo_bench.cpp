// The demo's frame: the street scroll, the runner, the streetmodes showcase and the whole composed
// frame with its copy to the display, on the benchmarks' one scene (bench_scene.h: the generated
// assets, or a scene of the same sizes made in memory).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench/bench_scene.h"
#include "demo/scene.h"
#include "gfx/blit.h"
#include "gfx/block.h"
#include "hw/mouse.h"

namespace {

void BM_StreetScroll(benchmark::State& state) {
    bench_scene::World world(Program::timed);
    if (!world.ready(state)) return;
    screen_set(scene().offscreen);
    for (auto _ : state) {
        street_scroll();
        benchmark::DoNotOptimize(block_pixels(scene().offscreen)[64000 - 1]);
    }
    state.SetItemsProcessed(state.iterations() * 64000);  // pixels composed
}
BENCHMARK(BM_StreetScroll);

void BM_RunnerDraw(benchmark::State& state) {
    bench_scene::World world(Program::timed);
    if (!world.ready(state)) return;
    screen_set(scene().offscreen);
    for (auto _ : state) {
        runner_draw();
        benchmark::DoNotOptimize(block_pixels(scene().offscreen)[50 * 320 + 150]);
    }
}
BENCHMARK(BM_RunnerDraw);

// The showcase stretched over the whole screen (the mouse at the far corner), per mode.
void BM_ShowcaseFullScreen(benchmark::State& state) {
    bench_scene::World world(Program::modes);
    if (!world.ready(state)) return;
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
    bench_scene::World world(program);
    if (!world.ready(state)) return;
    scene().mode = 3;
    mouse_state().x.store(200);
    mouse_state().y.store(150);
    for (auto _ : state) {
        screen_set(scene().offscreen);
        street_scroll();
        runner_draw();
        screen_set_display();
        block_put(0, 0, scene().offscreen, 0);
        benchmark::DoNotOptimize(world.display()[32000]);
    }
    state.SetLabel(program == Program::timed ? "streettimed" : "streetmodes, translucent showcase to (200,150)");
}
BENCHMARK(BM_ComposedFrame)->Arg(0)->Arg(1);

}  // namespace
