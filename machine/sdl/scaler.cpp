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

#if defined(__SSE2__)
// Each converted pixel `K` times (2, 3 or 4), four source pixels at a time.
template <int K>
void widen_repeat(const uint32_t* row, uint32_t* out) {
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
            static_assert(K == 4);
            _mm_storeu_si128(o, _mm_shuffle_epi32(v, _MM_SHUFFLE(0, 0, 0, 0)));
            _mm_storeu_si128(o + 1, _mm_shuffle_epi32(v, _MM_SHUFFLE(1, 1, 1, 1)));
            _mm_storeu_si128(o + 2, _mm_shuffle_epi32(v, _MM_SHUFFLE(2, 2, 2, 2)));
            _mm_storeu_si128(o + 3, _mm_shuffle_epi32(v, _MM_SHUFFLE(3, 3, 3, 3)));
        }
    }
}
#endif

void widen_repeat_any(const uint32_t* row, int k, uint32_t* out) {
    for (int x = 0; x < SCALER_SOURCE_WIDTH; ++x)
        for (int i = 0; i < k; ++i) *out++ = row[x];
}

#if defined(__SSE2__)
// Any width, a source pixel at a time: its colour in all four lanes, stored `N` times from its first
// window column on; what lands past its last column the following pixels overwrite (see ScalerPlan).
template <int N>
void widen_runs(const uint8_t* src, const uint32_t colours[256], const uint16_t* starts, int stores, uint32_t* out) {
    for (int x = 0; x < SCALER_SOURCE_WIDTH; ++x) {
        const __m128i v = _mm_set1_epi32(static_cast<int>(colours[src[x]]));
        __m128i* o = reinterpret_cast<__m128i*>(out + starts[x]);
        for (int k = 0; k < (N > 0 ? N : stores); ++k) _mm_storeu_si128(o + k, v);
    }
}
#endif

// Source row `src` through the colours and widened into the plan's line.
void widen_line(ScalerPlan& plan, const uint8_t* src, const uint32_t colours[256]) {
    uint32_t* line = plan.line.data();
    if (plan.repeat == 1) {
        convert_row(src, colours, line);
        return;
    }
#if defined(__SSE2__)
    // A picture narrower than the source is left to the column map: most of its stores would be overwritten.
    if (plan.vectors && plan.width >= SCALER_SOURCE_WIDTH) {
        if (plan.repeat >= 2 && plan.repeat <= 4) {
            alignas(16) uint32_t row[SCALER_SOURCE_WIDTH];
            convert_row(src, colours, row);
            if (plan.repeat == 2) widen_repeat<2>(row, line);
            else if (plan.repeat == 3) widen_repeat<3>(row, line);
            else widen_repeat<4>(row, line);
            return;
        }
        const int stores = (plan.widest + 3) / 4;
        if (stores == 1) widen_runs<1>(src, colours, plan.starts.data(), stores, line);
        else if (stores == 2) widen_runs<2>(src, colours, plan.starts.data(), stores, line);
        else widen_runs<0>(src, colours, plan.starts.data(), stores, line);
        return;
    }
#endif
    alignas(16) uint32_t row[SCALER_SOURCE_WIDTH];
    convert_row(src, colours, row);
    if (plan.repeat == 0) widen_mapped(row, plan.columns.data(), plan.width, line);
    else widen_repeat_any(row, plan.repeat, line);
}

// One window row from the line. With vectors, streaming stores from the first 16-byte boundary on: the
// row goes to memory without its lines being read first, and stays out of the cache it would only fill.
void put_row(const uint32_t* line, uint32_t* dst, int width, bool vectors) {
#if defined(__SSE2__)
    const uintptr_t at = reinterpret_cast<uintptr_t>(dst);
    if (vectors && at % 4 == 0) {
        const int head = std::min(width, static_cast<int>((16 - at % 16) % 16 / 4));
        int x = 0;
        for (; x < head; ++x) dst[x] = line[x];
        for (; x + 16 <= width; x += 16) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + x));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + x + 4));
            const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + x + 8));
            const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + x + 12));
            _mm_stream_si128(reinterpret_cast<__m128i*>(dst + x), a);
            _mm_stream_si128(reinterpret_cast<__m128i*>(dst + x + 4), b);
            _mm_stream_si128(reinterpret_cast<__m128i*>(dst + x + 8), c);
            _mm_stream_si128(reinterpret_cast<__m128i*>(dst + x + 12), d);
        }
        for (; x + 4 <= width; x += 4)
            _mm_stream_si128(reinterpret_cast<__m128i*>(dst + x),
                             _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + x)));
        for (; x < width; ++x) dst[x] = line[x];
        return;
    }
#else
    (void)vectors;
#endif
    std::memcpy(dst, line, static_cast<size_t>(width) * sizeof(uint32_t));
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
    // The columns only grow, so each source column's window columns are one run (empty where a picture
    // narrower than the source leaves it out).
    plan.starts.resize(SCALER_SOURCE_WIDTH + 1);
    plan.widest = 0;
    for (int x = 0, c = 0; x <= SCALER_SOURCE_WIDTH; ++x) {
        while (c < width && plan.columns[c] < x) ++c;
        plan.starts[x] = static_cast<uint16_t>(c);
        if (x > 0) plan.widest = std::max(plan.widest, plan.starts[x] - plan.starts[x - 1]);
    }
#if defined(__SSE2__)
    plan.vectors = true;
#else
    plan.vectors = false;
#endif
    // The last source column's stores reach at most this far past the picture's last column.
    plan.line.assign(static_cast<size_t>(width) + 4 * ((plan.widest + 3) / 4), 0);
}

namespace {

// Both draws: with `previous`, the window rows of unchanged source rows are left alone. The window rows of
// one source row follow each other, and each is written from the line widened for the first of them.
ScalerRows draw_rows(ScalerPlan& plan, const uint8_t* pixels, const uint8_t* previous,
                     const uint32_t colours[256], uint32_t* out, ptrdiff_t pitch) {
    ScalerRows touched{plan.height, 0};
    int last = -1;      // the source row that the line holds, or that was skipped
    bool skip = false;  // that source row is unchanged
    for (int y = 0; y < plan.height; ++y) {
        const int src_y = plan.rows[y];
        if (src_y != last) {
            last = src_y;
            const uint8_t* src = pixels + src_y * SCALER_SOURCE_WIDTH;
            skip = previous && std::memcmp(src, previous + src_y * SCALER_SOURCE_WIDTH, SCALER_SOURCE_WIDTH) == 0;
            if (!skip) widen_line(plan, src, colours);
        }
        if (skip) continue;
        touched.first = std::min(touched.first, y);
        touched.end = y + 1;
        put_row(plan.line.data(), row_at(out, pitch, y), plan.width, plan.vectors);
    }
#if defined(__SSE2__)
    if (plan.vectors) _mm_sfence();
#endif
    if (touched.end == 0) touched.first = 0;
    return touched;
}

}  // namespace

void scaler_draw(ScalerPlan& plan, const uint8_t* pixels, const uint32_t colours[256], uint32_t* out,
                 ptrdiff_t pitch) {
    draw_rows(plan, pixels, nullptr, colours, out, pitch);
}

ScalerRows scaler_draw_changed(ScalerPlan& plan, const uint8_t* pixels, const uint8_t* previous,
                               const uint32_t colours[256], uint32_t* out, ptrdiff_t pitch) {
    return draw_rows(plan, pixels, previous, colours, out, pitch);
}

void scaler_fill(uint32_t* out, ptrdiff_t pitch, int width, int height, uint32_t value) {
    for (int y = 0; y < height; ++y) {
        uint32_t* dst = row_at(out, pitch, y);
        for (int x = 0; x < width; ++x) dst[x] = value;
    }
}
