// The window's scaler at the sizes a person sees: 960x720 (three columns a pixel), the 4:3 picture of a
// 1920x1080 screen (a column map) and 1600x1200 (five by six). Bytes are the window pixels written; the
// memcpy of the same bytes is the floor.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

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
