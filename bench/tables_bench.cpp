// Colour tables: the shadow table, and the translucency table built fast and plainly, all from a
// realistic palette (16 hue ramps of 16 darker steps, 6-bit).
// The plain build is the reference for the speed-up ratios.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench/bench_scene.h"
#include "gfx/block.h"
#include "tables/tables.h"
#include "fixtures/palettes.h"  // the plain build, the tests' reference

namespace {

// The programs' kind of palette, as bench_scene.h makes it for every benchmark.
Palette ramps_palette() { return bench_scene::ramps_palette(); }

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

// The table alone.
void BM_tables_translucency_fast(benchmark::State& state) {
    const Palette p = ramps_palette();
    std::vector<uint8_t> table(TRANSLUCENCY_TABLE_SIZE);
    for (auto _ : state) {
        translucency_table_compute(p, table.data());
        benchmark::DoNotOptimize(table.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_tables_translucency_fast)->Unit(benchmark::kMicrosecond);

// The whole entry point, progress text included, drawn into an off-screen block.
void BM_tables_translucency_build_with_text(benchmark::State& state) {
    const Palette p = ramps_palette();
    std::vector<uint8_t> table(TRANSLUCENCY_TABLE_SIZE);
    Block* surface = block_new(320, 200);
    screen_set(surface);
    for (auto _ : state) {
        translucency_table_build(p, table.data());
        benchmark::DoNotOptimize(table.data());
        benchmark::ClobberMemory();
    }
    screen_set_display();
    block_free(surface);
}
BENCHMARK(BM_tables_translucency_build_with_text)->Unit(benchmark::kMicrosecond);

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
