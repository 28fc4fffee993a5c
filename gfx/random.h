// Seeded random numbers for programs: the same seed gives the same numbers on every machine and in
// the browser, so a recording of a program that uses them comes out the same on every run.
//
// The generator is PCG32 (permuted congruential, XSH RR output), as published by its author with
// reference values: a 64-bit linear congruential state (multiplier 6364136223846793005, an odd
// increment that picks one of 2^63 streams) and a 32-bit output made by an xorshift of the state's
// high bits and a rotation by its top five. Only 64-bit integer arithmetic, nothing platform-sized.
// Each Random is the caller's own record: no hidden state, so two generators never disturb each other.
#pragma once
#include <cstdint>

struct Random {
    uint64_t state;
    uint64_t increment;  // always odd
};

// The next 32 random bits.
inline uint32_t random_next(Random& g) {
    const uint64_t old = g.state;
    g.state = old * 6364136223846793005ull + g.increment;
    const auto xorshifted = static_cast<uint32_t>(((old >> 18) ^ old) >> 27);
    const auto rot = static_cast<uint32_t>(old >> 59);
    return (xorshifted >> rot) | (xorshifted << ((32 - rot) & 31));
}

// A generator started from seed in stream `stream` (any values; the reference's own seeding).
inline Random random_seeded(uint64_t seed, uint64_t stream = 0) {
    Random g{0, (stream << 1) | 1};
    (void)random_next(g);
    g.state += seed;
    (void)random_next(g);
    return g;
}

// A number in 0..bound-1, every value equally likely (0 for bound 0). Draws again, rarely, when the
// 32 bits fall into the short remainder that would favour the small values.
inline uint32_t random_below(Random& g, uint32_t bound) {
    if (bound == 0) return 0;
    const uint32_t threshold = (0u - bound) % bound;  // 2^32 mod bound
    for (;;) {
        const uint32_t r = random_next(g);
        if (r >= threshold) return r % bound;
    }
}

// A number in lo..hi, both included, every value equally likely (lo when hi < lo).
inline int32_t random_between(Random& g, int32_t lo, int32_t hi) {
    if (hi <= lo) return lo;
    const uint32_t span = static_cast<uint32_t>(int64_t{hi} - lo) + 1;  // 0 for the whole int32 range
    const uint32_t r = span == 0 ? random_next(g) : random_below(g, span);
    return static_cast<int32_t>(static_cast<int64_t>(lo) + r);
}
