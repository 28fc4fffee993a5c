// Text output: built-in and supplied fonts, modes, grid, pen, clipping, rectangle fill, cursor blink.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "gfx/block.h"
#include "gfx/text.h"
#include "machine/rom_font.h"
#include "tests/gfx/gfx_test_util.h"

using namespace gfx_test;

namespace {

// A small supplied font:
//   'A' 12 x 3, two bytes a row; bit 12 of every row is set but lies past the glyph's width
//   'B' 3 x 2
//   '\n' 2 x 1, both pixels set
//   every other code: 0 x 0
class TestFont {
public:
    // Lays the font out as bytes: the word at 15 holds the offset of the glyph table, 17, and the
    // table has one 16-bit offset for each of the codes 0 to 127. The glyphs follow from 17 + 256
    // = 273 on, each with 4 bytes of width and height before its rows.
    TestFont() {
        bytes_.assign(17 + 256, 0);
        put16(15, 17);
        const int empty = glyph(0, 0, {});
        // All codes first share the one empty glyph, and the three entries below then replace
        // their own. Codes from 128 up have no entry at all.
        for (int c = 0; c < 128; ++c) put16(17 + 2 * c, empty);
        // In the second byte of each row, 0x3F, 0x28 and 0xF8 all contain 0x08, which is column
        // 12, one past the last column of the glyph.
        put16(17 + 2 * 'A', glyph(12, 3, {0xA5, 0x3F, 0x81, 0x28, 0xFF, 0xF8}));
        put16(17 + 2 * 'B', glyph(3, 2, {0xA0, 0x40}));
        put16(17 + 2 * '\n', glyph(2, 1, {0xC0}));
    }
    const Font* font() const { return reinterpret_cast<const Font*>(bytes_.data()); }
    // Glyph bit (c, r) of code, as the layout defines it.
    bool bit(uint8_t code, int c, int r) const {
        // The code must stay below 128, as the table ends there and a higher one would take glyph
        // data for an offset.
        const int g = get16(get16(15) + 2 * code);
        const int stride = (get16(g) + 7) / 8;
        // Bit 7 of a byte is its leftmost pixel, and the 4 skips width and height. For 'A' with c
        // = 10 and r = 1 the byte is 0x28, and shifting it right by 5 leaves a set pixel.
        return (bytes_[g + 4 + r * stride + c / 8] >> (7 - c % 8)) & 1;
    }
    // Follows the table's offset to the glyph's offset and from there to the width word; the
    // height is the word after it.
    int width(uint8_t code) const { return get16(get16(get16(15) + 2 * code)); }
    int height(uint8_t code) const { return get16(get16(get16(15) + 2 * code) + 2); }

private:
    // Appends a glyph and returns its offset for the table. The rows must come as h times (w + 7)
    // / 8 bytes, since their length is not stored.
    int glyph(int w, int h, std::vector<uint8_t> rows) {
        const int at = static_cast<int>(bytes_.size());
        bytes_.resize(bytes_.size() + 4);
        put16(at, w);
        put16(at + 2, h);
        bytes_.insert(bytes_.end(), rows.begin(), rows.end());
        return at;
    }
    void put16(int at, int v) {
        bytes_[at] = static_cast<uint8_t>(v & 255);
        bytes_[at + 1] = static_cast<uint8_t>((v >> 8) & 255);
    }
    int get16(int at) const { return static_cast<int16_t>(bytes_[at] | (bytes_[at + 1] << 8)); }
    std::vector<uint8_t> bytes_;
};

// The built-in font takes 8 bytes a character, one for each row, with bit 7 at the left. Both c
// and r must be 0 to 7.
bool rom_bit(uint8_t code, int c, int r) { return (rom_font8x8[code * 8 + r] >> (7 - c)) & 1; }

// A mode other than the two named here counts as opaque and writes set and clear pixels alike, so
// 7 or -1 needs no case of its own.
void text_rule(int mode, bool set, uint8_t fg, uint8_t bg, uint8_t& d) {
    if (mode == TEXT_FOREGROUND_ONLY) {
        if (set) d = fg;
    } else if (mode == TEXT_BACKGROUND_ONLY) {
        if (!set) d = bg;
    } else {
        d = set ? fg : bg;
    }
}

class TextTest : public DisplayTest {
protected:
    void SetUp() override {
        DisplayTest::SetUp();
        // Set again on each setup, because a test may have taken the font away.
        text_builtin_font_set(rom_font8x8);
    }
    // Expected surface after one glyph of w x h at (x, y) on a sw x sh surface.
    template <class Bit>
    static void glyph_reference(std::vector<uint8_t>& s, int sw, int sh, int x, int y, int w, int h, Bit bit) {
        // The settings are read at the time of the call, so a test has to choose mode and colours
        // before it builds the expectation.
        const TextSettings& t = text_settings();
        for (int r = 0; r < h; ++r)
            for (int c = 0; c < w; ++c) {
                const int X = x + c, Y = y + r;
                if (X < 0 || Y < 0 || X >= sw || Y >= sh) continue;
                text_rule(t.mode, bit(c, r), t.foreground, t.background, s[Y * sw + X]);
            }
    }
    TestFont test_font;
};

TEST_F(TextTest, InitialSettingsDrawColourZeroOverTheBackground) {
    const auto before = snapshot();
    EXPECT_EQ(text_draw_char('A', 10, 20, nullptr), 8);
    auto want = before;
    glyph_reference(want, 320, 200, 10, 20, 8, 8, [](int c, int r) { return rom_bit('A', c, r); });
    EXPECT_TRUE(same_image(want, display(), 320, 200));
    EXPECT_EQ(px(10 + 2, 20), 0) << "'A' has a pixel at (2, 0)";
}

TEST_F(TextTest, ModesBuiltInFont) {
    text_foreground_set(15);
    text_background_set(3);
    for (int mode : {0, 1, 2, 7, -1, 32767}) {
        SetUp();
        text_foreground_set(15);
        text_background_set(3);
        text_mode_set(static_cast<int16_t>(mode));
        auto want = snapshot();
        glyph_reference(want, 320, 200, 40, 30, 8, 8, [](int c, int r) { return rom_bit('&', c, r); });
        text_draw_char('&', 40, 30, nullptr);
        ASSERT_TRUE(same_image(want, display(), 320, 200)) << "mode " << mode;
    }
}

TEST_F(TextTest, BackgroundOnlyWritesTheClearPixelsOfTheCell) {
    int set = 0;
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c) set += rom_bit('M', c, r);
    ASSERT_GT(set, 0);
    text_mode_set(TEXT_BACKGROUND_ONLY);
    text_background_set(1);
    const auto before = snapshot();
    text_draw_char('M', 0, 0, nullptr);
    int written = 0;
    // Counts changed pixels, so colour 1 must not already be present in the cell; a clear pixel of
    // that colour would be missed.
    for (int i = 0; i < 64000; ++i) written += display()[i] != before[i];
    EXPECT_EQ(written, 64 - set);
}

TEST_F(TextTest, OpaqueProgressTextLeavesNoTraceOfOldDigits) {
    text_foreground_set(15);
    text_mode_set(TEXT_OPAQUE);
    text_printf(0, 8, nullptr, "Color %03hi", static_cast<short>(255));
    text_printf(0, 8, nullptr, "Color %03hi", static_cast<short>(1));
    const char* want_text = "Color 001";
    for (int k = 0; k < 9; ++k)
        for (int r = 0; r < 8; ++r)
            for (int c = 0; c < 8; ++c)
                ASSERT_EQ(px(k * 8 + c, 8 + r), rom_bit(static_cast<uint8_t>(want_text[k]), c, r) ? 15 : 0)
                    << "character " << k << " pixel " << c << "," << r;
    EXPECT_EQ(text_settings().pen_x, 72);
}

TEST_F(TextTest, PenAndGrid) {
    text_mode_set(TEXT_OPAQUE);
    text_foreground_set(1);
    text_background_set(2);
    text_print(0, 0, nullptr, "AB");
    EXPECT_EQ(text_settings().pen_x, 16);
    EXPECT_EQ(px(8 + 1, 0), rom_bit('B', 1, 0) ? 1 : 2);

    SetUp();
    text_mode_set(TEXT_OPAQUE);
    text_grid_set(1);
    auto want = snapshot();
    glyph_reference(want, 320, 200, 0, 0, 8, 8, [](int c, int r) { return rom_bit('A', c, r); });
    glyph_reference(want, 320, 200, 8, 0, 8, 8, [](int c, int r) { return rom_bit('B', c, r); });
    text_print(0, 0, nullptr, "AB");
    EXPECT_TRUE(same_image(want, display(), 320, 200));
    // In grid mode the print leaves the pen alone: it is still at 0 after SetUp, not at 16 as in
    // the first part.
    EXPECT_EQ(text_settings().pen_x, 0);

    SetUp();
    text_mode_set(TEXT_OPAQUE);
    text_grid_set(1);
    want = snapshot();
    glyph_reference(want, 320, 200, 16, 8, 8, 8, [](int c, int r) { return rom_bit('Z', c, r); });
    // With the grid on, the position counts cells of 8 x 8, so (2, 1) means pixel (16, 8).
    text_print(2, 1, nullptr, "Z");
    EXPECT_TRUE(same_image(want, display(), 320, 200));
}

TEST_F(TextTest, EmptyStringDrawsNothingAndSetsThePen) {
    text_mode_set(TEXT_OPAQUE);
    text_print(100, 0, nullptr, "A");
    const auto before = snapshot();
    // The pen stands at 108 after the 'A', and an empty string still moves it to the given x. The
    // blink tests use this to place the cursor without drawing.
    text_print(37, 5, nullptr, "");
    EXPECT_EQ(text_settings().pen_x, 37);
    EXPECT_TRUE(same_image(before, display(), 320, 200));
}

TEST_F(TextTest, LineFeedIsAGlyphLikeAnyOther) {
    text_print(0, 0, nullptr, "a\nb");
    // Three cells of 8: the line feed takes a cell and does not send the pen back. In the supplied
    // font the widths add up to 3 + 2 + 3 = 8.
    EXPECT_EQ(text_settings().pen_x, 24);
    text_print(0, 20, test_font.font(), "B\nB");
    EXPECT_EQ(text_settings().pen_x, 8);
    EXPECT_EQ(px(3, 20), 0) << "glyph 10 drawn after the first B";
    EXPECT_EQ(px(4, 20), 0);
}

TEST_F(TextTest, BuiltInClippingMatchesTheReference) {
    BlockPtr surface = make_block(20, 12, background);
    screen_set(surface.get());
    uint8_t* pixels = block_pixels(surface.get());
    text_mode_set(TEXT_OPAQUE);
    text_foreground_set(7);
    text_background_set(8);
    // With -8 and 20 the cell lies wholly outside, and with -7 and 19 a single column is left; -8,
    // 12, -7 and 11 do the same for the rows.
    for (int x : {-8, -7, -3, 0, 5, 12, 16, 19, 20})
        for (int y : {-8, -7, -1, 0, 4, 11, 12}) {
            std::vector<uint8_t> want(pixels, pixels + 240);
            glyph_reference(want, 20, 12, x, y, 8, 8, [](int c, int r) { return rom_bit('F', c, r); });
            ASSERT_EQ(text_draw_char('F', static_cast<int16_t>(x), static_cast<int16_t>(y), nullptr), 8);
            ASSERT_TRUE(same_image(want, pixels, 20, 12)) << "at " << x << "," << y;
        }
    // The display, with guard bytes around it: a missed clip at the top or bottom lands in them.
    screen_set_display();
    for (int x : {-7, -3, 0, 313, 316, 319})
        for (int y : {-7, -1, 0, 193, 196, 199}) {
            auto want = snapshot();
            glyph_reference(want, 320, 200, x, y, 8, 8, [](int c, int r) { return rom_bit('F', c, r); });
            text_draw_char('F', static_cast<int16_t>(x), static_cast<int16_t>(y), nullptr);
            ASSERT_TRUE(same_image(want, display(), 320, 200)) << "at " << x << "," << y;
        }
}

TEST_F(TextTest, ClippedAtTheRightAndLeft) {
    BlockPtr surface = make_block(20, 8, [](int, int) { return 0; });
    screen_set(surface.get());
    text_mode_set(TEXT_OPAQUE);
    text_background_set(9);
    // A space has no set pixels, so in opaque mode the whole cell takes the background colour and
    // shows exactly which columns were written.
    text_draw_char(' ', 16, 0, nullptr);  // right - 3: the 4 leftmost columns
    for (int x = 0; x < 20; ++x) EXPECT_EQ(block_pixels(surface.get())[x], x >= 16 ? 9 : 0) << x;
    EXPECT_EQ(text_draw_char(' ', 20, 0, nullptr), 8);
    text_draw_char(' ', -3, 0, nullptr);  // columns 3..7 land at 0..4
    for (int x = 0; x < 20; ++x) EXPECT_EQ(block_pixels(surface.get())[x], (x >= 16 || x <= 4) ? 9 : 0) << x;
}

TEST_F(TextTest, HighCodesWithTheBuiltInFontDrawNothingAndTakeACell) {
    text_mode_set(TEXT_OPAQUE);
    text_foreground_set(1);
    text_background_set(2);
    const auto before = snapshot();
    // Opaque mode makes this a strict check: a blank glyph would fill its cell with the background
    // colour, while these codes must leave it alone.
    for (int code = 128; code < 256; ++code) EXPECT_EQ(text_draw_char(static_cast<uint8_t>(code), 0, 0, nullptr), 8);
    EXPECT_TRUE(same_image(before, display(), 320, 200));
}

TEST_F(TextTest, WithoutABuiltInFontEveryGlyphIsClear) {
    // A missing font counts as having all pixels clear, not as a failure, so the result depends on
    // the mode: opaque still fills the cell.
    text_builtin_font_set(nullptr);
    text_foreground_set(1);
    const auto before = snapshot();
    text_draw_char('A', 0, 0, nullptr);  // foreground only: nothing
    EXPECT_TRUE(same_image(before, display(), 320, 200));
    text_mode_set(TEXT_OPAQUE);
    text_background_set(4);
    text_draw_char('A', 0, 0, nullptr);
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c) EXPECT_EQ(px(c, r), 4);
}

TEST_F(TextTest, SuppliedFontGlyphsAndClipping) {
    BlockPtr surface = make_block(15, 6, background);
    screen_set(surface.get());
    uint8_t* pixels = block_pixels(surface.get());
    text_mode_set(TEXT_OPAQUE);
    text_foreground_set(5);
    text_background_set(6);
    text_grid_set(1);  // no effect with a supplied font
    // For 'A', 12 wide, -12 and 15 lie wholly outside while -11 and 14 leave one column. For 'B',
    // 3 wide, -4 is already outside and 14 leaves one column.
    for (uint8_t code : {uint8_t('A'), uint8_t('B')})
        for (int x : {-12, -11, -9, -4, 0, 3, 5, 14, 15})
            for (int y : {-3, -2, 0, 4, 5, 6}) {
                std::vector<uint8_t> want(pixels, pixels + 15 * 6);
                glyph_reference(want, 15, 6, x, y, test_font.width(code), test_font.height(code),
                                [&](int c, int r) { return test_font.bit(code, c, r); });
                ASSERT_EQ(text_draw_char(code, static_cast<int16_t>(x), static_cast<int16_t>(y), test_font.font()),
                          test_font.width(code));
                ASSERT_TRUE(same_image(want, pixels, 15, 6)) << "code " << int(code) << " at " << x << "," << y;
            }
}

TEST_F(TextTest, SuppliedFontNeverDrawsPastTheGlyphWidth) {
    text_mode_set(TEXT_FOREGROUND_ONLY);
    text_foreground_set(1);
    const auto before = snapshot();
    text_draw_char('A', 100, 50, test_font.font());
    // Bit 12 of each row is set in the font data; column 12 must stay untouched.
    for (int r = 0; r < 3; ++r) EXPECT_EQ(px(112, 50 + r), before[(50 + r) * 320 + 112]);
    // Width 12 advances by 12 even when the glyph lies wholly outside the clip window.
    EXPECT_EQ(text_draw_char('A', 400, 0, test_font.font()), 12);
    EXPECT_EQ(text_draw_char('A', -100, -100, test_font.font()), 12);
}

TEST_F(TextTest, SuppliedFontPenAndHighCodes) {
    text_mode_set(TEXT_OPAQUE);
    text_foreground_set(1);
    const auto before = snapshot();
    // With a supplied font these codes take no room at all, whereas the built-in font gives them a
    // cell of 8.
    for (int code = 128; code < 256; ++code)
        EXPECT_EQ(text_draw_char(static_cast<uint8_t>(code), 0, 0, test_font.font()), 0) << code;
    EXPECT_TRUE(same_image(before, display(), 320, 200));
    // The literal is split because a hex escape takes in all the hex digits that follow it, and A
    // is one.
    text_print(10, 0, test_font.font(), "AB\xC4" "A");
    EXPECT_EQ(text_settings().pen_x, 10 + 12 + 3 + 0 + 12);
    EXPECT_EQ(px(10 + 15, 0), test_font.bit('A', 0, 0) ? 1 : 0) << "the second A follows B directly";
}

TEST_F(TextTest, FormattedTextIsCutAt251Characters) {
    // Of the 300 characters 49 are dropped, which leaves the pen at 2008, right of the display but
    // within 16 bits. The second text has exactly 251 and loses nothing.
    const std::string long_text(300, 'x');
    text_printf(0, 0, nullptr, "%s", long_text.c_str());
    EXPECT_EQ(text_settings().pen_x, 251 * 8);
    text_printf(0, 0, nullptr, "%s", std::string(251, 'y').c_str());
    EXPECT_EQ(text_settings().pen_x, 251 * 8);
    text_printf(0, 0, nullptr, "%d|%03hi", 42, static_cast<short>(7));
    EXPECT_EQ(text_settings().pen_x, 6 * 8);
}

TEST_F(TextTest, PrintingNegativePositionsStaysInsideTheSurface) {
    text_mode_set(TEXT_OPAQUE);
    text_grid_set(1);
    text_print(-32768, -32768, nullptr, "abc");
    text_print(32767, 32767, nullptr, "abc");
    text_grid_set(0);
    text_print(32760, 0, nullptr, "abc");  // the pen wraps in 16 bits past the right edge
    text_print(-32768, 100, nullptr, "abc");
    EXPECT_EQ(text_settings().pen_x, static_cast<int16_t>(-32768 + 24));
}

TEST_F(TextTest, Setters) {
    text_grid_set(5);
    EXPECT_EQ(text_settings().grid, 1);
    text_grid_set(0);
    EXPECT_EQ(text_settings().grid, 0);
    // Colours keep only their low byte: 0x10F becomes 15, -1 becomes 255 and 0x203 becomes 3.
    text_foreground_set(0x10F);
    EXPECT_EQ(text_settings().foreground, 15);
    text_background_set(-1);
    EXPECT_EQ(text_settings().background, 255);
    draw_color_set(0x203);
    EXPECT_EQ(draw_settings().colour, 3);
    text_mode_set(7);
    EXPECT_EQ(text_settings().mode, 7);
    text_cursor_shape_set(6, 7);
    EXPECT_EQ(text_settings().cursor_top, 6);
    EXPECT_EQ(text_settings().cursor_bottom, 7);
}

TEST_F(TextTest, RectFillInEitherCornerOrderAndClipped) {
    draw_color_set(3);
    struct Case {
        int x1, y1, x2, y2;
        int l, t, r, b;  // expected filled square; l > r means nothing
    };
    // Corners are inclusive and may come in any order. Where nothing is visible, l = 1 and r = 0
    // keep the loop that builds the expectation from writing.
    const Case cases[] = {
        {5, 5, 10, 10, 5, 5, 10, 10},
        {10, 10, 5, 5, 5, 5, 10, 10},
        {10, 5, 5, 10, 5, 5, 10, 10},
        {-5, -5, 2, 1, 0, 0, 2, 1},
        {318, 197, 400, 300, 318, 197, 319, 199},
        {320, 0, 330, 10, 1, 0, 0, 0},
        {0, -9, 10, -1, 1, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SetUp();
        draw_color_set(3);
        auto want = snapshot();
        for (int y = c.t; y <= c.b; ++y)
            for (int x = c.l; x <= c.r; ++x) want[y * 320 + x] = 3;
        rect_fill(static_cast<int16_t>(c.x1), static_cast<int16_t>(c.y1), static_cast<int16_t>(c.x2),
                  static_cast<int16_t>(c.y2));
        ASSERT_TRUE(same_image(want, display(), 320, 200)) << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2;
    }
}

TEST(RomFont, PrintableCodesHaveDistinctGlyphsAndTheRestAreBlank) {
    std::set<std::vector<uint8_t>> seen;
    for (int code = 0; code < 128; ++code) {
        const std::vector<uint8_t> g(rom_font8x8 + code * 8, rom_font8x8 + code * 8 + 8);
        const bool blank = std::all_of(g.begin(), g.end(), [](uint8_t b) { return b == 0; });
        // Codes 33 to 126 must each have a glyph of their own; the space, the control codes and
        // 127 must be blank. The second member of insert's result is false when an equal glyph is
        // already in the set.
        if (code > 32 && code < 127) {
            EXPECT_FALSE(blank) << code;
            EXPECT_TRUE(seen.insert(g).second) << "code " << code << " repeats another glyph";
        } else {
            EXPECT_TRUE(blank) << code;
        }
    }
}

// --- cursor blink ---------------------------------------------------------------------------------

struct BlinkProbe {
    int polls = 0;
    int key_after = -1;  // a key is waiting from this poll on (-1: never)
    std::vector<std::vector<uint8_t>> frames;  // the display at each poll
    uint8_t* display = nullptr;
};
// Global because the key test is a plain function without arguments and has no other way to reach
// the test's data.
BlinkProbe g_probe;

int probe_key_waiting() {
    // The display is copied before the answer is given, so frames[i] holds what stood there during
    // poll i, counted from 0.
    g_probe.frames.emplace_back(g_probe.display, g_probe.display + 64000);
    const int now = g_probe.polls++;
    return g_probe.key_after >= 0 && now >= g_probe.key_after;
}

class BlinkTest : public TextTest {
protected:
    void SetUp() override {
        TextTest::SetUp();
        // A fresh probe drops the polls and frames of the case before. Its display has to be set
        // before the first poll copies from it.
        g_probe = BlinkProbe{};
        g_probe.display = display();
        text_key_waiting_set(probe_key_waiting);
    }
};

TEST_F(BlinkTest, DrawsTheBarThenPutsTheCellBack) {
    text_print(40, 0, nullptr, "");  // pen x = 40, pen y stays 0
    text_cursor_shape_set(6, 7);
    draw_color_set(12);
    text_blink_polls_set(3);
    const auto before = snapshot();
    text_cursor_blink();
    EXPECT_TRUE(same_image(before, display(), 320, 200)) << "the cell is restored";
    // Asserted because frames 0 to 5 are read below: three polls while the bar is shown and three
    // after the cell is back.
    ASSERT_EQ(g_probe.polls, 6);
    auto bar = before;
    for (int y = 6; y <= 7; ++y)
        for (int x = 40; x <= 47; ++x) bar[y * 320 + x] = 12;
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(same_image(bar, g_probe.frames[i].data(), 320, 200)) << "poll " << i;
    for (int i = 3; i < 6; ++i) EXPECT_TRUE(same_image(before, g_probe.frames[i].data(), 320, 200)) << "poll " << i;
}

TEST_F(BlinkTest, PollCounts) {
    struct Case {
        int16_t blink_polls;
        int key_after;
        int want_polls;
    };
    // A setting of 5 gives two waits of 5 polls. With key_after = 3 the first wait ends on poll 3,
    // its fourth call, and the second on poll 4, which makes 5 in all.
    const Case cases[] = {
        {0, -1, 2},   // at least one poll per half
        {5, -1, 10},
        {5, 0, 2},    // a waiting key ends each wait at once
        {5, 3, 5},    // three polls, the key arrives, one more poll after putting back
    };
    for (const Case& c : cases) {
        SetUp();
        g_probe.key_after = c.key_after;
        text_blink_polls_set(c.blink_polls);
        text_cursor_blink();
        EXPECT_EQ(g_probe.polls, c.want_polls) << c.blink_polls << "/" << c.key_after;
    }
}

TEST_F(BlinkTest, WithoutAKeyTestItStillBlinks) {
    text_key_waiting_set(nullptr);
    text_print(8, 0, nullptr, "");
    text_cursor_shape_set(0, 7);
    draw_color_set(1);
    const auto before = snapshot();
    text_cursor_blink();
    EXPECT_TRUE(same_image(before, display(), 320, 200));
}

TEST_F(BlinkTest, ABarAboveThePenIsPutBackWhereItWasTaken) {
    text_print(100, 0, nullptr, "");
    text_cursor_shape_set(-3, -1);  // rows -3..-1 of the pen: saved rows -1..0
    draw_color_set(1);
    const auto before = snapshot();
    // The whole bar lies above row 0 and is clipped, so a visible change could only come from the
    // saved cell going back to another place.
    text_cursor_blink();
    EXPECT_TRUE(same_image(before, display(), 320, 200));
}

TEST_F(BlinkTest, AtTheRightEdgeTheCellIsRestored) {
    text_print(316, 0, nullptr, "");
    // Only columns 316 to 319 of the 8-column bar are on the display, so saving and putting back
    // must both cope with a cell that is cut off.
    text_cursor_shape_set(2, 9);
    draw_color_set(1);
    const auto before = snapshot();
    text_cursor_blink();
    EXPECT_TRUE(same_image(before, display(), 320, 200));
    EXPECT_EQ(g_probe.frames[0][2 * 320 + 319], 1) << "the bar was drawn up to the edge";
}

}  // namespace
