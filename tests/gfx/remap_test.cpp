// Blocks drawn through colour tables at natural size, in each drawing mode.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "gfx/blit.h"
#include "gfx/block.h"
#include "gfx/remap.h"
#include "tests/gfx/gfx_test_util.h"

using namespace gfx_test;

namespace {

// Draws small blocks through colour tables and compares the surface with an image computed
// separately, pixel by pixel, from mode_rule. The expected image is always built before the draw,
// because several modes read the pixel they are about to replace. The tests cover clipping on all
// four sides, row widths around the group sizes, rejected input, and blocks that are source and
// drawing surface at once. The last test applies the same method to block_put, which takes no
// table.
class RemapTest : public DisplayTest {
protected:
    ModeTables tables;
};

TEST_F(RemapTest, EachModeOnATwoPixelRow) {
    BlockPtr row = make_block(2, 1, {0, 3});
    ModeTables t;
    // Hand-picked entries replace the computed ones, so each expected value below can be traced to
    // one lookup: 0 gives 50, 3 gives 53 and 9 gives 1.
    t.remap[0] = 50;
    t.remap[3] = 53;
    t.remap[9] = 1;
    struct Case {
        DrawMode mode;
        uint8_t want0, want1;
    };
    // The row holds 0 and 3 and lands on two pixels of 9. Only the first mode draws the 0. For the
    // 3, shading looks up the 9 beneath it and gives 1, while the translucent mode reads entry 9 *
    // 256 + 3, which is 45 + 51 + 1 = 97.
    const Case cases[] = {
        {DRAW_REMAP, 50, 53},
        {DRAW_REMAP_MASKED, 9, 53},
        {DRAW_SHADE, 9, 1},
        {DRAW_TRANSLUCENT, 9, t.mix[9 * 256 + 3]},
        {DRAW_SILHOUETTE, 9, 15},
    };
    for (const Case& c : cases) {
        // Both pixels go back to 9 for each case, since shading and translucency depend on what
        // the previous case left there.
        px(0, 0) = 9;
        px(1, 0) = 9;
        block_put_remap(0, 0, row.get(), t.for_mode(c.mode), c.mode);
        EXPECT_EQ(px(0, 0), c.want0) << "mode " << c.mode;
        EXPECT_EQ(px(1, 0), c.want1) << "mode " << c.mode;
    }
}

TEST_F(RemapTest, InvalidModesDrawNothing) {
    BlockPtr f = make_f();
    const auto before = snapshot();
    // The smallest int is written as a subtraction because 2147483648 does not fit an int. The
    // 65536-entry table is passed since it is the largest of the set.
    for (int mode : {5, 6, 7, -1, 100, -2147483647 - 1})
        block_put_remap(0, 0, f.get(), tables.mix.get(), static_cast<DrawMode>(mode));
    EXPECT_TRUE(same_image(before, display(), 320, 200));
}

TEST_F(RemapTest, NullBlockDrawsNothing) {
    const auto before = snapshot();
    for (int mode = 0; mode <= 4; ++mode)
        block_put_remap(0, 0, nullptr, tables.for_mode(mode), static_cast<DrawMode>(mode));
    EXPECT_TRUE(same_image(before, display(), 320, 200));
}

TEST_F(RemapTest, EveryModeMatchesTheReferenceOnAllFourSides) {
    BlockPtr f = make_f();
    // Taller than the 7-row surface, so at y = -1 it is cut at the top and the bottom in one draw.
    // Its zeros are at (1, 1) and (1, 5).
    BlockPtr tall = make_block(3, 9, [](int x, int y) { return (x * y) % 4 == 1 ? 0 : 1 + x + 3 * y; });
    struct Surface {
        int w, h;
    };
    for (Surface sf : {Surface{320, 200}, Surface{13, 7}}) {
        BlockPtr target;
        // The display is already current from SetUp, so only the small surface has to be set.
        uint8_t* pixels = display();
        if (sf.w != 320) {
            target = make_block(sf.w, sf.h, background);
            screen_set(target.get());
            pixels = block_pixels(target.get());
        }
        for (const Block* b : {f.get(), tall.get()})
            for (int mode = 0; mode <= 4; ++mode) {
                // The offsets run from wholly outside, through one visible column, to flush with
                // the far edge and wholly outside again. For the 6-wide block on the display they
                // are -6, -5, -2, 0, 3, 314, 318 and 320.
                std::vector<int> xs{-b->width, -b->width + 1, -2, 0, 3, sf.w - b->width, sf.w - 2, sf.w};
                std::vector<int> ys{-b->height, -b->height + 1, -1, 0, 2, sf.h - b->height, sf.h - 1, sf.h};
                for (int x : xs)
                    for (int y : ys) {
                        // Starts from the surface as it is now, because draws pile up from one
                        // position to the next without a reset.
                        std::vector<uint8_t> want(pixels, pixels + sf.w * sf.h);
                        const uint8_t* t = tables.for_mode(mode);
                        for (int by = 0; by < b->height; ++by)
                            for (int bx = 0; bx < b->width; ++bx) {
                                const int X = x + bx, Y = y + by;
                                if (X < 0 || Y < 0 || X >= sf.w || Y >= sf.h) continue;
                                // The result is ignored on purpose: when the rule returns false,
                                // the expected pixel keeps its old value.
                                mode_rule(mode, t, block_pixels(b)[by * b->width + bx], want[Y * sf.w + X]);
                            }
                        block_put_remap(static_cast<int16_t>(x), static_cast<int16_t>(y), b, t,
                                        static_cast<DrawMode>(mode));
                        ASSERT_TRUE(same_image(want, pixels, sf.w, sf.h))
                            << "mode " << mode << ", surface " << sf.w << "x" << sf.h << ", block " << b->width
                            << "x" << b->height << " at (" << x << ", " << y << ")";
                    }
            }
    }
}

TEST_F(RemapTest, EveryRowWidthPatternAndStartMatchesTheReference) {
    // x = -3 starts the block three bytes into its rows; 320 - w + 2 cuts its last two columns.
    for (const RowPattern& pattern : row_patterns())
        for (int w = 1; w <= 40; ++w) {
            // Widths up to 40 reach two groups of 16 plus one of 8, with every shorter remainder
            // on the way. The narrowest blocks fall wholly off the display at the clipped starts,
            // so empty rows are covered too.
            BlockPtr b = make_block(w, 3, pattern.pixel);
            for (int mode = 0; mode <= 4; ++mode)
                for (int x : {0, -3, 5, 320 - w + 2}) {
                    const uint8_t* t = tables.for_mode(mode);
                    std::vector<uint8_t> want = snapshot();
                    for (int by = 0; by < 3; ++by)
                        for (int bx = 0; bx < w; ++bx) {
                            // Rows 10 to 12 are always on the display, so only X needs a clip
                            // test.
                            const int X = x + bx, Y = 10 + by;
                            if (X < 0 || X >= 320) continue;
                            mode_rule(mode, t, block_pixels(b.get())[by * w + bx], want[Y * 320 + X]);
                        }
                    block_put_remap(static_cast<int16_t>(x), 10, b.get(), t, static_cast<DrawMode>(mode));
                    ASSERT_TRUE(same_image(want, display(), 320, 200))
                        << pattern.name << ", width " << w << ", mode " << mode << ", x " << x;
                }
        }
}

TEST_F(RemapTest, ShadeTwiceAppliesTheTableTwice) {
    BlockPtr f = make_f();
    const auto before = snapshot();
    block_put_remap(4, 4, f.get(), tables.remap.get(), DRAW_SHADE);
    block_put_remap(4, 4, f.get(), tables.remap.get(), DRAW_SHADE);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 6; ++x) {
            const uint8_t d = before[(4 + y) * 320 + 4 + x];
            // The second pass reads what the first wrote. At (4, 4) the background is 180, which
            // becomes 227 and then 86.
            const uint8_t want = block_pixels(f.get())[y * 6 + x] ? tables.remap[tables.remap[d]] : d;
            EXPECT_EQ(px(4 + x, 4 + y), want) << x << "," << y;
        }
}

TEST_F(RemapTest, ShadeUsesOnlyTheShapeOfTheBlock) {
    // Two blocks of the same shape in different colours shade identically.
    BlockPtr a = make_f();
    BlockPtr b = make_block(6, 5, [&](int x, int y) { return block_pixels(a.get())[y * 6 + x] ? 200 : 0; });
    block_put_remap(0, 0, a.get(), tables.remap.get(), DRAW_SHADE);
    block_put_remap(0, 10, b.get(), tables.remap.get(), DRAW_SHADE);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 6; ++x) {
            // The two blocks lie on different background rows, so their results cannot be compared
            // with each other; each is checked against the table entry of its own background.
            EXPECT_EQ(px(x, y), block_pixels(a.get())[y * 6 + x] ? tables.remap[background(x, y)] : background(x, y));
            EXPECT_EQ(px(x, 10 + y),
                      block_pixels(a.get())[y * 6 + x] ? tables.remap[background(x, 10 + y)] : background(x, 10 + y));
        }
}

// A block drawn onto itself while it is the drawing surface reads what the drawing has already
// written, pixel by pixel in row order: in place (the frame darkened through a table) and shifted.
TEST_F(RemapTest, ABlockDrawnOntoItselfGoesPixelByPixelInOrder) {
    const int w = 70, h = 9;
    auto pixel = [](int x, int y) { return (x * 7 + y * 13) % 5 == 0 ? 0 : 1 + (x * 31 + y * 17) % 255; };
    for (int mode = DRAW_REMAP; mode <= DRAW_SILHOUETTE; ++mode)
        for (int shift : {0, 1, 3, 17}) {
            SCOPED_TRACE(::testing::Message() << "mode " << mode << ", shifted by " << shift);
            BlockPtr b = make_block(w, h, pixel);
            std::vector<uint8_t> want(block_pixels(b.get()), block_pixels(b.get()) + w * h);
            const uint8_t* t = tables.for_mode(mode);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x + shift < w; ++x) {
                    // The same buffer serves as source and destination, so a pixel written here is
                    // read as source further along the row. In plain remap shifted by 1, row 0
                    // starts with 0: pixel 1 becomes 255, pixel 2 then becomes the entry for 255,
                    // which is 2, and pixel 3 the entry for 2, which is 249.
                    uint8_t d = want[y * w + x + shift];
                    if (mode_rule(mode, t, want[y * w + x], d)) want[y * w + x + shift] = d;
                }
            screen_set(b.get());
            block_put_remap(static_cast<int16_t>(shift), 0, b.get(), t, static_cast<DrawMode>(mode));
            // The block is freed at the end of this pass, so the display must be current again
            // before that.
            screen_set_display();
            EXPECT_EQ(std::vector<uint8_t>(block_pixels(b.get()), block_pixels(b.get()) + w * h), want);
        }
}

TEST_F(RemapTest, ABlockPutOntoItselfCopiesRowsInOrder) {
    const int w = 70, h = 9;
    auto pixel = [](int x, int y) { return (x + y) % 4 == 0 ? 0 : 1 + (x * 31 + y * 17) % 255; };
    for (int16_t transparent : {0, 1})
        for (int shift : {0, 1, 5, 33}) {
            SCOPED_TRACE(::testing::Message() << "transparent " << transparent << ", shifted by " << shift);
            BlockPtr b = make_block(w, h, pixel);
            std::vector<uint8_t> want(block_pixels(b.get()), block_pixels(b.get()) + w * h);
            for (int y = 0; y < h; ++y) {
                // Each row as one move of the row as it was (opaque), or byte by byte (colour 0 skipped).
                std::vector<uint8_t> row(want.begin() + y * w, want.begin() + (y + 1) * w);
                for (int x = 0; x + shift < w; ++x) {
                    // Opaque rows read the saved copy, transparent ones the row being changed. Row
                    // 0 begins 0, 32, 63, 94, 0. Shifted by 1, the opaque copy gives 0, 0, 32, 63,
                    // 94, while the transparent one skips the first 0 and then carries 32 along
                    // the rest of the row, over the old zeros too.
                    const uint8_t s = transparent ? want[y * w + x] : row[x];
                    if (!transparent || s) want[y * w + x + shift] = s;
                }
            }
            screen_set(b.get());
            block_put(static_cast<int16_t>(shift), 0, b.get(), transparent);
            screen_set_display();
            EXPECT_EQ(std::vector<uint8_t>(block_pixels(b.get()), block_pixels(b.get()) + w * h), want);
        }
}

}  // namespace
