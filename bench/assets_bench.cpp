// Asset files: loading and saving the 320x200 street picture, and loading a 60-sprite file.
// Bytes per second count the picture's (or the sprites') pixels; "file_bytes/s" counts the file.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <cstdio>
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

// A street-like picture: each row is mostly short runs (pairs, and lone pixels in front of pairs),
// with some stretches of varied pixels and a few longer runs (sky, walls): about 150 tokens a row.
Block* street_picture() {
    Block* b = block_new(320, 200);
    uint8_t* p = block_pixels(b);
    uint32_t seed = 2024;
    auto next = [&seed] { return (seed = seed * 1664525u + 1013904223u) >> 8; };
    for (int y = 0; y < 200; ++y) {
        uint8_t* row = p + y * 320;
        int x = 0;
        auto put = [&](uint8_t c, int n) {
            for (int i = 0; i < n && x < 320; ++i)
                row[x++] = c;
        };
        uint8_t last = 0;
        while (x < 320) {
            uint8_t c = static_cast<uint8_t>(next());
            if (c == last)
                ++c;  // a new segment never continues the one before
            const unsigned kind = next() % 100;
            if (kind < 40) {
                put(c, 2);
            } else if (kind < 85) {
                put(c, 1);
                put(static_cast<uint8_t>(c + 1), 2);
                c = static_cast<uint8_t>(c + 1);
            } else if (kind < 95) {
                const int n = 3 + int(next() % 4);
                for (int i = 0; i < n; ++i)
                    put(c = static_cast<uint8_t>(c + 37), 1);
            } else {
                put(c, 4 + int(next() % 9));
            }
            last = c;
        }
    }
    return b;
}

// Tokens in a picture file's stream, up to the end token.
double tokens_in(const std::string& file) {
    FILE* f = std::fopen(file.c_str(), "rb");
    if (!f)
        return 0;
    std::fseek(f, 4, SEEK_SET);
    double tokens = 0;
    for (;;) {
        const int a = std::getc(f), b = std::getc(f);
        if (a == EOF || b == EOF || (a == 0 && b == 1))
            break;
        ++tokens;
        if (a == 0)
            std::fseek(f, b, SEEK_CUR);
    }
    std::fclose(f);
    return tokens;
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
    state.counters["tokens_per_row"] = tokens_in(file) / 200;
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
        made[size_t(i)] = block_new(int16_t(w), int16_t(h));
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
