// The shadow table: for each colour, the nearest other colour to its half-bright version.
#include <cstdlib>
#include "tables/tables.h"

void shadow_table_build(const Palette& palette, uint8_t table[256]) {
    const uint8_t* p = palette.bytes;
    for (int i = 0; i < 256; ++i) {
        // Halved in floating point and truncated; for bytes this is exactly c / 2.
        const int r = static_cast<int>(static_cast<float>(p[3 * i] * 0.5));
        const int g = static_cast<int>(static_cast<float>(p[3 * i + 1] * 0.5));
        const int b = static_cast<int>(static_cast<float>(p[3 * i + 2] * 0.5));
        int best = 655350;
        int best_index = 0;
        for (int j = 0; j < 256; ++j) {
            const int d = std::abs(p[3 * j] - r) + std::abs(p[3 * j + 1] - g) + std::abs(p[3 * j + 2] - b);
            // Strictly nearer only, so the lowest index wins ties; never the colour itself.
            if (d < best && j != i) {
                best = d;
                best_index = j;
            }
        }
        table[i] = static_cast<uint8_t>(best_index);
    }
}
