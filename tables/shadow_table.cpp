// The shadow table: for each colour, the nearest other colour to its half-bright version.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include "tables/tables.h"

void shadow_table_build(const Palette& palette, uint8_t table[256]) {
    const uint8_t* p = palette.bytes;
    int32_t r[256], g[256], b[256];
    for (int j = 0; j < 256; ++j) {
        r[j] = p[3 * j];
        g[j] = p[3 * j + 1];
        b[j] = p[3 * j + 2];
    }
    for (int i = 0; i < 256; ++i) {
        // Halved in floating point and truncated; for bytes this is exactly c / 2.
        const int32_t tr = static_cast<int32_t>(static_cast<float>(r[i] * 0.5));
        const int32_t tg = static_cast<int32_t>(static_cast<float>(g[i] * 0.5));
        const int32_t tb = static_cast<int32_t>(static_cast<float>(b[i] * 0.5));
        // All distances first (a loop the compiler vectorises), then the lowest index among
        // the nearest: the same choice as keeping only strictly nearer ones in index order.
        int32_t d[256];
        for (int j = 0; j < 256; ++j) d[j] = std::abs(r[j] - tr) + std::abs(g[j] - tg) + std::abs(b[j] - tb);
        d[i] = INT32_MAX;  // never the colour itself; every other distance is at most 765
        int32_t best = INT32_MAX;
        for (int j = 0; j < 256; ++j) best = std::min(best, d[j]);
        int j = 0;
        while (d[j] != best) ++j;
        table[i] = static_cast<uint8_t>(j);
    }
}
