// Pixels moved unchanged: the block put (opaque or skipping colour 0) and the rectangle copy.
#include "gfx/blit.h"

#include <cstring>

#include "gfx/row_ops.h"
#include "gfx/surface_clip.h"

using gfx_detail::Span;

namespace {

// An image that screen_copy_rect reads or writes: a block, or the display for null.
struct Image {
    uint8_t* pixels;
    int pitch;
    int width;
    int height;
};

Image image_of(const Block* b) {
    if (b == nullptr) {
        return {screen_display_memory(), screen_display_width(), screen_display_width(),
                screen_display_height()};
    }
    auto* p = const_cast<uint8_t*>(block_pixels(b));
    return {p, b->width, b->width, b->height};
}

}  // namespace

// In the pages, one copy of the row loop for every row copy (their size); natively a memcpy in place.
#ifdef __wasm__
__attribute__((noinline))
#endif
void row_copy(uint8_t* destination, const uint8_t* source, size_t n) {
    gfx_detail::row_copy_bytes(destination, source, n);
}

// Two moves a row, s[q, width) and then s[0, q). In the pages each of the two has its own copy of
// the moves: their lengths change from row to row, and the loops' ends are foreseen far better
// apart (one copy for both was about 40 % slower).
void rows_copy_rotated(uint8_t* destination, const uint8_t* source, size_t width, std::span<const uint16_t> shifts) {
    for (const size_t q : shifts) {
        gfx_detail::row_copy_inline(destination, source + q, width - q);
        gfx_detail::row_copy_inline(destination + (width - q), source, q);
        destination += width;
        source += width;
    }
}

// One move of all the rows by the larger of the two parts of a row, which leaves the smaller part
// of each row wrong or unwritten, then the smaller part of each row: fewer and longer moves than
// two a row.
void rows_copy_rotated_all(uint8_t* destination, const uint8_t* source, size_t width, size_t rows, size_t shift) {
    const size_t all = width * rows, rest = width - shift;
    if (all == 0) return;
    const bool right_larger = shift <= rest;  // the part s[shift, width) is the larger one
    if (right_larger)
        std::memcpy(destination, source + shift, all - shift);
    else
        std::memcpy(destination + rest, source, all - rest);
    if (shift == 0) return;
    const size_t to = right_larger ? rest : 0, from = right_larger ? 0 : shift, n = right_larger ? shift : rest;
    for (size_t r = 0; r < all; r += width) gfx_detail::row_copy_inline(destination + r + to, source + r + from, n);
}

void row_copy_skip_zero(uint8_t* destination, const uint8_t* source, size_t n) {
    // Four tests per group and no write for a zero source byte.
    for (; n >= 4; n -= 4, destination += 4, source += 4) {
        if (source[0]) destination[0] = source[0];
        if (source[1]) destination[1] = source[1];
        if (source[2]) destination[2] = source[2];
        if (source[3]) destination[3] = source[3];
    }
    for (size_t i = 0; i < n; ++i)
        if (source[i]) destination[i] = source[i];
}

void block_put(int16_t x, int16_t y, const Block* block, int16_t transparent) {
    Span sp;
    if (!gfx_detail::span_clip_block(x, y, block, sp)) return;
    const size_t w = static_cast<size_t>(sp.w);
    const uint8_t* s = sp.src;
    uint8_t* d = sp.dst;
    if (gfx_detail::span_overlaps(sp)) {
        // A block put onto itself: row by row in order, each row as its own loops always did it.
        for (int r = 0; r < sp.rows; ++r, s += sp.src_pitch, d += sp.dst_pitch) {
            if (transparent != 0)
                row_copy_skip_zero(d, s, w);
            else
                std::memmove(d, s, w);
        }
        return;
    }
    if (transparent != 0) {
        // The same pixels as row_copy_skip_zero draws, without a branch per pixel.
        for (int r = 0; r < sp.rows; ++r, s += sp.src_pitch, d += sp.dst_pitch) gfx_detail::row_copy_nonzero(d, s, w);
        return;
    }
    if (sp.src_pitch == sp.w && sp.dst_pitch == sp.w) {
        // Whole rows on both sides (the frame copy to the display): one move.
        std::memcpy(d, s, w * static_cast<size_t>(sp.rows));
        return;
    }
    for (int r = 0; r < sp.rows; ++r, s += sp.src_pitch, d += sp.dst_pitch) row_copy(d, s, w);
}

// Besides the clip window, the copy is also limited to what lies inside the destination image and
// to the part of the source rectangle that lies inside the source image: a caller's slip must not
// write or read outside an image. Within those bounds every pixel lands where the plain rule puts it.
void screen_copy_rect(int16_t x1, int16_t y1, int16_t x2, int16_t y2, const Block* src, int16_t dx,
                      int16_t dy, Block* dst) {
    const Image si = image_of(src);
    const Image di = image_of(dst);
    if (si.pixels == nullptr || di.pixels == nullptr) return;
    const ClipWindow& c = screen_surface().clip;

    // Limits for the destination rectangle, inclusive.
    int left = c.left, top = c.top, right = c.right, bottom = c.bottom;
    auto narrow = [&](int l, int t, int r, int b) {
        if (l > left) left = l;
        if (t > top) top = t;
        if (r < right) right = r;
        if (b < bottom) bottom = b;
    };
    narrow(0, 0, di.width - 1, di.height - 1);
    // Destination column X shows source column x1 + X - dx.
    narrow(dx - x1, dy - y1, dx - x1 + si.width - 1, dy - y1 + si.height - 1);

    int w = (x2 > x1 ? x2 - x1 : x1 - x2) + 1;
    int h = (y2 > y1 ? y2 - y1 : y1 - y2) + 1;
    int sx = x1, sy = y1;
    int tx = dx, ty = dy;
    if (tx + w - 1 > right) w = right + 1 - tx;
    if (ty + h - 1 > bottom) h = bottom + 1 - ty;
    if (ty < top) {
        sy += top - ty;
        h -= top - ty;
        ty = top;
    }
    if (tx < left) {
        sx += left - tx;
        w -= left - tx;
        tx = left;
    }
    if (w <= 0 || h <= 0) return;

    const uint8_t* s = si.pixels + static_cast<long>(sy) * si.pitch + sx;
    uint8_t* d = di.pixels + static_cast<long>(ty) * di.pitch + tx;
    const size_t n = static_cast<size_t>(w);
    if (si.pixels != di.pixels) {
        if (si.pitch == w && di.pitch == w) {  // whole rows on both sides (the street's still band): one move
            std::memcpy(d, s, n * static_cast<size_t>(h));
            return;
        }
        for (int r = 0; r < h; ++r, s += si.pitch, d += di.pitch) gfx_detail::row_copy_bytes(d, s, n);
        return;
    }
    // Within one image the rectangles may overlap: move rows in the order that reads each source
    // row before it is overwritten.
    if (d > s) {
        s += static_cast<long>(h - 1) * si.pitch;
        d += static_cast<long>(h - 1) * di.pitch;
        for (int r = 0; r < h; ++r, s -= si.pitch, d -= di.pitch) std::memmove(d, s, n);
    } else {
        for (int r = 0; r < h; ++r, s += si.pitch, d += di.pitch) std::memmove(d, s, n);
    }
}
