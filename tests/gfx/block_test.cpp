// Blocks and the drawing surface.
#include <gtest/gtest.h>

#include "gfx/blit.h"
#include "gfx/block.h"
#include "tests/gfx/gfx_test_util.h"

using namespace gfx_test;

namespace {

// Checks blocks, which hold two sizes, then their pixels and one spare byte, and the current
// drawing surface that grabs, puts and clears work on. Most tests start from the fixture's 320x200
// display and compare with px(), which reads it directly. Where the row distance or an edge
// matters, a small block is made the surface with screen_set first, because the drawing calls take
// no surface argument. The surface is shared state, so each switch must come before the call that
// is meant to use it.
class BlockTest : public DisplayTest {};

TEST(BlockNew, StoresSizeAndClearsPixelsAndSpareByte) {
    struct Case {
        int16_t w, h;
    };
    // 320 x 200 is 64000 pixels, more than an int16_t can hold, so a byte count kept in the type
    // of the sizes would fail here.
    for (Case c : {Case{3, 2}, Case{0, 5}, Case{5, 0}, Case{1, 1}, Case{320, 200}}) {
        BlockPtr b(block_new(c.w, c.h));
        ASSERT_NE(b, nullptr) << c.w << "x" << c.h;
        EXPECT_EQ(block_width(b.get()), c.w);
        EXPECT_EQ(block_height(b.get()), c.h);
        const uint8_t* p = block_pixels(b.get());
        EXPECT_EQ(p, reinterpret_cast<const uint8_t*>(b.get()) + 4) << "pixels follow the two sizes";
        // The loop goes one byte past w * h, so 0x5 and 5x0 still check one byte: the spare byte
        // exists even without pixels.
        for (int i = 0; i < c.w * c.h + 1; ++i) ASSERT_EQ(p[i], 0) << "byte " << i;
    }
}

TEST(BlockNew, NegativeSizeGivesNull) {
    EXPECT_EQ(block_new(-1, 5), nullptr);
    EXPECT_EQ(block_new(5, -1), nullptr);
    // The product of these two sizes is positive, so testing the sign of w * h alone would let
    // them through.
    EXPECT_EQ(block_new(-32768, -32768), nullptr);
}

TEST_F(BlockTest, GrabTakesEitherCornerOrder) {
    const auto a = BlockPtr(block_grab(5, 7, 2, 3));
    const auto b = BlockPtr(block_grab(2, 3, 5, 7));
    const auto c = BlockPtr(block_grab(2, 7, 5, 3));
    for (const Block* g : {a.get(), b.get(), c.get()}) {
        ASSERT_NE(g, nullptr);
        // Both corners belong to the grab: columns 2 to 5 make 4, rows 3 to 7 make 5.
        ASSERT_EQ(block_width(g), 4);
        ASSERT_EQ(block_height(g), 5);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 4; ++x) EXPECT_EQ(block_pixels(g)[y * 4 + x], px(2 + x, 3 + y)) << x << "," << y;
    }
}

TEST_F(BlockTest, GrabOnePixel) {
    BlockPtr g(block_grab(319, 199, 319, 199));
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(block_width(g.get()), 1);
    EXPECT_EQ(block_height(g.get()), 1);
    EXPECT_EQ(block_pixels(g.get())[0], px(319, 199));
}

TEST_F(BlockTest, GrabReadsTheCurrentSurfaceWithItsRowDistance) {
    // Pixels count up from 1 with 7 to a row, so (1, 1) is 1 + 1 + 7 = 9 and the pixel below it is
    // 16.
    BlockPtr surface = make_block(7, 4, [](int x, int y) { return 1 + x + y * 7; });
    screen_set(surface.get());
    BlockPtr g(block_grab(1, 1, 3, 2));
    ASSERT_NE(g, nullptr);
    const uint8_t want[] = {9, 10, 11, 16, 17, 18};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(block_pixels(g.get())[i], want[i]) << i;
}

TEST_F(BlockTest, GrabPastTheSurfaceEdgeGivesZeroThere) {
    // Columns 318..321 and rows -1..0: only (318, 0) and (319, 0) lie on the surface.
    BlockPtr g(block_grab(318, -1, 321, 0));
    ASSERT_NE(g, nullptr);
    ASSERT_EQ(block_width(g.get()), 4);
    ASSERT_EQ(block_height(g.get()), 2);
    const uint8_t* p = block_pixels(g.get());
    const uint8_t want[] = {0, 0, 0, 0, px(318, 0), px(319, 0), 0, 0};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(p[i], want[i]) << i;
}

TEST_F(BlockTest, GrabOfAnOverlongSideGivesNull) {
    // Columns -32768 to 32767 are 65536 wide, which does not fit the block's 16-bit width and
    // would wrap to 0.
    EXPECT_EQ(BlockPtr(block_grab(-32768, 0, 32767, 0)), nullptr);
}

TEST_F(BlockTest, ScreenSetBlockResetsClipAndDrawsWithItsRowDistance) {
    BlockPtr surface(block_new(100, 50));
    screen_set(surface.get());
    const DrawingSurface& s = screen_surface();
    EXPECT_EQ(s.pixels, block_pixels(surface.get()));
    EXPECT_EQ(s.width, 100);
    EXPECT_EQ(s.height, 50);
    EXPECT_EQ(s.clip.left, 0);
    EXPECT_EQ(s.clip.top, 0);
    EXPECT_EQ(s.clip.right, 99);
    EXPECT_EQ(s.clip.bottom, 49);

    // One column of two rows: the 8 has to land exactly 100 bytes after the 7.
    BlockPtr dot = make_block(1, 2, {7, 8});
    block_put(3, 2, dot.get(), 0);
    EXPECT_EQ(block_pixels(surface.get())[2 * 100 + 3], 7);
    EXPECT_EQ(block_pixels(surface.get())[3 * 100 + 3], 8);
}

TEST_F(BlockTest, ScreenSetNullAndSetDisplayChooseTheDisplay) {
    BlockPtr surface(block_new(10, 10));
    for (int which = 0; which < 2; ++which) {
        // Each pass goes back to the block first, so the second call cannot pass on what the first
        // one left behind.
        screen_set(surface.get());
        if (which == 0)
            screen_set(nullptr);
        else
            screen_set_display();
        const DrawingSurface& s = screen_surface();
        EXPECT_EQ(s.pixels, display());
        EXPECT_EQ(s.width, 320);
        EXPECT_EQ(s.height, 200);
        EXPECT_EQ(s.clip.left, 0);
        EXPECT_EQ(s.clip.top, 0);
        EXPECT_EQ(s.clip.right, 319);
        EXPECT_EQ(s.clip.bottom, 199);
    }
}

TEST_F(BlockTest, EmptySurfaceDrawsNothing) {
    BlockPtr empty(block_new(0, 3));
    screen_set(empty.get());
    // The right edge is width - 1, here -1, which is left of column 0 and so makes the window
    // empty.
    EXPECT_EQ(screen_surface().clip.right, -1);
    BlockPtr f = make_f();
    block_put(0, 0, f.get(), 0);
    block_put(-1, -1, f.get(), 1);
    screen_clear(9);
    // The block's memory is 5 bytes; anything drawn would land past it (ASan) or in the spare byte.
    EXPECT_EQ(block_pixels(empty.get())[0], 0);
}

TEST_F(BlockTest, ClearFillsTheWholeSurface) {
    screen_clear(7);
    for (int i = 0; i < 64000; ++i) ASSERT_EQ(display()[i], 7) << i;

    BlockPtr b = make_block(6, 5, [](int, int) { return 1; });
    screen_set(b.get());
    screen_clear(0xEE);
    for (int i = 0; i < 30; ++i) ASSERT_EQ(block_pixels(b.get())[i], 0xEE);
    EXPECT_EQ(block_pixels(b.get())[30], 0) << "the spare byte is not part of the surface";
}

TEST_F(BlockTest, DisplaySizeAndMemoryAreReported) {
    EXPECT_EQ(screen_display_memory(), display());
    EXPECT_EQ(screen_display_width(), 320);
    EXPECT_EQ(screen_display_height(), 200);
}

TEST_F(BlockTest, DisplayAttachKeepsSizesAndClip) {
    std::vector<uint8_t> other(64000, 0);
    // The display is the current surface here, so the new memory shows in screen_surface() without
    // another screen_set.
    screen_display_attach(other.data());
    const DrawingSurface& s = screen_surface();
    EXPECT_EQ(s.pixels, other.data());
    EXPECT_EQ(s.width, 320);
    EXPECT_EQ(s.clip.right, 319);
    // The vector is destroyed when the test body ends, so the display must point at the fixture's
    // memory again before that.
    screen_display_attach(display());
}

}  // namespace
