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
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>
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
constexpr int CELL_BUDGET = 512;   // most grid cells over the palette's range
constexpr int CHUNK_CELLS = 16;    // cells a thread takes at a time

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
    uint8_t index[256];       // lowest palette index of the colour
    uint8_t of_entry[256];    // palette entry -> distinct colour
};

struct Grid {
    int lo[3];
    int hi[3];
    int shift[3];
    int n[3];
    int cell(int r, int g, int b) const {
        return ((r - lo[0]) >> shift[0]) + n[0] * (((g - lo[1]) >> shift[1]) + n[1] * ((b - lo[2]) >> shift[2]));
    }
    // The inclusive box of a cell in component units.
    void box(int cell, int box_lo[3], int box_hi[3]) const {
        const int coord[3] = {cell % n[0], (cell / n[0]) % n[1], cell / (n[0] * n[1])};
        for (int a = 0; a < 3; ++a) {
            box_lo[a] = lo[a] + (coord[a] << shift[a]);
            box_hi[a] = std::min(box_lo[a] + (1 << shift[a]) - 1, hi[a]);
        }
    }
};

struct Work {
    const Colours* colours;
    const Grid* grid;
    const uint16_t* pairs;       // u * 256 + v for the pairs u <= v of distinct colours, by cell
    const int32_t* mix_rg;       // their mixes, weighted and paired like Colours::rg and b0;
    const int32_t* mix_b0;       // LANES entries of padding at the end
    const int32_t* cell_start;   // first pair of each cell; one extra entry at the end
    const int32_t* occupied;     // the cells that hold pairs, ascending
    uint8_t* result;             // count x count palette indices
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
    }
}

Grid grid_fit(const Colours& c) {
    Grid grid{};
    const int32_t* comp[3] = {c.r, c.g, c.b};
    for (int a = 0; a < 3; ++a) {
        grid.lo[a] = *std::min_element(comp[a], comp[a] + c.count);
        grid.hi[a] = *std::max_element(comp[a], comp[a] + c.count);
    }
    // Cells of about equal weighted width, as fine as the budget allows. Widths are powers of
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
        if (cells <= CELL_BUDGET) return grid;
    }
}

// Portable search, the same arithmetic in plain integers.
void cells_search_portable(const Work& w, int first, int last) {
    const Colours& c = *w.colours;
    const Grid& grid = *w.grid;
    int32_t lb[256];
    int32_t cand_r[256], cand_g[256], cand_b[256];
    uint8_t cand_index[256];
    int32_t sums[256][LANES];

    for (int x = first; x < last; ++x) {
        const int cell = w.occupied[x];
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

        for (int p = w.cell_start[cell]; p < w.cell_start[cell + 1]; p += LANES) {
            const int lanes = std::min(LANES, w.cell_start[cell + 1] - p);
            int32_t mr[LANES], mg[LANES], mb[LANES];
            for (int l = 0; l < LANES; ++l) {
                const int pair = w.pairs[p + std::min(l, lanes - 1)];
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
                const int pair = w.pairs[p + l];
                const int u = pair >> 8, v = pair & 255;
                const uint8_t index = c.index[cand_index[k]];
                w.result[u * c.count + v] = index;
                w.result[v * c.count + u] = index;
            }
        }
    }
}

#if TABLES_HAVE_AVX2
__attribute__((target("avx2"))) void cells_search_avx2(const Work& w, int first, int last) {
    const Colours& c = *w.colours;
    const Grid& grid = *w.grid;
    alignas(32) int32_t lb[256 + LANES];
    alignas(32) int32_t cand_rg[256];
    alignas(32) int32_t cand_b0[256];
    uint8_t cand_index[256];
    alignas(32) int32_t sums[256][LANES];
    const int groups = (c.count + LANES - 1) / LANES;

    for (int x = first; x < last; ++x) {
        const int cell = w.occupied[x];
        int lo[3], hi[3];
        grid.box(cell, lo, hi);
        const __m256i lo_rg = _mm256_set1_epi32(pair16(WEIGHT_R * lo[0], WEIGHT_G * lo[1]));
        const __m256i hi_rg = _mm256_set1_epi32(pair16(WEIGHT_R * hi[0], WEIGHT_G * hi[1]));
        const __m256i lo_b0 = _mm256_set1_epi32(pair16(WEIGHT_B * lo[2], 0));
        const __m256i hi_b0 = _mm256_set1_epi32(pair16(WEIGHT_B * hi[2], 0));
        const __m256i zero = _mm256_setzero_si256();
        __m256i min_ub = _mm256_set1_epi32(INT32_MAX);
        for (int q = 0; q < groups; ++q) {
            const __m256i crg = _mm256_load_si256(reinterpret_cast<const __m256i*>(c.rg + q * LANES));
            const __m256i cb0 = _mm256_load_si256(reinterpret_cast<const __m256i*>(c.b0 + q * LANES));
            const __m256i near_rg = _mm256_max_epi16(
                _mm256_max_epi16(_mm256_sub_epi16(lo_rg, crg), _mm256_sub_epi16(crg, hi_rg)), zero);
            const __m256i near_b0 = _mm256_max_epi16(
                _mm256_max_epi16(_mm256_sub_epi16(lo_b0, cb0), _mm256_sub_epi16(cb0, hi_b0)), zero);
            const __m256i far_rg = _mm256_max_epi16(_mm256_sub_epi16(crg, lo_rg), _mm256_sub_epi16(hi_rg, crg));
            const __m256i far_b0 = _mm256_max_epi16(_mm256_sub_epi16(cb0, lo_b0), _mm256_sub_epi16(hi_b0, cb0));
            const __m256i lbv = _mm256_add_epi32(_mm256_madd_epi16(near_rg, near_rg), _mm256_madd_epi16(near_b0, near_b0));
            const __m256i ubv = _mm256_add_epi32(_mm256_madd_epi16(far_rg, far_rg), _mm256_madd_epi16(far_b0, far_b0));
            _mm256_store_si256(reinterpret_cast<__m256i*>(lb + q * LANES), lbv);
            if ((q + 1) * LANES <= c.count) {
                min_ub = _mm256_min_epi32(min_ub, ubv);
            } else {
                // The last group's padding is no colour.
                const __m256i valid = _mm256_cmpgt_epi32(_mm256_set1_epi32(c.count - q * LANES),
                                                         _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
                min_ub = _mm256_min_epi32(min_ub, _mm256_blendv_epi8(_mm256_set1_epi32(INT32_MAX), ubv, valid));
            }
        }
        alignas(32) int32_t ub_lanes[LANES];
        _mm256_store_si256(reinterpret_cast<__m256i*>(ub_lanes), min_ub);
        const __m256i limit_lb = _mm256_set1_epi32(keep_below(*std::min_element(ub_lanes, ub_lanes + LANES)));
        int count = 0;
        for (int q = 0; q < groups; ++q) {
            const __m256i keep = _mm256_cmpgt_epi32(limit_lb, _mm256_load_si256(reinterpret_cast<const __m256i*>(lb + q * LANES)));
            unsigned mask = static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(keep)));
            if ((q + 1) * LANES > c.count) mask &= (1u << (c.count - q * LANES)) - 1;
            while (mask) {
                const int k = q * LANES + __builtin_ctz(mask);
                mask &= mask - 1;
                cand_rg[count] = c.rg[k];
                cand_b0[count] = c.b0[k];
                cand_index[count] = c.index[k];
                ++count;
            }
        }

        for (int p = w.cell_start[cell]; p < w.cell_start[cell + 1]; p += LANES) {
            const int lanes = std::min(LANES, w.cell_start[cell + 1] - p);
            // Lanes past the cell's end search other mixes; their answers are not stored.
            const __m256i vrg = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(w.mix_rg + p));
            const __m256i vb0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(w.mix_b0 + p));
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
                const int pair = w.pairs[p + l];
                const int u = pair >> 8, v = pair & 255;
                const uint8_t index = cand_index[picked[l]];
                w.result[u * c.count + v] = index;
                w.result[v * c.count + u] = index;
            }
        }
    }
}
#endif

using SearchFunction = void (*)(const Work&, int, int);

SearchFunction search_choose(TranslucencyPath path) {
#if TABLES_HAVE_AVX2
    if (path != TranslucencyPath::PORTABLE && __builtin_cpu_supports("avx2")) return cells_search_avx2;
#else
    (void)path;
#endif
    return cells_search_portable;
}

}  // namespace

void translucency_table_compute_path(const Palette& palette, uint8_t* table, int threads, TranslucencyPath path) {
    const SearchFunction search = search_choose(path);
    auto colours = std::make_unique<Colours>();
    Colours& c = *colours;
    colours_collect(palette, c);
    const Grid grid = grid_fit(c);
    const int cells = grid.n[0] * grid.n[1] * grid.n[2];
    const int pair_count = c.count * (c.count + 1) / 2;

    // The pairs, counted by cell and then placed in cell order.
    std::vector<uint16_t> cell_of(pair_count);
    std::vector<int32_t> cell_start(cells + 1, 0);
    for (int u = 0, n = 0; u < c.count; ++u)
        for (int v = u; v < c.count; ++v, ++n) {
            cell_of[n] = static_cast<uint16_t>(
                grid.cell((c.r[u] + c.r[v]) >> 1, (c.g[u] + c.g[v]) >> 1, (c.b[u] + c.b[v]) >> 1));
            ++cell_start[cell_of[n] + 1];
        }
    std::vector<int32_t> occupied;
    occupied.reserve(cells);
    for (int cell = 0; cell < cells; ++cell) {
        if (cell_start[cell + 1] > 0) occupied.push_back(cell);
        cell_start[cell + 1] += cell_start[cell];
    }
    std::vector<uint16_t> sorted(pair_count);
    std::vector<int32_t> mix_rg(pair_count + LANES), mix_b0(pair_count + LANES);
    {
        std::vector<int32_t> fill(cell_start.begin(), cell_start.end() - 1);
        for (int u = 0, n = 0; u < c.count; ++u)
            for (int v = u; v < c.count; ++v, ++n) {
                const int at = fill[cell_of[n]]++;
                sorted[at] = static_cast<uint16_t>(u << 8 | v);
                mix_rg[at] = pair16(WEIGHT_R * ((c.r[u] + c.r[v]) >> 1), WEIGHT_G * ((c.g[u] + c.g[v]) >> 1));
                mix_b0[at] = pair16(WEIGHT_B * ((c.b[u] + c.b[v]) >> 1), 0);
            }
    }

    // With every colour distinct, the distinct colours are the palette entries and the result
    // is the table itself.
    const bool direct = c.count == 256;
    std::vector<uint8_t> result(direct ? 0 : static_cast<size_t>(c.count) * c.count);
    const Work work{&c, &grid, sorted.data(), mix_rg.data(), mix_b0.data(), cell_start.data(), occupied.data(), direct ? table : result.data()};

    // Runs of cells handed out to whoever is free. Helpers are started one at a time between
    // runs, so a small build does not wait for threads it has no use for.
    const int occupied_count = static_cast<int>(occupied.size());
    std::atomic<int> next{0};
    auto drain = [&] {
        for (int x; (x = next.fetch_add(CHUNK_CELLS, std::memory_order_relaxed)) < occupied_count;)
            search(work, x, std::min(x + CHUNK_CELLS, occupied_count));
    };
    std::vector<std::thread> helpers;
    helpers.reserve(std::max(0, threads - 1));
    for (int x; (x = next.fetch_add(CHUNK_CELLS, std::memory_order_relaxed)) < occupied_count;) {
        if (static_cast<int>(helpers.size()) < threads - 1) {
            try {
                helpers.emplace_back(drain);
            } catch (const std::system_error&) {
                threads = 0;  // no more threads to be had: the rest is done here
            }
        }
        search(work, x, std::min(x + CHUNK_CELLS, occupied_count));
    }
    for (std::thread& t : helpers) t.join();

    if (!direct) {
        for (int i = 0; i < 256; ++i) {
            const uint8_t* row = result.data() + static_cast<size_t>(c.of_entry[i]) * c.count;
            for (int j = 0; j < 256; ++j) table[i * 256 + j] = row[c.of_entry[j]];
        }
    }
}

void translucency_table_compute(const Palette& palette, uint8_t* table, int threads) {
    translucency_table_compute_path(palette, table, threads, TranslucencyPath::BEST);
}

void translucency_table_build_threads(const Palette& palette, uint8_t* table, int threads) {
    text_foreground_set(15);
    text_mode_set(TEXT_OPAQUE);
    text_printf(0, 0, nullptr, "Making transparency table...");
    translucency_table_compute(palette, table, threads);
    // The rows are all complete here; the counter still runs through every colour in order.
    for (int i = 0; i < 256; ++i) text_printf(0, 8, nullptr, "Color %03hi", static_cast<short>(i));
}

void translucency_table_build(const Palette& palette, uint8_t* table) {
    const unsigned cores = std::thread::hardware_concurrency();
    translucency_table_build_threads(palette, table, cores == 0 ? 1 : static_cast<int>(cores));
}

int translucency_table_obtain(const char* name, const Palette& palette, uint8_t* table) {
    if (table_file_load(name, table, TRANSLUCENCY_TABLE_SIZE)) return 1;
    translucency_table_build(palette, table);
    table_file_save(name, table, TRANSLUCENCY_TABLE_SIZE);
    return 0;
}
