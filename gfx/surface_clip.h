// Internal to the graphics core: the visible part of a drawing, worked out once per call.
#pragma once
#include <cstdint>
#include "gfx/block.h"
#include "gfx/remap.h"

namespace gfx_detail {

// The drawing surface's record (what screen_surface() gives), for the drawings whose whole cost is
// a few bytes: the address is a constant, so reading through it needs no call.
extern const DrawingSurface* const surface_record;

// Inclusive limits in plain ints, so that no limit arithmetic wraps in 16 bits.
struct Limits {
    int left;
    int top;
    int right;
    int bottom;
};

// The clip window of the current surface, narrowed to the surface itself. The window normally lies
// inside the surface already; the narrowing keeps a display size changed behind the window's back
// from ever sending a drawing past the surface's memory.
inline Limits surface_limits(const DrawingSurface& s) {
    Limits l{s.clip.left, s.clip.top, s.clip.right, s.clip.bottom};
    if (l.left < 0) l.left = 0;
    if (l.top < 0) l.top = 0;
    if (l.right > s.width - 1) l.right = s.width - 1;
    if (l.bottom > s.height - 1) l.bottom = s.height - 1;
    return l;
}

// A clipped natural-size drawing: w pixels of each of `rows` rows.
struct Span {
    const uint8_t* src;
    int src_pitch;
    uint8_t* dst;
    int dst_pitch;
    int w;
    int rows;
};

// Clips a width x height source (rows src_pitch apart) drawn with its top-left at (x, y) against the
// current surface. False when nothing is visible (or the surface has no pixels).
inline bool span_clip(int x, int y, const uint8_t* src, int width, int height, int src_pitch, Span& sp) {
    const DrawingSurface& s = screen_surface();
    if (s.pixels == nullptr || width <= 0 || height <= 0) return false;
    const Limits l = surface_limits(s);
    int sx = 0, sy = 0;
    int w = width;
    if (x + w - 1 > l.right) w = l.right + 1 - x;
    if (x < l.left) {
        sx = l.left - x;
        w -= sx;
        x = l.left;
    }
    if (w <= 0) return false;
    int last = y + height - 1;
    if (last > l.bottom) last = l.bottom;
    if (y < l.top) {
        sy = l.top - y;
        y = l.top;
    }
    if (y > last) return false;
    sp.src = src + static_cast<long>(sy) * src_pitch + sx;
    sp.src_pitch = src_pitch;
    sp.dst = s.pixels + static_cast<long>(y) * s.width + x;
    sp.dst_pitch = s.width;
    sp.w = w;
    sp.rows = last - y + 1;
    return true;
}

// Whether the memory the drawing reads can be memory it writes: a block drawn onto itself while it is
// the drawing surface. The fast row loops assume it cannot; such drawings go pixel by pixel, in row
// order and left to right, so that drawing the surface onto itself in place (darkening the whole
// frame, say) gives what it always gave.
inline bool span_overlaps(const Span& sp) {
    const uint8_t* s_first = sp.src;
    const uint8_t* s_last = sp.src + static_cast<long>(sp.rows - 1) * sp.src_pitch + sp.w;
    const uint8_t* d_first = sp.dst;
    const uint8_t* d_last = sp.dst + static_cast<long>(sp.rows - 1) * sp.dst_pitch + sp.w;
    // Compared as addresses: the two ranges are unrelated objects unless they overlap.
    const auto a = reinterpret_cast<uintptr_t>(s_first), b = reinterpret_cast<uintptr_t>(s_last);
    const auto c = reinterpret_cast<uintptr_t>(d_first), e = reinterpret_cast<uintptr_t>(d_last);
    return a < e && c < b;
}

// The pixel rule of each mode, for the pixel-by-pixel paths: calls draw(op) with op(source, destination)
// for the mode; an unknown mode draws nothing.
template <class Draw>
inline void mode_pixel_rule(DrawMode mode, const uint8_t* t, Draw draw) {
    switch (mode) {
    case DRAW_REMAP: draw([t](uint8_t s, uint8_t& d) { d = t[s]; }); break;
    case DRAW_REMAP_MASKED: draw([t](uint8_t s, uint8_t& d) { if (s) d = t[s]; }); break;
    case DRAW_SHADE: draw([t](uint8_t s, uint8_t& d) { if (s) d = t[d]; }); break;
    case DRAW_TRANSLUCENT: draw([t](uint8_t s, uint8_t& d) { if (s) d = t[(d << 8) | s]; }); break;
    case DRAW_SILHOUETTE: {
        const uint8_t fill = t[0];
        draw([fill](uint8_t s, uint8_t& d) { if (s) d = fill; });
        break;
    }
    default: break;
    }
}

inline bool span_clip_block(int x, int y, const Block* b, Span& sp) {
    if (b == nullptr) return false;
    return span_clip(x, y, block_pixels(b), b->width, b->height, b->width, sp);
}

}  // namespace gfx_detail
