// Soak: each program runs 100 000 frames on the headless machine; streetmodes gets random keys (never an
// exit key) and random mouse motion, streettimed random pacing, all from a seeded generator. Memory
// stays flat (resident pages from /proc/self/statm after a warm-up and at the end) and the frames are
// the same for the same seed (a hash of every frame, over two shorter runs). A sanitizer build runs a
// shorter soak (20 000 frames), to keep the sanitizer tree quick.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>

#include "demo/scene.h"
#include "gfx/block.h"
#include "machine/machine.h"
#include "tests/reliability/reliability_util.h"

using namespace reliability;

namespace {

#if defined(STREET_SANITIZED)
constexpr int SOAK_FRAMES = 20000;
#else
constexpr int SOAK_FRAMES = 100000;
#endif
constexpr int WARM_UP_FRAMES = 1000;
constexpr long RSS_GROWTH_PAGES = 64;  // 256 KiB with 4 KiB pages

long resident_pages() {
    long size = 0, resident = 0;
    FILE* f = std::fopen("/proc/self/statm", "r");
    if (!f) return -1;
    const int got = std::fscanf(f, "%ld %ld", &size, &resident);
    std::fclose(f);
    return got == 2 ? resident : -1;
}

// FNV-1a over 8-byte words (the frame is 64000 bytes, a multiple of 8).
uint64_t frame_hash(uint64_t h, const uint8_t* p) {
    for (size_t i = 0; i < 64000; i += 8) {
        uint64_t w;
        std::memcpy(&w, p + i, 8);
        h = (h ^ w) * 0x100000001B3ull;
        h ^= h >> 29;
    }
    return h;
}

struct Soak {
    Run run;
    uint64_t hash = 0xCBF29CE484222325ull;
    long rss_warm = -1, rss_end = -1;
    int keys = 0, moves = 0;
};

// Random input for the program's kind; with `hash`, every composed frame goes into the hash.
Soak soak(void (*entry)(), int frames, uint32_t seed, bool hash) {
    Soak s;
    std::mt19937 rng(seed);
    RunOptions options;
    options.frames = frames;
    options.mouse = entry == streetmodes;
    if (entry == streettimed) options.ticks_at = [&rng](int) { return int(rng() % 8) + 1; };
    options.on_key_test = [&](int, int frame) {
        if (entry == streetmodes) {
            if (rng() % 16 == 0) {
                uint8_t key;
                do key = uint8_t(rng()); while (key == 27 || key == 'q' || key == 'Q');
                machine_key_push(key);
                ++s.keys;
            }
            if (rng() % 4 == 0) {
                machine_mouse_event(int(rng() % 8), int(rng() % 640), int(rng() % 200));
                ++s.moves;
            }
        }
        if (frame == 0) return;
        if (hash) s.hash = frame_hash(s.hash, screen_display_memory());
        if (frame == WARM_UP_FRAMES) s.rss_warm = resident_pages();
        if (frame == frames) s.rss_end = resident_pages();
    };
    s.run = run_program(entry, options);
    return s;
}

struct Program {
    void (*entry)();
    const char* name;
};

class SoakTest : public ::testing::TestWithParam<Program> {};

TEST_P(SoakTest, RunsItsFramesWithFlatMemory) {
    const Program p = GetParam();
    const TempDir dir(std::string("soak_") + p.name);
    write_assets();
    const Soak s = soak(p.entry, SOAK_FRAMES, 20261222, false);
    EXPECT_EQ(s.run.status, 0);
    EXPECT_EQ(s.run.frames, SOAK_FRAMES);
    EXPECT_EQ(s.run.err, "");
    EXPECT_EQ(s.run.video_mode, 3);
    if (p.entry == streetmodes) {
        EXPECT_GT(s.keys, SOAK_FRAMES / 32);  // the input really went in
        EXPECT_GT(s.moves, SOAK_FRAMES / 8);
    }
    std::printf("%s: %d frames, resident pages after %d frames %ld, at the end %ld\n", p.name, s.run.frames,
                WARM_UP_FRAMES, s.rss_warm, s.rss_end);
    ASSERT_GT(s.rss_warm, 0);
    ASSERT_GT(s.rss_end, 0);
    EXPECT_LE(s.rss_end - s.rss_warm, RSS_GROWTH_PAGES)
        << "resident pages after " << WARM_UP_FRAMES << " frames: " << s.rss_warm << ", at the end: " << s.rss_end;
}

TEST_P(SoakTest, SameSeedSameFrames) {
    const Program p = GetParam();
    const TempDir dir(std::string("soak_same_") + p.name);
    write_assets();
    const Soak a = soak(p.entry, 3000, 7, true), b = soak(p.entry, 3000, 7, true);
    ASSERT_EQ(a.run.frames, 3000);
    ASSERT_EQ(b.run.frames, 3000);
    EXPECT_EQ(a.hash, b.hash);
    if (p.entry != streetsync) {
        // The seed reaches the frames (keys and mouse, or pacing): another seed shows other frames.
        const Soak c = soak(p.entry, 3000, 8, true);
        EXPECT_NE(a.hash, c.hash);
    }
}

INSTANTIATE_TEST_SUITE_P(Programs, SoakTest,
                         ::testing::Values(Program{streetmodes, "streetmodes"}, Program{streettimed, "streettimed"},
                                           Program{streetsync, "streetsync"}),
                         [](const ::testing::TestParamInfo<Program>& info) { return std::string(info.param.name); });

}  // namespace
