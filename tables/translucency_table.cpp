// The translucency table: for each pair of colours, the colour nearest to their even mix.
#include <cmath>
#include <cstdlib>
#include "gfx/text.h"
#include "tables/tables.h"

namespace {

int weighted_root(const uint8_t* c, int r, int g, int b) {
    const int dr = 30 * std::abs(c[0] - r);
    const int dg = 59 * std::abs(c[1] - g);
    const int db = 11 * std::abs(c[2] - b);
    // Exact: s stays below 2^29 and a double holds every such root's square exactly.
    return static_cast<int>(std::sqrt(static_cast<double>(dr * dr + dg * dg + db * db)));
}

uint8_t nearest_to_mix(const uint8_t* p, int i, int j) {
    const int r = (p[3 * i] + p[3 * j]) / 2;
    const int g = (p[3 * i + 1] + p[3 * j + 1]) / 2;
    const int b = (p[3 * i + 2] + p[3 * j + 2]) / 2;
    int best = 655350;
    int best_index = 0;
    for (int k = 0; k < 256; ++k) {
        const int d = weighted_root(p + 3 * k, r, g, b);
        if (d < best) {
            best = d;
            best_index = k;
        }
    }
    return static_cast<uint8_t>(best_index);
}

}  // namespace

void translucency_table_compute(const Palette& palette, uint8_t* table, int /*threads*/) {
    for (int i = 0; i < 256; ++i)
        for (int j = 0; j < 256; ++j)
            table[i * 256 + j] = nearest_to_mix(palette.bytes, i, j);
}

void translucency_table_build_threads(const Palette& palette, uint8_t* table, int threads) {
    text_foreground_set(15);
    text_mode_set(TEXT_OPAQUE);
    text_printf(0, 0, nullptr, "Making transparency table...");
    translucency_table_compute(palette, table, threads);
    for (int i = 0; i < 256; ++i)
        text_printf(0, 8, nullptr, "Color %03hi", static_cast<short>(i));
}

void translucency_table_build(const Palette& palette, uint8_t* table) {
    translucency_table_build_threads(palette, table, 1);
}
