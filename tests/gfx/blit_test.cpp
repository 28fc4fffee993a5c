// Block put, rectangle copy and the colour-0-skipping row copy.
#include <gtest/gtest.h>

#include <vector>

#include "gfx/blit.h"
#include "gfx/block.h"
#include "tests/gfx/gfx_test_util.h"

using namespace gfx_test;

namespace {

// Checks opaque and transparent block drawing, rectangle copies and the raw row copies against
// expected images built with plain per-pixel loops. A typical test saves the target's pixels,
// applies the simple rule to the saved copy, makes the real call and compares the two images
// whole, so a stray write outside the clipped area fails just as a wrong pixel inside does. The
// fixture's tests draw on the display or on a block made current beforehand, and that choice
// matters because rectangle copies clip to the current surface's window even when their
// destination is another image. The row copies work on plain arrays and need no surface.
class BlitTest : public DisplayTest {};

// The obvious rule: every pixel of the block's rectangle inside the surface takes the block pixel.
std::vector<uint8_t> put_reference(std::vector<uint8_t> surface, int sw, int sh, const Block* b, int x, int y,
                                   bool transparent) {
    // The surface comes in by value, so the loops edit a private copy and the caller's image stays
    // as it was before the put.
    for (int by = 0; by < b->height; ++by)
        for (int bx = 0; bx < b->width; ++bx) {
            const int X = x + bx, Y = y + by;
            // Clipping is decided pixel by pixel, after the block offset is added: a 10-wide block
            // at x = -3 loses its columns 0 to 2, and column 3 lands at X = 0.
            if (X < 0 || Y < 0 || X >= sw || Y >= sh) continue;
            const uint8_t s = block_pixels(b)[by * b->width + bx];
            if (transparent && s == 0) continue;
            surface[Y * sw + X] = s;
        }
    return surface;
}

TEST_F(BlitTest, PutMatchesTheReferenceOnAllFourSides) {
    BlockPtr f = make_f();
    // About a third of the pixels are 0, so a transparent put has holes to leave; the others run
    // from 1 to 40 with no value used twice, so a misplaced pixel shows.
    BlockPtr wide = make_block(10, 4, [](int x, int y) { return (x + y) % 3 == 0 ? 0 : 1 + x + 10 * y; });
    BlockPtr dot = make_block(1, 1, {42});
    struct Surface {
        int w, h;
    };
    // The 5x3 surface is smaller than the 10x4 block in both directions, which forces clipping at
    // opposite edges in a single put.
    for (Surface sf : {Surface{320, 200}, Surface{17, 11}, Surface{5, 3}}) {
        BlockPtr target;
        uint8_t* pixels = surface_use(target, sf.w, sf.h);
        for (const Block* b : {f.get(), wide.get(), dot.get()}) {
            std::vector<int> xs, ys;
            // Each d yields one position near the left edge and one near the right. For the
            // 10-wide block on 320 columns these run from -11, wholly outside, to 2, and from 300
            // to 313, where three columns are cut off. The rows below follow the same scheme.
            for (int d = -b->width - 1; d <= 2; ++d) {
                xs.push_back(d);
                xs.push_back(sf.w - b->width + d + 1);
            }
            for (int d = -b->height - 1; d <= 2; ++d) {
                ys.push_back(d);
                ys.push_back(sf.h - b->height + d + 1);
            }
            // The flag counts as set for nonzero values, not just for 1: block_put receives -7 as
            // it stands, while the reference receives the result of the != 0 test.
            for (int transparent : {0, 1, -7})
                for (int x : xs)
                    for (int y : ys) {
                        // Puts pile up on the surface without a reset, so the expected image has
                        // to start from the pixels as they are right before each call.
                        std::vector<uint8_t> before(pixels, pixels + sf.w * sf.h);
                        const auto want = put_reference(before, sf.w, sf.h, b, x, y, transparent != 0);
                        block_put(static_cast<int16_t>(x), static_cast<int16_t>(y), b,
                                  static_cast<int16_t>(transparent));
                        ASSERT_TRUE(same_image(want, pixels, sf.w, sf.h))
                            << "surface " << sf.w << "x" << sf.h << ", block " << b->width << "x" << b->height
                            << " at (" << x << ", " << y << "), transparent " << transparent;
                    }
        }
    }
}

TEST_F(BlitTest, PutClippedAtTheLeftAndBottomRight) {
    BlockPtr b = make_block(10, 4, [](int x, int y) { return 1 + x + 10 * y; });
    // Columns -3 to 6 are asked for and 0 to 6 remain, so the pixel at (0, 5) is block column 3
    // with the value 4.
    block_put(-3, 5, b.get(), 0);
    for (int y = 5; y <= 8; ++y)
        for (int x = 0; x <= 6; ++x) EXPECT_EQ(px(x, y), 1 + (x + 3) + 10 * (y - 5));
    // Column 7 is the first one right of the block (-3 + 10) and must keep its background.
    EXPECT_EQ(px(7, 5), background(7, 5));

    const auto before = snapshot();
    // The block would reach column 324 and row 201; five columns and two rows are left, ending at
    // (319, 199) with the value 1 + 4 + 10 = 15.
    block_put(315, 198, b.get(), 0);
    auto want = before;
    for (int y = 198; y <= 199; ++y)
        for (int x = 315; x <= 319; ++x) want[y * 320 + x] = static_cast<uint8_t>(1 + (x - 315) + 10 * (y - 198));
    EXPECT_TRUE(same_image(want, display(), 320, 200));
}

TEST_F(BlitTest, PutOutsideOrNullOrEmptyChangesNothing) {
    BlockPtr b = make_block(10, 4, [](int, int) { return 3; });
    BlockPtr empty_w(block_new(0, 4));
    BlockPtr empty_h(block_new(4, 0));
    const auto before = snapshot();
    // The first four puts lie directly against an edge from outside: a block 4 high at y = -4 ends
    // at row -1, for instance.
    block_put(320, 0, b.get(), 0);
    block_put(0, -4, b.get(), 0);
    block_put(-10, 0, b.get(), 0);
    block_put(0, 200, b.get(), 1);
    // At the ends of the int16_t range, adding the block's size to the position no longer fits 16
    // bits, so the clipping must be worked out in a wider type.
    block_put(32767, 32767, b.get(), 0);
    block_put(-32768, -32768, b.get(), 0);
    block_put(0, 0, nullptr, 0);
    block_put(0, 0, empty_w.get(), 0);
    block_put(0, 0, empty_h.get(), 1);
    EXPECT_TRUE(same_image(before, display(), 320, 200));
}

TEST_F(BlitTest, TransparentPutSkipsColourZeroOnly) {
    BlockPtr row = make_block(5, 1, {0, 5, 0, 7, 9});
    // The 1s underneath tell a skipped pixel from a written 0: after the transparent put they are
    // still there in columns 0 and 2.
    for (int x = 0; x < 5; ++x) px(x, 0) = 1;
    block_put(0, 0, row.get(), 1);
    const uint8_t transparent[] = {1, 5, 1, 7, 9};
    for (int x = 0; x < 5; ++x) EXPECT_EQ(px(x, 0), transparent[x]);
    // The same row at the same place, now opaque: the zeros replace the 1s that the first put
    // left.
    block_put(0, 0, row.get(), 0);
    const uint8_t opaque[] = {0, 5, 0, 7, 9};
    for (int x = 0; x < 5; ++x) EXPECT_EQ(px(x, 0), opaque[x]);
}

TEST_F(BlitTest, TransparentPutOfEveryRowWidthPatternAndStart) {
    for (const RowPattern& pattern : row_patterns())
        for (int w = 1; w <= 40; ++w) {
            BlockPtr b = make_block(w, 3, pattern.pixel);
            // The last start leaves w - 2 columns visible at the right edge; for widths 1 and 2 it
            // lies past the edge and nothing may change. Likewise x = -3 hides blocks up to 3
            // wide.
            for (int x : {0, -3, 5, 320 - w + 2}) {
                const auto want = put_reference(snapshot(), 320, 200, b.get(), x, 10, true);
                block_put(static_cast<int16_t>(x), 10, b.get(), 1);
                ASSERT_TRUE(same_image(want, display(), 320, 200)) << pattern.name << ", width " << w << ", x " << x;
            }
        }
}

TEST(RowCopySkipZero, WritesExactlyTheNonZeroBytesOfTheFirstN) {
    const uint8_t source[13] = {0, 1, 2, 0, 0, 0, 0, 3, 4, 5, 0, 6, 7};
    for (size_t n = 0; n <= 13; ++n) {
        uint8_t dest[16];
        // The markers 200 to 215 occur nowhere in the source, so each byte shows whether it was
        // written. With n = 4 only bytes 1 and 2 change.
        for (int i = 0; i < 16; ++i) dest[i] = static_cast<uint8_t>(200 + i);
        row_copy_skip_zero(dest, source, n);
        for (size_t i = 0; i < 16; ++i) {
            // The test i < n must come first: i runs to 15, but the source has only 13 bytes.
            const uint8_t want = (i < n && source[i] != 0) ? source[i] : static_cast<uint8_t>(200 + i);
            ASSERT_EQ(dest[i], want) << "n " << n << ", byte " << i;
        }
    }
}

// Rows turned left: destination[r * w + x] = source[r * w + (x + shift) mod w], and nothing written
// before or after the rows. The widths and shifts reach both sides of the 16-byte moves of the pages
// and the turn of a part shorter than one move.
TEST(RowsCopyRotated, EveryRowShowsItsSourceRowTurnedByItsShift) {
    const size_t widths[] = {1, 2, 5, 15, 16, 17, 31, 33, 64, 65, 100, 320};
    constexpr size_t guard = 32;
    // Filler bytes on both sides of the rows catch writes that run over either end.
    for (const size_t w : widths) {
        std::vector<uint16_t> shifts;
        for (const size_t q : {size_t{0}, size_t{1}, size_t{7}, size_t{15}, size_t{16}, size_t{17}, w / 2, w - 17,
                               w - 16, w - 15, w - 8, w - 1})
            if (q < w) shifts.push_back(static_cast<uint16_t>(q));  // too large for small w: wrapped below 0
        // Each shift gets a row of its own. Narrow widths repeat some shifts, which does no harm:
        // width 1 gives three rows, each with shift 0.
        const size_t rows = shifts.size();
        std::vector<uint8_t> source(rows * w);
        // Neighbouring bytes within a row differ, so a turn that is off by one column cannot pass.
        for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<uint8_t>(1 + (i * 7 + i / w * 13) % 251);
        // The first round makes one call in which each row has its own shift; the second makes a
        // call per shift and turns the rows all alike.
        for (const bool all : {false, true})
            for (size_t k = 0; k < (all ? rows : 1); ++k) {
                std::vector<uint8_t> dest(rows * w + 2 * guard, 0xEE);
                if (all)
                    rows_copy_rotated_all(dest.data() + guard, source.data(), w, rows, shifts[k]);
                else
                    rows_copy_rotated(dest.data() + guard, source.data(), w, shifts);
                for (size_t i = 0; i < dest.size(); ++i) {
                    uint8_t want = 0xEE;
                    if (i >= guard && i < guard + rows * w) {
                        const size_t r = (i - guard) / w, x = (i - guard) % w;
                        // With width 5 and shift 1, column 4 takes source column (4 + 1) % 5 = 0,
                        // the byte that went round.
                        want = source[r * w + (x + (all ? shifts[k] : shifts[r])) % w];
                    }
                    // For filler bytes the row number falls outside the list of shifts, hence the
                    // % rows; the signed casts print positions in front of the rows as negative.
                    ASSERT_EQ(dest[i], want) << (all ? "one shift " : "own shifts ") << "width " << w << ", shift "
                                             << (all ? shifts[k] : shifts[(i - guard) / w % rows]) << ", byte "
                                             << static_cast<long>(i) - static_cast<long>(guard);
                }
            }
    }
}

// Copy reference: destination pixel (X, Y) inside the clip window takes source (x1 + X - dx, y1 + Y - dy).
TEST_F(BlitTest, CopyRectMatchesTheReferenceOnAllFourSides) {
    BlockPtr src = make_block(60, 30, [](int x, int y) { return 1 + (x * 3 + y * 5) % 250; });
    struct Surface {
        int w, h;
    };
    for (Surface sf : {Surface{40, 20}, Surface{320, 200}}) {
        BlockPtr dst = make_block(sf.w, sf.h, background);
        // Making the destination the current surface sets the clip window to its bounds, which is
        // the window the expected image assumes.
        screen_set(dst.get());
        struct Rect {
            int x1, y1, x2, y2;
        };
        // The cases include a single pixel and the whole 60x30 source, which is larger than the
        // 40x20 surface.
        for (Rect r : {Rect{0, 0, 5, 4}, Rect{3, 2, 12, 9}, Rect{10, 5, 10, 5}, Rect{0, 0, 59, 29}}) {
            // Both corners belong to the rectangle, so 3 to 12 is 10 columns wide.
            const int w = r.x2 - r.x1 + 1, h = r.y2 - r.y1 + 1;
            // Offsets on both sides of each limit: at -w nothing shows, at -w + 1 one column does;
            // at sf.w - 1 one column is left, at sf.w none.
            for (int dx : {-w - 1, -w, -w + 1, -2, 0, 7, sf.w - w - 1, sf.w - w, sf.w - w + 2, sf.w - 1, sf.w})
                for (int dy : {-h - 1, -h + 1, -1, 0, 3, sf.h - h, sf.h - h + 1, sf.h - 1, sf.h}) {
                    uint8_t* pixels = block_pixels(dst.get());
                    std::vector<uint8_t> want(pixels, pixels + sf.w * sf.h);
                    for (int Y = dy; Y < dy + h; ++Y)
                        for (int X = dx; X < dx + w; ++X)
                            if (X >= 0 && Y >= 0 && X < sf.w && Y < sf.h)
                                want[Y * sf.w + X] = block_pixels(src.get())[(r.y1 + Y - dy) * 60 + r.x1 + X - dx];
                    screen_copy_rect(static_cast<int16_t>(r.x1), static_cast<int16_t>(r.y1),
                                     static_cast<int16_t>(r.x2), static_cast<int16_t>(r.y2), src.get(),
                                     static_cast<int16_t>(dx), static_cast<int16_t>(dy), dst.get());
                    ASSERT_TRUE(same_image(want, pixels, sf.w, sf.h))
                        << "surface " << sf.w << "x" << sf.h << ", rect " << r.x1 << "," << r.y1 << " - " << r.x2
                        << "," << r.y2 << " to (" << dx << ", " << dy << ")";
                }
        }
    }
}

TEST_F(BlitTest, CopyRectBandsOfTheStreet) {
    BlockPtr street = make_block(320, 200, [](int x, int y) { return (x * 11 + y * 3) % 256; });
    BlockPtr off = make_block(320, 200, [](int, int) { return 0; });
    screen_set(off.get());
    screen_copy_rect(0, 0, 319, 51, street.get(), 0, 0, off.get());
    // A 100-column piece of the middle band goes to columns 220 to 319, the way a scrolled band's
    // wrapped part is placed.
    screen_copy_rect(0, 52, 99, 119, street.get(), 220, 52, off.get());
    const uint8_t* s = block_pixels(street.get());
    const uint8_t* d = block_pixels(off.get());
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) {
            // What neither copy reaches, columns 0 to 219 of the middle band and the rows from 120
            // down, must still be 0.
            int want = 0;
            if (y <= 51) want = s[y * 320 + x];
            else if (y <= 119 && x >= 220) want = s[y * 320 + x - 220];
            ASSERT_EQ(d[y * 320 + x], want) << x << "," << y;
        }
}

TEST_F(BlitTest, CopyRectFirstCornerIsTheTopLeft) {
    BlockPtr src = make_block(20, 3, [](int x, int y) { return 1 + x + 20 * y; });
    BlockPtr dst(block_new(20, 3));
    screen_set(dst.get());
    // The second corner lies left of the first. The copy still starts at column 10 and takes |5 -
    // 10| + 1 = 6 columns, giving 11 to 16.
    screen_copy_rect(10, 0, 5, 0, src.get(), 0, 0, dst.get());
    for (int x = 0; x < 20; ++x) EXPECT_EQ(block_pixels(dst.get())[x], x < 6 ? 11 + x : 0) << x;
    screen_copy_rect(0, 0, 49, 9, src.get(), -10, 0, dst.get());  // source columns 10..19 land at 0..9
    for (int x = 0; x < 10; ++x) EXPECT_EQ(block_pixels(dst.get())[x], 11 + x) << x;
}

TEST_F(BlitTest, CopyRectFromTheDisplayUsesItsRowDistance) {
    BlockPtr off(block_new(320, 200));
    screen_set(off.get());
    // A null source stands for the display. Ten rows are copied because a wrong row step would
    // show only from the second row on; five of the ten columns fit.
    screen_copy_rect(0, 0, 9, 9, nullptr, 315, 0, off.get());
    const uint8_t* d = block_pixels(off.get());
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) {
            const int want = (y < 10 && x >= 315) ? px(x - 315, y) : 0;
            ASSERT_EQ(d[y * 320 + x], want) << x << "," << y;
        }
}

TEST_F(BlitTest, CopyRectToTheDisplay) {
    BlockPtr src = make_f();
    const auto before = snapshot();
    // A null destination is the display. Of the 5x4 rectangle two columns and three rows fit, and
    // (318, 197) takes source pixel (1, 1).
    screen_copy_rect(1, 1, 5, 4, src.get(), 318, 197, nullptr);
    auto want = before;
    for (int y = 197; y < 200; ++y)
        for (int x = 318; x < 320; ++x) want[y * 320 + x] = block_pixels(src.get())[(1 + y - 197) * 6 + 1 + x - 318];
    EXPECT_TRUE(same_image(want, display(), 320, 200));
}

TEST_F(BlitTest, CopyRectStaysInsideBothImages) {
    // The clip window is the display's, but the destination is a small block: nothing may land
    // outside that block, and nothing is read outside the source.
    BlockPtr src = make_block(8, 6, [](int x, int y) { return 1 + x + 8 * y; });
    BlockPtr dst = make_block(5, 4, [](int, int) { return 0; });
    screen_set_display();
    // The request is for 100x100 pixels, but the source has 8x6 and the destination 5x4, so the
    // smaller size decides.
    screen_copy_rect(0, 0, 99, 99, src.get(), 0, 0, dst.get());
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x) EXPECT_EQ(block_pixels(dst.get())[y * 5 + x], 1 + x + 8 * y);
    // A source rectangle that starts outside the source: only the part inside it is copied.
    BlockPtr dst2 = make_block(5, 4, [](int, int) { return 0; });
    // Cutting the source start must move the destination by the same amount: source (0, 0) lands
    // at (2, 1), and the columns and the row before it stay 0.
    screen_copy_rect(-2, -1, 2, 2, src.get(), 0, 0, dst2.get());
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x) {
            const int want = (x >= 2 && y >= 1 && y <= 3) ? 1 + (x - 2) + 8 * (y - 1) : 0;
            EXPECT_EQ(block_pixels(dst2.get())[y * 5 + x], want) << x << "," << y;
        }
}

TEST_F(BlitTest, CopyRectClipsToTheSurfaceWindowWhateverTheDestination) {
    // The surface is a 10x6 block; the destination is the display: only display pixels inside
    // 0..9 x 0..5 are written.
    BlockPtr small(block_new(10, 6));
    screen_set(small.get());
    BlockPtr src = make_block(30, 20, [](int x, int y) { return 1 + x + 30 * y; });
    const auto before = snapshot();
    // Rows 3 to 5 and columns 0 to 9 are left of the copy, so display pixel (0, 3) takes source
    // (2, 0), the value 3.
    screen_copy_rect(0, 0, 29, 19, src.get(), -2, 3, nullptr);
    auto want = before;
    for (int y = 3; y < 6; ++y)
        for (int x = 0; x < 10; ++x) want[y * 320 + x] = static_cast<uint8_t>(1 + (x + 2) + 30 * (y - 3));
    EXPECT_TRUE(same_image(want, display(), 320, 200));
    for (int i = 0; i < 60; ++i) EXPECT_EQ(block_pixels(small.get())[i], 0) << "the surface itself is not the target";
}

TEST_F(BlitTest, CopyRectWithinOneImageReadsBeforeWriting) {
    struct Move {
        int dx, dy;
    };
    // Opposite directions are needed because the areas overlap: copying forward in place spoils a
    // move right or down, copying backward one left or up.
    for (Move m : {Move{1, 0}, Move{-1, 0}, Move{0, 1}, Move{0, -1}, Move{3, 2}, Move{-2, -3}}) {
        // The fixture is set up again for each move, and the snapshot is taken afterwards, so it
        // records the very pixels this move starts from.
        SetUp();
        const auto before = snapshot();
        screen_copy_rect(10, 10, 59, 39, nullptr, static_cast<int16_t>(10 + m.dx), static_cast<int16_t>(10 + m.dy),
                         nullptr);
        auto want = before;
        // Reading from the snapshot rather than from want gives the result of a copy that has read
        // its whole source before the first write.
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 50; ++x) want[(10 + m.dy + y) * 320 + 10 + m.dx + x] = before[(10 + y) * 320 + 10 + x];
        ASSERT_TRUE(same_image(want, display(), 320, 200)) << m.dx << "," << m.dy;
    }
}

}  // namespace
