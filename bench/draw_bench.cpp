// Drawing primitives against memset of the same bytes: a full-screen rect_fill, 320-pixel lines, and a
// disc against the rect_fill of its own area. bench/report holds the goals.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "gfx/block.h"
#include "gfx/draw.h"

namespace {

struct BlockDeleter {
    void operator()(Block* b) const { block_free(b); }
};
using BlockPtr = std::unique_ptr<Block, BlockDeleter>;

// A 320x200 display of our own, or a taller block for the disc of radius 100 (201 rows).
struct DrawWorld {
    std::vector<uint8_t> display = std::vector<uint8_t>(64000, 3);
    std::vector<uint8_t> mix = std::vector<uint8_t>(65536);
    BlockPtr tall{block_new(320, 240)};
    DrawWorld() {
        for (size_t i = 0; i < mix.size(); ++i) mix[i] = static_cast<uint8_t>((i >> 8) / 2 + (i & 255) / 2);
    }
};

DrawWorld& world_display() {
    static DrawWorld w;
    // Other benchmarks attach displays of their own: draw into ours every time.
    screen_display_attach(w.display.data());
    screen_display_size_set(320, 200);
    screen_set_display();
    draw_mode_plain();
    draw_color_set(7);
    return w;
}

DrawWorld& world_tall() {
    DrawWorld& w = world_display();
    screen_set(w.tall.get());
    return w;
}

// The pixels of the disc of radius r: the area its rect_fill comparison fills.
int64_t disc_area(int r) {
    int64_t n = 0;
    for (int y = -r; y <= r; ++y)
        for (int x = -r; x <= r; ++x) n += x * x + y * y <= r * r + r;
    return n;
}

void BM_base_memset(benchmark::State& state) {
    size_t n = static_cast<size_t>(state.range(0));
    std::vector<uint8_t> dst(n);
    for (auto _ : state) {
        benchmark::DoNotOptimize(n);  // a runtime size, as the primitives have
        std::memset(dst.data(), 7, n);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(n));
}
BENCHMARK(BM_base_memset)->Arg(320)->Arg(64000);

void BM_draw_rect_fill_full(benchmark::State& state) {
    world_display();
    for (auto _ : state) {
        rect_fill(0, 0, 319, 199);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 64000);
}
BENCHMARK(BM_draw_rect_fill_full);

// Lines of 320 pixels: 0 horizontal, 1 corner to corner (320 columns, 200 rows), 2 a steep one of 200
// rows, 3 horizontal through the translucent mode.
void BM_draw_line(benchmark::State& state) {
    DrawWorld& w = world_display();
    const int kind = static_cast<int>(state.range(0));
    if (kind == 3) draw_mode_set(w.mix.data(), DRAW_TRANSLUCENT);
    for (auto _ : state) {
        switch (kind) {
        case 1: line_draw(0, 0, 319, 199); break;
        case 2: line_draw(150, 0, 190, 199); break;
        default: line_draw(0, 100, 319, 100); break;
        }
        benchmark::ClobberMemory();
    }
    draw_mode_plain();
    static const char* labels[] = {"horizontal", "corner to corner", "steep", "horizontal, translucent"};
    state.SetLabel(labels[kind]);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * (kind == 2 ? 200 : 320));
}
BENCHMARK(BM_draw_line)->DenseRange(0, 3);

void BM_draw_disc_fill(benchmark::State& state) {
    world_tall();
    const auto r = static_cast<int16_t>(state.range(0));
    for (auto _ : state) {
        disc_fill(160, 120, r);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * disc_area(r));
}
BENCHMARK(BM_draw_disc_fill)->Arg(100);

// A rectangle of the disc's height (2r + 1 rows) and its pixel count.
void BM_draw_rect_fill_area(benchmark::State& state) {
    world_tall();
    const int r = static_cast<int>(state.range(0));
    const int64_t area = disc_area(r);
    const int rows = 2 * r + 1, cols = static_cast<int>(area / rows);
    for (auto _ : state) {
        rect_fill(0, 0, static_cast<int16_t>(cols - 1), static_cast<int16_t>(rows - 1));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * rows * cols);
}
BENCHMARK(BM_draw_rect_fill_area)->Arg(100);

void BM_draw_circle(benchmark::State& state) {
    world_tall();
    const auto r = static_cast<int16_t>(state.range(0));
    for (auto _ : state) {
        circle_draw(160, 120, r);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_draw_circle)->Arg(100);

void BM_draw_rect_draw_full(benchmark::State& state) {
    world_display();
    for (auto _ : state) {
        rect_draw(0, 0, 319, 199);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_draw_rect_draw_full);

// The whole screen as one region, 64000 pixels: marking it, then filling its runs.
void BM_draw_flood_fill_full(benchmark::State& state) {
    DrawWorld& w = world_display();
    std::fill(w.display.begin(), w.display.end(), 2);
    uint8_t colour = 1;
    for (auto _ : state) {
        draw_color_set(colour);
        flood_fill(160, 100);
        colour = static_cast<uint8_t>(colour == 1 ? 2 : 1);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 64000);
}
BENCHMARK(BM_draw_flood_fill_full);

void BM_draw_rect_fill_translucent_full(benchmark::State& state) {
    DrawWorld& w = world_display();
    draw_mode_set(w.mix.data(), DRAW_TRANSLUCENT);
    for (auto _ : state) {
        rect_fill(0, 0, 319, 199);
        benchmark::ClobberMemory();
    }
    draw_mode_plain();
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 64000);
}
BENCHMARK(BM_draw_rect_fill_translucent_full);

}  // namespace
