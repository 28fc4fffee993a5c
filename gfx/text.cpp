// Text output into the drawing surface, with the built-in 8x8 font or a supplied proportional font,
// and the cursor blink that goes with it.
//
// Supplied font, little-endian, offsets from the font's first byte:
//   offset  size     field
//   0       15       not read here
//   15      2        glyph table offset (signed)
//   table   128 x 2  glyph offset of each code 0..127 (signed)
// Glyph:
//   0       2        width in pixels (signed, 0..72)
//   2       2        height in pixels (signed)
//   4       h x st   rows from the top, st = ceil(width / 8) bytes (at most 9), bit 7 leftmost
// Built-in font: 128 characters x 8 bytes, one byte a row from the top, bit 7 leftmost.
#include "gfx/text.h"

#include <cstdarg>
#include <cstdio>

#include "gfx/blit.h"
#include "gfx/block.h"
#include "gfx/draw.h"
#include "gfx/surface_clip.h"

namespace {

struct TextState {
    TextSettings settings;          // all zero at start
    const uint8_t* builtin_font;    // 128 x 8 bytes; null: every glyph is clear
    int (*key_waiting)();           // null: no key is ever waiting
};
TextState g_text;

constexpr int kBuiltinCodes = 128;
constexpr int kMaxStride = 9;  // 72 pixels a glyph row at most

int16_t read_i16(const uint8_t* p) { return static_cast<int16_t>(p[0] | (p[1] << 8)); }

// One glyph: `height` rows of `stride` bytes, `width` pixels used of each, bit 7 leftmost.
struct Glyph {
    const uint8_t* rows;
    int stride;
    int width;
    int height;
};

template <class Op>  // op(set, destination)
void glyph_rows(const Glyph& g, int x, int y, const gfx_detail::Limits& l, uint8_t* pixels, int pitch,
                Op op) {
    int c0 = 0, c1 = g.width;  // glyph columns drawn, [c0, c1)
    int r0 = 0, r1 = g.height;
    if (x < l.left) c0 = l.left - x;
    if (x + c1 - 1 > l.right) c1 = l.right + 1 - x;
    if (y < l.top) r0 = l.top - y;
    if (y + r1 - 1 > l.bottom) r1 = l.bottom + 1 - y;
    if (c0 >= c1 || r0 >= r1) return;
    const uint8_t* bits = g.rows + static_cast<long>(r0) * g.stride;
    uint8_t* d = pixels + static_cast<long>(y + r0) * pitch + x;
    for (int r = r0; r < r1; ++r, bits += g.stride, d += pitch)
        for (int c = c0; c < c1; ++c) op(((bits[c >> 3] >> (7 - (c & 7))) & 1) != 0, d[c]);
}

void glyph_draw(const Glyph& g, int x, int y) {
    const DrawingSurface& s = screen_surface();
    if (s.pixels == nullptr || g.width <= 0 || g.height <= 0) return;
    const gfx_detail::Limits l = gfx_detail::surface_limits(s);
    const uint8_t fg = g_text.settings.foreground;
    const uint8_t bg = g_text.settings.background;
    switch (g_text.settings.mode) {
    case TEXT_FOREGROUND_ONLY:
        glyph_rows(g, x, y, l, s.pixels, s.width, [fg](bool set, uint8_t& d) { if (set) d = fg; });
        break;
    case TEXT_BACKGROUND_ONLY:
        glyph_rows(g, x, y, l, s.pixels, s.width, [bg](bool set, uint8_t& d) { if (!set) d = bg; });
        break;
    default:
        glyph_rows(g, x, y, l, s.pixels, s.width, [fg, bg](bool set, uint8_t& d) { d = set ? fg : bg; });
        break;
    }
}

void keys_poll() {
    // At least one poll, then until a key is waiting or the blink's poll count is used up.
    int polls = 0;
    do {
        if (g_text.key_waiting != nullptr && g_text.key_waiting() != 0) return;
        ++polls;
    } while (polls < g_text.settings.blink_polls);
}

}  // namespace

void text_builtin_font_set(const uint8_t* table) { g_text.builtin_font = table; }
void text_key_waiting_set(int (*key_waiting)()) { g_text.key_waiting = key_waiting; }

void text_printf(int16_t x, int16_t y, const Font* font, const char* format, ...) {
    // Longer text is cut at 251 characters.
    char buffer[252];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (n < 0) buffer[0] = '\0';
    text_print(x, y, font, buffer);
}

void text_print(int16_t x, int16_t y, const Font* font, const char* string) {
    TextSettings& t = g_text.settings;
    t.pen_x = x;
    const auto* p = reinterpret_cast<const unsigned char*>(string);
    if (t.grid == 0 || font != nullptr) {
        for (; *p != 0; ++p) t.pen_x = static_cast<int16_t>(t.pen_x + text_draw_char(*p, t.pen_x, y, font));
        return;
    }
    // Consecutive character cells; the pen stays at x.
    for (int k = 0; p[k] != 0; ++k) text_draw_char(p[k], static_cast<int16_t>(x + k), y, nullptr);
}

// Supplied fonts carry glyphs for codes 0..127 only. A higher code draws nothing and advances by 0,
// so that text in another character set leaves no gaps of arbitrary width. A glyph whose offset
// points before the font, or whose width is negative, is treated the same way.
int16_t text_draw_char(uint8_t code, int16_t x, int16_t y, const Font* font) {
    if (font == nullptr) {
        int px = x, py = y;
        if (g_text.settings.grid != 0) {
            px *= 8;
            py *= 8;
        }
        // The character ROM ends at code 127: higher codes draw nothing but still take a cell.
        if (code >= kBuiltinCodes) return 8;
        static const uint8_t kClear[8] = {};
        const uint8_t* rows = g_text.builtin_font != nullptr ? g_text.builtin_font + code * 8 : kClear;
        glyph_draw(Glyph{rows, 1, 8, 8}, px, py);
        return 8;
    }
    if (code >= kBuiltinCodes) return 0;
    const auto* f = reinterpret_cast<const uint8_t*>(font);
    const int table = read_i16(f + 15);
    if (table < 0) return 0;
    const int offset = read_i16(f + table + 2 * code);
    if (offset < 0) return 0;
    const uint8_t* g = f + offset;
    const int width = read_i16(g);
    const int height = read_i16(g + 2);
    if (width < 0) return 0;
    int stride = (width + 7) / 8;
    if (stride > kMaxStride) stride = kMaxStride;
    // Pixels past the 72nd of a row have no bits: they are not drawn, but the pen passes them.
    const int drawn = width < stride * 8 ? width : stride * 8;
    glyph_draw(Glyph{g + 4, stride, drawn, height}, x, y);
    return static_cast<int16_t>(width);
}

void text_foreground_set(int colour) { g_text.settings.foreground = static_cast<uint8_t>(colour); }
void text_background_set(int colour) { g_text.settings.background = static_cast<uint8_t>(colour); }
void text_mode_set(int16_t mode) { g_text.settings.mode = mode; }
void text_grid_set(int on) { g_text.settings.grid = on != 0 ? 1 : 0; }

void text_cursor_shape_set(int16_t top, int16_t bottom) {
    g_text.settings.cursor_top = top;
    g_text.settings.cursor_bottom = bottom;
}

void text_blink_polls_set(int16_t polls) { g_text.settings.blink_polls = polls; }

void text_cursor_blink() {
    const TextSettings& t = g_text.settings;
    const int16_t x = t.pen_x, y = t.pen_y;
    const auto bar_bottom = static_cast<int16_t>(y + t.cursor_bottom);
    Block* saved = block_grab(x, y, static_cast<int16_t>(x + 8), bar_bottom);
    rect_fill(x, static_cast<int16_t>(y + t.cursor_top), static_cast<int16_t>(x + 7), bar_bottom);
    keys_poll();
    // Back where it was taken: at the pen, unless a bar above the pen made the saved rectangle
    // start higher up.
    block_put(x, bar_bottom < y ? bar_bottom : y, saved, 0);
    keys_poll();
    block_free(saved);
}

const TextSettings& text_settings() { return g_text.settings; }
