// Stretched and shrunk drawing through colour tables.
#include <gtest/gtest.h>

#include <algorithm>

#include <cstdint>
#include <memory>
#include <vector>

#include "gfx/block.h"
#include "gfx/remap.h"
#include "tests/gfx/gfx_test_util.h"

using namespace gfx_test;

namespace {

// The mapping written out the slow way: destination (x1 + i, y1 + j) shows source
// (i * x_step >> 16, j * y_step >> 16), for the pixels inside the sw x sh surface.
void scaled_reference(std::vector<uint8_t>& surface, int sw, int sh, int x1, int y1, int x2, int y2, const Block* b,
                      const uint8_t* t, int mode) {
    // Both corners are inclusive and only their distance counts, so either order gives the same
    // size. From -32768 to 32767 that is 65536 columns, more than 16 bits hold.
    const int64_t dw = (x2 > x1 ? x2 - x1 : x1 - x2) + 1;
    const int64_t dh = (y2 > y1 ? y2 - y1 : y1 - y2) + 1;
    // The steps are 16.16 fixed point, rounded down, so (dw - 1) * x_step stays below width *
    // 65536 and the last column cannot read past the block. For 3 columns stretched to 7 the step
    // is 28086: i = 2 gives 56172 >> 16 = 0 and i = 3 gives 84258 >> 16 = 1.
    const int64_t x_step = int64_t{b->width} * 65536 / dw;
    const int64_t y_step = int64_t{b->height} * 65536 / dh;
    for (int Y = 0; Y < sh; ++Y) {
        // Positions count from the first corner even when it lies off the surface, so clipping
        // drops pixels without shifting the mapping of those that remain.
        const int64_t j = Y - int64_t{y1};
        if (j < 0 || j >= dh) continue;
        for (int X = 0; X < sw; ++X) {
            const int64_t i = X - int64_t{x1};
            if (i < 0 || i >= dw) continue;
            const int64_t sx = i * x_step >> 16, sy = j * y_step >> 16;
            mode_rule(mode, t, block_pixels(b)[sy * b->width + sx], surface[Y * sw + X]);
        }
    }
}

// The stepping is checked in two ways: columns_shown reads source columns back from the display,
// to be compared with lists worked out by hand, and scaled_reference predicts whole images for the
// larger sweeps.
class ScaledTest : public DisplayTest {
protected:
    // Draws a 1-row block whose column c holds c + 1 stretched to `to` columns at x1 on row 0,
    // and gives the source columns that row 0 shows.
    std::vector<int> columns_shown(int from, int to, int x1) {
        // Storing c + 1 keeps 0 free to mean a column that was not drawn. The values must fit a
        // byte, so from can be at most 255.
        BlockPtr row = make_block(from, 1, [](int x, int) { return x + 1; });
        for (int x = 0; x < 320; ++x) px(x, 0) = 0;
        block_put_scaled_remap(static_cast<int16_t>(x1), 0, static_cast<int16_t>(x1 + to - 1), 0, row.get(),
                               tables.identity.get(), DRAW_REMAP);
        std::vector<int> shown;
        // Reading stops at the first 0, so x1 must not be above 0; a stretch that starts further
        // right would give an empty list.
        for (int x = 0; x < 320 && px(x, 0) != 0; ++x) shown.push_back(px(x, 0) - 1);
        return shown;
    }
    ModeTables tables;
};

TEST_F(ScaledTest, ColumnsShownByTheStepping) {
    struct Case {
        int from, to, x1;
        std::vector<int> want;
    };
    // Traced for 5 to 3: the step is 327680 / 3 = 109226, and 0, 109226 and 218452 shifted right
    // by 16 give columns 0, 1 and 3. In the 10 to 6 case at -5 only i = 5 is visible, and 5 *
    // 109226 = 546130 gives column 8.
    const Case cases[] = {
        {4, 8, 0, {0, 0, 1, 1, 2, 2, 3, 3}},
        {4, 2, 0, {0, 2}},
        {3, 2, 0, {0, 1}},
        {5, 3, 0, {0, 1, 3}},
        {3, 7, 0, {0, 0, 0, 1, 1, 2, 2}},
        {4, 8, -3, {1, 2, 2, 3, 3}},  // the same as columns 3..7 of the unclipped stretch
        {10, 6, -5, {8}},
        {6, 1, 0, {0}},
    };
    for (const Case& c : cases) EXPECT_EQ(columns_shown(c.from, c.to, c.x1), c.want) << c.from << " -> " << c.to;
}

TEST_F(ScaledTest, FortyColumnsOverTheWholeWidth) {
    // 40 * 65536 / 320 is exactly 8192, so eight display columns add up to one source column and
    // no fraction is lost.
    const auto shown = columns_shown(40, 320, 0);
    ASSERT_EQ(shown.size(), 320u);
    for (int x = 0; x < 320; ++x) EXPECT_EQ(shown[x], x / 8) << x;
}

TEST_F(ScaledTest, RowsFollowTheSameRule) {
    BlockPtr col = make_block(1, 3, {1, 2, 3});
    struct Case {
        int to;
        std::vector<int> want;
    };
    const Case cases[] = {
        {5, {1, 1, 2, 2, 3}},        // y_step 39321
        {6, {1, 1, 2, 2, 3, 3}},     // y_step 32768: the fraction reaches 65536 exactly
        {2, {1, 2}},
        {9, {1, 1, 1, 1, 2, 2, 2, 3, 3}},  // y_step 21845, truncated: row 3 still shows source row 0
    };
    for (const Case& c : cases) {
        // The background has to be painted again for each case; otherwise the 6 rows drawn before
        // would still cover row 2 when the 2-row case checks that it is untouched.
        SetUp();
        block_put_scaled_remap(0, 0, 0, static_cast<int16_t>(c.to - 1), col.get(), tables.identity.get(), DRAW_REMAP);
        for (int y = 0; y < c.to; ++y) EXPECT_EQ(px(0, y), c.want[y]) << c.to << " rows, row " << y;
        EXPECT_EQ(px(0, c.to), background(0, c.to));
    }
    SetUp();
    // Two rows over five give a step of 131072 / 5 = 26214: row 2 is at 52428 and still shows
    // source row 0, while row 3 is at 78642 and shows source row 1.
    BlockPtr two = make_block(1, 2, {1, 2});
    block_put_scaled_remap(0, 0, 0, 4, two.get(), tables.identity.get(), DRAW_REMAP);
    const int want[] = {1, 1, 1, 2, 2};
    for (int y = 0; y < 5; ++y) EXPECT_EQ(px(0, y), want[y]) << y;
}

TEST_F(ScaledTest, OnePixelShowsSourcePixelZero) {
    BlockPtr f = make_f();
    const auto before = snapshot();
    // Equal corners mean a size of 1 x 1, not an empty rectangle. Both i and j are 0 there, so the
    // steps have no influence.
    block_put_scaled_remap(7, 9, 7, 9, f.get(), tables.identity.get(), DRAW_REMAP);
    auto want = before;
    want[9 * 320 + 7] = block_pixels(f.get())[0];
    EXPECT_TRUE(same_image(want, display(), 320, 200));
}

TEST_F(ScaledTest, CornersAreNotReordered) {
    // (10, 5)..(5, 2): the rectangle still starts at (10, 5), 6 wide and 4 high, not mirrored.
    BlockPtr f = make_f();
    auto want = snapshot();
    scaled_reference(want, 320, 200, 10, 5, 15, 8, f.get(), tables.identity.get(), DRAW_REMAP);
    block_put_scaled_remap(10, 5, 5, 2, f.get(), tables.identity.get(), DRAW_REMAP);
    EXPECT_TRUE(same_image(want, display(), 320, 200));
    EXPECT_EQ(px(10, 5), block_pixels(f.get())[0]);
}

TEST_F(ScaledTest, NaturalSizeDrawsWhatTheRemappedPutDraws) {
    BlockPtr f = make_f();
    // At 6 x 5, the block's own size, both steps are exactly 65536 and the mapping is one to one.
    // The outer positions overhang the edges of the display: x = 316 leaves columns 316 to 319
    // visible and cuts off two.
    for (int mode = 0; mode <= 4; ++mode)
        for (int x : {-4, 0, 100, 316})
            for (int y : {-3, 0, 50, 197}) {
                SetUp();
                const uint8_t* t = tables.for_mode(mode);
                block_put_remap(static_cast<int16_t>(x), static_cast<int16_t>(y), f.get(), t,
                                static_cast<DrawMode>(mode));
                const auto want = snapshot();
                SetUp();
                block_put_scaled_remap(static_cast<int16_t>(x), static_cast<int16_t>(y),
                                       static_cast<int16_t>(x + 5), static_cast<int16_t>(y + 4), f.get(), t,
                                       static_cast<DrawMode>(mode));
                ASSERT_TRUE(same_image(want, display(), 320, 200)) << "mode " << mode << " at " << x << "," << y;
            }
}

TEST_F(ScaledTest, MatchesTheSlowMappingOverSizesPositionsAndSurfaces) {
    BlockPtr f = make_f();
    BlockPtr odd = make_block(7, 11, [](int x, int y) { return (x + 2 * y) % 5 == 0 ? 0 : 1 + x + 7 * y; });
    struct Surface {
        int w, h;
    };
    // Doubles of the block sizes (10, 14, 22) make the row fraction reach exactly 65536.
    const int sizes[] = {1, 2, 3, 5, 6, 7, 10, 11, 14, 16, 22, 23};
    // The 4 x 3 surface is smaller than most of the rectangles, so a single draw can be cut at
    // both ends of its rows and columns.
    for (Surface sf : {Surface{320, 200}, Surface{19, 13}, Surface{4, 3}}) {
        BlockPtr target;
        uint8_t* pixels = surface_use(target, sf.w, sf.h);
        for (const Block* b : {f.get(), odd.get()})
            for (int dw : sizes)
                for (int dh : sizes)
                    for (int x1 : {-dw, -dw + 1, -3, 0, 2, sf.w - dw, sf.w - 1, sf.w})
                        for (int y1 : {-dh + 1, -2, 0, sf.h - dh + 1, sf.h}) {
                            // Spreads the five modes over the combinations instead of running each
                            // one five times. Adding 100 keeps the sum positive when x1 and y1 are
                            // negative, as % would otherwise give a negative mode.
                            const int mode = (dw + dh + x1 + y1 + 100) % 5;
                            const uint8_t* t = tables.for_mode(mode);
                            // The surface is not repainted between draws, so the expectation
                            // starts from what the earlier draws left.
                            std::vector<uint8_t> want(pixels, pixels + sf.w * sf.h);
                            scaled_reference(want, sf.w, sf.h, x1, y1, x1 + dw - 1, y1 + dh - 1, b, t, mode);
                            block_put_scaled_remap(static_cast<int16_t>(x1), static_cast<int16_t>(y1),
                                                   static_cast<int16_t>(x1 + dw - 1), static_cast<int16_t>(y1 + dh - 1),
                                                   b, t, static_cast<DrawMode>(mode));
                            ASSERT_TRUE(same_image(want, pixels, sf.w, sf.h))
                                << "surface " << sf.w << "x" << sf.h << ", block " << b->width << "x" << b->height
                                << " to " << dw << "x" << dh << " at (" << x1 << ", " << y1 << "), mode " << mode;
                        }
    }
}

TEST_F(ScaledTest, LargeRectanglesAndExtremeCorners) {
    BlockPtr sprite = make_block(48, 112, [](int x, int y) { return (x * 5 + y) % 7 == 0 ? 0 : 1 + (x + y) % 250; });
    struct Rect {
        int x1, y1, x2, y2;
    };
    // The second rectangle is 65536 wide, so its column step is only 48, and display column 0 is i
    // = 32768, which shows source column 24. In the last one only column 0 is visible, again as i
    // = 32768 but with step 95, which gives source column 47, the block's last.
    const Rect rects[] = {
        {0, 0, 319, 199},          // the showcase with the mouse at the bottom-right corner
        {-32768, -32768, 32767, 32767},
        {-1000, -7, 400, 210},
        {300, 190, 32767, 32767},
        {-32768, 0, 0, 0},
    };
    for (const Rect& r : rects)
        for (int mode = 0; mode <= 4; ++mode) {
            SetUp();
            auto want = snapshot();
            scaled_reference(want, 320, 200, r.x1, r.y1, r.x2, r.y2, sprite.get(), tables.for_mode(mode), mode);
            block_put_scaled_remap(static_cast<int16_t>(r.x1), static_cast<int16_t>(r.y1), static_cast<int16_t>(r.x2),
                                   static_cast<int16_t>(r.y2), sprite.get(), tables.for_mode(mode),
                                   static_cast<DrawMode>(mode));
            ASSERT_TRUE(same_image(want, display(), 320, 200)) << r.x1 << "," << r.y1 << " - " << r.x2 << "," << r.y2;
        }
}

TEST_F(ScaledTest, WideSurfacesAndEveryKindOfStepMatchTheSlowMapping) {
    // A surface wider than the pieces the columns are drawn in (512), steps from a 14-fold stretch
    // to a shrink of 12.5 source columns per column, clips that start a piece at a fraction, and
    // rows that repeat or skip, down to the block's last row.
    BlockPtr surface = make_block(1300, 6, background);
    screen_set(surface.get());
    uint8_t* pixels = block_pixels(surface.get());
    struct Case {
        int bw, bh, dw, dh, x1, y1;
    };
    const Case cases[] = {
        {97, 5, 1400, 11, -50, -2},  // three pieces, clipped at the left and the top
        {97, 5, 1300, 6, 0, 0},
        {97, 5, 291, 5, 700, 1},
        {97, 5, 97, 5, 511, 0},
        {97, 5, 96, 4, 3, 0},
        {2000, 4, 1900, 5, -300, 0},  // 1.05: a group of 16 columns may show 17 source bytes
        {2000, 4, 1290, 6, 5, 0},    // 1.55 source columns per column
        {2000, 4, 1290, 3, -400, 2},
        {2000, 4, 700, 6, 0, 0},
        {2000, 4, 400, 6, 0, -1},
        {2000, 4, 250, 6, 0, 0},     // 8 per column
        {2000, 4, 235, 6, 0, 0},     // 8.5 per column
        {2000, 4, 160, 7, 0, -1},    // 12.5 per column
        {2000, 4, 33, 2, 1290, 0},
    };
    for (const RowPattern& pattern : row_patterns())
        for (const Case& c : cases) {
            BlockPtr b = make_block(c.bw, c.bh, pattern.pixel);
            for (int mode = 0; mode <= 4; ++mode) {
                const uint8_t* t = tables.for_mode(mode);
                std::vector<uint8_t> want(pixels, pixels + 1300 * 6);
                const int x2 = c.x1 + c.dw - 1, y2 = c.y1 + c.dh - 1;
                scaled_reference(want, 1300, 6, c.x1, c.y1, x2, y2, b.get(), t, mode);
                block_put_scaled_remap(static_cast<int16_t>(c.x1), static_cast<int16_t>(c.y1), static_cast<int16_t>(x2),
                                       static_cast<int16_t>(y2), b.get(), t, static_cast<DrawMode>(mode));
                ASSERT_TRUE(same_image(want, pixels, 1300, 6))
                    << pattern.name << ", block " << c.bw << "x" << c.bh << " to " << c.dw << "x" << c.dh << " at ("
                    << c.x1 << ", " << c.y1 << "), mode " << mode;
            }
        }
}

TEST_F(ScaledTest, NothingDrawnForBadModesEmptyBlocksAndHiddenRectangles) {
    BlockPtr f = make_f();
    BlockPtr no_width(block_new(0, 5));
    BlockPtr no_height(block_new(5, 0));
    const auto before = snapshot();
    // The block and the rectangle would draw with a mode from 0 to 4, so only the mode can stop
    // these calls.
    for (int mode : {5, 6, -1, 1000}) block_put_scaled_remap(0, 0, 50, 50, f.get(), tables.mix.get(), static_cast<DrawMode>(mode));
    block_put_scaled_remap(0, 0, 50, 50, nullptr, tables.remap.get(), DRAW_REMAP);
    block_put_scaled_remap(0, 0, 50, 50, no_width.get(), tables.remap.get(), DRAW_REMAP);
    block_put_scaled_remap(0, 0, 50, 50, no_height.get(), tables.remap.get(), DRAW_REMAP);
    // Each of these four rectangles begins or ends exactly one pixel outside the display, so a
    // limit that is off by one would let a row or column through.
    block_put_scaled_remap(320, 0, 400, 50, f.get(), tables.remap.get(), DRAW_REMAP);
    block_put_scaled_remap(-60, 0, -1, 50, f.get(), tables.remap.get(), DRAW_REMAP);
    block_put_scaled_remap(0, 200, 50, 300, f.get(), tables.remap.get(), DRAW_REMAP);
    block_put_scaled_remap(0, -50, 50, -1, f.get(), tables.remap.get(), DRAW_REMAP);
    EXPECT_TRUE(same_image(before, display(), 320, 200));
}

// A block stretched onto itself while it is the surface: each pixel reads the source as the drawing
// has left it so far, row by row, left to right.
TEST_F(ScaledTest, ABlockStretchedOntoItselfGoesPixelByPixelInOrder) {
    const int w = 40, h = 16;
    auto pixel = [](int x, int y) { return (x * 5 + y * 3) % 7 == 0 ? 0 : 1 + (x * 29 + y * 11) % 255; };
    // The fourth case moves the block down one row at natural size. Row 1 takes row 0, and row 2
    // then reads the new row 1, so changes made at the top travel down instead of each row simply
    // moving by one. The last case is 56 x 24 and overhangs all four edges.
    struct Corners {
        int x1, y1, x2, y2;
    } cases[] = {{0, 0, 39, 31}, {0, 0, 79, 15}, {3, 2, 30, 12}, {0, 1, 39, 16}, {-5, -3, 50, 20}};
    for (int mode = DRAW_REMAP; mode <= DRAW_SILHOUETTE; ++mode)
        for (const Corners& c : cases) {
            SCOPED_TRACE(::testing::Message() << "mode " << mode << ", (" << c.x1 << "," << c.y1 << ")-(" << c.x2
                                              << "," << c.y2 << ")");
            BlockPtr b = make_block(w, h, pixel);
            // This copy is both source and destination of the expectation; a separate source would
            // not show the pixels changed along the way.
            std::vector<uint8_t> want(block_pixels(b.get()), block_pixels(b.get()) + w * h);
            const uint8_t* t = tables.for_mode(mode);
            const int64_t dw = c.x2 - c.x1 + 1, dh = c.y2 - c.y1 + 1;
            const int64_t x_step = int64_t{w} * 65536 / dw, y_step = int64_t{h} * 65536 / dh;
            // The order of the visits matters as much as the bounds: a write can alter a pixel
            // that a later step reads, so any other order could give another image.
            for (int Y = std::max(c.y1, 0); Y < std::min<int64_t>(c.y1 + dh, h); ++Y)
                for (int X = std::max(c.x1, 0); X < std::min<int64_t>(c.x1 + dw, w); ++X) {
                    const int64_t sx = (X - c.x1) * x_step >> 16, sy = (Y - c.y1) * y_step >> 16;
                    mode_rule(mode, t, want[sy * w + sx], want[Y * w + X]);
                }
            screen_set(b.get());
            block_put_scaled_remap(static_cast<int16_t>(c.x1), static_cast<int16_t>(c.y1), static_cast<int16_t>(c.x2),
                                   static_cast<int16_t>(c.y2), b.get(), t, static_cast<DrawMode>(mode));
            // The display becomes the surface again before b is freed at the end of this pass.
            screen_set_display();
            EXPECT_EQ(std::vector<uint8_t>(block_pixels(b.get()), block_pixels(b.get()) + w * h), want);
        }
}

}  // namespace
