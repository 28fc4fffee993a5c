// The translucency table: for each pair of colours, the colour nearest to their even mix.
//
// The entry of (i, j) depends only on the mix of colours i and j, which does not depend on their
// order, so the build works on the unordered pairs of distinct palette colours. The pairs are
// sorted into cells of a grid over colour space by their mix; each cell keeps the short list of
// colours that can still be the answer for some point of the cell, and each mix is then searched
// over that list only, eight mixes at once in vector lanes.
//
// The answer for a mix is the lowest index k whose truncated root isqrt(s_k) is smallest. With
// s_min the smallest weighted sum and r = isqrt(s_min), that is the lowest k with s_k < (r+1)^2.
// Over a cell, a colour whose sum is at least lb everywhere can be dropped when
// sqrt(lb) >= sqrt(ub) + 1 for some colour whose sum is at most ub everywhere: then its root
// is more than one above the smallest, and its truncated root cannot tie. The lists are exact.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <memory>
#include <utility>
#include "gfx/text.h"
#include "tables/tables.h"
#include "tables/translucency_search.h"
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define TABLES_HAVE_AVX2 1
#endif

namespace {

constexpr int32_t WEIGHT_R = 30, WEIGHT_G = 59, WEIGHT_B = 11;
constexpr int LANES = 8;           // mixes searched together
constexpr int COARSE_BUDGET = 256; // most coarse grid cells over the colours' range
constexpr int MAX_CELLS = COARSE_BUDGET * 8;

// The palette's distinct colours, each under the lowest index that holds it, in index order.
// Arrays are padded to a whole number of vectors.
struct Colours {
    int count = 0;
    alignas(32) int32_t r[256 + LANES];
    alignas(32) int32_t g[256 + LANES];
    alignas(32) int32_t b[256 + LANES];
    // Weighted components as 16-bit pairs: (30 r, 59 g) and (11 b, 0); every weighted difference
    // fits 16 bits, and a multiply-add of a pair of differences gives its part of the sum.
    alignas(32) int32_t rg[256 + LANES];
    alignas(32) int32_t b0[256 + LANES];
    // r | g << 10 | b << 20: two of them add without carries, and half the sum is the mix.
    alignas(32) int32_t packed[256 + LANES];
    uint8_t index[256];       // lowest palette index of the colour
    uint8_t of_entry[256];    // palette entry -> distinct colour
};

// Coarse cells of 2^shift components a side over the colours' range, each split in two along
// every axis that is wider than one component: fine cell = coarse cell * 8 + the three halves.
struct Grid {
    int lo[3];
    int hi[3];
    int shift[3];
    int n[3];
    int coarse_cells() const { return n[0] * n[1] * n[2]; }
    int cell(int r, int g, int b) const {
        const int m[3] = {r, g, b};
        int coarse = 0, half = 0;
        for (int a = 2; a >= 0; --a) {
            coarse = coarse * n[a] + ((m[a] - lo[a]) >> shift[a]);
            if (shift[a] > 0) half |= (((m[a] - lo[a]) >> (shift[a] - 1)) & 1) << a;
        }
        return coarse * 8 + half;
    }
    // The inclusive box of a coarse cell in component units.
    void coarse_box(int coarse, int box_lo[3], int box_hi[3]) const {
        const int coord[3] = {coarse % n[0], (coarse / n[0]) % n[1], coarse / (n[0] * n[1])};
        for (int a = 0; a < 3; ++a) {
            box_lo[a] = lo[a] + (coord[a] << shift[a]);
            box_hi[a] = std::min(box_lo[a] + (1 << shift[a]) - 1, hi[a]);
        }
    }
    // The inclusive box of a fine cell, possibly empty where a half lies past the range.
    void box(int fine, int box_lo[3], int box_hi[3]) const {
        coarse_box(fine >> 3, box_lo, box_hi);
        for (int a = 0; a < 3; ++a) {
            if (shift[a] == 0) continue;
            const int half = 1 << (shift[a] - 1);
            if ((fine >> a) & 1) box_lo[a] += half;
            box_hi[a] = std::min(box_hi[a], box_lo[a] + half - 1);
        }
    }
};

// The pairs u <= v of distinct colours, as u * 256 + v, sorted by cell.
struct Work {
    const Colours* colours;
    const Grid* grid;
    const uint16_t* pairs;   // LANES entries of pair (0, 0) after the last: readable, never stored
    const uint16_t* starts;  // cells + 1 entries: first pair of each cell
    int cells;
    uint8_t* result;         // at u * 256 + v and v * 256 + u: the palette index for distinct colours u, v
};

int32_t isqrt(int32_t s) {
    // Exact for every s below 2^31: a double holds s and the root of a square exactly.
    return static_cast<int32_t>(std::sqrt(static_cast<double>(s)));
}

// Bounds over the box below which a colour stays in the list: sqrt(lb) < ceil(sqrt(min_ub)) + 1,
// which keeps a superset of those with sqrt(lb) < sqrt(min_ub) + 1.
int32_t keep_below(int32_t min_ub) {
    int32_t q = isqrt(min_ub);
    if (q * q < min_ub) ++q;
    return (q + 1) * (q + 1);
}

int32_t pair16(int low, int high) {
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint16_t>(low)) |
                                (static_cast<uint32_t>(static_cast<uint16_t>(high)) << 16));
}

void colours_collect(const Palette& palette, Colours& c) {
    // 24-bit colour keys in a small open-addressed table.
    int32_t key_of[512];
    int16_t slot_colour[512];
    std::fill(std::begin(slot_colour), std::end(slot_colour), int16_t{-1});
    c.count = 0;
    for (int i = 0; i < 256; ++i) {
        const uint8_t* p = palette.bytes + 3 * i;
        const int32_t key = (p[0] << 16) | (p[1] << 8) | p[2];
        uint32_t h = (static_cast<uint32_t>(key) * 2654435761u) >> 23;
        while (slot_colour[h] >= 0 && key_of[h] != key) h = (h + 1) & 511;
        if (slot_colour[h] < 0) {
            slot_colour[h] = static_cast<int16_t>(c.count);
            key_of[h] = key;
            c.r[c.count] = p[0];
            c.g[c.count] = p[1];
            c.b[c.count] = p[2];
            c.index[c.count] = static_cast<uint8_t>(i);
            ++c.count;
        }
        c.of_entry[i] = static_cast<uint8_t>(slot_colour[h]);
    }
    for (int k = c.count; k < 256 + LANES; ++k) c.r[k] = c.g[k] = c.b[k] = 0;
    for (int k = 0; k < 256 + LANES; ++k) {
        c.rg[k] = pair16(WEIGHT_R * c.r[k], WEIGHT_G * c.g[k]);
        c.b0[k] = pair16(WEIGHT_B * c.b[k], 0);
        c.packed[k] = c.r[k] | c.g[k] << 10 | c.b[k] << 20;
    }
}

Grid grid_fit(const Colours& c) {
    Grid grid{};
    const int32_t* comp[3] = {c.r, c.g, c.b};
    for (int a = 0; a < 3; ++a) {
        grid.lo[a] = *std::min_element(comp[a], comp[a] + c.count);
        grid.hi[a] = *std::max_element(comp[a], comp[a] + c.count);
    }
    // Coarse cells of about equal weighted width, as fine as the budget allows. Widths are powers of
    // two so that a mix finds its cell by shifts.
    const int32_t weight[3] = {WEIGHT_R, WEIGHT_G, WEIGHT_B};
    for (int32_t width = 16;; width += width / 4) {
        int cells = 1;
        for (int a = 0; a < 3; ++a) {
            grid.shift[a] = 0;
            while ((weight[a] << (grid.shift[a] + 1)) <= width) ++grid.shift[a];
            grid.n[a] = ((grid.hi[a] - grid.lo[a]) >> grid.shift[a]) + 1;
            cells *= grid.n[a];
        }
        if (cells <= COARSE_BUDGET) return grid;
    }
}

// Portable search, the same arithmetic in plain integers.
void cells_search_portable(const Work& w) {
    const Colours& c = *w.colours;
    const Grid& grid = *w.grid;
    int32_t lb[256];
    int32_t cand_r[256], cand_g[256], cand_b[256];
    uint8_t cand_index[256];
    int32_t sums[256][LANES];

    for (int cell = 0; cell < w.cells; ++cell) {
        const int n = w.starts[cell + 1] - w.starts[cell];
        if (n == 0) continue;
        const uint16_t* const pairs = w.pairs + w.starts[cell];
        int lo[3], hi[3];
        grid.box(cell, lo, hi);
        int32_t min_ub = INT32_MAX;
        for (int k = 0; k < c.count; ++k) {
            const int32_t nr = WEIGHT_R * std::max(std::max(lo[0] - c.r[k], c.r[k] - hi[0]), 0);
            const int32_t ng = WEIGHT_G * std::max(std::max(lo[1] - c.g[k], c.g[k] - hi[1]), 0);
            const int32_t nb = WEIGHT_B * std::max(std::max(lo[2] - c.b[k], c.b[k] - hi[2]), 0);
            const int32_t fr = WEIGHT_R * std::max(c.r[k] - lo[0], hi[0] - c.r[k]);
            const int32_t fg = WEIGHT_G * std::max(c.g[k] - lo[1], hi[1] - c.g[k]);
            const int32_t fb = WEIGHT_B * std::max(c.b[k] - lo[2], hi[2] - c.b[k]);
            lb[k] = nr * nr + ng * ng + nb * nb;
            min_ub = std::min(min_ub, fr * fr + fg * fg + fb * fb);
        }
        const int32_t limit_lb = keep_below(min_ub);
        int count = 0;
        for (int k = 0; k < c.count; ++k) {
            cand_r[count] = c.r[k];
            cand_g[count] = c.g[k];
            cand_b[count] = c.b[k];
            cand_index[count] = static_cast<uint8_t>(k);
            count += lb[k] < limit_lb;
        }

        for (int p = 0; p < n; p += LANES) {
            const int lanes = std::min(LANES, n - p);
            int32_t mr[LANES], mg[LANES], mb[LANES];
            for (int l = 0; l < LANES; ++l) {
                const int pair = pairs[p + l];  // lanes past the cell's end are not stored
                const int u = pair >> 8, v = pair & 255;
                mr[l] = (c.r[u] + c.r[v]) >> 1;
                mg[l] = (c.g[u] + c.g[v]) >> 1;
                mb[l] = (c.b[u] + c.b[v]) >> 1;
            }
            int32_t best[LANES];
            for (int l = 0; l < LANES; ++l) best[l] = INT32_MAX;
            for (int k = 0; k < count; ++k) {
                for (int l = 0; l < LANES; ++l) {
                    const int32_t dr = WEIGHT_R * (cand_r[k] - mr[l]);
                    const int32_t dg = WEIGHT_G * (cand_g[k] - mg[l]);
                    const int32_t db = WEIGHT_B * (cand_b[k] - mb[l]);
                    const int32_t s = dr * dr + dg * dg + db * db;
                    sums[k][l] = s;
                    best[l] = std::min(best[l], s);
                }
            }
            for (int l = 0; l < lanes; ++l) {
                const int32_t r = isqrt(best[l]);
                const int32_t limit = (r + 1) * (r + 1);
                int k = 0;
                while (sums[k][l] >= limit) ++k;  // stops at the latest at the smallest sum
                const int pair = pairs[p + l];
                const int u = pair >> 8, v = pair & 255;
                const uint8_t index = c.index[cand_index[k]];
                w.result[u << 8 | v] = index;
                w.result[v << 8 | u] = index;
            }
        }
    }
}

#if TABLES_HAVE_AVX2
// The colours of a list (weighted pairs, palette indices; readable to a whole vector) that can
// be the answer somewhere in the box; returns their number. The outputs hold LANES more entries.
__attribute__((target("avx2"))) int candidates_filter(const int32_t* rg, const int32_t* b0, const uint8_t* index,
                                                      int count, const int lo[3], const int hi[3], int32_t* out_rg,
                                                      int32_t* out_b0, uint8_t* out_index) {
    alignas(32) int32_t lb[256 + LANES];
    const int groups = (count + LANES - 1) / LANES;
    const __m256i lo_rg = _mm256_set1_epi32(pair16(WEIGHT_R * lo[0], WEIGHT_G * lo[1]));
    const __m256i hi_rg = _mm256_set1_epi32(pair16(WEIGHT_R * hi[0], WEIGHT_G * hi[1]));
    const __m256i lo_b0 = _mm256_set1_epi32(pair16(WEIGHT_B * lo[2], 0));
    const __m256i hi_b0 = _mm256_set1_epi32(pair16(WEIGHT_B * hi[2], 0));
    const __m256i zero = _mm256_setzero_si256();
    const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    __m256i min_ub = _mm256_set1_epi32(INT32_MAX);
    for (int q = 0; q < groups; ++q) {
        const __m256i crg = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rg + q * LANES));
        const __m256i cb0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b0 + q * LANES));
        const __m256i near_rg =
            _mm256_max_epi16(_mm256_max_epi16(_mm256_sub_epi16(lo_rg, crg), _mm256_sub_epi16(crg, hi_rg)), zero);
        const __m256i near_b0 =
            _mm256_max_epi16(_mm256_max_epi16(_mm256_sub_epi16(lo_b0, cb0), _mm256_sub_epi16(cb0, hi_b0)), zero);
        const __m256i far_rg = _mm256_max_epi16(_mm256_sub_epi16(crg, lo_rg), _mm256_sub_epi16(hi_rg, crg));
        const __m256i far_b0 = _mm256_max_epi16(_mm256_sub_epi16(cb0, lo_b0), _mm256_sub_epi16(hi_b0, cb0));
        const __m256i lbv = _mm256_add_epi32(_mm256_madd_epi16(near_rg, near_rg), _mm256_madd_epi16(near_b0, near_b0));
        __m256i ubv = _mm256_add_epi32(_mm256_madd_epi16(far_rg, far_rg), _mm256_madd_epi16(far_b0, far_b0));
        _mm256_store_si256(reinterpret_cast<__m256i*>(lb + q * LANES), lbv);
        // Lanes past the end are no colour.
        const __m256i valid = _mm256_cmpgt_epi32(_mm256_set1_epi32(count - q * LANES), lane);
        ubv = _mm256_blendv_epi8(_mm256_set1_epi32(INT32_MAX), ubv, valid);
        min_ub = _mm256_min_epi32(min_ub, ubv);
    }
    alignas(32) int32_t ub_lanes[LANES];
    _mm256_store_si256(reinterpret_cast<__m256i*>(ub_lanes), min_ub);
    const __m256i limit_lb = _mm256_set1_epi32(keep_below(*std::min_element(ub_lanes, ub_lanes + LANES)));
    int kept = 0;
    for (int q = 0; q < groups; ++q) {
        const __m256i keep = _mm256_cmpgt_epi32(limit_lb, _mm256_load_si256(reinterpret_cast<const __m256i*>(lb + q * LANES)));
        unsigned mask = static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(keep)));
        if ((q + 1) * LANES > count) mask &= (1u << (count - q * LANES)) - 1;
        while (mask) {
            const int k = q * LANES + __builtin_ctz(mask);
            mask &= mask - 1;
            out_rg[kept] = rg[k];
            out_b0[kept] = b0[k];
            out_index[kept] = index[k];
            ++kept;
        }
    }
    // The next filter reads the list to a whole vector: lanes that are no colour, but defined.
    std::fill(out_rg + kept, out_rg + kept + LANES, 0);
    std::fill(out_b0 + kept, out_b0 + kept + LANES, 0);
    std::fill(out_index + kept, out_index + kept + LANES, uint8_t{0});
    return kept;
}

// Each coarse cell's list is filtered from all colours, each fine cell's from its coarse cell's.
__attribute__((target("avx2"))) void cells_search_avx2(const Work& w) {
    const Colours& c = *w.colours;
    const Grid& grid = *w.grid;
    alignas(32) int32_t coarse_rg[256 + LANES];
    alignas(32) int32_t coarse_b0[256 + LANES];
    uint8_t coarse_index[256 + LANES];
    int coarse_count = 0, coarse_cell = -1;
    alignas(32) int32_t cand_rg[256 + LANES];
    alignas(32) int32_t cand_b0[256 + LANES];
    uint8_t cand_index[256 + LANES];
    alignas(32) int32_t sums[256][LANES];
    // Locals, since the byte stores into the result could otherwise alias every field.
    uint8_t* const result = w.result;

    for (int cell = 0; cell < w.cells; ++cell) {
        const int n = w.starts[cell + 1] - w.starts[cell];
        if (n == 0) continue;
        const uint16_t* const pairs = w.pairs + w.starts[cell];
        int lo[3], hi[3];
        if (cell >> 3 != coarse_cell) {
            coarse_cell = cell >> 3;
            grid.coarse_box(coarse_cell, lo, hi);
            coarse_count = candidates_filter(c.rg, c.b0, c.index, c.count, lo, hi, coarse_rg, coarse_b0, coarse_index);
        }
        grid.box(cell, lo, hi);
        const int count =
            candidates_filter(coarse_rg, coarse_b0, coarse_index, coarse_count, lo, hi, cand_rg, cand_b0, cand_index);

        for (int p = 0; p < n; p += LANES) {
            const int lanes = std::min(LANES, n - p);
            // Lanes past the cell's end search other mixes; their answers are not stored.
            const __m256i pv = _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(pairs + p)));
            const __m256i byte = _mm256_set1_epi32(255);
            const __m256i sum = _mm256_add_epi32(_mm256_i32gather_epi32(c.packed, _mm256_srli_epi32(pv, 8), 4),
                                                 _mm256_i32gather_epi32(c.packed, _mm256_and_si256(pv, byte), 4));
            const __m256i mr = _mm256_srli_epi32(_mm256_and_si256(sum, _mm256_set1_epi32(1023)), 1);
            const __m256i mg = _mm256_and_si256(_mm256_srli_epi32(sum, 11), _mm256_set1_epi32(511));
            const __m256i mb = _mm256_srli_epi32(sum, 21);
            const __m256i vrg = _mm256_or_si256(_mm256_mullo_epi32(mr, _mm256_set1_epi32(WEIGHT_R)),
                                                _mm256_slli_epi32(_mm256_mullo_epi32(mg, _mm256_set1_epi32(WEIGHT_G)), 16));
            const __m256i vb0 = _mm256_mullo_epi32(mb, _mm256_set1_epi32(WEIGHT_B));
            __m256i best = _mm256_set1_epi32(INT32_MAX);
            for (int k = 0; k < count; ++k) {
                const __m256i d_rg = _mm256_sub_epi16(_mm256_set1_epi32(cand_rg[k]), vrg);
                const __m256i d_b0 = _mm256_sub_epi16(_mm256_set1_epi32(cand_b0[k]), vb0);
                const __m256i s = _mm256_add_epi32(_mm256_madd_epi16(d_rg, d_rg), _mm256_madd_epi16(d_b0, d_b0));
                _mm256_store_si256(reinterpret_cast<__m256i*>(sums[k]), s);
                best = _mm256_min_epi32(best, s);
            }
            // (isqrt(best) + 1)^2, the roots taken in double precision, four lanes at a time.
            const __m128i root_lo = _mm256_cvttpd_epi32(_mm256_sqrt_pd(_mm256_cvtepi32_pd(_mm256_castsi256_si128(best))));
            const __m128i root_hi = _mm256_cvttpd_epi32(_mm256_sqrt_pd(_mm256_cvtepi32_pd(_mm256_extracti128_si256(best, 1))));
            const __m256i root1 = _mm256_add_epi32(_mm256_set_m128i(root_hi, root_lo), _mm256_set1_epi32(1));
            const __m256i limit = _mm256_mullo_epi32(root1, root1);
            // The lowest candidate below the limit: scan downwards, the last hit stays.
            __m256i pick = _mm256_setzero_si256();
            for (int k = count - 1; k >= 0; --k) {
                const __m256i hit = _mm256_cmpgt_epi32(limit, _mm256_load_si256(reinterpret_cast<const __m256i*>(sums[k])));
                pick = _mm256_blendv_epi8(pick, _mm256_set1_epi32(k), hit);
            }
            alignas(32) int32_t picked[LANES];
            _mm256_store_si256(reinterpret_cast<__m256i*>(picked), pick);
            for (int l = 0; l < lanes; ++l) {
                const uint16_t pair = pairs[p + l];
                const uint8_t index = cand_index[picked[l]];
                result[pair] = index;
                result[static_cast<uint16_t>(pair << 8 | pair >> 8)] = index;  // (v, u)
            }
        }
    }
}
#endif

// The cells of the pairs (u, v) for v = u .. count-1, at index v.
inline __attribute__((always_inline)) void pairs_row_body(const Colours& c, const Grid& grid, int u, int32_t* cell) {
    const int32_t ru = c.r[u], gu = c.g[u], bu = c.b[u];
    const int s0 = grid.shift[0], s1 = grid.shift[1], s2 = grid.shift[2];
    // The halves' bits, as in Grid::cell; an axis of width one has none.
    const int h0 = std::max(s0 - 1, 0), h1 = std::max(s1 - 1, 0), h2 = std::max(s2 - 1, 0);
    const int32_t m0 = s0 > 0, m1 = s1 > 0, m2 = s2 > 0;
    const int32_t l0 = grid.lo[0], l1 = grid.lo[1], l2 = grid.lo[2], n0 = grid.n[0], n01 = grid.n[0] * grid.n[1];
    const int count = c.count;  // a local, or the stores below might change it
    for (int v = u; v < count; ++v) {
        const int32_t r = (ru + c.r[v]) >> 1, g = (gu + c.g[v]) >> 1, b = (bu + c.b[v]) >> 1;
        const int32_t coarse = ((r - l0) >> s0) + n0 * ((g - l1) >> s1) + n01 * ((b - l2) >> s2);
        const int32_t half = (((r - l0) >> h0) & m0) | ((((g - l1) >> h1) & m1) << 1) | ((((b - l2) >> h2) & m2) << 2);
        cell[v] = coarse * 8 + half;
    }
}

void pairs_row_portable(const Colours& c, const Grid& grid, int u, int32_t* cell) {
    pairs_row_body(c, grid, u, cell);
}
#if TABLES_HAVE_AVX2
__attribute__((target("avx2"))) void pairs_row_avx2(const Colours& c, const Grid& grid, int u, int32_t* cell) {
    pairs_row_body(c, grid, u, cell);
}
#endif

// The code for this processor, chosen at run time so that one build runs on any x86-64.
struct Paths {
    void (*row)(const Colours&, const Grid&, int, int32_t*);
    void (*search)(const Work&);
};

Paths paths_choose(TranslucencyPath path) {
#if TABLES_HAVE_AVX2
    if (path != TranslucencyPath::PORTABLE && __builtin_cpu_supports("avx2")) return {pairs_row_avx2, cells_search_avx2};
#else
    (void)path;
#endif
    return {pairs_row_portable, cells_search_portable};
}

// The pairs counted by cell, then placed in cell order. The rows' cells are worked out twice,
// which costs less than keeping them: fresh memory is slow to come by.
void pairs_sort(const Colours& c, const Grid& grid, const Paths& paths, int cells, uint16_t* starts, uint16_t* sorted) {
    std::fill(starts, starts + cells + 1, uint16_t{0});
    int32_t cell[256];
    for (int u = 0; u < c.count; ++u) {
        paths.row(c, grid, u, cell);
        for (int v = u; v < c.count; ++v) ++starts[cell[v] + 1];
    }
    uint16_t at[MAX_CELLS];  // where the next pair of each cell goes
    for (int k = 0; k < cells; ++k) {
        at[k] = starts[k];
        starts[k + 1] = static_cast<uint16_t>(starts[k + 1] + starts[k]);
    }
    for (int u = 0; u < c.count; ++u) {
        paths.row(c, grid, u, cell);
        for (int v = u; v < c.count; ++v) sorted[at[cell[v]]++] = static_cast<uint16_t>(u << 8 | v);
    }
}

}  // namespace

void translucency_table_compute_path(const Palette& palette, uint8_t* table, TranslucencyPath path) {
    Colours c;
    colours_collect(palette, c);
    const Grid grid = grid_fit(c);
    const Paths paths = paths_choose(path);
    const int cells = grid.coarse_cells() * 8;
    const int pair_count = c.count * (c.count + 1) / 2;
    // With every colour distinct, the distinct colours are the palette entries and the result
    // is the table itself. The memory is kept small, as it is the first touch of each page that costs.
    const bool direct = c.count == 256;
    // Left uninitialised (new T[n], as make_unique_for_overwrite, which the web tree's C++ library lacks).
    std::unique_ptr<uint16_t[]> starts(new uint16_t[static_cast<size_t>(cells) + 1]);
    std::unique_ptr<uint16_t[]> sorted(new uint16_t[static_cast<size_t>(pair_count) + LANES]);
    std::unique_ptr<uint8_t[]> result(direct ? nullptr : new uint8_t[static_cast<size_t>(c.count) * 256]);

    pairs_sort(c, grid, paths, cells, starts.get(), sorted.get());
    std::fill(sorted.get() + pair_count, sorted.get() + pair_count + LANES, uint16_t{0});
    paths.search(Work{&c, &grid, sorted.get(), starts.get(), cells, direct ? table : result.get()});
    if (direct) return;
    // Rows of the table from the distinct colours' results.
    for (int i = 0; i < 256; ++i) {
        const uint8_t* const from = result.get() + c.of_entry[i] * 256;
        uint8_t* const out = table + i * 256;
        for (int j = 0; j < 256; ++j) out[j] = from[c.of_entry[j]];
    }
}

void translucency_table_compute(const Palette& palette, uint8_t* table) {
    translucency_table_compute_path(palette, table, TranslucencyPath::BEST);
}

void translucency_table_build(const Palette& palette, uint8_t* table) {
    text_foreground_set(15);
    text_mode_set(TEXT_OPAQUE);
    text_printf(0, 0, nullptr, "Making transparency table...");
    translucency_table_compute(palette, table);
    // The rows are all complete here; the counter still runs through every colour in order.
    for (int i = 0; i < 256; ++i) text_printf(0, 8, nullptr, "Color %03hi", static_cast<short>(i));
}

int translucency_table_obtain(const char* name, const Palette& palette, uint8_t* table, std::string* not_stored) {
    if (not_stored) not_stored->clear();
    if (table_file_load(name, table, TRANSLUCENCY_TABLE_SIZE)) return 1;
    translucency_table_build(palette, table);
    std::string why = table_file_save(name, table, TRANSLUCENCY_TABLE_SIZE);
    if (not_stored) *not_stored = std::move(why);
    return 0;
}
