// Internal to the graphics core: the row loops of the drawings, shared by the natural-size and the
// stretched drawing and by the put that skips colour 0.
//
// A per-pixel `if (s)` is mispredicted at every edge of a ragged sprite, so these loops have no
// test per pixel. They take the source in groups of 32, 16 or 8 bytes: a group that is all 0 is
// skipped; in any other group every pixel's new value is worked out, the eight values of a half
// gathered into one word, and a byte select by the group's zero mask keeps the old destination
// byte where the source is 0. The table is therefore also read for those pixels, always inside
// it (t[0], t[d] and t[d * 256] are valid indices), and the destination bytes of such a group are
// written back, the skipped ones with their own values. With AVX2, a 256-byte table is looked up
// 32 pixels at a time by byte shuffles instead; in the pages, a whole row through such a table
// (row_remap_all) 16 at a time by swizzles, which in the loops that skip were slower than the words.
//
// The groups of 16 are SSE2 on x86-64 and WebAssembly SIMD (128-bit) in the pages; the words of 8
// are plain C++ and also take the ends of the rows. GFX_ROW_SCALAR leaves every vector path out, so
// that the tests run the word path over whole rows too (the gfx_scalar library).
//
// Source and destination rows must not overlap.
#pragma once
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#ifndef GFX_ROW_SCALAR
#if defined(__SSE2__) && defined(__x86_64__)  // the 64-bit moves between the two kinds of register
#include <emmintrin.h>
#define GFX_ROW_SSE2 1
#endif
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define GFX_ROW_AVX2 1
#endif
#if defined(__wasm_simd128__)
#include <wasm_simd128.h>
#define GFX_ROW_WASM 1
#endif
#endif
#include <type_traits>

// Before a loop that the compiler is to leave as written: the ends of rows and the rare paths,
// whose vectors of its own only add to the pages' download.
#if defined(__clang__)
#define GFX_LOOP_AS_WRITTEN _Pragma("clang loop vectorize(disable)")
#else
#define GFX_LOOP_AS_WRITTEN
#endif

namespace gfx_detail {

static_assert(std::endian::native == std::endian::little || std::endian::native == std::endian::big,
              "words are put together in one of the two plain byte orders");

inline uint64_t row_load8(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline void row_store8(uint8_t* p, uint64_t v) { std::memcpy(p, &v, sizeof v); }

// Shift that puts byte k of a group at its place in memory once the word is stored.
constexpr int row_byte_shift(int k) { return std::endian::native == std::endian::little ? 8 * k : 8 * (7 - k); }

// 0xFF in each byte of w that is not 0, 0x00 in the others (no carries between bytes).
inline uint64_t row_nonzero_mask(uint64_t w) {
    constexpr uint64_t low7 = 0x7F7F7F7F7F7F7F7Full;
    const uint64_t top = (((w & low7) + low7) | w) & ~low7;
    return (top >> 7) * 0xFF;
}

// The value a pixel gets where its source is non-zero, from the source and destination bytes.
struct RowRemap {
    const uint8_t* t;
    uint8_t operator()(const uint8_t* s, const uint8_t*) const { return t[*s]; }
};
struct RowShade {
    const uint8_t* t;
    uint8_t operator()(const uint8_t*, const uint8_t* d) const { return t[*d]; }
};
struct RowTranslucent {  // row d (what is on the surface), column s (the block's colour)
    const uint8_t* t;
    uint8_t operator()(const uint8_t* s, const uint8_t* d) const { return t[(unsigned{*d} << 8) | *s]; }
};

// Four table entries at the 16-bit indices of q (little-endian lanes), as the low four bytes of a word.
inline uint64_t row_look4(const uint8_t* t, uint64_t q) {
    return uint64_t{t[q & 0xFFFF]} | uint64_t{t[(q >> 16) & 0xFFFF]} << 8 | uint64_t{t[(q >> 32) & 0xFFFF]} << 16 |
           uint64_t{t[q >> 48]} << 24;
}

// op for eight pixels, as one word in memory order.
template <class Op>
inline uint64_t row_values8(const uint8_t* d, const uint8_t* s, Op op) {
    uint64_t v = 0;
#pragma GCC unroll 8
    for (int k = 0; k < 8; ++k) v |= uint64_t{op(s + k, d + k)} << row_byte_shift(k);
    return v;
}

#ifdef GFX_ROW_SSE2
inline __m128i row_words(uint64_t lo, uint64_t hi) {
    return _mm_unpacklo_epi64(_mm_cvtsi64_si128(static_cast<long long>(lo)), _mm_cvtsi64_si128(static_cast<long long>(hi)));
}

// op for sixteen pixels whose bytes are also at hand in vd and vs.
template <class Op>
inline __m128i row_values16(const uint8_t* d, const uint8_t* s, __m128i, __m128i, Op op) {
    return row_words(row_values8(d, s, op), row_values8(d + 8, s + 8, op));
}

// The translucent index (d << 8) | s of sixteen pixels at once, taken four at a time from registers.
inline __m128i row_values16(const uint8_t*, const uint8_t*, __m128i vd, __m128i vs, RowTranslucent op) {
    const __m128i a = _mm_unpacklo_epi8(vs, vd), b = _mm_unpackhi_epi8(vs, vd);
    const auto q = [](__m128i x) { return static_cast<uint64_t>(_mm_cvtsi128_si64(x)); };
    const uint64_t lo = row_look4(op.t, q(a)) | row_look4(op.t, q(_mm_unpackhi_epi64(a, a))) << 32;
    const uint64_t hi = row_look4(op.t, q(b)) | row_look4(op.t, q(_mm_unpackhi_epi64(b, b))) << 32;
    return row_words(lo, hi);
}
#endif

#ifdef GFX_ROW_WASM
// op for sixteen pixels whose bytes are also at hand in vd and vs.
template <class Op>
inline v128_t row_values16(const uint8_t* d, const uint8_t* s, v128_t, v128_t, Op op) {
    return wasm_u64x2_make(row_values8(d, s, op), row_values8(d + 8, s + 8, op));
}

// The translucent index (d << 8) | s of sixteen pixels at once, each taken from its 16-bit lane (in
// the engine faster than the indices taken as words, or stored and read back).
inline v128_t row_values16(const uint8_t*, const uint8_t*, v128_t vd, v128_t vs, RowTranslucent op) {
    const v128_t a = wasm_i8x16_shuffle(vs, vd, 0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23);
    const v128_t b = wasm_i8x16_shuffle(vs, vd, 8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29, 14, 30, 15, 31);
    // The entries' addresses as 32-bit lanes, four vectors of four, each byte loaded into its lane.
    static_assert(sizeof(const uint8_t*) == 4, "addresses of 32-bit WebAssembly memory");
    const v128_t base = wasm_i32x4_splat(static_cast<int32_t>(reinterpret_cast<uintptr_t>(op.t)));
    const v128_t p0 = wasm_i32x4_add(base, wasm_u32x4_extend_low_u16x8(a));
    const v128_t p1 = wasm_i32x4_add(base, wasm_u32x4_extend_high_u16x8(a));
    const v128_t p2 = wasm_i32x4_add(base, wasm_u32x4_extend_low_u16x8(b));
    const v128_t p3 = wasm_i32x4_add(base, wasm_u32x4_extend_high_u16x8(b));
    const auto at = [](v128_t p, int lane) {
        return reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(static_cast<uint32_t>(
            lane == 0 ? wasm_i32x4_extract_lane(p, 0) : lane == 1 ? wasm_i32x4_extract_lane(p, 1)
            : lane == 2 ? wasm_i32x4_extract_lane(p, 2) : wasm_i32x4_extract_lane(p, 3))));
    };
    v128_t v = wasm_v128_load8_splat(at(p0, 0));
    v = wasm_v128_load8_lane(at(p0, 1), v, 1);
    v = wasm_v128_load8_lane(at(p0, 2), v, 2);
    v = wasm_v128_load8_lane(at(p0, 3), v, 3);
    v = wasm_v128_load8_lane(at(p1, 0), v, 4);
    v = wasm_v128_load8_lane(at(p1, 1), v, 5);
    v = wasm_v128_load8_lane(at(p1, 2), v, 6);
    v = wasm_v128_load8_lane(at(p1, 3), v, 7);
    v = wasm_v128_load8_lane(at(p2, 0), v, 8);
    v = wasm_v128_load8_lane(at(p2, 1), v, 9);
    v = wasm_v128_load8_lane(at(p2, 2), v, 10);
    v = wasm_v128_load8_lane(at(p2, 3), v, 11);
    v = wasm_v128_load8_lane(at(p3, 0), v, 12);
    v = wasm_v128_load8_lane(at(p3, 1), v, 13);
    v = wasm_v128_load8_lane(at(p3, 2), v, 14);
    v = wasm_v128_load8_lane(at(p3, 3), v, 15);
    return v;
}

// A 256-byte table looked up for 16 bytes at once: sixteen swizzles, one per high half of the index.
// A swizzle gives 0 for an index past 15, so v - 16k picks only the bytes whose high half is k.
inline v128_t row_lut16(const uint8_t* t, v128_t v) {
    v128_t r = wasm_i8x16_swizzle(wasm_v128_load(t), v);
#pragma clang loop unroll(disable)  // the pages' size; as fast as unrolled in the engine
    for (int k = 1; k < 16; ++k)
        r = wasm_v128_or(r, wasm_i8x16_swizzle(wasm_v128_load(t + 16 * k), wasm_i8x16_sub(v, wasm_i8x16_splat(static_cast<int8_t>(16 * k)))));
    return r;
}

#endif

#ifdef GFX_ROW_AVX2
inline bool row_avx2() {
    static const bool yes = __builtin_cpu_supports("avx2");
    return yes;
}

// A 256-byte table looked up for 32 bytes at once: sixteen 16-byte shuffles, one per high half of
// the index, each kept where the index's high half is its own.
__attribute__((target("avx2"))) inline __m256i row_lut32(const uint8_t* t, __m256i v) {
    const __m256i nibble = _mm256_set1_epi8(0x0F);
    const __m256i lo = _mm256_and_si256(v, nibble);
    const __m256i hi = _mm256_and_si256(_mm256_srli_epi16(v, 4), nibble);
    __m256i r = _mm256_setzero_si256();
#pragma GCC unroll 16
    for (int k = 0; k < 16; ++k) {
        const __m256i row = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(t + 16 * k)));
        const __m256i mine = _mm256_cmpeq_epi8(hi, _mm256_set1_epi8(static_cast<char>(k)));
        r = _mm256_blendv_epi8(r, _mm256_shuffle_epi8(row, lo), mine);
    }
    return r;
}

enum class RowLut { ALL, SOURCE, DESTINATION };  // t[s] everywhere; t[s] or t[d] where s != 0

// The first n rounded down to 32 pixels; returns how many that is.
template <RowLut Kind>
__attribute__((target("avx2"))) inline size_t row_lut_avx2(uint8_t* d, const uint8_t* s, size_t n, const uint8_t* t) {
    const size_t whole = n & ~size_t{31};
    const __m256i zero = _mm256_setzero_si256();
    for (size_t i = 0; i < whole; i += 32) {
        const __m256i vs = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i));
        if constexpr (Kind == RowLut::ALL) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i), row_lut32(t, vs));
        } else {
            const __m256i z = _mm256_cmpeq_epi8(vs, zero);
            if (static_cast<uint32_t>(_mm256_movemask_epi8(z)) == 0xFFFFFFFFu) continue;
            const __m256i vd = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + i));
            const __m256i v = row_lut32(t, Kind == RowLut::SOURCE ? vs : vd);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i), _mm256_blendv_epi8(v, vd, z));
        }
    }
    return whole;
}
#endif

// One pixel without a branch: op's value where the source is non-zero, else the old byte.
template <class Op>
inline void row_select(uint8_t* d, const uint8_t* s, Op op) {
    const uint8_t v = op(s, d);
    *d = *s ? v : *d;
}

// For each i < n with s[i] != 0: d[i] = op(s + i, d + i).
template <class Op>
inline void row_skip_zero(uint8_t* __restrict d, const uint8_t* __restrict s, size_t n, Op op) {
    size_t i = 0;
#ifdef GFX_ROW_AVX2
    if constexpr (std::is_same_v<Op, RowRemap> || std::is_same_v<Op, RowShade>) {
        constexpr RowLut kind = std::is_same_v<Op, RowRemap> ? RowLut::SOURCE : RowLut::DESTINATION;
        if (n >= 32 && row_avx2()) i = row_lut_avx2<kind>(d, s, n, op.t);
    }
#endif
#ifdef GFX_ROW_SSE2
    const __m128i zero = _mm_setzero_si128();
    for (; i + 16 <= n; i += 16) {
        const __m128i vs = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        const __m128i z = _mm_cmpeq_epi8(vs, zero);
        if (_mm_movemask_epi8(z) == 0xFFFF) continue;
        const __m128i vd = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
        const __m128i v = row_values16(d + i, s + i, vd, vs, op);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), _mm_or_si128(_mm_andnot_si128(z, v), _mm_and_si128(z, vd)));
    }
#endif
#ifdef GFX_ROW_WASM
    const v128_t zero = wasm_i8x16_splat(0);
    for (; i + 16 <= n; i += 16) {
        const v128_t vs = wasm_v128_load(s + i);
        const v128_t z = wasm_i8x16_eq(vs, zero);
        if (wasm_i8x16_all_true(z)) continue;
        const v128_t vd = wasm_v128_load(d + i);
        const v128_t v = row_values16(d + i, s + i, vd, vs, op);
        wasm_v128_store(d + i, wasm_v128_bitselect(vd, v, z));
    }
#endif
    for (; i + 8 <= n; i += 8) {
        const uint64_t ws = row_load8(s + i);
        if (ws == 0) continue;
        const uint64_t m = row_nonzero_mask(ws);
        const uint64_t v = row_values8(d + i, s + i, op);
        row_store8(d + i, (v & m) | (row_load8(d + i) & ~m));
    }
    GFX_LOOP_AS_WRITTEN
    for (; i < n; ++i) row_select(d + i, s + i, op);
}

// For each i < n with s[i] != 0: d[i] = fill.
inline void row_fill_nonzero(uint8_t* __restrict d, const uint8_t* __restrict s, size_t n, uint8_t fill) {
    size_t i = 0;
#ifdef GFX_ROW_SSE2
    const __m128i zero = _mm_setzero_si128();
    const __m128i f = _mm_set1_epi8(static_cast<char>(fill));
    for (; i + 16 <= n; i += 16) {
        const __m128i z = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i)), zero);
        const __m128i vd = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), _mm_or_si128(_mm_andnot_si128(z, f), _mm_and_si128(z, vd)));
    }
#endif
#ifdef GFX_ROW_WASM
    const v128_t zero = wasm_i8x16_splat(0);
    const v128_t f = wasm_i8x16_splat(static_cast<int8_t>(fill));
    for (; i + 16 <= n; i += 16) {
        const v128_t z = wasm_i8x16_eq(wasm_v128_load(s + i), zero);
        wasm_v128_store(d + i, wasm_v128_bitselect(wasm_v128_load(d + i), f, z));
    }
#endif
    const uint64_t f8 = uint64_t{fill} * 0x0101010101010101ull;
    for (; i + 8 <= n; i += 8) {
        const uint64_t m = row_nonzero_mask(row_load8(s + i));
        row_store8(d + i, (f8 & m) | (row_load8(d + i) & ~m));
    }
    GFX_LOOP_AS_WRITTEN
    for (; i < n; ++i) d[i] = s[i] ? fill : d[i];
}

// For each i < n with s[i] != 0: d[i] = v[i] (v may be s).
inline void row_put_nonzero(uint8_t* __restrict d, const uint8_t* v, const uint8_t* s, size_t n) {
    size_t i = 0;
#ifdef GFX_ROW_SSE2
    const __m128i zero = _mm_setzero_si128();
    for (; i + 16 <= n; i += 16) {
        const __m128i z = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i)), zero);
        const __m128i vv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(v + i));
        const __m128i vd = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), _mm_or_si128(_mm_andnot_si128(z, vv), _mm_and_si128(z, vd)));
    }
#endif
#ifdef GFX_ROW_WASM
    const v128_t zero = wasm_i8x16_splat(0);
    for (; i + 16 <= n; i += 16) {
        const v128_t z = wasm_i8x16_eq(wasm_v128_load(s + i), zero);
        wasm_v128_store(d + i, wasm_v128_bitselect(wasm_v128_load(d + i), wasm_v128_load(v + i), z));
    }
#endif
    for (; i + 8 <= n; i += 8) {
        const uint64_t m = row_nonzero_mask(row_load8(s + i));
        row_store8(d + i, (row_load8(v + i) & m) | (row_load8(d + i) & ~m));
    }
    GFX_LOOP_AS_WRITTEN
    for (; i < n; ++i) d[i] = s[i] ? v[i] : d[i];
}

// For each i < n with s[i] != 0: d[i] = s[i].
inline void row_copy_nonzero(uint8_t* __restrict d, const uint8_t* __restrict s, size_t n) {
    row_put_nonzero(d, s, s, n);
}

#ifdef GFX_ROW_WASM
// d[i] = s[i] for every i < n, n >= 16, in 16-byte moves; the last one again over bytes already
// moved. Four loads before their four stores: the compiler turns a plain loop of moves into a
// memcpy again.
[[gnu::always_inline]] inline void row_copy_v128(uint8_t* __restrict d, const uint8_t* __restrict s, size_t n) {
    size_t i = 0;
    for (; i + 64 <= n; i += 64) {
        const v128_t a = wasm_v128_load(s + i), b = wasm_v128_load(s + i + 16);
        const v128_t c = wasm_v128_load(s + i + 32), e = wasm_v128_load(s + i + 48);
        wasm_v128_store(d + i, a);
        wasm_v128_store(d + i + 16, b);
        wasm_v128_store(d + i + 32, c);
        wasm_v128_store(d + i + 48, e);
    }
    for (; i + 16 <= n; i += 16) wasm_v128_store(d + i, wasm_v128_load(s + i));
    if (i < n) wasm_v128_store(d + n - 16, wasm_v128_load(s + n - 16));
}
#endif

// d[i] = s[i] for every i < n. In the pages a memcpy is the engine's memory.copy, a call out of the
// module that is slower than moving a row of 16 to about 1000 bytes with vectors.
inline void row_copy_bytes(uint8_t* __restrict d, const uint8_t* __restrict s, size_t n) {
#ifdef GFX_ROW_WASM
    if (n >= 16 && n < 1024) {
        row_copy_v128(d, s, n);
        return;
    }
#endif
    std::memcpy(d, s, n);
}

// The same where the rows are short and many: in the pages without any call, neither memory.copy
// nor one of ours, each of which costs more than the moves of a 320-byte row. Under 16 bytes: two
// moves of 8 that meet or overlap, or the bytes one by one.
[[gnu::always_inline]] inline void row_copy_inline(uint8_t* __restrict d, const uint8_t* __restrict s, size_t n) {
#ifdef GFX_ROW_WASM
    if (n >= 16) {
        row_copy_v128(d, s, n);
    } else if (n >= 8) {
        const uint64_t a = row_load8(s), b = row_load8(s + n - 8);
        row_store8(d, a);
        row_store8(d + n - 8, b);
    } else {
        for (size_t i = 0; i < n; ++i) d[i] = s[i];
    }
#else
    std::memcpy(d, s, n);
#endif
}

// d[i] = t[s[i]] for every i < n.
inline void row_remap_all(uint8_t* __restrict d, const uint8_t* __restrict s, size_t n, const uint8_t* t) {
    const RowRemap op{t};
    size_t i = 0;
#ifdef GFX_ROW_AVX2
    if (n >= 32 && row_avx2()) i = row_lut_avx2<RowLut::ALL>(d, s, n, t);
#endif
#ifdef GFX_ROW_WASM
    for (; i + 16 <= n; i += 16) wasm_v128_store(d + i, row_lut16(t, wasm_v128_load(s + i)));
#endif
    for (; i + 8 <= n; i += 8) row_store8(d + i, row_values8(d + i, s + i, op));
    GFX_LOOP_AS_WRITTEN
    for (; i < n; ++i) d[i] = t[s[i]];
}

}  // namespace gfx_detail
