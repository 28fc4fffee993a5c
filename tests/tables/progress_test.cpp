// The progress text that the translucency build draws on the current surface.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "gfx/block.h"
#include "gfx/text.h"
#include "machine/rom_font.h"
#include "tables/tables.h"
#include "fixtures/palettes.h"

namespace {

struct BlockDeleter {
    void operator()(Block* b) const { block_free(b); }
};
using BlockPtr = std::unique_ptr<Block, BlockDeleter>;

BlockPtr filled_block(uint8_t colour) {
    BlockPtr b(block_new(320, 200));
    if (b) std::memset(block_pixels(b.get()), colour, 320 * 200);
    return b;
}

TEST(ProgressText, HeadingAndFinalCounterOnTheSurface) {
    text_builtin_font_set(rom_font8x8);
    text_background_set(3);
    text_foreground_set(9);
    text_mode_set(TEXT_FOREGROUND_ONLY);

    // The build draws over a surface of colour 7.
    BlockPtr drawn = filled_block(7);
    ASSERT_TRUE(drawn);
    screen_set(drawn.get());
    std::vector<uint8_t> table(TRANSLUCENCY_TABLE_SIZE);
    translucency_table_build(palette_ramps(), table.data());
    EXPECT_EQ(text_settings().foreground, 15);
    EXPECT_EQ(text_settings().mode, TEXT_OPAQUE);
    EXPECT_EQ(text_settings().background, 3) << "the background setting is left alone";

    // The same strings printed directly, with the settings the build chose.
    BlockPtr want = filled_block(7);
    ASSERT_TRUE(want);
    screen_set(want.get());
    text_print(0, 0, nullptr, "Making transparency table...");
    text_print(0, 8, nullptr, "Color 255");
    screen_set_display();

    const uint8_t* d = block_pixels(drawn.get());
    const uint8_t* w = block_pixels(want.get());
    int wrong = 0, first = -1;
    for (int i = 0; i < 320 * 200; ++i)
        if (d[i] != w[i]) {
            if (first < 0) first = i;
            ++wrong;
        }
    EXPECT_EQ(wrong, 0) << "first at x " << first % 320 << ", y " << first / 320;
    // The heading's cells hold both colours, so the comparison saw glyphs, not an empty surface.
    int foreground = 0;
    for (int i = 0; i < 16 * 320; ++i) foreground += w[i] == 15;
    EXPECT_GT(foreground, 100);
    EXPECT_EQ(w[16 * 320], 7) << "nothing below the counter line";
}

TEST(ProgressText, CounterCellsShowTheLastColourOnly) {
    // The counter's cells are fully rewritten on every update, so "255" leaves no trace of
    // earlier digits; comparing with a fresh print of "Color 255" over a cleared cell row checks it.
    text_builtin_font_set(rom_font8x8);
    text_background_set(0);
    BlockPtr drawn = filled_block(0);
    ASSERT_TRUE(drawn);
    screen_set(drawn.get());
    std::vector<uint8_t> table(TRANSLUCENCY_TABLE_SIZE);
    translucency_table_build(palette_filled(1, 2, 3), table.data());
    BlockPtr want = filled_block(0);
    ASSERT_TRUE(want);
    screen_set(want.get());
    text_print(0, 8, nullptr, "Color 255");
    screen_set_display();
    const uint8_t* d = block_pixels(drawn.get());
    const uint8_t* w = block_pixels(want.get());
    EXPECT_EQ(std::memcmp(d + 8 * 320, w + 8 * 320, 8 * 320), 0);
}

}  // namespace
