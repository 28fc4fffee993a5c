// Blocks stretched or shrunk through colour tables: point sampling with 16.16 stepping from source
// pixel (0, 0), clipped so that every visible pixel shows what the unclipped drawing shows there.
//
// Every destination row shows the same source columns, so the visible columns are taken in pieces
// of up to PIECE columns, and within a piece each source row that is shown is resampled once into
// a row buffer (through the table as well, in the modes whose value depends on the source only).
// The destination rows that show that source row are then drawn from the buffer by the row loops
// of the natural-size drawing; in DRAW_REMAP a row is a plain copy of the buffer.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "gfx/remap.h"
#include "gfx/row_ops.h"
#include "gfx/surface_clip.h"

#ifndef GFX_ROW_SCALAR
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define GFX_SCALED_SSSE3 1
#define GFX_SCALED_SHUFFLE 1
#elif defined(__wasm_simd128__)
#include <wasm_simd128.h>
#define GFX_SCALED_SHUFFLE 1
#endif
#endif

namespace {

constexpr int PIECE = 512;
[[maybe_unused]] constexpr int GROUPS = PIECE / 16;  // 16-byte windows of a piece (the shuffle plans)

struct ScaledSpan {
    const uint8_t* src_row;  // source row of the first visible destination row, first visible column
    int src_pitch;
    const uint8_t* block_end;  // one past the block's last pixel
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

// One piece of the visible columns.
struct Piece {
    int first;        // its first column, counted from the first visible one
    int n;            // its columns
    long src;         // the source column of its first column, counted from the span's src_row
    uint32_t frac;    // that column's position fraction; column i shows src + ((frac + i * step) >> 16)
    uint32_t step;
    int span;         // source bytes that the piece shows, from src on
};

// Column i of a piece shows source byte `(frac + i * step) >> 16` from its start. The position stays
// below the block's width times 65536 (at most 2^31), so 32 bits hold it exactly.
void resample_scalar(uint8_t* __restrict out, const uint8_t* __restrict src, const Piece& p) {
    const uint32_t step = p.step;
    const int n = p.n;
    uint32_t pos = p.frac;
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t v = 0;
#pragma GCC unroll 8
        for (int k = 0; k < 8; ++k, pos += step) v |= uint64_t{src[pos >> 16]} << gfx_detail::row_byte_shift(k);
        gfx_detail::row_store8(out + i, v);
    }
    for (; i < n; ++i, pos += step) out[i] = src[pos >> 16];
}

#ifdef GFX_SCALED_SHUFFLE
// Any 16 consecutive columns show source bytes from a stretch of at most 15 * step + 2 bytes: one
// byte shuffle per 16-byte window of that stretch puts each column's byte in place, and the windows'
// results are or-ed together. The shuffles are the same for every row of a piece, so they are
// worked out once. Up to WINDOWS windows (a step of about 8 columns); larger steps go the scalar way.
constexpr int WINDOWS = 8;

struct ShufflePlan {
    int groups;
    int windows;
    uint32_t reach;                              // bytes read from the piece's start, at most
    uint32_t base[GROUPS];                       // first source byte of group g, from the piece's start
    // Per group and window (group g's window j at g * windows + j), each column's byte, 0x80 for none.
    alignas(16) uint8_t pick[GROUPS * WINDOWS][16];
};

// False when the step is too large for the plan.
bool plan_build(ShufflePlan& plan, const Piece& p) {
    const uint64_t most = ((uint64_t{15} * p.step + 0xFFFF) >> 16) + 1;  // bytes one group may show
    if (most > 16 * WINDOWS) return false;
    plan.groups = (p.n + 15) / 16;
    plan.windows = static_cast<int>((most + 15) / 16);
    plan.reach = 0;
    std::memset(plan.pick, 0x80, sizeof plan.pick[0] * static_cast<size_t>(plan.groups * plan.windows));
    uint32_t pos = p.frac;
    for (int g = 0; g < plan.groups; ++g) {
        const uint32_t base = pos >> 16;
        plan.base[g] = base;
        plan.reach = std::max(plan.reach, base + 16 * static_cast<uint32_t>(plan.windows));
        for (int k = 0; k < 16 && g * 16 + k < p.n; ++k, pos += p.step) {
            const uint32_t at = (pos >> 16) - base;
            plan.pick[g * plan.windows + static_cast<int>(at / 16)][k] = static_cast<uint8_t>(at % 16);
        }
    }
    return true;
}

// out takes whole groups; src must be readable to plan.reach bytes.
#ifdef GFX_SCALED_SSSE3
template <int Windows>
__attribute__((target("ssse3"))) void resample_shuffle_n(uint8_t* out, const uint8_t* src, const ShufflePlan& plan) {
    for (int g = 0; g < plan.groups; ++g) {
        const uint8_t* b = src + plan.base[g];
        __m128i v = _mm_setzero_si128();
        for (int j = 0; j < Windows; ++j) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + 16 * j));
            const __m128i pick = _mm_load_si128(reinterpret_cast<const __m128i*>(plan.pick[g * Windows + j]));
            v = _mm_or_si128(v, _mm_shuffle_epi8(bytes, pick));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + g * 16), v);
    }
}

bool shuffle_available() {
    static const bool yes = __builtin_cpu_supports("ssse3");
    return yes;
}
#else
// A swizzle gives 0 for the plan's 0x80 as the shuffle does.
template <int Windows>
void resample_shuffle_n(uint8_t* out, const uint8_t* src, const ShufflePlan& plan) {
    for (int g = 0; g < plan.groups; ++g) {
        const uint8_t* b = src + plan.base[g];
        v128_t v = wasm_i8x16_splat(0);
        for (int j = 0; j < Windows; ++j)
            v = wasm_v128_or(v, wasm_i8x16_swizzle(wasm_v128_load(b + 16 * j), wasm_v128_load(plan.pick[g * Windows + j])));
        wasm_v128_store(out + g * 16, v);
    }
}

bool shuffle_available() { return true; }
#endif

void resample_shuffle(uint8_t* out, const uint8_t* src, const ShufflePlan& plan) {
    switch (plan.windows) {
    case 1: resample_shuffle_n<1>(out, src, plan); break;
    case 2: resample_shuffle_n<2>(out, src, plan); break;
    case 3: resample_shuffle_n<3>(out, src, plan); break;
    case 4: resample_shuffle_n<4>(out, src, plan); break;
    case 5: resample_shuffle_n<5>(out, src, plan); break;
    case 6: resample_shuffle_n<6>(out, src, plan); break;
    case 7: resample_shuffle_n<7>(out, src, plan); break;
    default: resample_shuffle_n<8>(out, src, plan); break;
    }
}

#endif

// What a destination row needs of its source row: the resampled source (raw), its colours
// through the table (mapped), or both.
struct Needs {
    bool raw;
    bool mapped;
};

// The row buffers of one piece and the resampling into them.
class Resampler {
public:
    // block_end: one past the block's last pixel, the limit of what may be read.
    Resampler(const Piece& p, Needs needs, const uint8_t* table, const uint8_t* block_end)
        : p_(p), needs_(needs), t_(table), block_end_(block_end) {
#ifdef GFX_SCALED_SHUFFLE
        shuffle_ = shuffle_available() && plan_build(plan_, p);
        // A stretch shows fewer source bytes than it has columns: those are mapped, not the columns.
        map_first_ = shuffle_ && p.step <= 65536;
#endif
    }

    // Resamples the source row that starts (at the span's first visible column) at row.
    void load(const uint8_t* row) {
        const uint8_t* src = row + p_.src;
        const size_t n = static_cast<size_t>(p_.n);
#ifdef GFX_SCALED_SHUFFLE
        if (shuffle_) {
            // The windows of the row's last groups may reach past the block's last pixel.
            const bool direct = block_end_ - src >= static_cast<long>(plan_.reach);
            if (map_first_) {  // a stretch: its shown bytes fit the copy
                if (needs_.raw) resample_shuffle(raw, direct ? src : padded_copy(src, nullptr), plan_);
                if (needs_.mapped) resample_shuffle(mapped, padded_copy(src, t_), plan_);
                return;
            }
            if (direct) {
                resample_shuffle(raw, src, plan_);
                if (needs_.mapped) gfx_detail::row_remap_all(mapped, raw, n, t_);
                return;
            }
        }
#endif
        resample_scalar(raw, src, p_);  // also the way to the mapped row when only that is needed
        if (needs_.mapped) gfx_detail::row_remap_all(mapped, raw, n, t_);
    }

    alignas(16) uint8_t raw[PIECE + 16];
    alignas(16) uint8_t mapped[PIECE + 16];

private:
    const Piece& p_;
    Needs needs_;
    const uint8_t* t_;
    [[maybe_unused]] const uint8_t* block_end_;  // used by the shuffle path only
#ifdef GFX_SCALED_SHUFFLE
    // The piece's shown bytes (through table t, unless null) followed by zeros up to the plan's reach.
    const uint8_t* padded_copy(const uint8_t* src, const uint8_t* t) {
        const size_t span = static_cast<size_t>(p_.span);
        if (t) {
            gfx_detail::row_remap_all(copy_, src, span, t);
        } else {
            std::memcpy(copy_, src, span);
        }
        std::memset(copy_ + span, 0, plan_.reach - span);
        return copy_;
    }

    bool shuffle_ = false;
    bool map_first_ = false;
    ShufflePlan plan_;
    alignas(16) uint8_t copy_[PIECE + 1 + 16];  // a stretch's shown bytes and the windows' room
#endif
};

// Draws the rows of one piece, each with draw(destination, buffers, n), resampling a source row
// only when it is not the one the row before showed.
template <class Draw>
void piece_rows(const ScaledSpan& sp, const Piece& p, Needs needs, const uint8_t* table, Draw draw) {
    Resampler buffers(p, needs, table, sp.block_end);
    const uint8_t* row = sp.src_row;
    const uint8_t* shown = nullptr;
    uint8_t* d = sp.dst + p.first;
    uint32_t fy = sp.fy;
    const long row_skip = static_cast<long>(sp.y_whole) * sp.src_pitch;
    const size_t n = static_cast<size_t>(p.n);
    for (int r = 0;;) {
        if (row != shown) {
            buffers.load(row);
            shown = row;
        }
        draw(d, buffers, n);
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

template <class Draw>
void scaled_rows(const ScaledSpan& sp, Needs needs, const uint8_t* table, Draw draw) {
    for (int first = 0; first < sp.w; first += PIECE) {
        Piece p;
        p.first = first;
        p.n = std::min(PIECE, sp.w - first);
        // In 64 bits: a later piece's position can pass 32 bits only in its whole-column part.
        const uint64_t pos = sp.fx + uint64_t{static_cast<uint32_t>(first)} * sp.x_step;
        p.src = static_cast<long>(pos >> 16);
        p.frac = static_cast<uint32_t>(pos & 0xFFFF);
        p.step = sp.x_step;
        p.span = static_cast<int>(((p.frac + uint64_t{static_cast<uint32_t>(p.n - 1)} * p.step) >> 16) + 1);
        piece_rows(sp, p, needs, table, draw);
    }
}

// Pixel by pixel, row by row, for a block stretched onto itself while it is the surface: each pixel
// reads the source as the drawing has left it so far, as the plain loop always did.
template <class Op>  // op(source, destination)
void scaled_pixels(const ScaledSpan& sp, Op op) {
    const uint8_t* row = sp.src_row;
    uint8_t* d = sp.dst;
    uint32_t fy = sp.fy;
    const long row_skip = static_cast<long>(sp.y_whole) * sp.src_pitch;
    for (int r = 0;;) {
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

void scaled_overlapping(const ScaledSpan& sp, const uint8_t* t, DrawMode mode) {
    gfx_detail::mode_pixel_rule(mode, t, [&sp](auto op) { scaled_pixels(sp, op); });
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
    sp.block_end = block_pixels(block) + W * H;
    sp.dst = s.pixels + y * s.width + x;
    sp.dst_pitch = s.width;
    sp.w = static_cast<int>(w);
    sp.rows = static_cast<int>(n);
    sp.fx = static_cast<uint32_t>(fx);
    sp.x_step = static_cast<uint32_t>(x_step);
    sp.fy = static_cast<uint32_t>(fy);
    sp.y_frac = static_cast<uint32_t>(y_step & 0xFFFF);
    sp.y_whole = static_cast<int>(y_step >> 16);

    using namespace gfx_detail;
    const uint8_t* t = table;
    // The block's memory against the rows the drawing writes (see span_overlaps).
    const uint8_t* pixels = block_pixels(block);
    const uint8_t* d_last = sp.dst + static_cast<long>(sp.rows - 1) * sp.dst_pitch + sp.w;
    if (reinterpret_cast<uintptr_t>(pixels) < reinterpret_cast<uintptr_t>(d_last) &&
        reinterpret_cast<uintptr_t>(sp.dst) < reinterpret_cast<uintptr_t>(sp.block_end)) {
        scaled_overlapping(sp, t, mode);
        return;
    }
    // A row of colours through the table pays when it is drawn more than once or when it comes from
    // fewer source bytes than it has columns; otherwise each row looks its colours up itself.
    const bool mapped_row = y_step < 65536 || x_step <= 65536;
    switch (mode) {
    case DRAW_REMAP:
        if (mapped_row) {
            scaled_rows(sp, {false, true}, t, [](uint8_t* d, const Resampler& b, size_t k) { std::memcpy(d, b.mapped, k); });
        } else {
            scaled_rows(sp, {true, false}, t,
                        [t](uint8_t* d, const Resampler& b, size_t k) { row_remap_all(d, b.raw, k, t); });
        }
        break;
    case DRAW_REMAP_MASKED:
        if (mapped_row) {
            scaled_rows(sp, {true, true}, t,
                        [](uint8_t* d, const Resampler& b, size_t k) { row_put_nonzero(d, b.mapped, b.raw, k); });
        } else {
            scaled_rows(sp, {true, false}, t,
                        [t](uint8_t* d, const Resampler& b, size_t k) { row_skip_zero(d, b.raw, k, RowRemap{t}); });
        }
        break;
    case DRAW_SHADE:
        scaled_rows(sp, {true, false}, t,
                    [t](uint8_t* d, const Resampler& b, size_t k) { row_skip_zero(d, b.raw, k, RowShade{t}); });
        break;
    case DRAW_TRANSLUCENT:
        scaled_rows(sp, {true, false}, t,
                    [t](uint8_t* d, const Resampler& b, size_t k) { row_skip_zero(d, b.raw, k, RowTranslucent{t}); });
        break;
    case DRAW_SILHOUETTE: {
        const uint8_t fill = t[0];
        scaled_rows(sp, {true, false}, t,
                    [fill](uint8_t* d, const Resampler& b, size_t k) { row_fill_nonzero(d, b.raw, k, fill); });
        break;
    }
    default:
        return;
    }
}
