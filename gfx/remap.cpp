// Blocks drawn through colour tables at their natural size: one row loop per mode, chosen once.
#include "gfx/remap.h"

#include "gfx/surface_clip.h"

using gfx_detail::Span;

namespace {

template <class Op>  // op(source, destination)
inline void put_rows(const Span& sp, Op op) {
    const uint8_t* s = sp.src;
    uint8_t* d = sp.dst;
    for (int r = 0; r < sp.rows; ++r, s += sp.src_pitch, d += sp.dst_pitch)
        for (int i = 0; i < sp.w; ++i) op(s[i], d[i]);
}

}  // namespace

void block_put_remap(int16_t x, int16_t y, const Block* block, const uint8_t* table, DrawMode mode) {
    Span sp;
    if (!gfx_detail::span_clip_block(x, y, block, sp)) return;
    const uint8_t* t = table;
    switch (mode) {
    case DRAW_REMAP:
        put_rows(sp, [t](uint8_t s, uint8_t& d) { d = t[s]; });
        break;
    case DRAW_REMAP_MASKED:
        put_rows(sp, [t](uint8_t s, uint8_t& d) { if (s) d = t[s]; });
        break;
    case DRAW_SHADE:
        put_rows(sp, [t](uint8_t s, uint8_t& d) { if (s) d = t[d]; });
        break;
    case DRAW_TRANSLUCENT:
        // Row d (what is on the surface), column s (the block's colour).
        put_rows(sp, [t](uint8_t s, uint8_t& d) { if (s) d = t[(d << 8) | s]; });
        break;
    case DRAW_SILHOUETTE: {
        const uint8_t fill = t[0];
        put_rows(sp, [fill](uint8_t s, uint8_t& d) { if (s) d = fill; });
        break;
    }
    default:
        return;
    }
}
