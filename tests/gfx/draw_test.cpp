// Drawing primitives: each shape's rule against a slow oracle written from the rule alone, clipping
// (a clipped drawing is the drawing on a larger block, cropped), symmetric lines, each pixel drawn
// once under DRAW_TRANSLUCENT, the five modes, the clip window and the flood fill.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "gfx/blit.h"
#include "gfx/block.h"
#include "gfx/draw.h"
#include "gfx/remap.h"
#include "gfx/text.h"
#include "tests/gfx/gfx_test_util.h"

using namespace gfx_test;

namespace {

// --- the oracle: each rule as it is worded, pixel by pixel ------------------------------------------

// 1 where the shape has a pixel inside the window, over a w x h surface.
using Mask = std::vector<uint8_t>;

// All four bounds are inclusive, so right < left or bottom < top means no pixel at all. A test
// reads the live window with clip_now(), gives it with a Shape to shape_oracle for the expected
// Mask, makes the real call through shape_draw and compares the two pictures. The oracles see the
// window only as this argument.
struct Window {
    int left, top, right, bottom;
};

bool in_window(const Window& c, int x, int y) { return x >= c.left && x <= c.right && y >= c.top && y <= c.bottom; }

// Dropping pixels outside the window keeps the index in range as long as the window lies within
// the surface. A pixel reached twice still holds 1, which is what the counting table must also
// give when a shape draws each pixel once.
void mark(Mask& m, int w, const Window& c, int x, int y) {
    if (in_window(c, x, y)) m[static_cast<size_t>(y) * w + x] = 1;
}

// C++ division rounds toward zero, which would move results to the wrong side for negative values.
// For -3 / 2 this gives -((3 + 1) / 2) = -2, where plain division gives -1.
int64_t floor_div(int64_t a, int64_t b) {  // b > 0
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

// The row (or column) nearest to the rational num / den (den > 0), the smaller at a tie.
int64_t nearest(int64_t num, int64_t den) {
    // Both distances are kept as multiples of 1 / den, so a tie is exact and no rounding enters.
    // For 21 / 2, below is 10 and both distances are 1, giving 10; for -21 / 2, below is -11 and
    // wins the same way.
    const int64_t below = floor_div(num, den);
    const int64_t d_below = num - below * den, d_above = (below + 1) * den - num;
    return d_below <= d_above ? below : below + 1;
}

// Walks the axis with the larger distance and finds the nearest pixel on the other axis for each
// step. Every pixel comes from the end points and not from the pixel before it, so starting at the
// window's edge cannot shift the rest of the line.
void oracle_line(Mask& m, int w, const Window& c, int x1, int y1, int x2, int y2) {
    // The distances reach 65535, and the products below reach about 65535 * 65535, past 32 bits;
    // hence the 64-bit type.
    const int64_t dx = x2 - x1, dy = y2 - y1;
    if ((dx < 0 ? -dx : dx) >= (dy < 0 ? -dy : dy)) {
        // Both distances are zero here, a single point, and going on would divide by zero.
        if (dx == 0) return mark(m, w, c, x1, y1);
        const int lo = std::max(std::min(x1, x2), c.left), hi = std::min(std::max(x1, x2), c.right);
        for (int x = lo; x <= hi; ++x) {
            // y = y1 + (x - x1) * dy / dx
            int64_t num = y1 * dx + (x - x1) * dy, den = dx;
            // nearest() needs a positive divisor, and flipping both signs keeps the quotient. For
            // (14, 12) to (10, 10) at column 11, num is -48 + 6 = -42 over -4, which becomes 42 /
            // 4, the same as from the other end: row 10.
            if (den < 0) num = -num, den = -den;
            const int64_t y = nearest(num, den);
            if (y >= c.top && y <= c.bottom) mark(m, w, c, x, static_cast<int>(y));
        }
    } else {
        // |dy| > |dx| in this branch, so dy cannot be zero and needs no check of its own.
        const int lo = std::max(std::min(y1, y2), c.top), hi = std::min(std::max(y1, y2), c.bottom);
        for (int y = lo; y <= hi; ++y) {
            int64_t num = x1 * dy + (y - y1) * dx, den = dy;
            if (den < 0) num = -num, den = -den;
            const int64_t x = nearest(num, den);
            if (x >= c.left && x <= c.right) mark(m, w, c, static_cast<int>(x), y);
        }
    }
}

// r * r + r is the whole-number form of a distance up to r + 1/2, since (r + 1/2)^2 is only 1/4
// more. For r = 2 the limit is 6: the offset (1, 2) gives 5 and is in, (2, 2) gives 8 and is out.
// The 64-bit parameters keep the squares of far offsets from overflowing.
bool in_disc(int64_t x, int64_t y, int64_t cx, int64_t cy, int64_t r) {
    return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r + r;
}

// One drawing call held as data, so that the same values can be drawn, handed to the oracle and
// printed when a check fails.
struct Shape {
    enum Kind { PIXEL, HLINE, VLINE, LINE, RECT, FILL, DISC, CIRCLE } kind;
    // HLINE holds x1, x2, y and VLINE holds x, y1, y2. Fields a kind does not use are ignored by
    // shape_draw and shape_oracle.
    int a, b, c, d;  // as the call takes them; DISC and CIRCLE: cx, cy, r
};

// Writes the shape as the call that would draw it, for failure messages; d is printed only for the
// kinds that take four arguments.
std::string shape_name(const Shape& s) {
    // Indexed by Kind, so the order here must follow the enum.
    static const char* names[] = {"pixel_put", "hline_draw", "vline_draw", "line_draw",
                                  "rect_draw", "rect_fill",  "disc_fill",  "circle_draw"};
    std::ostringstream o;
    o << names[s.kind] << "(" << s.a << ", " << s.b << ", " << s.c;
    if (s.kind != Shape::DISC && s.kind != Shape::CIRCLE && s.kind != Shape::HLINE && s.kind != Shape::VLINE &&
        s.kind != Shape::PIXEL)
        o << ", " << s.d;
    o << ")";
    return o.str();
}

// The value must already fit in 16 bits. One that wrapped would draw a different shape from the
// one the oracle works out from the int.
int16_t i16(int v) { return static_cast<int16_t>(v); }

// Colour, mode, surface and clip window are not part of a Shape; they are global and must be set
// before this call.
void shape_draw(const Shape& s) {
    switch (s.kind) {
    case Shape::PIXEL: pixel_put(i16(s.a), i16(s.b)); break;
    case Shape::HLINE: hline_draw(i16(s.a), i16(s.b), i16(s.c)); break;
    case Shape::VLINE: vline_draw(i16(s.a), i16(s.b), i16(s.c)); break;
    case Shape::LINE: line_draw(i16(s.a), i16(s.b), i16(s.c), i16(s.d)); break;
    case Shape::RECT: rect_draw(i16(s.a), i16(s.b), i16(s.c), i16(s.d)); break;
    case Shape::FILL: rect_fill(i16(s.a), i16(s.b), i16(s.c), i16(s.d)); break;
    case Shape::DISC: disc_fill(i16(s.a), i16(s.b), i16(s.c)); break;
    case Shape::CIRCLE: circle_draw(i16(s.a), i16(s.b), i16(s.c)); break;
    }
}

// The shape's pixels inside the window, by the rules as worded.
Mask shape_oracle(const Shape& s, int w, int h, const Window& c) {
    Mask m(static_cast<size_t>(w) * h, 0);
    // Sorted corners, which mean something only for RECT and FILL, whose calls may give them in
    // either order. For a disc, s.c is the radius.
    const int l = std::min(s.a, s.c), r = std::max(s.a, s.c), t = std::min(s.b, s.d), b = std::max(s.b, s.d);
    switch (s.kind) {
    case Shape::PIXEL: mark(m, w, c, s.a, s.b); break;
    case Shape::HLINE:
        // The run is cut to the window before the loop, so a line across the whole int16 range
        // costs no more than the visible columns.
        for (int x = std::max(std::min(s.a, s.b), c.left); x <= std::min(std::max(s.a, s.b), c.right); ++x)
            mark(m, w, c, x, s.c);
        break;
    case Shape::VLINE:
        for (int y = std::max(std::min(s.b, s.c), c.top); y <= std::min(std::max(s.b, s.c), c.bottom); ++y)
            mark(m, w, c, s.a, y);
        break;
    case Shape::LINE: oracle_line(m, w, c, s.a, s.b, s.c, s.d); break;
    case Shape::RECT:
    case Shape::FILL:
        for (int y = c.top; y <= c.bottom; ++y)
            for (int x = c.left; x <= c.right; ++x) {
                const bool inside = x >= l && x <= r && y >= t && y <= b;
                // The edge is that of the full rectangle, not of its visible part, so a side
                // outside the window leaves no line along the window's border.
                const bool edge = x == l || x == r || y == t || y == b;
                if (inside && (s.kind == Shape::FILL || edge)) mark(m, w, c, x, y);
            }
        break;
    case Shape::DISC:
    case Shape::CIRCLE:
        // r * r + r is not negative for these radii: -1 gives 0 and -5 gives 20, so in_disc would
        // accept pixels for a shape that must draw nothing.
        if (s.c < 0) break;
        for (int y = c.top; y <= c.bottom; ++y)
            for (int x = c.left; x <= c.right; ++x) {
                if (!in_disc(x, y, s.a, s.b, s.c)) continue;
                // A circle is made of the disc's pixels with at least one of four neighbours
                // outside the disc. The neighbours are tested against the disc and not the window,
                // so clipping opens the ring instead of closing it along the cut. For r = 1 only
                // the centre has all four neighbours inside, which gives the ring of eight.
                const bool ring = !in_disc(x - 1, y, s.a, s.b, s.c) || !in_disc(x + 1, y, s.a, s.b, s.c) ||
                                  !in_disc(x, y - 1, s.a, s.b, s.c) || !in_disc(x, y + 1, s.a, s.b, s.c);
                if (s.kind == Shape::DISC || ring) mark(m, w, c, x, y);
            }
        break;
    }
    (void)h;
    return m;
}

// The picture a mask gives: every marked pixel of `before` drawn by the mode's rule with colour s.
std::vector<uint8_t> masked_image(const std::vector<uint8_t>& before, const Mask& m, bool plain, int mode,
                                  const uint8_t* table, uint8_t colour) {
    std::vector<uint8_t> out = before;
    for (size_t i = 0; i < m.size(); ++i) {
        if (!m[i]) continue;
        // Plain drawing stores the colour as it is and reads neither mode nor table, so callers
        // with plain set pass 0 and nullptr.
        if (plain)
            out[i] = colour;
        else
            mode_rule(mode, table, colour, out[i]);
    }
    return out;
}

// Taken as a copy after screen_clip_set, so it holds the window as it was cut to the surface, and
// a later change does not alter it.
Window clip_now() {
    const ClipWindow& c = screen_surface().clip;
    return {c.left, c.top, c.right, c.bottom};
}

// A mix table that counts: each draw adds one to the pixel, whatever the colour.
std::unique_ptr<uint8_t[]> counting_table() {
    std::unique_ptr<uint8_t[]> t(new uint8_t[65536]);
    // The high byte of the index is the pixel already there, so on a zeroed surface the result is
    // the number of times each pixel was drawn, and it can be compared directly with a mask of 0
    // and 1. The colour must not be 0, which draws nothing under DRAW_TRANSLUCENT.
    for (int i = 0; i < 65536; ++i) t[i] = static_cast<uint8_t>((i >> 8) + 1);
    return t;
}

// Random shapes: coordinates mostly near the surface, some anywhere in the int16 range; any radius.
struct ShapeMaker {
    // All random choices come from this one generator in turn, so an added or removed draw changes
    // every shape and window after it, even with the same seed.
    std::mt19937 rng;
    explicit ShapeMaker(uint32_t seed) : rng(seed) {}
    int uniform(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }
    int coord(int size) {
        switch (uniform(0, 9)) {
        case 0: return uniform(-32768, 32767);
        // The two limits get a share of their own, since a uniform pick from 65536 values would
        // hardly ever hit them, and they give the largest distances.
        case 1: return uniform(0, 1) ? -32768 : 32767;
        case 2: return uniform(-400, 700);
        default: return uniform(-20, size + 20);
        }
    }
    // Five in eight radii are between 0 and 60. The range -2 to 3 covers the step from drawing
    // nothing to the smallest shapes, and 100 to 400 gives arcs that leave the surface.
    int radius() {
        switch (uniform(0, 7)) {
        case 0: return uniform(-32768, 32767);
        case 1: return uniform(-2, 3);
        case 2: return uniform(100, 400);
        default: return uniform(0, 60);
        }
    }
    Shape shape(int w, int h) {
        // The range must match the number of kinds in Shape::Kind; a new kind is not drawn by the
        // random tests until it is widened.
        const auto kind = static_cast<Shape::Kind>(uniform(0, 7));
        // The values in braces are evaluated from left to right, so the coordinates leave the
        // generator in a fixed order.
        Shape s{kind, coord(w), coord(h), 0, 0};
        switch (kind) {
        case Shape::PIXEL: break;
        case Shape::HLINE: s = {kind, coord(w), coord(w), coord(h), 0}; break;
        case Shape::VLINE: s = {kind, coord(w), coord(h), coord(h), 0}; break;
        case Shape::DISC:
        case Shape::CIRCLE: s.c = radius(); break;
        default:
            s.c = coord(w);
            s.d = coord(h);
            // Lines near an axis and at 45 degrees, where ties and runs are.
            if (kind == Shape::LINE && uniform(0, 3) == 0) {
                const int len = uniform(-300, 300);
                switch (uniform(0, 2)) {
                // Without the clamp, 32767 + 3 would wrap to -32766 in i16() while the oracle
                // still worked with 32770.
                case 0: s.d = std::clamp(s.b + uniform(-3, 3), -32768, 32767); break;
                case 1: s.c = std::clamp(s.a + uniform(-3, 3), -32768, 32767); break;
                default:
                    s.c = std::clamp(s.a + len, -32768, 32767);
                    s.d = std::clamp(s.b + (uniform(0, 1) ? len : -len), -32768, 32767);
                }
            }
        }
        return s;
    }
    // A clip window as a program sets it: anything, cut to the surface by screen_clip_set.
    void clip(int w, int h) {
        if (uniform(0, 4) == 0) return screen_clip_set(0, 0, i16(w - 1), i16(h - 1));
        const int l = uniform(-30, w + 5), t = uniform(-30, h + 5);
        // The right and bottom edges may fall up to 3 before the left and top ones, and the left
        // edge may lie past the surface, so empty windows come up too. Tests read the outcome back
        // with clip_now() instead of working it out.
        screen_clip_set(i16(l), i16(t), i16(l + uniform(-3, w)), i16(t + uniform(-3, h)));
    }
};

class DrawTest : public DisplayTest {
protected:
    // Tests with a table of cases call this again for every case, to begin from the fixture's
    // picture. Mode and colour are global and would otherwise carry over, so a case must choose
    // its own after this call.
    void SetUp() override {
        DisplayTest::SetUp();
        draw_mode_plain();
        draw_color_set(0);
    }
    // A set mode keeps pointing at its table, and the tables go away with the test, so the mode is
    // put back to plain here.
    void TearDown() override {
        draw_mode_plain();
        DisplayTest::TearDown();
    }
    ModeTables tables;
};

// --- each rule on small cases worked out by hand -----------------------------------------------------

TEST_F(DrawTest, LinesByHand) {
    using P = std::pair<int, int>;
    struct Case {
        int x1, y1, x2, y2;
        std::vector<P> pixels;
    };
    const Case cases[] = {
        {10, 10, 10, 10, {{10, 10}}},
        {10, 10, 14, 10, {{10, 10}, {11, 10}, {12, 10}, {13, 10}, {14, 10}}},
        {10, 10, 10, 13, {{10, 10}, {10, 11}, {10, 12}, {10, 13}}},
        // slope 1/2: columns 11 and 13 are ties, taken in the smaller row
        {10, 10, 14, 12, {{10, 10}, {11, 10}, {12, 11}, {13, 11}, {14, 12}}},
        {10, 10, 14, 8, {{10, 10}, {11, 9}, {12, 9}, {13, 8}, {14, 8}}},
        // steep: rows 11 and 13 are ties, taken in the smaller column
        {10, 10, 12, 14, {{10, 10}, {10, 11}, {11, 12}, {11, 13}, {12, 14}}},
        {10, 10, 8, 14, {{10, 10}, {9, 11}, {9, 12}, {8, 13}, {8, 14}}},
        // 45 degrees: x-major (|dx| = |dy|), one pixel a column
        {10, 10, 13, 13, {{10, 10}, {11, 11}, {12, 12}, {13, 13}}},
        // slope 1/3: nearest rows, no ties
        {0, 0, 3, 1, {{0, 0}, {1, 0}, {2, 1}, {3, 1}}},
        {0, 0, 6, 1, {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 1}, {5, 1}, {6, 1}}},
    };
    // A tie goes to the smaller row or column and not to the one nearer the start, so both
    // directions must give the same pixels: row 10.5 in column 11 becomes 10 either way.
    for (const Case& c : cases)
        for (const bool reversed : {false, true}) {
            SetUp();
            // SetUp() has just set colour 0, so the colour has to come after it.
            draw_color_set(1);
            auto want = snapshot();
            for (const P& p : c.pixels) want[p.second * 320 + p.first] = 1;
            if (reversed)
                line_draw(i16(c.x2), i16(c.y2), i16(c.x1), i16(c.y1));
            else
                line_draw(i16(c.x1), i16(c.y1), i16(c.x2), i16(c.y2));
            EXPECT_TRUE(same_image(want, display(), 320, 200))
                << c.x1 << "," << c.y1 << " - " << c.x2 << "," << c.y2 << (reversed ? " reversed" : "");
        }
}

TEST_F(DrawTest, DiscsAndCirclesByHand) {
    struct Case {
        Shape::Kind kind;
        int r;
        std::vector<const char*> rows;  // centred on (10, 10), '#' drawn
    };
    // For r = 3 the limit is 12: in the top row the offset (1, 3) gives 10 and is in, (2, 3) gives
    // 13 and is out, so that row has three pixels. In the next row (2, 2) gives 8 and (3, 2) gives
    // 13, so it ends at 2.
    const Case cases[] = {
        {Shape::DISC, 0, {"#"}},
        {Shape::CIRCLE, 0, {"#"}},
        {Shape::DISC, 1, {"###", "###", "###"}},  // x^2 + y^2 <= 2
        {Shape::CIRCLE, 1, {"###", "#.#", "###"}},
        {Shape::DISC, 2, {".###.", "#####", "#####", "#####", ".###."}},  // <= 6
        {Shape::CIRCLE, 2, {".###.", "#...#", "#...#", "#...#", ".###."}},
        {Shape::CIRCLE, 3, {"..###..", ".#...#.", "#.....#", "#.....#", "#.....#", ".#...#.", "..###.."}},  // <= 12
        {Shape::DISC, -1, {}},
        {Shape::CIRCLE, -5, {}},
    };
    for (const Case& c : cases) {
        SetUp();
        draw_color_set(1);
        auto want = snapshot();
        // Each picture is a square of odd side, so n / 2 is the distance from the centre to its
        // first row: 7 rows start at row 7. With no rows n is 0, and the display must stay as it
        // was.
        const int n = static_cast<int>(c.rows.size());
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x)
                if (c.rows[y][x] == '#') want[(10 - n / 2 + y) * 320 + 10 - n / 2 + x] = 1;
        shape_draw({c.kind, 10, 10, c.r, 0});
        EXPECT_TRUE(same_image(want, display(), 320, 200)) << shape_name({c.kind, 10, 10, c.r, 0});
    }
}

TEST_F(DrawTest, RectanglesAndRunsByHand) {
    struct Case {
        Shape shape;
        // Already sorted and cut to the display: the HLINE from -5 to 400 is expected in columns 0
        // to 319.
        int l, t, r, b;  // the drawn box
        // Set only for boxes with an inside that must stay untouched. A box up to two pixels wide
        // or high is all edge, so its outline and its filled form are the same.
        bool outline;
    };
    const Case cases[] = {
        {{Shape::RECT, 5, 5, 9, 8}, 5, 5, 9, 8, true},
        {{Shape::RECT, 9, 8, 5, 5}, 5, 5, 9, 8, true},
        {{Shape::RECT, 9, 5, 5, 8}, 5, 5, 9, 8, true},
        {{Shape::RECT, 5, 5, 5, 5}, 5, 5, 5, 5, false},
        {{Shape::RECT, 5, 5, 6, 9}, 5, 5, 6, 9, false},  // two columns: nothing inside
        {{Shape::RECT, 5, 5, 9, 6}, 5, 5, 9, 6, false},
        {{Shape::HLINE, 9, 3, 7, 0}, 3, 7, 9, 7, false},
        {{Shape::VLINE, 4, 9, 2, 0}, 4, 2, 4, 9, false},
        {{Shape::PIXEL, 319, 199, 0, 0}, 319, 199, 319, 199, false},
        {{Shape::HLINE, -5, 400, 0, 0}, 0, 0, 319, 0, false},
        {{Shape::VLINE, 319, -32768, 32767, 0}, 319, 0, 319, 199, false},
    };
    for (const Case& c : cases) {
        SetUp();
        draw_color_set(1);
        auto want = snapshot();
        for (int y = c.t; y <= c.b; ++y)
            for (int x = c.l; x <= c.r; ++x)
                if (!c.outline || x == c.l || x == c.r || y == c.t || y == c.b) want[y * 320 + x] = 1;
        shape_draw(c.shape);
        EXPECT_TRUE(same_image(want, display(), 320, 200)) << shape_name(c.shape);
    }
}

TEST_F(DrawTest, PixelGetReadsTheSurfaceAndGivesZeroOutsideIt) {
    screen_clip_set(100, 100, 110, 110);  // the clip window plays no part
    struct Case {
        int x, y;
        int want;
    };
    // The points outside include close misses: (-1, 0) is one byte before the display's memory and
    // (0, 200) is offset 64000, one byte past it.
    const Case cases[] = {
        {0, 0, background(0, 0)},         {319, 199, background(319, 199)}, {5, 7, background(5, 7)},
        {-1, 0, 0},                       {320, 0, 0},                      {0, 200, 0},
        {0, -1, 0},                       {-32768, -32768, 0},              {32767, 32767, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(pixel_get(i16(c.x), i16(c.y)), c.want) << c.x << "," << c.y;
    BlockPtr small;
    surface_use(small, 3, 2);
    EXPECT_EQ(pixel_get(2, 1), background(2, 1));
    EXPECT_EQ(pixel_get(3, 0), 0) << "past the block's row, not the next row";
    EXPECT_EQ(pixel_get(0, 2), 0);
}

// --- against the oracle, clipped anywhere ------------------------------------------------------------

// Random shapes on surfaces of several sizes under random clip windows, in plain mode and through
// the counting table: the picture is the oracle's, every pixel drawn once, nothing written outside
// the surface (the display's guard bytes, ASan for the blocks).
TEST_F(DrawTest, RandomShapesMatchTheOracleUnderAnyClipWindow) {
    // The even passes check which pixels get the colour, the odd ones how many times each is
    // drawn; drawing twice in plain mode would leave no trace.
    const auto counting = counting_table();
    ShapeMaker make(2024);
    struct Size {
        int w, h;
    };
    for (const Size sz : {Size{320, 200}, Size{37, 23}, Size{1, 1}, Size{5, 300}}) {
        for (int i = 0; i < 700; ++i) {
            // Declared before the drawing so that any memory it owns lives until the comparison at
            // the end of the pass.
            BlockPtr block;
            uint8_t* pixels = surface_use(block, sz.w, sz.h);
            // Choosing a surface with screen_set resets the window, so the window is set after the
            // surface.
            make.clip(sz.w, sz.h);
            const Window c = clip_now();
            const Shape s = make.shape(sz.w, sz.h);
            const std::vector<uint8_t> before(pixels, pixels + sz.w * sz.h);
            const Mask m = shape_oracle(s, sz.w, sz.h, c);
            const bool counted = i % 2 == 1;
            if (counted) {
                // From zero, one draw leaves exactly 1, so the surface itself can be compared with
                // the mask.
                std::fill(pixels, pixels + sz.w * sz.h, 0);
                draw_color_set(make.uniform(1, 255));
                draw_mode_set(counting.get(), DRAW_TRANSLUCENT);
                shape_draw(s);
                // The mode would stay set, and the next pass, which expects the plain colour,
                // would draw through the table.
                draw_mode_plain();
                ASSERT_TRUE(same_image(m, pixels, sz.w, sz.h))
                    << "each pixel once: " << shape_name(s) << " on " << sz.w << "x" << sz.h << ", window "
                    << c.left << "," << c.top << " " << c.right << "," << c.bottom;
            } else {
                const auto colour = static_cast<uint8_t>(make.uniform(0, 255));
                draw_color_set(colour);
                shape_draw(s);
                ASSERT_TRUE(same_image(masked_image(before, m, true, 0, nullptr, colour), pixels, sz.w, sz.h))
                    << shape_name(s) << " on " << sz.w << "x" << sz.h << ", window " << c.left << "," << c.top
                    << " " << c.right << "," << c.bottom;
            }
        }
    }
}

// The same shape drawn on the display under a clip window and on a larger block without one,
// moved by the offset of the display within the block: the window's part of the two is the same,
// and the display is untouched outside the window.
TEST_F(DrawTest, ClippedDrawingIsTheLargerDrawingCropped) {
    // The display sits in the middle of the block, with 160 + 320 + 160 columns and 100 + 200 +
    // 100 rows, so parts cut off on the display are really drawn on the block.
    constexpr int kBigW = 640, kBigH = 400, kDx = 160, kDy = 100;
    ShapeMaker make(77);
    BlockPtr big;
    for (int i = 0; i < 600; ++i) {
        Shape s = make.shape(320, 200);
        // Coordinates that stay in the int16 range when moved.
        for (int* v : {&s.a, &s.b, &s.c, &s.d}) *v = std::clamp(*v, -3000, 3000);
        Shape moved = s;
        // The first field is an x in every kind, but the others differ, so each kind is moved in
        // its own way. The radius of a disc or circle must stay as it is; for a PIXEL the last
        // branch also moves c and d, which it does not use.
        moved.a += kDx;
        if (s.kind == Shape::HLINE) {
            moved.b += kDx;
            moved.c += kDy;
        } else if (s.kind == Shape::VLINE) {
            moved.b += kDy;
            moved.c += kDy;
        } else if (s.kind == Shape::DISC || s.kind == Shape::CIRCLE) {
            moved.b += kDy;
        } else {
            moved.b += kDy;
            moved.c += kDx;
            moved.d += kDy;
        }
        draw_color_set(make.uniform(0, 255));

        // The background is moved by the same offset, so pixels that the shape leaves alone also
        // agree between the block and the display.
        big = make_block(kBigW, kBigH, [](int x, int y) { return background(x - kDx, y - kDy); });
        screen_set(big.get());
        shape_draw(moved);

        screen_set_display();
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 320; ++x) px(x, y) = background(x, y);
        // This has to follow screen_set_display, which opens the window to the whole display
        // again.
        make.clip(320, 200);
        const Window c = clip_now();
        shape_draw(s);

        const uint8_t* bp = block_pixels(big.get());
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 320; ++x) {
                // Inside the window the block's picture decides, so a clipped line that picks
                // other pixels than the full line fails; outside it nothing may have changed.
                const uint8_t want = in_window(c, x, y) ? bp[(y + kDy) * kBigW + x + kDx] : background(x, y);
                ASSERT_EQ(px(x, y), want) << shape_name(s) << " at (" << x << ", " << y << "), window " << c.left
                                          << "," << c.top << " " << c.right << "," << c.bottom;
            }
    }
}

TEST_F(DrawTest, ALineIsTheSameDrawnFromEitherEnd) {
    ShapeMaker make(5);
    draw_color_set(1);
    for (int i = 0; i < 1500; ++i) {
        Shape s = make.shape(320, 200);
        // Other kinds leave a radius, a third coordinate or 0 in c and d. These still make valid
        // lines, and every third pass takes a fresh end point.
        s.kind = Shape::LINE;
        if (i % 3 == 0) s.c = make.coord(320), s.d = make.coord(200);
        make.clip(320, 200);
        std::fill(display(), display() + 64000, 0);
        shape_draw(s);
        const auto forward = snapshot();
        std::fill(display(), display() + 64000, 0);
        // The ends are swapped under the same window, so the clipping also has to give the same
        // result from both sides.
        line_draw(i16(s.c), i16(s.d), i16(s.a), i16(s.b));
        ASSERT_TRUE(same_image(forward, display(), 320, 200)) << shape_name(s);
    }
}

// A line from far outside passes through the surface where the whole line would.
TEST_F(DrawTest, LinesWithEndsAtTheInt16Limits) {
    // Between the two limits the distance is 65535, which a 16-bit difference cannot hold. The
    // second end also takes points on the surface, so some lines end inside it and others cross or
    // miss it.
    const int lim[] = {-32768, 32767};
    const auto counting = counting_table();
    for (int x1 : lim)
        for (int y1 : lim)
            for (int x2 : {-32768, 0, 160, 319, 32767})
                for (int y2 : {-32768, 0, 100, 199, 32767}) {
                    const Shape s{Shape::LINE, x1, y1, x2, y2};
                    std::fill(display(), display() + 64000, 0);
                    draw_color_set(9);
                    draw_mode_set(counting.get(), DRAW_TRANSLUCENT);
                    shape_draw(s);
                    draw_mode_plain();
                    ASSERT_TRUE(same_image(shape_oracle(s, 320, 200, clip_now()), display(), 320, 200))
                        << shape_name(s);
                }
}

// --- each pixel once, on the shapes whose parts meet --------------------------------------------------

TEST_F(DrawTest, EachPixelOnceUnderTranslucent) {
    const auto counting = counting_table();
    // The small rectangles are those whose sides fall on each other or share corners: in one of a
    // single pixel all four sides are the same pixel, which would count 4 if each side were drawn
    // in full.
    std::vector<Shape> shapes = {
        {Shape::RECT, 10, 10, 10, 10}, {Shape::RECT, 10, 10, 11, 10}, {Shape::RECT, 10, 10, 10, 15},
        {Shape::RECT, 10, 10, 11, 11}, {Shape::RECT, 10, 10, 12, 12}, {Shape::RECT, -5, -5, 400, 300},
        {Shape::FILL, 3, 4, 60, 70},   {Shape::HLINE, 5, 5, 5, 0},    {Shape::VLINE, 5, 5, 5, 0},
        {Shape::LINE, 0, 0, 319, 199}, {Shape::LINE, 319, 0, 0, 199}, {Shape::LINE, 50, 0, 51, 199},
    };
    // The radii go up by 1 as far as 12 and then by 9, so 21, 30 and so on, ending exactly at 120.
    for (int r = 0; r <= 120; r += (r < 12 ? 1 : 9)) {
        shapes.push_back({Shape::DISC, 160, 100, r, 0});
        shapes.push_back({Shape::CIRCLE, 160, 100, r, 0});
        // Centred near the lower left corner, so from a radius of 3 the ring runs past row 199,
        // and from 4 past column 0 too.
        shapes.push_back({Shape::CIRCLE, 3, 197, r, 0});
    }
    for (const Shape& s : shapes) {
        std::fill(display(), display() + 64000, 0);
        draw_color_set(200);
        draw_mode_set(counting.get(), DRAW_TRANSLUCENT);
        shape_draw(s);
        draw_mode_plain();
        EXPECT_TRUE(same_image(shape_oracle(s, 320, 200, clip_now()), display(), 320, 200)) << shape_name(s);
    }
}

// --- modes ----------------------------------------------------------------------------------------------

TEST_F(DrawTest, EveryModeDrawsEveryShapeByTheModesRule) {
    ShapeMaker make(31);
    for (int mode = 0; mode <= 4; ++mode)
        for (const int colour : {0, 1, 77, 255})
            for (int i = 0; i < 40; ++i) {
                // The mode and colour from the pass before are cleared here, so the window, colour
                // and mode are all chosen after it.
                SetUp();
                make.clip(320, 200);
                const Shape s = make.shape(320, 200);
                const uint8_t* t = tables.for_mode(mode);
                const auto before = snapshot();
                draw_color_set(colour);
                draw_mode_set(t, static_cast<DrawMode>(mode));
                shape_draw(s);
                // The mask tells only where the shape lies; masked_image applies the mode's rule
                // there. Colour 0 therefore expects table[0] under DRAW_REMAP and no change in the
                // modes that skip it.
                const Mask m = shape_oracle(s, 320, 200, clip_now());
                ASSERT_TRUE(same_image(masked_image(before, m, false, mode, t, static_cast<uint8_t>(colour)),
                                       display(), 320, 200))
                    << "mode " << mode << " colour " << colour << ": " << shape_name(s);
            }
}

TEST_F(DrawTest, ModeSettingsAndWhatDrawsNothing) {
    struct Case {
        const char* what;
        bool plain;
        int mode;
        bool null_table;
        int colour;
        // True if at least one of the four calls below changes the display.
        bool draws;
    };
    const Case cases[] = {
        {"plain, colour 0", true, 0, false, 0, true},
        {"remap, colour 0: table[0]", false, DRAW_REMAP, false, 0, true},
        {"masked remap, colour 0", false, DRAW_REMAP_MASKED, false, 0, false},
        {"shade, colour 0", false, DRAW_SHADE, false, 0, false},
        {"translucent, colour 0", false, DRAW_TRANSLUCENT, false, 0, false},
        {"silhouette, colour 0", false, DRAW_SILHOUETTE, false, 0, false},
        {"unknown mode 5", false, 5, false, 3, false},
        {"unknown mode -1", false, -1, false, 3, false},
        {"null table", false, DRAW_REMAP, true, 3, false},
    };
    for (const Case& c : cases) {
        SetUp();
        draw_color_set(c.colour);
        if (!c.plain) draw_mode_set(c.null_table ? nullptr : tables.for_mode(c.mode), static_cast<DrawMode>(c.mode));
        // A null table or an unknown mode still leaves plain mode. The shapes then draw nothing,
        // instead of falling back to the plain colour.
        EXPECT_EQ(draw_settings().plain, c.plain) << c.what;
        const auto before = snapshot();
        rect_fill(0, 0, 9, 9);
        line_draw(0, 20, 50, 30);
        disc_fill(100, 100, 5);
        flood_fill(200, 150);
        EXPECT_EQ(!same_image(before, display(), 320, 200), c.draws) << c.what;
    }
    draw_mode_set(tables.remap.get(), DRAW_SHADE);
    draw_mode_plain();
    // Only the low eight bits are kept: 0x1FE becomes 0xFE.
    draw_color_set(0x1FE);
    EXPECT_EQ(draw_settings().colour, 0xFE);
    rect_fill(0, 0, 0, 0);
    EXPECT_EQ(px(0, 0), 0xFE) << "plain again after draw_mode_plain";
}

// rect_fill through a mode reads the table when it draws: the table may change under a set mode.
TEST_F(DrawTest, TheTableIsReadWhenTheShapeIsDrawn) {
    // The table is all zero when the mode is set, so a copy taken at that moment could not give 40
    // or 41 later. The caller must keep the table alive while the mode is set.
    uint8_t table[256] = {};
    draw_mode_set(table, DRAW_REMAP_MASKED);
    draw_color_set(4);
    table[4] = 40;
    pixel_put(1, 1);
    table[4] = 41;
    pixel_put(2, 1);
    EXPECT_EQ(px(1, 1), 40);
    EXPECT_EQ(px(2, 1), 41);
}

// --- the clip window --------------------------------------------------------------------------------

TEST_F(DrawTest, ClipWindowIsCutToTheSurface) {
    struct Case {
        int l, t, r, b;
        ClipWindow want;
    };
    // Every empty window is expected in the one form 0, 0, -1, -1, whether its edges were swapped
    // or it lay outside the surface. Code that reads the window can rely on right < left in each
    // of these cases.
    const Case cases[] = {
        {10, 20, 30, 40, {10, 20, 30, 40}},
        {-5, -5, 400, 300, {0, 0, 319, 199}},
        {200, 0, 319, 199, {200, 0, 319, 199}},
        {5, 5, 5, 5, {5, 5, 5, 5}},
        {30, 20, 10, 40, {0, 0, -1, -1}},      // left past right
        {10, 40, 30, 20, {0, 0, -1, -1}},
        {320, 0, 400, 199, {0, 0, -1, -1}},    // wholly right of the surface
        {0, -30, 319, -1, {0, 0, -1, -1}},     // wholly above
        {-32768, -32768, 32767, 32767, {0, 0, 319, 199}},
    };
    for (const Case& c : cases) {
        screen_clip_set(i16(c.l), i16(c.t), i16(c.r), i16(c.b));
        const ClipWindow& got = screen_surface().clip;
        EXPECT_EQ(got.left, c.want.left) << c.l << "," << c.t << " " << c.r << "," << c.b;
        EXPECT_EQ(got.top, c.want.top) << c.l << "," << c.t << " " << c.r << "," << c.b;
        EXPECT_EQ(got.right, c.want.right) << c.l << "," << c.t << " " << c.r << "," << c.b;
        EXPECT_EQ(got.bottom, c.want.bottom) << c.l << "," << c.t << " " << c.r << "," << c.b;
    }
    BlockPtr small;
    surface_use(small, 30, 10);
    // The cut uses the size of the current surface, so 100 becomes 29 and 9 here, not a limit
    // taken from the display.
    screen_clip_set(5, 5, 100, 100);
    EXPECT_EQ(screen_surface().clip.right, 29);
    EXPECT_EQ(screen_surface().clip.bottom, 9);
    screen_set(small.get());
    EXPECT_EQ(screen_surface().clip.left, 0) << "screen_set resets the window";
    EXPECT_EQ(screen_surface().clip.top, 0);
}

// A playfield beside a score panel: block drawing, stretched drawing and text keep to a window that a
// program set, as the primitives do; an empty window draws nothing at all.
TEST_F(DrawTest, EveryDrawingKeepsToTheWindowAProgramSets) {
    BlockPtr sprite = make_block(40, 40, [](int x, int y) { return 1 + (x + y) % 9; });
    const uint8_t font[8 * 128] = {};
    text_builtin_font_set(font);
    text_mode_set(TEXT_OPAQUE);
    text_background_set(5);
    // The sprites start at column 230 and are 40 wide, so they cross the first window's right edge
    // at 239, as does the stretched one from 200 to 300. The fill comes last and covers the whole
    // display, so every pixel the window lets through must end as 3.
    const auto draw_all = [&] {
        block_put(230, 10, sprite.get(), 0);
        block_put_remap(230, 60, sprite.get(), tables.remap.get(), DRAW_REMAP);
        block_put_scaled_remap(200, 120, 300, 190, sprite.get(), tables.remap.get(), DRAW_REMAP);
        text_print(200, 100, nullptr, "score 12345");
        draw_color_set(3);
        rect_fill(0, 0, 319, 199);
    };
    // The second window is a single pixel, the smallest that is not empty.
    for (const Window w : {Window{0, 0, 239, 199}, Window{100, 50, 100, 50}}) {
        SetUp();
        text_builtin_font_set(font);
        text_mode_set(TEXT_OPAQUE);
        text_background_set(5);
        screen_clip_set(i16(w.left), i16(w.top), i16(w.right), i16(w.bottom));
        const auto before = snapshot();
        draw_all();
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 320; ++x) {
                if (!in_window(w, x, y)) {
                    ASSERT_EQ(px(x, y), before[y * 320 + x]) << x << "," << y;
                }
            }
        // Without this check the test would also pass if nothing had been drawn at all.
        EXPECT_EQ(px(w.right, w.bottom), 3);
    }
    SetUp();
    // Swapped edges are not put in order, so the window is empty, and the flood fill's seed (7,
    // 7), which lies between them, is not inside it.
    screen_clip_set(10, 10, 5, 5);
    const auto before = snapshot();
    draw_all();
    flood_fill(7, 7);
    EXPECT_TRUE(same_image(before, display(), 320, 200)) << "an empty window";
}

// --- flood fill -----------------------------------------------------------------------------------

// The region by a plain breadth-first walk over a copy.
Mask oracle_flood(const uint8_t* pixels, int w, int h, const Window& c, int x, int y) {
    Mask m(static_cast<size_t>(w) * h, 0);
    // The seed has to be tested before its colour is read, since it may lie outside the pixels
    // altogether.
    if (!in_window(c, x, y)) return m;
    const uint8_t target = pixels[y * w + x];
    std::vector<std::pair<int, int>> todo{{x, y}};
    // Pixels are marked when they join the list and not when they are taken from it, so none can
    // be listed twice.
    m[y * w + x] = 1;
    for (size_t i = 0; i < todo.size(); ++i) {
        // A copy and not a reference, because emplace_back below may move the list's memory.
        const auto [px0, py0] = todo[i];
        const int nx[] = {px0 - 1, px0 + 1, px0, px0}, ny[] = {py0, py0, py0 - 1, py0 + 1};
        // The window test comes first and stops the condition there, which keeps the two lookups
        // after it inside their arrays.
        for (int k = 0; k < 4; ++k)
            if (in_window(c, nx[k], ny[k]) && !m[ny[k] * w + nx[k]] && pixels[ny[k] * w + nx[k]] == target) {
                m[ny[k] * w + nx[k]] = 1;
                todo.emplace_back(nx[k], ny[k]);
            }
    }
    return m;
}

TEST_F(DrawTest, FloodFillByHand) {
    struct Case {
        const char* what;
        std::vector<const char*> rows;  // '.' colour 1, '#' colour 2, drawn at (0, 0)
        int x, y;
        std::vector<const char*> want;  // '*' filled with colour 9
    };
    // In the diagonal case (1, 0) and (0, 1) touch the seed along a side and are filled. (1, 2)
    // touches (0, 1) only at a corner, so it and the pixels behind it keep their colour.
    const Case cases[] = {
        {"a ring's inside", {"#####", "#...#", "#...#", "#####"}, 2, 1, {"#####", "#***#", "#***#", "#####"}},
        {"four-connected: a diagonal wall holds", {"..#", ".#.", "#.."}, 0, 0, {"**#", "*#.", "#.."}},
        {"a winding corridor", {"#.###", "#.#.#", "#...#", "###.#"}, 1, 0, {"#*###", "#*#*#", "#***#", "###*#"}},
    };
    for (const Case& c : cases) {
        SetUp();
        // The window is cut to the size of the drawn picture, so a fill that reaches its edge, as
        // the corridor's does, cannot run on into the background around it.
        screen_clip_set(0, 0, i16(static_cast<int>(strlen(c.rows[0])) - 1), i16(static_cast<int>(c.rows.size()) - 1));
        for (size_t y = 0; y < c.rows.size(); ++y)
            for (size_t x = 0; c.rows[y][x]; ++x) px(int(x), int(y)) = c.rows[y][x] == '#' ? 2 : 1;
        auto want = snapshot();
        for (size_t y = 0; y < c.want.size(); ++y)
            for (size_t x = 0; c.want[y][x]; ++x)
                if (c.want[y][x] == '*') want[y * 320 + x] = 9;
        draw_color_set(9);
        flood_fill(i16(c.x), i16(c.y));
        EXPECT_TRUE(same_image(want, display(), 320, 200)) << c.what;
    }
}

TEST_F(DrawTest, FloodFillDoesNothingOutsideTheWindowOrOnItsOwnColour) {
    screen_clip_set(10, 10, 50, 50);
    const auto before = snapshot();
    draw_color_set(7);
    // The first three seeds each miss the window by one pixel, on the left, the right and the top.
    for (const auto& [x, y] : std::vector<std::pair<int, int>>{{9, 10}, {51, 50}, {10, 9}, {-32768, 32767}})
        flood_fill(i16(x), i16(y));
    EXPECT_TRUE(same_image(before, display(), 320, 200));
    // Filling a region with its own colour gives the same picture either way, so this shows that
    // the fill ends and touches nothing else.
    draw_color_set(px(20, 20));
    flood_fill(20, 20);
    EXPECT_TRUE(same_image(before, display(), 320, 200)) << "the seed has the draw colour";
}

// A mode that leaves the region's colour as it is (here a shade table that maps every colour to
// itself) must still end and draw each pixel once: the region is found before it is drawn.
TEST_F(DrawTest, FloodFillThroughAModeThatKeepsTheColour) {
    std::fill(display(), display() + 64000, 4);
    const auto counting = counting_table();
    draw_color_set(1);
    draw_mode_set(tables.identity.get(), DRAW_SHADE);
    flood_fill(160, 100);
    EXPECT_EQ(px(0, 0), 4);
    // The whole display is one region of colour 4, so a single draw gives 5 everywhere, and a
    // pixel drawn twice would give 6.
    draw_mode_set(counting.get(), DRAW_TRANSLUCENT);
    flood_fill(160, 100);
    for (int i = 0; i < 64000; ++i) ASSERT_EQ(display()[i], 5) << i;
}

TEST_F(DrawTest, RandomFloodFillsMatchABreadthFirstWalk) {
    ShapeMaker make(99);
    const auto counting = counting_table();
    for (int i = 0; i < 300; ++i) {
        // Blotches of three colours: regions with holes, inlets and long thin arms.
        SetUp();
        const int colours = make.uniform(2, 3);
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 320; ++x) {
                // The divisions give all pixels of a small cell the same hash, so blotches are 1
                // to 4 wide and 1 to 3 high depending on the pass. The arithmetic is unsigned, so
                // its overflow is well defined.
                const uint32_t h = (static_cast<uint32_t>(x / (1 + i % 4)) * 2654435761u) ^
                                   (static_cast<uint32_t>(y / (1 + i % 3)) * 40503u) ^ static_cast<uint32_t>(i * 7919);
                px(x, y) = static_cast<uint8_t>(10 + (h >> 11) % colours);
            }
        make.clip(320, 200);
        const Window c = clip_now();
        // Seeds may fall just outside the display or outside the window; the oracle's mask is then
        // empty and the picture must stay as it was.
        const int x = make.uniform(-2, 321), y = make.uniform(-2, 201);
        const auto before = snapshot();
        const Mask m = oracle_flood(before.data(), 320, 200, c, x, y);
        draw_color_set(200);
        if (i % 2) {
            // Adding one turns 10 into 11, which is another region's colour, so a fill that looked
            // at pixels it had already drawn could go wrong here.
            draw_mode_set(counting.get(), DRAW_TRANSLUCENT);
            flood_fill(i16(x), i16(y));
            draw_mode_plain();
            auto want = before;
            // The mask holds 0 or 1, so adding it is what one pass through the counting table does
            // to each filled pixel.
            for (int k = 0; k < 64000; ++k) want[k] = static_cast<uint8_t>(want[k] + m[k]);
            ASSERT_TRUE(same_image(want, display(), 320, 200)) << "case " << i << " seed " << x << "," << y;
        } else {
            flood_fill(i16(x), i16(y));
            ASSERT_TRUE(same_image(masked_image(before, m, true, 0, nullptr, 200), display(), 320, 200))
                << "case " << i << " seed " << x << "," << y;
        }
    }
}

// The largest region a 320x200 window holds, a one-pixel comb (every seed stack and run list at its
// longest), and a surface of one row.
TEST_F(DrawTest, FloodFillOnLargeAndThinRegions) {
    // The even columns are teeth one pixel wide, joined only through row 199. From (0, 0) the fill
    // has to go down the first tooth and up all the others: 160 * 200 + 160 = 32160 pixels.
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) px(x, y) = (x % 2 == 1 && y < 199) ? 2 : 1;
    const auto before = snapshot();
    const Mask m = oracle_flood(before.data(), 320, 200, clip_now(), 0, 0);
    draw_color_set(9);
    flood_fill(0, 0);
    EXPECT_TRUE(same_image(masked_image(before, m, true, 0, nullptr, 9), display(), 320, 200));

    // With a single row there is nothing above or below to visit, and a step to row -1 or 1 would
    // leave the block's pixels.
    BlockPtr row;
    uint8_t* p = surface_use(row, 300, 1);
    std::fill(p, p + 300, 0);
    p[100] = 5;
    draw_color_set(3);
    // The seed is to the right of the 5 at column 100, which acts as a wall: columns 101 to 299
    // are filled and 0 to 99 are not reached.
    flood_fill(250, 0);
    for (int x = 0; x < 300; ++x) EXPECT_EQ(p[x], x < 100 ? 0 : x == 100 ? 5 : 3) << x;
}

}  // namespace
