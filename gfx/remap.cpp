// Blocks drawn through colour tables at their natural size: one row loop per mode, chosen once.
#include "gfx/remap.h"

#include "gfx/row_ops.h"
#include "gfx/surface_clip.h"

using gfx_detail::Span;

namespace {

// Source and destination advance by their own pitches, so a narrow block can be drawn onto a wider
// surface. The row functions passed in need rows that don't overlap, which is why block_put_remap
// tests span_overlaps first.
template <class Row>  // row(destination, source, count)
inline void put_rows(const Span& sp, Row row) {
    const uint8_t* s = sp.src;
    uint8_t* d = sp.dst;
    const size_t w = static_cast<size_t>(sp.w);
    for (int r = 0; r < sp.rows; ++r, s += sp.src_pitch, d += sp.dst_pitch) row(d, s, w);
}

// Pixel by pixel, for a block drawn onto itself (see span_overlaps).
template <class Op>  // op(source, destination)
void put_pixels(const Span& sp, Op op) {
    const uint8_t* s = sp.src;
    uint8_t* d = sp.dst;
    // Rows go top to bottom and pixels left to right, so a later pixel reads whatever earlier ones
    // have already written to shared memory.
    for (int r = 0; r < sp.rows; ++r, s += sp.src_pitch, d += sp.dst_pitch) {
        GFX_LOOP_AS_WRITTEN
        for (int i = 0; i < sp.w; ++i) op(s[i], d[i]);
    }
}

void put_overlapping(const Span& sp, const uint8_t* t, DrawMode mode) {
    gfx_detail::mode_pixel_rule(mode, t, [&sp](auto op) { put_pixels(sp, op); });
}

}  // namespace

void block_put_remap(int16_t x, int16_t y, const Block* block, const uint8_t* table, DrawMode mode) {
    using namespace gfx_detail;
    Span sp;
    if (!span_clip_block(x, y, block, sp)) return;
    const uint8_t* t = table;
    // The row loops take __restrict pointers and load whole groups before storing, so shared
    // memory would give results that depend on group size.
    if (span_overlaps(sp)) {
        put_overlapping(sp, t, mode);
        return;
    }
    switch (mode) {
    case DRAW_REMAP:
        // No zero test here: source 0 is drawn as t[0].
        put_rows(sp, [t](uint8_t* d, const uint8_t* s, size_t n) { row_remap_all(d, s, n, t); });
        break;
    case DRAW_REMAP_MASKED:
        put_rows(sp, [t](uint8_t* d, const uint8_t* s, size_t n) { row_skip_zero(d, s, n, RowRemap{t}); });
        break;
    case DRAW_SHADE:
        // The source only selects pixels; the table index is the destination byte.
        put_rows(sp, [t](uint8_t* d, const uint8_t* s, size_t n) { row_skip_zero(d, s, n, RowShade{t}); });
        break;
    case DRAW_TRANSLUCENT:
        // With d = 2 and s = 5 the entry read is t[2 * 256 + 5] = t[517].
        put_rows(sp, [t](uint8_t* d, const uint8_t* s, size_t n) { row_skip_zero(d, s, n, RowTranslucent{t}); });
        break;
    case DRAW_SILHOUETTE: {
        // Read once before the rows, as this mode uses a single table byte.
        const uint8_t fill = t[0];
        put_rows(sp, [fill](uint8_t* d, const uint8_t* s, size_t n) { row_fill_nonzero(d, s, n, fill); });
        break;
    }
    default:
        return;
    }
}
