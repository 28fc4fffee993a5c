// The runner's frame advance, its shadow and body, and the streetmodes showcase.
#include <gtest/gtest.h>

#include <vector>

#include "demo/scene.h"
#include "gfx/block.h"
#include "hw/mouse.h"

namespace {

Block* make_block(int w, int h, const std::vector<uint8_t>& pixels) {
    Block* b = block_new(int16_t(w), int16_t(h));
    std::copy(pixels.begin(), pixels.end(), block_pixels(b));
    return b;
}

uint8_t background(int x, int y) { return uint8_t((x * 3 + y * 7) & 0xFF); }
uint8_t shade(uint8_t c) { return uint8_t(c ^ 0x80); }
uint8_t mix(uint8_t d, uint8_t s) { return uint8_t(d * 5 + s * 3 + 1); }

// Body of frame f: 5x3 with holes; shadow of frame f: 6x2 with holes. Colours name the frame.
const std::vector<uint8_t> kBody = {1, 0, 2, 2, 3,   //
                                    0, 4, 4, 0, 5,   //
                                    6, 6, 0, 0, 7};
const std::vector<uint8_t> kShadow = {9, 9, 0, 9, 0, 9,  //
                                      0, 9, 9, 9, 9, 0};

class Runner : public ::testing::Test {
protected:
    std::vector<uint8_t> trans_;

    void SetUp() override {
        scene_reset();
        SceneState& s = scene();
        s.offscreen = block_new(320, 200);
        trans_.resize(65536);
        for (int d = 0; d < 256; ++d)
            for (int c = 0; c < 256; ++c) trans_[d * 256 + c] = mix(uint8_t(d), uint8_t(c));
        s.trans_table = trans_.data();
        for (int c = 0; c < 256; ++c) s.shadow_table[c] = shade(uint8_t(c));
        for (int f = 0; f < 30; ++f) {
            std::vector<uint8_t> body = kBody, shadow = kShadow;
            for (uint8_t& p : body) if (p) p = uint8_t(p + 10 * f);
            s.sprites[f] = make_block(5, 3, body);
            s.sprites[f + 30] = make_block(6, 2, shadow);
        }
        s.runner_x = 120;
        s.runner_y = 50;
        clear_frame();
        screen_set(s.offscreen);
    }
    void TearDown() override {
        screen_set_display();
        scene().trans_table = nullptr;  // owned by the test
        scene_teardown();
    }
    static void clear_frame() {
        uint8_t* p = block_pixels(scene().offscreen);
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 320; ++x) p[y * 320 + x] = background(x, y);
    }
    static uint8_t at(int x, int y) { return block_pixels(scene().offscreen)[y * 320 + x]; }

    // What the frame must hold after the shadow and the body of frame f were drawn at
    // (runner_x, 158) and (runner_x, runner_y) over `under` (the frame before drawing).
    static std::vector<uint8_t> expected_runner(const std::vector<uint8_t>& under, int f) {
        const SceneState& s = scene();
        std::vector<uint8_t> e = under;
        for (int j = 0; j < 2; ++j)
            for (int i = 0; i < 6; ++i)
                if (kShadow[j * 6 + i]) {
                    uint8_t& d = e[(158 + j) * 320 + s.runner_x + i];
                    d = shade(d);
                }
        for (int j = 0; j < 3; ++j)
            for (int i = 0; i < 5; ++i)
                if (uint8_t b = kBody[j * 5 + i]) {
                    uint8_t& d = e[(s.runner_y + j) * 320 + s.runner_x + i];
                    d = mix(d, uint8_t(b + 10 * f));
                }
        return e;
    }
    static std::vector<uint8_t> frame_copy() {
        const uint8_t* p = block_pixels(scene().offscreen);
        return std::vector<uint8_t>(p, p + 64000);
    }
};

TEST_F(Runner, FrameAdvancesByTheStepsOfTheFrameAndWraps) {
    struct Case { Program program; int32_t start; int32_t step_count; int32_t end; };
    const Case cases[] = {
        {Program::sync, 29, 7, 0},   // streetsync: one step whatever step_count holds
        {Program::sync, 0, 0, 1},
        {Program::timed, 28, 2, 1},  // three steps from 28
        {Program::timed, 29, 0, 0},
        {Program::timed, 10, 1, 12},
        {Program::modes, 27, 3, 1},
    };
    SceneState& s = scene();
    for (const Case& c : cases) {
        s.program = c.program;
        s.runner_frame = c.start;
        s.step_count = c.step_count;
        runner_draw();
        EXPECT_EQ(s.runner_frame, c.end) << c.start << " +" << c.step_count;
    }
}

// The shadow is drawn first at row 158 through the shadow table, then the body mixes with what
// is there, the darkened street included; both use the frame as advanced.
TEST_F(Runner, ShadowThenTranslucentBodyOfTheAdvancedFrame) {
    SceneState& s = scene();
    s.program = Program::timed;
    for (int32_t runner_y : {50, 157}) {  // at 157 the body overlaps the shadow's first row
        SCOPED_TRACE(runner_y);
        clear_frame();
        s.runner_y = runner_y;
        s.runner_frame = 28;
        s.step_count = 2;
        const std::vector<uint8_t> under = frame_copy();
        runner_draw();
        ASSERT_EQ(s.runner_frame, 1);
        const std::vector<uint8_t> want = expected_runner(under, 1);
        const std::vector<uint8_t> got = frame_copy();
        for (int k = 0; k < 64000; ++k) ASSERT_EQ(got[k], want[k]) << "x " << k % 320 << " y " << k / 320;
    }
}

TEST_F(Runner, TimedAndSyncProgramsDrawNoShowcase) {
    SceneState& s = scene();
    mouse_state().x.store(319);
    mouse_state().y.store(199);
    s.mode = 0;  // the showcase in mode 0 would cover the whole frame
    for (Program p : {Program::timed, Program::sync}) {
        clear_frame();
        s.program = p;
        s.runner_frame = 4;
        s.step_count = 0;
        const std::vector<uint8_t> under = frame_copy();
        runner_draw();
        EXPECT_EQ(frame_copy(), expected_runner(under, 5));
    }
}

// Source pixel shown at destination column i of a stretch of w columns over dw.
int stretched(int i, int w, int dw) { return int((int64_t(i) * ((int64_t(w) * 65536) / dw)) >> 16); }

// The rectangle reaches under the runner's body, which must be drawn over the showcase.
TEST_F(Runner, ShowcaseDrawsTheFrameStretchedToTheMouseInEachModeUnderTheRunner) {
    SceneState& s = scene();
    s.program = Program::modes;
    const int mx = 139, my = 60;
    mouse_state().x.store(int16_t(mx));
    mouse_state().y.store(int16_t(my));
    for (int mode = -1; mode <= 5; ++mode) {
        SCOPED_TRACE(mode);
        clear_frame();
        s.mode = mode;
        s.runner_frame = 6;
        s.step_count = 0;
        std::vector<uint8_t> showcase = frame_copy();
        if (mode >= 0 && mode <= 4)
            for (int y = 0; y <= my; ++y)
                for (int x = 0; x <= mx; ++x) {
                    const int si = stretched(x, 5, mx + 1), sj = stretched(y, 3, my + 1);
                    uint8_t src = kBody[sj * 5 + si];
                    if (src) src = uint8_t(src + 70);  // frame 7
                    uint8_t& d = showcase[y * 320 + x];
                    switch (mode) {
                    case 0: d = shade(src); break;  // colour 0 is remapped too
                    case 1: if (src) d = shade(src); break;
                    case 2: if (src) d = shade(d); break;
                    case 3: if (src) d = mix(d, src); break;
                    case 4: if (src) d = 15; break;
                    }
                }
        runner_draw();
        const std::vector<uint8_t> want = expected_runner(showcase, 7);
        const std::vector<uint8_t> got = frame_copy();
        for (int k = 0; k < 64000; ++k) ASSERT_EQ(got[k], want[k]) << "x " << k % 320 << " y " << k / 320;
    }
}

// The corners of the screen: the whole frame at (319, 199), one pixel at (0, 0); the runner on top.
TEST_F(Runner, ShowcaseCoversTheWholeScreenOrOnePixel) {
    SceneState& s = scene();
    s.program = Program::modes;
    s.mode = 4;  // silhouette: colour 15 where the sprite is not 0
    s.runner_frame = 0;
    mouse_state().x.store(319);
    mouse_state().y.store(199);
    runner_draw();
    // Pixel (0, 0) is source (0, 0) = colour 1; the far corner samples source (4, 2) = colour 7.
    EXPECT_EQ(at(0, 0), 15);
    EXPECT_EQ(at(319, 199), 15);
    EXPECT_EQ(at(319, 0), 15);        // source (4, 0)
    EXPECT_EQ(at(70, 0), background(70, 0));  // source (1, 0) is 0: the street shows

    clear_frame();
    s.runner_frame = 0;
    mouse_state().x.store(0);
    mouse_state().y.store(0);
    const std::vector<uint8_t> under = frame_copy();
    runner_draw();
    std::vector<uint8_t> want = expected_runner(under, 1);
    want[0] = 15;
    EXPECT_EQ(frame_copy(), want);
}

TEST_F(Runner, EmptySlotsDrawNothing) {
    SceneState& s = scene();
    s.program = Program::modes;
    s.mode = 0;
    mouse_state().x.store(100);
    mouse_state().y.store(100);
    block_free(s.sprites[3]);
    s.sprites[3] = nullptr;
    block_free(s.sprites[33]);
    s.sprites[33] = nullptr;
    s.runner_frame = 2;
    const std::vector<uint8_t> under = frame_copy();
    runner_draw();
    EXPECT_EQ(s.runner_frame, 3);
    EXPECT_EQ(frame_copy(), under);
}

TEST(SceneTeardown, EmptiesEverySlotAndIsSafeOnAPartialScene) {
    scene_reset();
    SceneState& s = scene();
    s.sprites[0] = block_new(2, 2);
    s.sprites[199] = block_new(1, 1);
    s.street = block_new(320, 200);
    scene_teardown();  // no off-screen block, no table: a set-up that stopped part way
    for (Block* b : s.sprites) EXPECT_EQ(b, nullptr);
    EXPECT_EQ(s.street, nullptr);
    EXPECT_EQ(s.trans_table, nullptr);
}

}  // namespace
