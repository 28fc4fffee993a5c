// The shadow table: the nearest other colour to each colour's half-bright version.
#include <gtest/gtest.h>

#include <cstdlib>

#include "tables/tables.h"
#include "fixtures/palettes.h"

namespace {

// Checks the table built from a palette against an independent search by summed component
// differences. Each case wraps a palette in a Shadow, whose constructor runs the build at once,
// and then reads entries of t. The first test covers whole palettes by brute force, and the later
// ones place a few colours by hand so that one rule decides the answer.
struct Shadow {
    uint8_t t[256];
    explicit Shadow(const Palette& p) { shadow_table_build(p, t); }
};

// Unweighted, unlike the 30/59/11 weighting of the translucency build. The bytes promote to int,
// so a difference below zero is kept for abs.
int l1(const Palette& p, int j, int r, int g, int b) {
    return std::abs(p.bytes[3 * j] - r) + std::abs(p.bytes[3 * j + 1] - g) + std::abs(p.bytes[3 * j + 2] - b);
}

TEST(ShadowTable, NeverItselfAndTheLowestOfTheNearestOthers) {
    // Few-colour and all-black palettes force many ties; limit 256 and the extremes go beyond
    // 6-bit components.
    for (const Palette& p : {palette_ramps(), palette_random(1, 64), palette_random(2, 256), palette_few(4, 5),
                             palette_filled(0, 0, 0), palette_extremes(6)}) {
        const Shadow s(p);
        for (int c = 0; c < 256; ++c) {
            ASSERT_NE(s.t[c], c);
            const int r = p.bytes[3 * c] / 2, g = p.bytes[3 * c + 1] / 2, b = p.bytes[3 * c + 2] / 2;
            const int chosen = l1(p, s.t[c], r, g, b);
            for (int j = 0; j < 256; ++j) {
                if (j == c) continue;
                ASSERT_GE(l1(p, j, r, g, b), chosen) << "colour " << c << ": " << j << " is nearer";
                // Strictly farther below the chosen index, no nearer elsewhere: together these
                // allow exactly one answer.
                if (j < s.t[c]) {
                    ASSERT_GT(l1(p, j, r, g, b), chosen) << "colour " << c << ": " << j << " ties lower";
                }
            }
        }
    }
}

TEST(ShadowTable, OneColourPaletteGivesOneThenZeros) {
    // The target is (15, 6, 25), at distance 46 from every entry, so the lowest index wins; entry
    // 0 cannot take itself and gets 1.
    const Shadow s(palette_filled(30, 12, 50));
    EXPECT_EQ(s.t[0], 1);
    for (int c = 1; c < 256; ++c) ASSERT_EQ(s.t[c], 0) << c;
}

TEST(ShadowTable, ComponentsAreHalvedByTruncation) {
    // Colour 5 is (63, 1, 63): its target is (31, 0, 31). Rounding would give (32, 1, 32) or
    // (32, 0, 32), not halving would give the colour itself; each sits at a lower index.
    Palette p = palette_filled(0, 63, 0);
    palette_entry_set(p, 5, 63, 1, 63);
    palette_entry_set(p, 10, 32, 1, 32);
    palette_entry_set(p, 11, 32, 0, 32);
    palette_entry_set(p, 12, 63, 1, 63);
    // Only 1 from the target, so index 200 must win by its exact match.
    palette_entry_set(p, 13, 31, 1, 31);
    palette_entry_set(p, 200, 31, 0, 31);
    EXPECT_EQ(Shadow(p).t[5], 200);
}

TEST(ShadowTable, TiesGoToTheLowestIndex) {
    struct Case {
        const char* what;
        int copies[3];  // indices holding the exact half-bright copy of colour 9 (or -1)
        int want;
    };
    for (const Case c : {Case{"copies at 40, 90, 130", {130, 40, 90}, 40},
                         Case{"copy at 220 only", {220, -1, -1}, 220},
                         Case{"no copy: the two at distance 1", {-1, -1, -1}, 60}}) {
        Palette p = palette_filled(63, 0, 63);
        palette_entry_set(p, 9, 40, 20, 10);  // target (20, 10, 5)
        palette_entry_set(p, 70, 21, 10, 5);
        // Both 60 and 70 are 1 away, so an exact copy beats them even from index 220.
        palette_entry_set(p, 60, 20, 10, 4);
        for (int i : c.copies)
            if (i >= 0) palette_entry_set(p, i, 20, 10, 5);
        EXPECT_EQ(Shadow(p).t[9], c.want) << c.what;
    }
}

// Black halves to itself, yet entry 0 is excluded despite its distance of 0.
TEST(ShadowTable, BlackEntryZeroGoesToTheColourNearestBlack) {
    Palette p = palette_filled(40, 40, 40);
    palette_entry_set(p, 0, 0, 0, 0);
    palette_entry_set(p, 30, 0, 3, 1);   // distance 4
    palette_entry_set(p, 20, 2, 0, 2);   // distance 4, lower index
    palette_entry_set(p, 25, 0, 0, 5);   // distance 5
    EXPECT_EQ(Shadow(p).t[0], 20);
}

}  // namespace
