// Blocks stretched or shrunk through colour tables: point sampling with 16.16 stepping from source
// pixel (0, 0), clipped so that every visible pixel shows what the unclipped drawing shows there.
#include <cstdint>

#include "gfx/remap.h"
#include "gfx/surface_clip.h"

namespace {

struct ScaledSpan {
    const uint8_t* src_row;  // source row of the first visible destination row
    int src_pitch;
    uint8_t* dst;            // first visible destination pixel
    int dst_pitch;
    int w;                   // visible columns
    int rows;                // visible rows
    uint32_t fx;             // column position of the first visible column, fraction only
    uint32_t x_step;
    uint32_t fy;             // row fraction of the first visible row
    uint32_t y_frac;
    int y_whole;
};

template <class Op>  // op(source, destination)
inline void scaled_rows(const ScaledSpan& sp, Op op) {
    const uint8_t* row = sp.src_row;
    uint8_t* d = sp.dst;
    uint32_t fy = sp.fy;
    const long row_skip = static_cast<long>(sp.y_whole) * sp.src_pitch;
    for (int r = 0;;) {
        // The integer part of the position is the column, the low 16 bits its fraction; adding the
        // whole step carries the fraction into the column by itself.
        uint32_t pos = sp.fx;
        for (int i = 0; i < sp.w; ++i, pos += sp.x_step) op(row[pos >> 16], d[i]);
        if (++r == sp.rows) break;  // no pointer is moved past the last row
        d += sp.dst_pitch;
        fy += sp.y_frac;
        if (fy >= 65536) {
            fy -= 65536;
            row += sp.src_pitch;
        }
        row += row_skip;
    }
}

}  // namespace

void block_put_scaled_remap(int16_t x1, int16_t y1, int16_t x2, int16_t y2, const Block* block,
                            const uint8_t* table, DrawMode mode) {
    if (block == nullptr || block->width == 0 || block->height == 0) return;
    const DrawingSurface& s = screen_surface();
    if (s.pixels == nullptr) return;
    const gfx_detail::Limits l = gfx_detail::surface_limits(s);

    const int64_t W = block->width, H = block->height;
    // Up to 65536 when the corners span the whole coordinate range; kept in 64 bits throughout.
    const int64_t dw = (x2 > x1 ? int64_t{x2} - x1 : int64_t{x1} - x2) + 1;
    const int64_t dh = (y2 > y1 ? int64_t{y2} - y1 : int64_t{y1} - y2) + 1;
    const int64_t x_step = W * 65536 / dw;
    const int64_t y_step = H * 65536 / dh;

    int64_t x = x1, y = y1, w = dw, n = dh;
    int64_t col = 0, row = 0, fx = 0, fy = 0;
    if (x < l.left) {
        const int64_t k = l.left - x;
        x = l.left;
        w -= k;
        col = (x_step * k) >> 16;
        fx = (x_step * k) & 0xFFFF;
    }
    if (y < l.top) {
        const int64_t k = l.top - y;
        y = l.top;
        n -= k;
        row = (y_step * k) >> 16;
        fy = (y_step * k) & 0xFFFF;
    }
    if (int64_t{x1} + dw - 1 > l.right) w -= int64_t{x1} + dw - 1 - l.right;
    if (int64_t{y1} + dh - 1 > l.bottom) n -= int64_t{y1} + dh - 1 - l.bottom;
    if (w <= 0 || n <= 0) return;

    ScaledSpan sp;
    sp.src_row = block_pixels(block) + row * W + col;
    sp.src_pitch = static_cast<int>(W);
    sp.dst = s.pixels + y * s.width + x;
    sp.dst_pitch = s.width;
    sp.w = static_cast<int>(w);
    sp.rows = static_cast<int>(n);
    sp.fx = static_cast<uint32_t>(fx);
    sp.x_step = static_cast<uint32_t>(x_step);
    sp.fy = static_cast<uint32_t>(fy);
    sp.y_frac = static_cast<uint32_t>(y_step & 0xFFFF);
    sp.y_whole = static_cast<int>(y_step >> 16);

    const uint8_t* t = table;
    switch (mode) {
    case DRAW_REMAP:
        scaled_rows(sp, [t](uint8_t s, uint8_t& d) { d = t[s]; });
        break;
    case DRAW_REMAP_MASKED:
        scaled_rows(sp, [t](uint8_t s, uint8_t& d) { if (s) d = t[s]; });
        break;
    case DRAW_SHADE:
        scaled_rows(sp, [t](uint8_t s, uint8_t& d) { if (s) d = t[d]; });
        break;
    case DRAW_TRANSLUCENT:
        scaled_rows(sp, [t](uint8_t s, uint8_t& d) { if (s) d = t[(d << 8) | s]; });
        break;
    case DRAW_SILHOUETTE: {
        const uint8_t fill = t[0];
        scaled_rows(sp, [fill](uint8_t s, uint8_t& d) { if (s) d = fill; });
        break;
    }
    default:
        return;
    }
}
