// Palettes for the table tests, and the straightforward translucency build that the fast one
// must match byte for byte.
#pragma once
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>
#include "gfx/palette.h"

inline void palette_entry_set(Palette& p, int i, int r, int g, int b) {
    p.bytes[3 * i] = static_cast<uint8_t>(r);
    p.bytes[3 * i + 1] = static_cast<uint8_t>(g);
    p.bytes[3 * i + 2] = static_cast<uint8_t>(b);
}

inline Palette palette_filled(int r, int g, int b) {
    Palette p{};
    for (int i = 0; i < 256; ++i) palette_entry_set(p, i, r, g, b);
    return p;
}

// 16 hue ramps of 16 steps each, from full brightness down, in 6-bit values; the last ramp grey.
inline Palette palette_ramps() {
    Palette p{};
    for (int h = 0; h < 16; ++h) {
        const double x = h * 6.0 / 16.0;
        const int sextant = static_cast<int>(x);
        const double up = x - sextant, down = 1.0 - up;
        const double hues[6][3] = {{1, up, 0}, {down, 1, 0}, {0, 1, up}, {0, down, 1}, {up, 0, 1}, {1, 0, down}};
        for (int s = 0; s < 16; ++s) {
            const double level = 63.0 * (16 - s) / 16.0;
            int c[3];
            for (int a = 0; a < 3; ++a) c[a] = static_cast<int>(std::lround(level * (h == 15 ? 1.0 : hues[sextant][a])));
            palette_entry_set(p, h * 16 + s, c[0], c[1], c[2]);
        }
    }
    return p;
}

inline Palette palette_random(uint32_t seed, int limit) {
    std::mt19937 rng(seed);
    Palette p{};
    for (uint8_t& b : p.bytes) b = static_cast<uint8_t>(rng() % static_cast<uint32_t>(limit));
    return p;
}

// Only a few distinct colours, spread over all indices.
inline Palette palette_few(uint32_t seed, int distinct) {
    std::mt19937 rng(seed);
    std::vector<int> colours(distinct);
    for (int& c : colours) c = static_cast<int>(rng() % (64 * 64 * 64));
    Palette p{};
    for (int i = 0; i < 256; ++i) {
        const int c = colours[rng() % static_cast<uint32_t>(distinct)];
        palette_entry_set(p, i, c >> 12, (c >> 6) & 63, c & 63);
    }
    return p;
}

// A dense little block of colour space: most mixes are palette colours themselves, held at
// several indices.
inline Palette palette_cube() {
    Palette p{};
    for (int i = 0; i < 256; ++i) palette_entry_set(p, i, i % 5, (i / 5) % 6 + 1, (i / 30) % 9);
    return p;
}

// Components at the ends of the byte range only, beyond the 6-bit DAC values.
inline Palette palette_extremes(uint32_t seed) {
    std::mt19937 rng(seed);
    Palette p{};
    for (uint8_t& b : p.bytes) b = (rng() & 1) ? 255 : static_cast<uint8_t>(rng() % 3);
    return p;
}

// The build as plainly as it can be written: every pair, every colour, roots compared.
inline void plain_translucency_build(const Palette& palette, uint8_t* table) {
    const uint8_t* p = palette.bytes;
    for (int i = 0; i < 256; ++i) {
        for (int j = 0; j < 256; ++j) {
            int mix[3];
            for (int a = 0; a < 3; ++a)
                mix[a] = static_cast<int>(static_cast<float>(p[3 * j + a] * 0.5f) + static_cast<float>(p[3 * i + a] * 0.5f));
            int best = 655350;
            int choice = 0;
            for (int k = 0; k < 256; ++k) {
                const int dr = 30 * std::abs(p[3 * k] - mix[0]);
                const int dg = 59 * std::abs(p[3 * k + 1] - mix[1]);
                const int db = 11 * std::abs(p[3 * k + 2] - mix[2]);
                const int distance = static_cast<int>(std::sqrt(static_cast<double>(dr * dr + dg * dg + db * db)));
                if (distance < best) {
                    best = distance;
                    choice = k;
                }
            }
            table[i * 256 + j] = static_cast<uint8_t>(choice);
        }
    }
}
