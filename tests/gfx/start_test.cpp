// The drawing surface before the hardware layer hands in the display. Its own program, so that no
// other test has touched the module's state first.
#include <gtest/gtest.h>

#include <vector>

#include "gfx/blit.h"
#include "gfx/block.h"
#include "gfx/draw.h"
#include "gfx/remap.h"
#include "gfx/text.h"

namespace {

// The expectations hold only while no display has been attached, so this test has to run before
// the one below, which attaches one.
TEST(SurfaceStart, NoPixelsAndTheWholeDisplayAsClipWindow) {
    const DrawingSurface& s = screen_surface();
    EXPECT_EQ(s.pixels, nullptr);
    EXPECT_EQ(s.width, 0);
    EXPECT_EQ(s.height, 0);
    EXPECT_EQ(s.clip.left, 0);
    EXPECT_EQ(s.clip.top, 0);
    EXPECT_EQ(s.clip.right, 319);
    EXPECT_EQ(s.clip.bottom, 199);
    EXPECT_EQ(screen_display_memory(), nullptr);
    EXPECT_EQ(screen_display_width(), 0);
    EXPECT_EQ(screen_display_height(), 0);

    const TextSettings& t = text_settings();
    EXPECT_EQ(t.foreground, 0);
    EXPECT_EQ(t.background, 0);
    EXPECT_EQ(t.mode, 0);
    EXPECT_EQ(t.grid, 0);
    EXPECT_EQ(t.pen_x, 0);
    EXPECT_EQ(t.pen_y, 0);
    EXPECT_EQ(t.blink_polls, 0);
    EXPECT_EQ(draw_settings().colour, 0);
    EXPECT_TRUE(draw_settings().plain);

    // Drawing without a surface touches no memory (ASan would see it) and does not crash.
    Block* b = block_new(4, 4);
    block_put(0, 0, b, 0);
    // A pixel byte serves as the index, so the table needs all 256 entries.
    const uint8_t table[256] = {};
    block_put_remap(0, 0, b, table, DRAW_REMAP);
    block_put_scaled_remap(0, 0, 9, 9, b, table, DRAW_REMAP);
    text_print(0, 0, nullptr, "x");
    rect_fill(0, 0, 5, 5);
    line_draw(0, 0, 9, 3);
    rect_draw(0, 0, 5, 5);
    disc_fill(3, 3, 3);
    circle_draw(3, 3, 3);
    flood_fill(1, 1);
    pixel_put(1, 1);
    EXPECT_EQ(pixel_get(1, 1), 0);
    screen_clear(3);
    block_free(b);
}

TEST(SurfaceStart, HandingInTheDisplayMakesItTheSurfaceUnderTheStartClip) {
    std::vector<uint8_t> memory(64000, 1);
    screen_display_attach(memory.data());
    screen_display_size_set(320, 200);
    const DrawingSurface& s = screen_surface();
    EXPECT_EQ(s.pixels, memory.data());
    EXPECT_EQ(s.width, 320);
    EXPECT_EQ(s.height, 200);
    EXPECT_EQ(s.clip.right, 319);
    EXPECT_EQ(s.clip.bottom, 199);
    Block* b = block_new(2, 2);
    // The 2 x 2 block covers columns 318 and 319 and rows 198 and 199, the last ones inside the
    // clip window. A new block's pixels are 0 and mode 0 writes them, so the last byte of the
    // memory turns from 1 to 0 while row 197 keeps its 1.
    block_put(318, 198, b, 0);
    EXPECT_EQ(memory[199 * 320 + 319], 0);
    EXPECT_EQ(memory[197 * 320 + 319], 1);
    block_free(b);
    // The module still points at memory, which is destroyed when the test returns, so the pointer
    // is taken back first.
    screen_display_attach(nullptr);
}

}  // namespace
