// The scroll's start values and the composition of the three bands.
#include <gtest/gtest.h>

#include <vector>

#include "demo/scene.h"
#include "gfx/block.h"

namespace {

// A street in which neighbouring columns and rows differ, so a shift by one shows.
uint8_t street_pixel(int x, int y) { return uint8_t((x * x * 3 + x * 5 + y * 11 + 1) & 0xFF); }

class Scroll : public ::testing::Test {
protected:
    void SetUp() override {
        scene_reset();
        SceneState& s = scene();
        s.street = block_new(320, 200);
        s.offscreen = block_new(320, 200);
        ASSERT_TRUE(s.street && s.offscreen);
        uint8_t* p = block_pixels(s.street);
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 320; ++x) p[y * 320 + x] = street_pixel(x, y);
        screen_set(s.offscreen);
        scroll_init();
    }
    void TearDown() override {
        screen_set_display();
        scene_teardown();
    }
    static uint8_t frame(int x, int y) { return block_pixels(scene().offscreen)[y * 320 + x]; }
    // Every column of screen row y shows street column (x + p) mod 320 of the same row.
    static void expect_row_shifted(int y, int p) {
        for (int x = 0; x < 320; ++x) {
            ASSERT_EQ(frame(x, y), street_pixel((x + p) % 320, y)) << "row " << y << " column " << x << " p " << p;
        }
    }
};

TEST_F(Scroll, InitSetsSpeedsAndZeroPositionsWithoutTouchingTheRunner) {
    SceneState& s = scene();
    s.runner_frame = 17;
    s.band_pos = 5000;
    for (ScrollRow& r : s.rows) r.pos = 777;
    scroll_init();
    EXPECT_EQ(s.band_pos, 0);
    EXPECT_EQ(s.band_speed, 128);
    for (int i = 0; i < 80; ++i) {
        EXPECT_EQ(s.rows[i].pos, 0) << i;
        EXPECT_EQ(s.rows[i].speed, i * 32 + 128) << i;
    }
    EXPECT_EQ(s.rows[79].speed, 2656);
    EXPECT_EQ(s.runner_frame, 17);
}

// Each case places the middle band and one bottom row one step before a chosen position.
struct PositionCase {
    int32_t before;   // position before the step (speed 128 for the band)
    int32_t after;    // expected position after the step
    int p;            // whole-pixel part shown
};

TEST_F(Scroll, BandsShowThePictureShiftedByTheWholePixelPart) {
    const PositionCase cases[] = {
        {0, 128, 0},                  // first step: still below one pixel, an exact copy
        {255 - 128, 255, 0},
        {256 - 128, 256, 1},
        {100 * 256 - 128, 100 * 256, 100},
        {319 * 256 - 128, 319 * 256, 319},
        {81919 - 128, 81919, 319},    // the largest position
        {81920 - 128, 0, 0},          // exactly 81920 wraps to 0
        {81900, 81900 + 128 - 81920, 0},
        {81800, 81800 + 128 - 81920, 0},
    };
    SceneState& s = scene();
    s.program = Program::sync;  // exactly one step per call
    for (const PositionCase& c : cases) {
        SCOPED_TRACE(c.before);
        scroll_init();
        s.band_pos = c.before;
        s.rows[0].pos = c.before;  // row 0 has speed 128 too
        street_scroll();
        EXPECT_EQ(s.band_pos, c.after);
        EXPECT_EQ(s.rows[0].pos, c.after);
        for (int y : {52, 85, 119}) expect_row_shifted(y, c.p);
        expect_row_shifted(120, c.p);
    }
}

TEST_F(Scroll, EveryBottomRowMovesAtItsOwnSpeedAndWrapsExactly) {
    SceneState& s = scene();
    s.program = Program::sync;
    // Every fourth row reaches exactly 81920 (shown as 0); the others land anywhere.
    std::vector<int32_t> expected(80);
    for (int i = 0; i < 80; ++i) {
        const int32_t target = (i % 4 == 0) ? 81920 : (i * 1021) % 81920;
        s.rows[i].pos = target - s.rows[i].speed;
        if (s.rows[i].pos < 0) s.rows[i].pos += 81920;
        expected[i] = target % 81920;
    }
    street_scroll();
    for (int i = 0; i < 80; ++i) {
        ASSERT_EQ(s.rows[i].pos, expected[i]) << i;
        expect_row_shifted(120 + i, expected[i] / 256);
    }
}

TEST_F(Scroll, TopBandNeverMoves) {
    SceneState& s = scene();
    s.program = Program::timed;
    s.step_count = 3;
    for (int call = 0; call < 5; ++call) {
        street_scroll();
        for (int y = 0; y < 52; ++y) expect_row_shifted(y, 0);
    }
}

// The timer-paced programs advance step_count + 1 steps per call; streetsync always one.
TEST_F(Scroll, StepsPerCallFollowTheProgram) {
    struct Case { Program program; int32_t step_count; int32_t steps; };
    const Case cases[] = {
        {Program::sync, 0, 1}, {Program::sync, 5, 1},
        {Program::timed, 0, 1}, {Program::timed, 1, 2}, {Program::timed, 2, 3},
        {Program::modes, 3, 4},
    };
    SceneState& s = scene();
    for (const Case& c : cases) {
        scroll_init();
        s.program = c.program;
        s.step_count = c.step_count;
        street_scroll();
        EXPECT_EQ(s.band_pos, 128 * c.steps);
        EXPECT_EQ(s.rows[79].pos, 2656 * c.steps);
        expect_row_shifted(60, s.band_pos / 256);
        expect_row_shifted(199, s.rows[79].pos / 256);
    }
}

// The still and the middle band are copied within the clip window; the bottom band is drawn whole.
// Each window leaves out a different edge of the middle band.
TEST_F(Scroll, ClipWindowLimitsTheStillAndTheMiddleBand) {
    struct Window { int16_t left, top, right, bottom; };
    const Window windows[] = {{10, 0, 319, 199}, {0, 60, 319, 199}, {0, 0, 300, 199}, {0, 0, 319, 100}};
    SceneState& s = scene();
    s.program = Program::sync;
    for (const Window& w : windows) {
        SCOPED_TRACE(testing::Message() << w.left << "," << w.top << "-" << w.right << "," << w.bottom);
        scroll_init();
        s.band_pos = 37 * 256;
        uint8_t* f = block_pixels(s.offscreen);
        for (int i = 0; i < 64000; ++i) f[i] = 0;
        screen_clip_set(w.left, w.top, w.right, w.bottom);
        street_scroll();
        screen_clip_set(0, 0, 319, 199);
        const int p = s.band_pos / 256;
        for (int y = 0; y < 120; ++y)
            for (int x = 0; x < 320; ++x) {
                const bool inside = x >= w.left && x <= w.right && y >= w.top && y <= w.bottom;
                const uint8_t want = inside ? street_pixel((x + (y < 52 ? 0 : p)) % 320, y) : 0;
                ASSERT_EQ(frame(x, y), want) << "column " << x << " row " << y;
            }
        for (int y = 120; y < 200; ++y) expect_row_shifted(y, s.rows[y - 120].pos / 256);
    }
}

// 640 steps of half a pixel bring the middle band round to 0 exactly.
TEST_F(Scroll, MiddleBandReturnsToZeroAfter640Steps) {
    SceneState& s = scene();
    s.program = Program::timed;
    s.step_count = 9;  // 10 steps a call
    for (int call = 0; call < 64; ++call) street_scroll();
    EXPECT_EQ(s.band_pos, 0);
    expect_row_shifted(100, 0);
}

}  // namespace
