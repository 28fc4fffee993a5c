// Asset files: loading and saving the 320x200 street picture, and loading a 60-sprite file.
// Bytes per second count the picture's (or the sprites') pixels; "file_bytes/s" counts the file.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "assets/pak_file.h"
#include "assets/sprite_file.h"
#include "gfx/block.h"

namespace {

// A name of its own per run, so that two runs at once do not share files.
std::string bench_path(const char* name) {
    static const std::string tag = std::to_string(std::random_device{}());
    return (std::filesystem::temp_directory_path() / ("assets_bench_" + tag + "_" + name)).string();
}

// A street-like picture: each row mixes short runs, stretches of varied pixels and a few longer
// runs (sky, walls), some 150 tokens a row.
Block* street_picture() {
    Block* b = block_new(320, 200);
    uint8_t* p = block_pixels(b);
    uint32_t seed = 2024;
    auto next = [&seed] { return (seed = seed * 1664525u + 1013904223u) >> 8; };
    for (int y = 0; y < 200; ++y) {
        int x = 0;
        while (x < 320) {
            const unsigned kind = next() % 100;
            const int len = kind < 60 ? 2 + int(next() % 2) : kind < 85 ? 2 + int(next() % 4) : 6 + int(next() % 25);
            const uint8_t c = static_cast<uint8_t>(next());
            for (int i = 0; i < len && x < 320; ++i, ++x)
                p[y * 320 + x] = (kind >= 60 && kind < 85) ? static_cast<uint8_t>(c + i * 17) : c;
        }
    }
    return b;
}

void BM_assets_pak_save(benchmark::State& state) {
    Block* picture = street_picture();
    const std::string file = bench_path("save.pak");
    for (auto _ : state)
        benchmark::DoNotOptimize(pak_save(file.c_str(), picture));
    const auto size = std::filesystem::file_size(file);
    state.SetBytesProcessed(int64_t(state.iterations()) * 64000);
    state.counters["file_bytes/s"] = benchmark::Counter(double(size) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["file_bytes"] = double(size);
    std::filesystem::remove(file);
    block_free(picture);
}
BENCHMARK(BM_assets_pak_save);

void BM_assets_pak_load(benchmark::State& state) {
    Block* picture = street_picture();
    const std::string file = bench_path("load.pak");
    if (pak_save(file.c_str(), picture) != 0) {
        state.SkipWithError("cannot write the picture file");
        block_free(picture);
        return;
    }
    const auto size = std::filesystem::file_size(file);
    for (auto _ : state) {
        Block* b = pak_load(file.c_str());
        benchmark::DoNotOptimize(b);
        if (!b) {
            state.SkipWithError("pak_load failed");
            break;
        }
        block_free(b);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * 64000);
    state.counters["file_bytes/s"] = benchmark::Counter(double(size) * double(state.iterations()), benchmark::Counter::kIsRate);
    std::filesystem::remove(file);
    block_free(picture);
}
BENCHMARK(BM_assets_pak_load);

// 30 runner frames of 48x64 and 30 shadow frames of 48x16, as the programs' sprite file holds.
void BM_assets_sprites_load(benchmark::State& state) {
    std::array<Block*, 200> made{};
    int64_t pixels = 0;
    for (int i = 0; i < 60; ++i) {
        const int w = 48, h = i < 30 ? 64 : 16;
        made[size_t(i)] = block_new(w, h);
        for (int k = 0; k < w * h; ++k)
            block_pixels(made[size_t(i)])[k] = static_cast<uint8_t>(k * 7 + i);
        pixels += w * h;
    }
    Palette palette{};
    const std::string file = bench_path("run.spr");
    if (sprites_save(palette, file.c_str(), made, 0, 199) != 0) {
        state.SkipWithError("cannot write the sprite file");
        sprites_free(made, 0, 199);
        return;
    }
    std::array<Block*, 200> slots{};
    for (auto _ : state) {
        if (sprites_load(palette, file.c_str(), slots, 0, 199) != 0) {
            state.SkipWithError("sprites_load failed");
            break;
        }
        benchmark::DoNotOptimize(slots[59]);
        sprites_free(slots, 0, 199);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * pixels);
    std::filesystem::remove(file);
    sprites_free(made, 0, 199);
}
BENCHMARK(BM_assets_sprites_load);

}  // namespace
