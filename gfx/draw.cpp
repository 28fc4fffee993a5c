// Drawing primitives. Every shape is cut into horizontal or vertical runs of pixels that do not
// overlap, each run is clipped once, and the ink of the current mode draws it: a plain run is one
// memset, so a filled rectangle costs what its rows of memset cost.
#include "gfx/draw.h"

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <vector>

#include "gfx/row_ops.h"
#include "gfx/surface_clip.h"

namespace {

// The per-shape steps are small and called from every primitive; a horizontal line is little more
// than one memset, so they are always inlined.
#define DRAW_INLINE inline __attribute__((always_inline))

struct DrawState {
    DrawSettings settings;
};
DrawState g_draw = {{0, true, DRAW_REMAP, nullptr}};

// What a drawn pixel becomes, worked out once per shape from the mode and the draw colour.
enum class InkKind { NONE, FILL, LOOKUP, MIX };
struct Ink {
    InkKind kind;
    uint8_t value;         // FILL: every pixel becomes value
    const uint8_t* table;  // LOOKUP: d = table[d]; MIX: d = table[d << 8] (the draw colour's column)
};

DRAW_INLINE Ink ink_now() {
    const DrawSettings& s = g_draw.settings;
    const uint8_t c = s.colour;
    if (s.plain) return {InkKind::FILL, c, nullptr};
    const uint8_t* t = s.table;
    if (t == nullptr) return {InkKind::NONE, 0, nullptr};
    if (s.mode == DRAW_REMAP) return {InkKind::FILL, t[c], nullptr};
    if (c == 0) return {InkKind::NONE, 0, nullptr};  // colour 0 is transparent, as in a block
    switch (s.mode) {
    case DRAW_REMAP_MASKED: return {InkKind::FILL, t[c], nullptr};
    case DRAW_SHADE: return {InkKind::LOOKUP, 0, t};
    case DRAW_TRANSLUCENT: return {InkKind::MIX, 0, t + c};
    case DRAW_SILHOUETTE: return {InkKind::FILL, t[0], nullptr};
    default: return {InkKind::NONE, 0, nullptr};
    }
}

DRAW_INLINE void fill_row(uint8_t* p, uint8_t value, size_t n) {
    if (n == 1)
        *p = value;
    else
        std::memset(p, value, n);
}

DRAW_INLINE void ink_row(const Ink& ink, uint8_t* p, size_t n) {
    switch (ink.kind) {
    case InkKind::FILL: fill_row(p, ink.value, n); break;
    case InkKind::LOOKUP:
        for (size_t i = 0; i < n; ++i) p[i] = ink.table[p[i]];
        break;
    case InkKind::MIX:
        for (size_t i = 0; i < n; ++i) p[i] = ink.table[size_t{p[i]} << 8];
        break;
    case InkKind::NONE: break;
    }
}

DRAW_INLINE void ink_column(const Ink& ink, uint8_t* p, size_t n, ptrdiff_t pitch) {
    switch (ink.kind) {
    case InkKind::FILL:
        for (size_t i = 0; i < n; ++i, p += pitch) *p = ink.value;
        break;
    case InkKind::LOOKUP:
        for (size_t i = 0; i < n; ++i, p += pitch) *p = ink.table[*p];
        break;
    case InkKind::MIX:
        for (size_t i = 0; i < n; ++i, p += pitch) *p = ink.table[size_t{*p} << 8];
        break;
    case InkKind::NONE: break;
    }
}

// The surface, its clip window narrowed to it, and the ink of one shape. Coordinates here are plain
// ints: a shape's parts reach twice the int16 range before they are clipped.
struct Canvas {
    uint8_t* pixels;
    ptrdiff_t pitch;
    gfx_detail::Limits l;
    Ink ink;

    uint8_t* at(int x, int y) const { return pixels + static_cast<ptrdiff_t>(y) * pitch + x; }
};

// False when nothing can be drawn: no surface, an empty window, or an ink that draws nothing.
DRAW_INLINE bool canvas_open(Canvas& cv) {
    const DrawingSurface& s = *gfx_detail::surface_record;
    if (s.pixels == nullptr) return false;
    cv.pixels = s.pixels;
    cv.pitch = s.width;
    cv.l = gfx_detail::surface_limits(s);
    cv.ink = ink_now();
    return cv.l.left <= cv.l.right && cv.l.top <= cv.l.bottom && cv.ink.kind != InkKind::NONE;
}

// Row y from column xa to xb (xa <= xb), clipped.
DRAW_INLINE void run_row(const Canvas& cv, int y, int xa, int xb) {
    if (y < cv.l.top || y > cv.l.bottom) return;
    if (xa < cv.l.left) xa = cv.l.left;
    if (xb > cv.l.right) xb = cv.l.right;
    if (xa > xb) return;
    ink_row(cv.ink, cv.at(xa, y), static_cast<size_t>(xb - xa + 1));
}

// Column x from row ya to yb (ya <= yb), clipped.
DRAW_INLINE void run_column(const Canvas& cv, int x, int ya, int yb) {
    if (x < cv.l.left || x > cv.l.right) return;
    if (ya < cv.l.top) ya = cv.l.top;
    if (yb > cv.l.bottom) yb = cv.l.bottom;
    if (ya > yb) return;
    ink_column(cv.ink, cv.at(x, ya), static_cast<size_t>(yb - ya + 1), cv.pitch);
}

int64_t ceil_div_positive(int64_t a, int64_t b) { return (a + b - 1) / b; }  // a > 0, b > 0

// A line along its major axis a, from a0 to a0 + n (n >= 1), whose minor coordinate b starts at b0 and
// ends at b0 + db (|db| <= n). At step t the minor coordinate is the nearest to b0 + t * db / n, the
// smaller at a tie:
//   db >= 0: b0 + floor((2 t m + n - 1) / (2 n))   (a tie rounds down)
//   db <  0: b0 - floor((2 t m + n) / (2 n))       (a tie rounds away from b0, which is down too)
// with m = |db|: one form f(t) = floor((2 t m + bias) / (2 n)), b = b0 + sign * f(t), f never falling.
// The steps whose pixel lies in the window are found by solving for f first, so a line with ends far
// outside costs only its visible part; then f is stepped exactly, by its remainder, one run of equal
// minor coordinate at a time.
void line_major(const Canvas& cv, bool x_major, int a0, int b0, int n, int db) {
    const int amin = x_major ? cv.l.left : cv.l.top, amax = x_major ? cv.l.right : cv.l.bottom;
    const int bmin = x_major ? cv.l.top : cv.l.left, bmax = x_major ? cv.l.bottom : cv.l.right;
    const int sign = db >= 0 ? 1 : -1;
    const int64_t m = db >= 0 ? db : -int64_t{db};
    const int64_t bias = db >= 0 ? n - 1 : n;
    const int64_t two_n = 2 * int64_t{n}, two_m = 2 * m;
    // The values of f that put the pixel inside the window's minor range.
    const int64_t klo = sign > 0 ? bmin - b0 : b0 - bmax;
    const int64_t khi = sign > 0 ? bmax - b0 : b0 - bmin;
    if (khi < 0) return;  // f(t) >= 0 for every t
    int64_t tlo = amin - a0 > 0 ? amin - a0 : 0;
    int64_t thi = amax - a0 < n ? amax - a0 : n;
    if (m == 0) {
        if (klo > 0) return;  // f is 0 throughout
    } else {
        if (klo > 0) {
            const int64_t first = ceil_div_positive(2 * klo * n - bias, two_m);  // first t with f(t) >= klo
            if (first > tlo) tlo = first;
        }
        const int64_t last = ceil_div_positive(2 * (khi + 1) * n - bias, two_m) - 1;  // last t with f(t) <= khi
        if (last < thi) thi = last;
    }
    if (tlo > thi) return;

    const auto draw_run = [&](int64_t t_first, int64_t t_last, int64_t f) {
        const int b = static_cast<int>(b0 + sign * f);
        const int a_first = static_cast<int>(a0 + t_first), a_last = static_cast<int>(a0 + t_last);
        if (x_major)
            run_row(cv, b, a_first, a_last);
        else
            run_column(cv, b, a_first, a_last);
    };
    const int64_t start_num = two_m * tlo + bias;
    int64_t f = start_num / two_n, rem = start_num % two_n;
    if (m == 0) {
        draw_run(tlo, thi, f);
        return;
    }
    for (int64_t t = tlo; t <= thi;) {
        const int64_t first = t;
        const int64_t f_run = f;
        for (;;) {
            ++t;
            rem += two_m;
            if (rem >= two_n) {
                rem -= two_n;
                ++f;
                break;
            }
            if (t > thi) break;
        }
        draw_run(first, t - 1 < thi ? t - 1 : thi, f_run);
    }
}

// The half-widths of the disc's rows: w(k) = floor(sqrt(r^2 + r - k^2)) for row k (|k| <= r), -1
// beyond. Asked for rows one apart, it walks from its last answer rather than taking a root each time;
// the root is exact in double (r^2 + r < 2^31) and corrected by the walk in any case.
struct DiscRows {
    int64_t rr;  // r^2 + r
    int r;
    int k = -4;  // the last row asked, as |k|; far from every row at first
    int64_t w = 0;

    int64_t at(int row) {
        const int kk = row < 0 ? -row : row;
        if (kk > r) return -1;
        const int64_t v = rr - int64_t{kk} * kk;
        if (kk - k > 2 || k - kk > 2) w = static_cast<int64_t>(std::sqrt(static_cast<double>(v)));
        while (w > 0 && w * w > v) --w;
        while ((w + 1) * (w + 1) <= v) ++w;
        k = kk;
        return w;
    }
};

DiscRows disc_rows(int r) { return DiscRows{int64_t{r} * r + r, r}; }

// The rows of a shape centred on cy with radius r that lie in the window, as [first, last].
bool disc_visible_rows(const Canvas& cv, int cy, int r, int& first, int& last) {
    first = cy - r > cv.l.top ? cy - r : cv.l.top;
    last = cy + r < cv.l.bottom ? cy + r : cv.l.bottom;
    return first <= last;
}

// The flood fill's scans, eight pixels a step: a word of the row against the colour in every byte.
uint64_t bytes_of(uint8_t v) { return v * 0x0101010101010101ull; }

int first_differing_byte(uint64_t x) {  // x != 0: the byte nearest the word's first address
    return std::endian::native == std::endian::little ? std::countr_zero(x) / 8 : std::countl_zero(x) / 8;
}
int last_differing_byte(uint64_t x) {  // x != 0: the byte nearest the word's last address
    return std::endian::native == std::endian::little ? 7 - std::countl_zero(x) / 8 : 7 - std::countr_zero(x) / 8;
}

// The last column from x on, up to limit, of the run of target that holds x.
int run_right(const uint8_t* row, int x, int limit, uint8_t target) {
    const uint64_t t8 = bytes_of(target);
    for (; x + 8 <= limit; x += 8) {
        const uint64_t d = gfx_detail::row_load8(row + x + 1) ^ t8;
        if (d != 0) return x + first_differing_byte(d);
    }
    while (x < limit && row[x + 1] == target) ++x;
    return x;
}

// The first column from x back, down to limit, of the run of target that holds x.
int run_left(const uint8_t* row, int x, int limit, uint8_t target) {
    const uint64_t t8 = bytes_of(target);
    for (; x - 8 >= limit; x -= 8) {
        const uint64_t d = gfx_detail::row_load8(row + x - 8) ^ t8;
        if (d != 0) return x - 7 + last_differing_byte(d);
    }
    while (x > limit && row[x - 1] == target) --x;
    return x;
}

// Bits a..b (inclusive) of the marks.
void marks_set(std::vector<uint64_t>& m, size_t a, size_t b) {
    const size_t wa = a / 64, wb = b / 64;
    const uint64_t first = ~uint64_t{0} << (a % 64), last = ~uint64_t{0} >> (63 - b % 64);
    if (wa == wb) {
        m[wa] |= first & last;
        return;
    }
    m[wa] |= first;
    for (size_t i = wa + 1; i < wb; ++i) m[i] = ~uint64_t{0};
    m[wb] |= last;
}

}  // namespace

void draw_color_set(int colour) { g_draw.settings.colour = static_cast<uint8_t>(colour); }

void draw_mode_set(const uint8_t* table, DrawMode mode) {
    g_draw.settings.plain = false;
    g_draw.settings.mode = mode;
    g_draw.settings.table = table;
}

void draw_mode_plain() {
    g_draw.settings.plain = true;
    g_draw.settings.mode = DRAW_REMAP;
    g_draw.settings.table = nullptr;
}

const DrawSettings& draw_settings() { return g_draw.settings; }

void pixel_put(int16_t x, int16_t y) {
    Canvas cv;
    if (canvas_open(cv)) run_row(cv, y, x, x);
}

uint8_t pixel_get(int16_t x, int16_t y) {
    const DrawingSurface& s = screen_surface();
    if (s.pixels == nullptr || x < 0 || y < 0 || x >= s.width || y >= s.height) return 0;
    return s.pixels[static_cast<ptrdiff_t>(y) * s.width + x];
}

namespace {

__attribute__((noinline)) void hline_inked(int16_t x1, int16_t x2, int16_t y) {
    Canvas cv;
    if (canvas_open(cv)) run_row(cv, y, x1 < x2 ? x1 : x2, x1 < x2 ? x2 : x1);
}

// A row in plain mode, before any ink is worked out: most lines of a game are these, and a
// horizontal line costs little more than its memset. False when the row needs the ink.
DRAW_INLINE bool hline_plain(int16_t x1, int16_t x2, int16_t y) {
    const DrawingSurface& s = *gfx_detail::surface_record;
    if (!g_draw.settings.plain || s.pixels == nullptr) return false;
    const gfx_detail::Limits l = gfx_detail::surface_limits(s);
    int xa = x1 < x2 ? x1 : x2, xb = x1 < x2 ? x2 : x1;
    if (xa < l.left) xa = l.left;
    if (xb > l.right) xb = l.right;
    if (y >= l.top && y <= l.bottom && xa <= xb)
        fill_row(s.pixels + static_cast<ptrdiff_t>(y) * s.width + xa, g_draw.settings.colour,
                 static_cast<size_t>(xb - xa + 1));
    return true;
}

}  // namespace

void hline_draw(int16_t x1, int16_t x2, int16_t y) {
    if (!hline_plain(x1, x2, y)) hline_inked(x1, x2, y);
}

void vline_draw(int16_t x, int16_t y1, int16_t y2) {
    Canvas cv;
    if (canvas_open(cv)) run_column(cv, x, y1 < y2 ? y1 : y2, y1 < y2 ? y2 : y1);
}

namespace {

// Every line but a horizontal one, out of line_draw so that a horizontal line costs no more than
// hline_draw.
__attribute__((noinline)) void line_slanted(int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
    Canvas cv;
    if (!canvas_open(cv)) return;
    const int dx = x2 - x1, dy = y2 - y1;
    const int adx = dx < 0 ? -dx : dx, ady = dy < 0 ? -dy : dy;
    // Drawn from the smaller end of the major axis; the rule does not depend on the direction.
    if (dy == 0) {
        run_row(cv, y1, x1 < x2 ? x1 : x2, x1 < x2 ? x2 : x1);
    } else if (dx == 0) {
        run_column(cv, x1, y1 < y2 ? y1 : y2, y1 < y2 ? y2 : y1);
    } else if (adx >= ady) {
        if (dx > 0)
            line_major(cv, true, x1, y1, adx, dy);
        else
            line_major(cv, true, x2, y2, adx, -dy);
    } else {
        if (dy > 0)
            line_major(cv, false, y1, x1, ady, dx);
        else
            line_major(cv, false, y2, x2, ady, -dx);
    }
}

}  // namespace

void line_draw(int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
    if (y1 != y2)
        line_slanted(x1, y1, x2, y2);
    else if (!hline_plain(x1, x2, y1))
        hline_inked(x1, x2, y1);
}

void rect_draw(int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
    Canvas cv;
    if (!canvas_open(cv)) return;
    const int l = x1 < x2 ? x1 : x2, r = x1 < x2 ? x2 : x1;
    const int t = y1 < y2 ? y1 : y2, b = y1 < y2 ? y2 : y1;
    // The top and bottom rows whole, the sides between them: no pixel twice.
    run_row(cv, t, l, r);
    if (b == t) return;
    run_row(cv, b, l, r);
    if (b - t < 2) return;
    run_column(cv, l, t + 1, b - 1);
    if (r != l) run_column(cv, r, t + 1, b - 1);
}

void rect_fill(int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
    Canvas cv;
    if (!canvas_open(cv)) return;
    int l = x1 < x2 ? x1 : x2, r = x1 < x2 ? x2 : x1;
    int t = y1 < y2 ? y1 : y2, b = y1 < y2 ? y2 : y1;
    if (l < cv.l.left) l = cv.l.left;
    if (r > cv.l.right) r = cv.l.right;
    if (t < cv.l.top) t = cv.l.top;
    if (b > cv.l.bottom) b = cv.l.bottom;
    if (l > r || t > b) return;
    uint8_t* d = cv.at(l, t);
    const size_t n = static_cast<size_t>(r - l + 1);
    if (static_cast<ptrdiff_t>(n) == cv.pitch) {  // whole rows lie end to end: one run
        ink_row(cv.ink, d, n * static_cast<size_t>(b - t + 1));
        return;
    }
    for (int row = t; row <= b; ++row, d += cv.pitch) ink_row(cv.ink, d, n);
}

void disc_fill(int16_t cx, int16_t cy, int16_t r) {
    Canvas cv;
    if (r < 0 || !canvas_open(cv)) return;
    int first, last;
    if (!disc_visible_rows(cv, cy, r, first, last)) return;
    // Rows k above and below the centre share their half-width w = floor(sqrt(v)), v = r^2 + r - k^2,
    // taken once for both and walked outwards by its remainder e = v - w^2 (0 <= e <= 2w): from row
    // k to k + 1, v falls by 2k + 1, and each step down of w gives back 2w - 1.
    const int k_near = first > cy ? first - cy : last < cy ? cy - last : 0;
    const int k_far = cy - first > last - cy ? cy - first : last - cy;
    const int64_t v = int64_t{r} * r + r - int64_t{k_near} * k_near;
    int64_t w = static_cast<int64_t>(std::sqrt(static_cast<double>(v)));
    while (w * w > v) --w;
    while ((w + 1) * (w + 1) <= v) ++w;
    int64_t e = v - w * w;
    // A disc within the window's columns, in plain colours: each row one memset, unclipped.
    const bool whole = cv.ink.kind == InkKind::FILL && cx - r >= cv.l.left && cx + r <= cv.l.right;
    for (int k = k_near;; ++k) {
        const int wi = static_cast<int>(w);
        if (whole) {
            const size_t n = static_cast<size_t>(2 * wi + 1);
            if (cy - k >= first) fill_row(cv.at(cx - wi, cy - k), cv.ink.value, n);
            if (k != 0 && cy + k <= last) fill_row(cv.at(cx - wi, cy + k), cv.ink.value, n);
        } else {
            if (cy - k >= first) run_row(cv, cy - k, cx - wi, cx + wi);
            if (k != 0 && cy + k <= last) run_row(cv, cy + k, cx - wi, cx + wi);
        }
        if (k == k_far) break;
        e -= 2 * int64_t{k} + 1;
        while (e < 0) {
            e += 2 * w - 1;
            --w;
        }
    }
}

void circle_draw(int16_t cx, int16_t cy, int16_t r) {
    Canvas cv;
    if (r < 0 || !canvas_open(cv)) return;
    int first, last;
    if (!disc_visible_rows(cv, cy, r, first, last)) return;
    DiscRows above = disc_rows(r), here = disc_rows(r), below = disc_rows(r);
    for (int y = first; y <= last; ++y) {
        const int k = y - cy;
        const int64_t w = here.at(k);
        const int64_t wa = above.at(k - 1), wb = below.at(k + 1);
        // Inside the narrower neighbour row every pixel has both vertical neighbours in the disc; the
        // ring's pixels of this row are those beyond it, and the row's two ends.
        const int64_t inner = (wa < wb ? wa : wb) + 1;
        const int a = static_cast<int>(inner < w ? inner : w);
        if (a <= 0) {
            run_row(cv, y, cx - static_cast<int>(w), cx + static_cast<int>(w));
        } else {
            run_row(cv, y, cx - static_cast<int>(w), cx - a);
            run_row(cv, y, cx + a, cx + static_cast<int>(w));
        }
    }
}

void flood_fill(int16_t x, int16_t y) {
    Canvas cv;
    if (!canvas_open(cv)) return;
    const gfx_detail::Limits& l = cv.l;
    if (x < l.left || x > l.right || y < l.top || y > l.bottom) return;
    const uint8_t target = *cv.at(x, y);
    if (target == g_draw.settings.colour) return;

    // The region is marked first (one bit a pixel of the window) and drawn afterwards, so that what
    // the ink writes never changes which pixels belong to it.
    const size_t w = static_cast<size_t>(l.right - l.left + 1), h = static_cast<size_t>(l.bottom - l.top + 1);
    std::vector<uint64_t> marked((w * h + 63) / 64, 0);
    const auto bit = [&](int px, int py) { return static_cast<size_t>(py - l.top) * w + static_cast<size_t>(px - l.left); };
    const auto is_marked = [&](int px, int py) {
        const size_t i = bit(px, py);
        return ((marked[i / 64] >> (i % 64)) & 1) != 0;
    };
    struct Point {
        int x, y;
    };
    struct Run {
        int y, x0, x1;
    };
    std::vector<Point> seeds{{x, y}};
    std::vector<Run> runs;
    while (!seeds.empty()) {
        const Point p = seeds.back();
        seeds.pop_back();
        if (is_marked(p.x, p.y)) continue;
        const uint8_t* row = cv.at(0, p.y);
        // An unmarked seed's whole run is unmarked: runs are marked whole.
        const int x0 = run_left(row, p.x, l.left, target), x1 = run_right(row, p.x, l.right, target);
        marks_set(marked, bit(x0, p.y), bit(x1, p.y));
        runs.push_back({p.y, x0, x1});
        // One seed for each stretch of the region's colour in the rows above and below.
        for (const int ny : {p.y - 1, p.y + 1}) {
            if (ny < l.top || ny > l.bottom) continue;
            const uint8_t* next = cv.at(0, ny);
            for (int i = x0; i <= x1; ++i) {
                if (next[i] != target) continue;
                if (!is_marked(i, ny)) seeds.push_back({i, ny});
                i = run_right(next, i, x1, target);
            }
        }
    }
    for (const Run& r : runs) ink_row(cv.ink, cv.at(r.x0, r.y), static_cast<size_t>(r.x1 - r.x0 + 1));
}
