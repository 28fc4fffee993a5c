// The seeded random numbers: the generator's published reference values, even spreads, and no
// state outside the caller's record.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <map>
#include <vector>

#include "gfx/random.h"

namespace {

// The reference output of the algorithm for initial state 42 and sequence 54: the same numbers here,
// on any other machine and in the browser.
TEST(Random, ReproducesTheAlgorithmsReferenceValues) {
    Random g = random_seeded(42, 54);
    const uint32_t want[] = {0xa15c02b7, 0x7b47f409, 0xba1d3330, 0x83d2f293, 0xbfa4784b, 0xcbed606e};
    for (const uint32_t w : want) EXPECT_EQ(random_next(g), w);
}

// Records the full run of one generator first, then draws the same run from a second with the same
// seed while a third is stepped in between. A state shared behind the caller's record would make
// the second run drift away from the recorded one.
TEST(Random, GeneratorsKeepTheirOwnState) {
    Random a = random_seeded(7), b = random_seeded(7), other = random_seeded(7, 1);
    std::vector<uint32_t> alone;
    for (int i = 0; i < 50; ++i) alone.push_back(random_next(a));
    int same_as_other_stream = 0;
    for (int i = 0; i < 50; ++i) {
        same_as_other_stream += random_next(other) == alone[i];
        EXPECT_EQ(random_next(b), alone[i]) << "drawing from another generator in between changes nothing";
    }
    // Two unrelated 32-bit streams hardly ever agree at the same position, so up to two chance
    // matches in 50 are tolerated.
    EXPECT_LT(same_as_other_stream, 3) << "another stream gives other numbers";
}

TEST(Random, BelowStaysInRangeAndSpreadsEvenly) {
    struct Case {
        uint32_t bound;
        int draws;
    };
    // Apart from bound 1, the draws are 10000 per value, so the 10% tolerance below allows 1000
    // either way, far more than the chance spread of about 100.
    const Case cases[] = {{1, 100}, {2, 20000}, {3, 30000}, {7, 70000}, {10, 100000}};
    for (const Case& c : cases) {
        Random g = random_seeded(c.bound);
        std::map<uint32_t, int> seen;
        for (int i = 0; i < c.draws; ++i) {
            const uint32_t v = random_below(g, c.bound);
            ASSERT_LT(v, c.bound);
            ++seen[v];
        }
        // The map holds just the values that were drawn, so this check must come before the loop
        // below, which would pass over a missing value unnoticed.
        ASSERT_EQ(seen.size(), c.bound) << "every value comes up, bound " << c.bound;
        const double expected = double(c.draws) / c.bound;
        for (const auto& [v, n] : seen) EXPECT_NEAR(n, expected, expected * 0.1) << "value " << v << " of " << c.bound;
    }
    Random g = random_seeded(3);
    // A bound of 0 leaves no valid result; the answer is defined as 0.
    EXPECT_EQ(random_below(g, 0), 0u);
}

// With a bound just over half the 32-bit range, plain modulo would give the lower values twice as often.
TEST(Random, BelowIsUnbiasedForBoundsThatDoNotDivideTheRange) {
    const uint32_t bound = 0x80000001u;
    Random g = random_seeded(11);
    int low = 0;
    const int draws = 20000;
    for (int i = 0; i < draws; ++i) {
        const uint32_t v = random_below(g, bound);
        ASSERT_LT(v, bound);
        low += v < bound / 2;
    }
    EXPECT_NEAR(double(low) / draws, 0.5, 0.03);
}

TEST(Random, BetweenIncludesBothEnds) {
    struct Case {
        int32_t lo, hi;
    };
    const Case cases[] = {{-3, 3}, {0, 1}, {-1, 0}, {100, 104}};
    for (const Case& c : cases) {
        // The offset keeps the seed non-negative before the cast to unsigned: -3 gives 997.
        Random g = random_seeded(uint64_t(c.lo + 1000));
        std::map<int32_t, int> seen;
        for (int i = 0; i < 2000; ++i) {
            const int32_t v = random_between(g, c.lo, c.hi);
            ASSERT_GE(v, c.lo);
            ASSERT_LE(v, c.hi);
            ++seen[v];
        }
        // Both ends count, so -3..3 must yield 3 + 3 + 1 = 7 distinct values.
        EXPECT_EQ(seen.size(), size_t(c.hi - c.lo + 1)) << c.lo << ".." << c.hi;
    }
    Random g = random_seeded(1);
    EXPECT_EQ(random_between(g, 5, 5), 5);
    EXPECT_EQ(random_between(g, 5, 4), 5) << "an empty range gives its low end";
    // This range has 2^32 values, a count that wraps to 0 in 32 bits. Seeing both signs shows that
    // the draw does not collapse onto one end.
    constexpr int32_t lo = std::numeric_limits<int32_t>::min(), hi = std::numeric_limits<int32_t>::max();
    bool negative = false, positive = false;
    for (int i = 0; i < 64; ++i) {
        const int32_t v = random_between(g, lo, hi);
        negative |= v < 0;
        positive |= v > 0;
    }
    EXPECT_TRUE(negative && positive) << "the whole int32 range";
}

}  // namespace
