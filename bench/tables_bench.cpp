// Colour tables: the shadow table, and the translucency table built fast (one thread, all
// cores) and plainly, all from a realistic palette (16 hue ramps of 16 darker steps, 6-bit).
// The plain build is the reference for the speed-up ratios.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <thread>
#include <vector>

#include "gfx/block.h"
#include "tables/tables.h"

namespace {

Palette ramps_palette() {
    Palette p{};
    for (int h = 0; h < 16; ++h) {
        const double x = h * 6.0 / 16.0;
        const int sextant = static_cast<int>(x);
        const double up = x - sextant, down = 1.0 - up;
        const double hues[6][3] = {{1, up, 0}, {down, 1, 0}, {0, 1, up}, {0, down, 1}, {up, 0, 1}, {1, 0, down}};
        for (int s = 0; s < 16; ++s) {
            const double level = 63.0 * (16 - s) / 16.0;
            for (int a = 0; a < 3; ++a)
                p.bytes[3 * (h * 16 + s) + a] =
                    static_cast<uint8_t>(std::lround(level * (h == 15 ? 1.0 : hues[sextant][a])));
        }
    }
    return p;
}

// The build as plainly as it can be written (a copy of the tests' reference).
void plain_translucency_build(const Palette& palette, uint8_t* table) {
    const uint8_t* p = palette.bytes;
    for (int i = 0; i < 256; ++i) {
        for (int j = 0; j < 256; ++j) {
            int mix[3];
            for (int a = 0; a < 3; ++a)
                mix[a] = static_cast<int>(static_cast<float>(p[3 * j + a] * 0.5f) + static_cast<float>(p[3 * i + a] * 0.5f));
            int best = 655350;
            int choice = 0;
            for (int k = 0; k < 256; ++k) {
                const int dr = 30 * std::abs(p[3 * k] - mix[0]);
                const int dg = 59 * std::abs(p[3 * k + 1] - mix[1]);
                const int db = 11 * std::abs(p[3 * k + 2] - mix[2]);
                const int distance = static_cast<int>(std::sqrt(static_cast<double>(dr * dr + dg * dg + db * db)));
                if (distance < best) {
                    best = distance;
                    choice = k;
                }
            }
            table[i * 256 + j] = static_cast<uint8_t>(choice);
        }
    }
}

int all_cores() {
    const unsigned n = std::thread::hardware_concurrency();
    return n == 0 ? 1 : static_cast<int>(n);
}

void BM_tables_shadow_table_build(benchmark::State& state) {
    const Palette p = ramps_palette();
    uint8_t table[256];
    for (auto _ : state) {
        shadow_table_build(p, table);
        benchmark::DoNotOptimize(table);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_tables_shadow_table_build);

// The table alone; argument: threads.
void BM_tables_translucency_fast(benchmark::State& state) {
    const Palette p = ramps_palette();
    std::vector<uint8_t> table(TRANSLUCENCY_TABLE_SIZE);
    const int threads = static_cast<int>(state.range(0));
    for (auto _ : state) {
        translucency_table_compute(p, table.data(), threads);
        benchmark::DoNotOptimize(table.data());
        benchmark::ClobberMemory();
    }
    state.counters["threads"] = threads;
}
BENCHMARK(BM_tables_translucency_fast)->Arg(1)->Arg(all_cores())->Unit(benchmark::kMicrosecond)->UseRealTime();

// The whole entry point, progress text included, drawn into an off-screen block.
void BM_tables_translucency_build_with_text(benchmark::State& state) {
    const Palette p = ramps_palette();
    std::vector<uint8_t> table(TRANSLUCENCY_TABLE_SIZE);
    Block* surface = block_new(320, 200);
    screen_set(surface);
    const int threads = static_cast<int>(state.range(0));
    for (auto _ : state) {
        translucency_table_build_threads(p, table.data(), threads);
        benchmark::DoNotOptimize(table.data());
        benchmark::ClobberMemory();
    }
    screen_set_display();
    block_free(surface);
    state.counters["threads"] = threads;
}
BENCHMARK(BM_tables_translucency_build_with_text)->Arg(1)->Arg(all_cores())->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_tables_translucency_plain(benchmark::State& state) {
    const Palette p = ramps_palette();
    std::vector<uint8_t> table(TRANSLUCENCY_TABLE_SIZE);
    for (auto _ : state) {
        plain_translucency_build(p, table.data());
        benchmark::DoNotOptimize(table.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_tables_translucency_plain)->Unit(benchmark::kMillisecond);

}  // namespace
