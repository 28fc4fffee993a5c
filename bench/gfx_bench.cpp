// Graphics core: the frame copy against a plain memcpy, and each drawing mode at natural size and
// stretched. Pixels per second are the pixels of the block (or of the destination rectangle).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "bench/bench_scene.h"
#include "gfx/blit.h"
#include "gfx/block.h"
#include "gfx/remap.h"

namespace {

struct BlockDeleter {
    void operator()(Block* b) const { block_free(b); }
};
using BlockPtr = std::unique_ptr<Block, BlockDeleter>;

// A sprite-like block: the scene's oval figure (bench_scene.h), or with `holes` false a block with no
// transparent pixel.
BlockPtr bench_block(int w, int h, bool holes) { return BlockPtr(bench_scene::made_sprite(w, h, 0, holes)); }

struct BenchWorld {
    std::vector<uint8_t> display = std::vector<uint8_t>(64000);
    std::vector<uint8_t> table = std::vector<uint8_t>(65536);
    BenchWorld() {
        for (size_t i = 0; i < display.size(); ++i) display[i] = static_cast<uint8_t>(i * 13);
        for (size_t i = 0; i < table.size(); ++i) table[i] = static_cast<uint8_t>((i >> 8) / 2 + (i & 255) / 2);
        screen_display_attach(display.data());
        screen_display_size_set(320, 200);
        screen_set_display();
    }
};

BenchWorld& world() {
    static BenchWorld w;
    // Other benchmarks attach displays of their own (and free them): draw into ours every time.
    screen_display_attach(w.display.data());
    screen_display_size_set(320, 200);
    screen_set_display();
    return w;
}

const char* mode_name(int mode) {
    static const char* names[] = {"remap", "remap_masked", "shade", "translucent", "silhouette"};
    return names[mode];
}

void BM_gfx_memcpy_64000(benchmark::State& state) {
    std::vector<uint8_t> src(64000, 7), dst(64000);
    size_t n = 64000;
    for (auto _ : state) {
        benchmark::DoNotOptimize(n);  // a runtime size, as the put uses
        std::memcpy(dst.data(), src.data(), n);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 64000);
}
BENCHMARK(BM_gfx_memcpy_64000);

void BM_gfx_block_put_opaque_320x200(benchmark::State& state) {
    world();
    BlockPtr frame = bench_block(320, 200, false);
    for (auto _ : state) {
        block_put(0, 0, frame.get(), 0);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 64000);
}
BENCHMARK(BM_gfx_block_put_opaque_320x200);

void BM_gfx_block_put_transparent_48x112(benchmark::State& state) {
    world();
    BlockPtr sprite = bench_block(48, 112, true);
    for (auto _ : state) {
        block_put(120, 50, sprite.get(), 1);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 48 * 112);
}
BENCHMARK(BM_gfx_block_put_transparent_48x112);

void BM_gfx_remap(benchmark::State& state) {
    BenchWorld& w = world();
    const int mode = static_cast<int>(state.range(0));
    const int bw = static_cast<int>(state.range(1)), bh = static_cast<int>(state.range(2));
    BlockPtr b = bench_block(bw, bh, bw != 320);
    const int x = bw == 320 ? 0 : 120, y = bw == 320 ? 0 : 50;
    for (auto _ : state) {
        block_put_remap(static_cast<int16_t>(x), static_cast<int16_t>(y), b.get(), w.table.data(),
                        static_cast<DrawMode>(mode));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * bw * bh);
    state.SetLabel(mode_name(mode));
}
BENCHMARK(BM_gfx_remap)->ArgsProduct({{0, 1, 2, 3, 4}, {48}, {112}})->ArgsProduct({{0, 1, 2, 3, 4}, {320}, {200}});

// Stretches a block of range(1) x range(2) over the rectangle (0, 0)..(range(3)-1, range(4)-1).
void BM_gfx_scaled_remap(benchmark::State& state) {
    BenchWorld& w = world();
    const int mode = static_cast<int>(state.range(0));
    const int bw = static_cast<int>(state.range(1)), bh = static_cast<int>(state.range(2));
    const int dw = static_cast<int>(state.range(3)), dh = static_cast<int>(state.range(4));
    BlockPtr b = bench_block(bw, bh, true);
    for (auto _ : state) {
        block_put_scaled_remap(0, 0, static_cast<int16_t>(dw - 1), static_cast<int16_t>(dh - 1), b.get(),
                               w.table.data(), static_cast<DrawMode>(mode));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * dw * dh);
    state.SetLabel(mode_name(mode));
}
BENCHMARK(BM_gfx_scaled_remap)
    ->ArgsProduct({{0, 1, 2, 3, 4}, {48}, {112}, {320}, {200}})
    ->ArgsProduct({{0, 1, 2, 3, 4}, {320}, {200}, {48}, {112}});

}  // namespace
