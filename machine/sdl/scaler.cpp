#include "machine/sdl/scaler.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// One source row through the colours: 320 window pixel values.
void convert_row(const uint8_t* src, const uint32_t colours[256], uint32_t* row) {
    for (int x = 0; x < SCALER_SOURCE_WIDTH; ++x) row[x] = colours[src[x]];
}

// The converted row widened by the column map, for sizes that are not whole multiples.
void widen_mapped(const uint32_t* row, const uint16_t* columns, int width, uint32_t* out) {
    for (int x = 0; x < width; ++x) out[x] = row[columns[x]];
}

// Each converted pixel `k` times; the common factors go four source pixels at a time.
template <int K>
void widen_repeat(const uint32_t* row, uint32_t* out) {
#if defined(__SSE2__)
    if constexpr (K >= 2 && K <= 4) {
        for (int x = 0; x < SCALER_SOURCE_WIDTH; x += 4, out += 4 * K) {
            __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x));  // a b c d
            __m128i* o = reinterpret_cast<__m128i*>(out);
            if constexpr (K == 2) {
                _mm_storeu_si128(o, _mm_unpacklo_epi32(v, v));      // a a b b
                _mm_storeu_si128(o + 1, _mm_unpackhi_epi32(v, v));  // c c d d
            } else if constexpr (K == 3) {
                _mm_storeu_si128(o, _mm_shuffle_epi32(v, _MM_SHUFFLE(1, 0, 0, 0)));      // a a a b
                _mm_storeu_si128(o + 1, _mm_shuffle_epi32(v, _MM_SHUFFLE(2, 2, 1, 1)));  // b b c c
                _mm_storeu_si128(o + 2, _mm_shuffle_epi32(v, _MM_SHUFFLE(3, 3, 3, 2)));  // c d d d
            } else {
                _mm_storeu_si128(o, _mm_shuffle_epi32(v, _MM_SHUFFLE(0, 0, 0, 0)));
                _mm_storeu_si128(o + 1, _mm_shuffle_epi32(v, _MM_SHUFFLE(1, 1, 1, 1)));
                _mm_storeu_si128(o + 2, _mm_shuffle_epi32(v, _MM_SHUFFLE(2, 2, 2, 2)));
                _mm_storeu_si128(o + 3, _mm_shuffle_epi32(v, _MM_SHUFFLE(3, 3, 3, 3)));
            }
        }
        return;
    }
#endif
    for (int x = 0; x < SCALER_SOURCE_WIDTH; ++x)
        for (int k = 0; k < K; ++k) *out++ = row[x];
}

void widen_repeat_any(const uint32_t* row, int k, uint32_t* out) {
    for (int x = 0; x < SCALER_SOURCE_WIDTH; ++x)
        for (int i = 0; i < k; ++i) *out++ = row[x];
}

uint32_t* row_at(uint32_t* out, ptrdiff_t pitch, int y) {
    return reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(out) + pitch * y);
}

}  // namespace

int scaler_source_of(int i, int size, int source) {
    // ceil((i + 1/2) * source / size) - 1 in integers: the pixel holding the centre, the first at a tie.
    return static_cast<int>((static_cast<int64_t>(2 * i + 1) * source - 1) / (2 * static_cast<int64_t>(size)));
}

void scaler_plan(ScalerPlan& plan, int width, int height) {
    plan.width = width;
    plan.height = height;
    plan.repeat = width % SCALER_SOURCE_WIDTH == 0 ? width / SCALER_SOURCE_WIDTH : 0;
    plan.columns.resize(static_cast<size_t>(width));
    plan.rows.resize(static_cast<size_t>(height));
    for (int x = 0; x < width; ++x)
        plan.columns[x] = static_cast<uint16_t>(scaler_source_of(x, width, SCALER_SOURCE_WIDTH));
    for (int y = 0; y < height; ++y)
        plan.rows[y] = static_cast<uint16_t>(scaler_source_of(y, height, SCALER_SOURCE_HEIGHT));
}

namespace {

// Both draws: with `previous`, the window rows of unchanged source rows are left alone. Every window row
// of one source row is drawn or none is, so a repeat's copy always comes from a row drawn in this pass.
ScalerRows draw_rows(const ScalerPlan& plan, const uint8_t* pixels, const uint8_t* previous,
                     const uint32_t colours[256], uint32_t* out, ptrdiff_t pitch) {
    alignas(16) uint32_t row[SCALER_SOURCE_WIDTH];
    const size_t row_bytes = static_cast<size_t>(plan.width) * sizeof(uint32_t);
    ScalerRows touched{plan.height, 0};
    int last = -1;  // the source row that the previous window row shows
    bool skip = false;  // that source row is unchanged
    for (int y = 0; y < plan.height; ++y) {
        uint32_t* dst = row_at(out, pitch, y);
        const int src_y = plan.rows[y];
        if (src_y != last) {
            const uint8_t* src = pixels + src_y * SCALER_SOURCE_WIDTH;
            skip = previous && std::memcmp(src, previous + src_y * SCALER_SOURCE_WIDTH, SCALER_SOURCE_WIDTH) == 0;
        }
        if (skip) {
            last = src_y;
            continue;
        }
        touched.first = std::min(touched.first, y);
        touched.end = y + 1;
        if (src_y == last) {
            std::memcpy(dst, row_at(out, pitch, y - 1), row_bytes);
            continue;
        }
        last = src_y;
        convert_row(pixels + src_y * SCALER_SOURCE_WIDTH, colours, row);
        switch (plan.repeat) {
        case 1: std::memcpy(dst, row, row_bytes); break;
        case 2: widen_repeat<2>(row, dst); break;
        case 3: widen_repeat<3>(row, dst); break;
        case 4: widen_repeat<4>(row, dst); break;
        case 0: widen_mapped(row, plan.columns.data(), plan.width, dst); break;
        default: widen_repeat_any(row, plan.repeat, dst); break;
        }
    }
    if (touched.end == 0) touched.first = 0;
    return touched;
}

}  // namespace

void scaler_draw(const ScalerPlan& plan, const uint8_t* pixels, const uint32_t colours[256], uint32_t* out,
                 ptrdiff_t pitch) {
    draw_rows(plan, pixels, nullptr, colours, out, pitch);
}

ScalerRows scaler_draw_changed(const ScalerPlan& plan, const uint8_t* pixels, const uint8_t* previous,
                               const uint32_t colours[256], uint32_t* out, ptrdiff_t pitch) {
    return draw_rows(plan, pixels, previous, colours, out, pitch);
}

void scaler_fill(uint32_t* out, ptrdiff_t pitch, int width, int height, uint32_t value) {
    for (int y = 0; y < height; ++y) {
        uint32_t* dst = row_at(out, pitch, y);
        for (int x = 0; x < width; ++x) dst[x] = value;
    }
}
