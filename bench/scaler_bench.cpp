// The window's scaler at the sizes a person sees: 960x720 (three columns a pixel), the 4:3 picture of a
// 1920x1080 screen (a column map) and 1600x1200 (five by six). Bytes are the window pixels written; the
// memcpy of the same bytes is the floor.
//
// The Window cases are the real situation: the window's framebuffer is written once a picture and read by
// the X server afterwards, so it is not in this core's cache when the next picture comes. Each iteration
// draws into the next of enough window-sized surfaces to pass the last-level cache several times over.
// 1440x1080 sits in a 1920-pixel surface 240 pixels in, as it does full screen. Whole draws every row;
// Changed draws each surface's next picture over the one it shows: the pictures are consecutive frames of
// streettimed (program:0) or streetsync (program:1) composed on the benchmarks' scene (bench_scene.h;
// STREET_BENCH_ASSETS names the generated assets, as bench/report does), forth and back.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "bench/bench_scene.h"
#include "demo/scene.h"
#include "gfx/block.h"
#include "machine/sdl/scaler.h"

namespace {

struct Target {
    std::vector<uint8_t> pixels = std::vector<uint8_t>(64000);
    std::vector<uint32_t> colours = std::vector<uint32_t>(256);
    std::vector<uint32_t> out;
    Target(int w, int h) : out(static_cast<size_t>(w) * h) {
        for (int i = 0; i < 64000; ++i) pixels[i] = static_cast<uint8_t>(i * 7 + (i >> 9));
        for (uint32_t i = 0; i < 256; ++i) colours[i] = 0xFF000000u | (i << 16) | (i << 8) | (255 - i);
    }
};

void BM_ScalerDraw(benchmark::State& state) {
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    Target t(w, h);
    ScalerPlan plan;
    scaler_plan(plan, w, h);
    for (auto _ : state) {
        scaler_draw(plan, t.pixels.data(), t.colours.data(), t.out.data(), static_cast<ptrdiff_t>(w) * 4);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(w) * h * 4);
}
BENCHMARK(BM_ScalerDraw)->Args({960, 720})->Args({1440, 1080})->Args({1600, 1200})->Args({320, 200});

// Consecutive frames of `program` as its loop composes them; empty when the scene could not be had.
std::vector<std::vector<uint8_t>> program_pictures(Program program, int count, benchmark::State& state) {
    bench_scene::World world(program);
    if (!world.ready(state)) return {};
    std::vector<std::vector<uint8_t>> pictures;
    for (int i = 0; i < count; ++i) {
        screen_set(scene().offscreen);
        street_scroll();
        runner_draw();
        const uint8_t* p = block_pixels(scene().offscreen);
        pictures.emplace_back(p, p + 64000);
    }
    return pictures;
}

// Surfaces of surface_w x h pixels (a 1080-row picture in a 1920-pixel full screen, else the window),
// each showing its own place in the pictures, which it goes through forth and back.
struct Window {
    int w, h, surface_w, x;
    std::vector<std::vector<uint32_t>> surfaces;
    std::vector<size_t> steps;  // each surface's place: it shows picture at(steps[s])
    std::vector<std::vector<uint8_t>> pictures;
    std::vector<uint32_t> colours = std::vector<uint32_t>(256);
    ScalerPlan plan;

    // `count` surfaces, or with 0 enough of them to pass the last-level cache several times over.
    Window(int w_, int h_, std::vector<std::vector<uint8_t>> pictures_, size_t count = 0)
        : w(w_), h(h_), surface_w(h_ == 1080 ? 1920 : w_), x((surface_w - w_) / 2), pictures(std::move(pictures_)) {
        const size_t bytes = static_cast<size_t>(surface_w) * h * 4;
        if (count == 0) count = std::max<size_t>(4, (128u << 20) / bytes);
        surfaces.assign(count, std::vector<uint32_t>(static_cast<size_t>(surface_w) * h, 0));
        steps.assign(count, 0);
        for (uint32_t i = 0; i < 256; ++i) colours[i] = 0xFF000000u | (i << 16) | (i << 8) | (255 - i);
        scaler_plan(plan, w, h);
        // Surface s starts at its own place, so that the surfaces do not all show the same turn.
        for (size_t s = 0; s < count; ++s) {
            steps[s] = s;
            scaler_draw(plan, picture(s), colours.data(), at(s), pitch());
        }
    }
    const uint8_t* picture(size_t step) const {
        const size_t n = pictures.size(), period = n > 1 ? 2 * n - 2 : 1;
        const size_t k = step % period;
        return pictures[k < n ? k : period - k].data();
    }
    uint32_t* at(size_t s) { return surfaces[s].data() + x; }
    ptrdiff_t pitch() const { return static_cast<ptrdiff_t>(surface_w) * 4; }
    // Draws surface s's next picture, whole or over the one it shows.
    ScalerRows next(size_t s, bool changed) {
        const uint8_t* shown = picture(steps[s]);
        const uint8_t* now = picture(++steps[s]);
        if (changed) return scaler_draw_changed(plan, now, shown, colours.data(), at(s), pitch());
        scaler_draw(plan, now, colours.data(), at(s), pitch());
        return {0, h};
    }
};

Program program_of(int64_t arg) { return arg == 0 ? Program::timed : Program::sync; }

void BM_ScalerWindowWhole(benchmark::State& state) {
    auto pictures = program_pictures(Program::timed, 2, state);
    if (pictures.empty()) return;
    Window win(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), std::move(pictures));
    win.plan.vectors = win.plan.vectors && state.range(2) != 0;
    size_t i = 0;
    for (auto _ : state) {
        win.next(i++ % win.surfaces.size(), false);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(win.w) * win.h * 4);
}
// vectors:0 is the scalar path a build without SSE2 runs.
BENCHMARK(BM_ScalerWindowWhole)->ArgNames({"w", "h", "vectors"})->Args({960, 720, 1})->Args({1440, 1080, 1})
    ->Args({960, 720, 0})->Args({1440, 1080, 0});

void BM_ScalerWindowChanged(benchmark::State& state) {
    auto pictures = program_pictures(program_of(state.range(2)), 64, state);
    if (pictures.empty()) return;
    Window win(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), std::move(pictures));
    size_t i = 0;
    int64_t rows = 0;
    for (auto _ : state) {
        const ScalerRows r = win.next(i++ % win.surfaces.size(), true);
        rows += r.end - r.first;
        benchmark::ClobberMemory();
    }
    state.counters["rows"] = benchmark::Counter(static_cast<double>(rows), benchmark::Counter::kAvgIterations);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(win.w) * win.h * 4);
}
BENCHMARK(BM_ScalerWindowChanged)->ArgNames({"w", "h", "program"})->Args({960, 720, 0})->Args({1440, 1080, 0})
    ->Args({960, 720, 1})->Args({1440, 1080, 1});

// One surface, as a window has, read by another thread after each draw as the X server reads the
// window's shared memory; only the draw is timed. Its lines are then in the other core's cache. `read_ns`
// is the reader's time a picture: what the draw's way of writing costs the X server.
void BM_ScalerWindowRead(benchmark::State& state) {
    auto pictures = program_pictures(Program::timed, 64, state);
    if (pictures.empty()) return;
    Window win(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), std::move(pictures), 1);
    const bool changed = state.range(2) != 0;
    std::mutex lock;
    std::condition_variable wake;
    int asked = 0, done = 0;
    bool stop = false;
    std::atomic<uint64_t> sum{0};
    std::chrono::steady_clock::duration reading{};
    std::thread reader([&] {
        std::unique_lock<std::mutex> l(lock);
        for (;;) {
            wake.wait(l, [&] { return stop || asked > done; });
            if (stop) return;
            const auto t0 = std::chrono::steady_clock::now();
            uint64_t s = 0;
            for (uint32_t v : win.surfaces[0]) s += v;
            sum += s;
            reading += std::chrono::steady_clock::now() - t0;
            ++done;
            wake.notify_all();
        }
    });
    auto read = [&] {
        std::unique_lock<std::mutex> l(lock);
        ++asked;
        wake.notify_all();
        wake.wait(l, [&] { return done == asked; });
    };
    read();
    reading = {};
    for (auto _ : state) {
        win.next(0, changed);
        benchmark::ClobberMemory();
        state.PauseTiming();
        read();
        state.ResumeTiming();
    }
    {
        std::lock_guard<std::mutex> l(lock);
        stop = true;
    }
    wake.notify_all();
    reader.join();
    benchmark::DoNotOptimize(sum.load());
    state.counters["read_ns"] =
        static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(reading).count()) /
        static_cast<double>(std::max<benchmark::IterationCount>(1, state.iterations()));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(win.w) * win.h * 4);
}
BENCHMARK(BM_ScalerWindowRead)->ArgNames({"w", "h", "changed"})->Args({960, 720, 0})->Args({960, 720, 1})
    ->Args({1440, 1080, 0})->Args({1440, 1080, 1})->Args({320, 200, 0})->Args({640, 400, 0});

void BM_ScalerMemcpyFloor(benchmark::State& state) {
    const size_t bytes = static_cast<size_t>(state.range(0)) * state.range(1) * 4;
    std::vector<uint8_t> a(bytes, 1), b(bytes);
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), bytes);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes));
}
BENCHMARK(BM_ScalerMemcpyFloor)->Args({960, 720})->Args({1440, 1080})->Args({1600, 1200});

}  // namespace
