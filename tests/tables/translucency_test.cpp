// The translucency table: its defining properties, and the fast build against the plain one.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tables/tables.h"
#include "tables/translucency_search.h"
#include "fixtures/palettes.h"

namespace {

std::vector<uint8_t> compute(const Palette& p, TranslucencyPath path = TranslucencyPath::BEST) {
    std::vector<uint8_t> t(TRANSLUCENCY_TABLE_SIZE, 0xAA);
    translucency_table_compute_path(p, t.data(), path);
    return t;
}

std::vector<uint8_t> plain(const Palette& p) {
    std::vector<uint8_t> t(TRANSLUCENCY_TABLE_SIZE);
    plain_translucency_build(p, t.data());
    return t;
}

// The tempting shortcut: comparing the squared sums instead of their truncated roots.
std::vector<uint8_t> squared_sum_build(const Palette& palette) {
    const uint8_t* p = palette.bytes;
    std::vector<uint8_t> t(TRANSLUCENCY_TABLE_SIZE);
    for (int i = 0; i < 256; ++i)
        for (int j = 0; j < 256; ++j) {
            int best = 1 << 30, choice = 0;
            for (int k = 0; k < 256; ++k) {
                int s = 0;
                for (int a = 0; a < 3; ++a) {
                    const int w = a == 0 ? 30 : a == 1 ? 59 : 11;
                    const int d = w * (p[3 * k + a] - (p[3 * i + a] + p[3 * j + a]) / 2);
                    s += d * d;
                }
                if (s < best) best = s, choice = k;
            }
            t[i * 256 + j] = static_cast<uint8_t>(choice);
        }
    return t;
}

int differences(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    int n = 0;
    for (size_t i = 0; i < a.size(); ++i) n += a[i] != b[i];
    return n;
}

// First index whose table entries differ, as "a,b: got vs want", for a readable failure.
std::string first_difference(const std::vector<uint8_t>& got, const std::vector<uint8_t>& want) {
    for (size_t i = 0; i < got.size(); ++i)
        if (got[i] != want[i])
            return std::to_string(i / 256) + "," + std::to_string(i % 256) + ": " + std::to_string(got[i]) +
                   " vs " + std::to_string(want[i]);
    return "none";
}

struct NamedPalette {
    const char* name;
    Palette palette;
};

std::vector<NamedPalette> hostile_palettes() {
    return {
        {"ramps", palette_ramps()},
        {"one colour", palette_filled(17, 40, 5)},
        {"black", palette_filled(0, 0, 0)},
        {"few colours", palette_few(3, 7)},
        {"many duplicates", palette_few(11, 90)},
        {"dense cube", palette_cube()},  // hundreds of pairs share a mix and so a cell
        {"random 6-bit", palette_random(5, 64)},
        {"random bytes", palette_random(9, 256)},
        {"byte extremes", palette_extremes(13)},
        {"random 3-bit", palette_random(21, 8)},
    };
}

TEST(TranslucencyTable, FastBuildEqualsPlainBuildOnHostilePalettes) {
    for (const NamedPalette& np : hostile_palettes()) {
        const std::vector<uint8_t> want = plain(np.palette);
        for (const TranslucencyPath path : {TranslucencyPath::BEST, TranslucencyPath::PORTABLE}) {
            const std::vector<uint8_t> got = compute(np.palette, path);
            EXPECT_EQ(differences(got, want), 0)
                << np.name << ", " << (path == TranslucencyPath::BEST ? "vector" : "portable")
                << " path; first at " << first_difference(got, want);
        }
    }
}

TEST(TranslucencyTable, TieFixturesReallyHaveTiesBetweenDifferentSums) {
    // The equality above means something only if these palettes tell roots from squared sums.
    for (const Palette& p : {palette_ramps(), palette_random(5, 64), palette_extremes(13)})
        EXPECT_GT(differences(squared_sum_build(p), plain(p)), 50);
}

TEST(TranslucencyTable, ManyRandomPalettesAgreeWithPlainBuild) {
    for (uint32_t seed = 100; seed < 112; ++seed) {
        const int limits[] = {2, 4, 16, 64, 128, 256};
        const Palette p = palette_random(seed, limits[seed % 6]);
        const std::vector<uint8_t> want = plain(p);
        const std::vector<uint8_t> got = compute(p, seed % 2 ? TranslucencyPath::BEST : TranslucencyPath::PORTABLE);
        EXPECT_EQ(differences(got, want), 0) << "seed " << seed << ", first at " << first_difference(got, want);
    }
}

TEST(TranslucencyTable, SymmetricAndDiagonalIsLowestEqualColour) {
    for (const NamedPalette& np : hostile_palettes()) {
        const std::vector<uint8_t> t = compute(np.palette);
        const uint8_t* p = np.palette.bytes;
        for (int a = 0; a < 256; ++a) {
            for (int b = 0; b < a; ++b)
                ASSERT_EQ(t[a * 256 + b], t[b * 256 + a]) << np.name << " " << a << "," << b;
            int lowest = 0;
            while (p[3 * lowest] != p[3 * a] || p[3 * lowest + 1] != p[3 * a + 1] || p[3 * lowest + 2] != p[3 * a + 2])
                ++lowest;
            ASSERT_EQ(t[a * 256 + a], lowest) << np.name << " " << a;
        }
    }
}

TEST(TranslucencyTable, MixHalvesEachSumByTruncation) {
    // 63 with 0 mixes to 31 and 63 with 1 to 32; neighbours of the right mix sit at lower
    // indices so that a mix off by one lands on them instead.
    Palette p = palette_filled(0, 0, 60);
    palette_entry_set(p, 10, 32, 31, 32);
    palette_entry_set(p, 11, 31, 31, 31);
    palette_entry_set(p, 12, 32, 32, 32);
    palette_entry_set(p, 13, 31, 32, 32);
    palette_entry_set(p, 40, 31, 32, 31);  // the mix of 200 and 201
    palette_entry_set(p, 200, 63, 63, 63);
    palette_entry_set(p, 201, 0, 1, 0);
    const std::vector<uint8_t> t = compute(p);
    EXPECT_EQ(t[200 * 256 + 201], 40);
    EXPECT_EQ(t[201 * 256 + 200], 40);
}

TEST(TranslucencyTable, EqualTruncatedRootsGoToTheLowestIndex) {
    // 100 and 101 mix to (20, 20, 20). Against it, (20, 21, 21) has s = 59^2 + 11^2 = 3602 and
    // (22, 20, 20) has s = 60^2 = 3600: different sums, both of root 60, so the lower index wins
    // whichever of the two it holds. A lone (19, 20, 20), s = 900, root 30, beats both.
    struct Case {
        int near_index, nearer_sum_index, lone_index, want;
    };
    for (const Case c : {Case{50, 60, -1, 50}, Case{60, 50, -1, 50}, Case{70, 80, 90, 90}}) {
        Palette p = palette_filled(0, 63, 0);
        palette_entry_set(p, 100, 40, 40, 40);
        palette_entry_set(p, 101, 0, 0, 0);
        palette_entry_set(p, c.near_index, 20, 21, 21);
        palette_entry_set(p, c.nearer_sum_index, 22, 20, 20);
        if (c.lone_index >= 0) palette_entry_set(p, c.lone_index, 19, 20, 20);
        EXPECT_EQ(compute(p)[100 * 256 + 101], c.want) << c.near_index << " " << c.nearer_sum_index;
        EXPECT_EQ(compute(p, TranslucencyPath::PORTABLE)[101 * 256 + 100], c.want);
        EXPECT_EQ(plain(p)[100 * 256 + 101], c.want);
    }
}

}  // namespace
