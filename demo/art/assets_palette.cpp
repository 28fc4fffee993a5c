// The demo palette and the fixed-point helpers of the asset generators.
#include <array>

#include "demo/art/assets_gen.h"

namespace {

struct Colour6 {
    int32_t r, g, b;
};

// Full-brightness colour of each linear ramp (6-bit components).
constexpr std::array<Colour6, 16> RAMP_TOPS = {{
    {63, 63, 63},  // grey
    {0, 0, 0},     // sky: a gradient, below
    {0, 0, 0},     // sunset: a gradient, below
    {54, 22, 15},  // brick
    {62, 40, 20},  // ochre
    {58, 54, 44},  // stone
    {38, 42, 50},  // asphalt
    {26, 52, 18},  // green
    {12, 42, 44},  // teal
    {63, 47, 35},  // skin
    {63, 14, 16},  // shirt
    {18, 30, 60},  // denim
    {63, 55, 22},  // light
    {44, 26, 60},  // violet
    {22, 58, 63},  // cyan
    {63, 28, 44},  // rose
}};

// The sky from the top of the screen down to the horizon glow, 32 steps over two ramps.
struct SkyStop {
    int32_t at;  // 0..31
    Colour6 c;
};
constexpr std::array<SkyStop, 6> SKY_STOPS = {{
    {0, {5, 6, 20}},
    {9, {13, 17, 40}},
    {17, {30, 28, 52}},
    {23, {48, 35, 50}},
    {28, {61, 46, 40}},
    {31, {63, 58, 46}},
}};

Colour6 sky_step(int32_t s) {
    for (size_t k = 0; k + 1 < SKY_STOPS.size(); ++k) {
        const SkyStop& a = SKY_STOPS[k];
        const SkyStop& b = SKY_STOPS[k + 1];
        if (s < a.at || s > b.at) continue;
        const int32_t span = b.at - a.at, t = s - a.at;
        auto mix = [&](int32_t x, int32_t y) { return (x * (span - t) + y * t + span / 2) / span; };
        return {mix(a.c.r, b.c.r), mix(a.c.g, b.c.g), mix(a.c.b, b.c.b)};
    }
    return SKY_STOPS.back().c;
}

}  // namespace

Palette assets_palette_make() {
    Palette p{};
    auto put = [&p](int32_t index, Colour6 c) {
        p.bytes[3 * index] = uint8_t(c.r);
        p.bytes[3 * index + 1] = uint8_t(c.g);
        p.bytes[3 * index + 2] = uint8_t(c.b);
    };
    for (int32_t ramp = 0; ramp < 16; ++ramp) {
        for (int32_t k = 0; k < 16; ++k) {
            const int32_t index = ramp * 16 + k;
            if (ramp == RAMP_SKY || ramp == RAMP_SUNSET) {
                put(index, sky_step((ramp - RAMP_SKY) * 16 + k));
            } else if (ramp == RAMP_GREY) {
                const int32_t v = (63 * k + 7) / 15;  // 0 black .. 15 white
                put(index, {v, v, v});
            } else {
                // Step k at (k+1)/16 of the full colour, rounded: halving step 2k+1 gives step k.
                const Colour6 top = RAMP_TOPS[size_t(ramp)];
                auto scale = [k](int32_t c) { return (c * (k + 1) + 8) / 16; };
                Colour6 c{scale(top.r), scale(top.g), scale(top.b)};
                // Greens and teals pale towards their top steps, where mixes with stone, skin and
                // white land; the lower half stays linear for the shadows.
                if ((ramp == RAMP_GREEN || ramp == RAMP_TEAL) && k >= 8) {
                    const Colour6 pale = ramp == RAMP_GREEN ? Colour6{40, 58, 36} : Colour6{42, 60, 56};
                    auto towards = [k](int32_t lin, int32_t hi, int32_t full) { return lin + (hi - full) * (k - 7) / 8; };
                    c = {towards(c.r, pale.r, top.r), towards(c.g, pale.g, top.g), towards(c.b, pale.b, top.b)};
                }
                put(index, c);
            }
        }
    }
    return p;
}

// sin over a quarter turn by an odd polynomial in fixed point; the rest by symmetry.
int32_t assets_sin(int32_t turn) {
    turn &= 0xFFFF;
    int32_t sign = 1;
    if (turn >= 0x8000) {
        turn -= 0x8000;
        sign = -1;
    }
    if (turn > 0x4000) turn = 0x8000 - turn;
    // x in radians, Q30: turn * 2pi / 65536.
    constexpr int64_t TWO_PI_Q30 = 6746518852LL;  // round(2 * pi * 2^30)
    const int64_t x = (int64_t(turn) * TWO_PI_Q30) >> 16;
    const int64_t x2 = (x * x) >> 30;
    // Taylor series to x^11: error below 1e-6 over [0, pi/2].
    int64_t term = x, sum = x;
    for (int64_t n = 2; n <= 10; n += 2) {
        term = -((term * x2) >> 30) / (n * (n + 1));
        sum += term;
    }
    return sign * int32_t((sum + (1 << 15)) >> 16);  // Q30 -> Q14
}

int32_t assets_cos(int32_t turn) { return assets_sin(turn + 0x4000); }

int64_t assets_isqrt(int64_t v) {
    if (v <= 0) return 0;
    int64_t r = 0;
    int64_t bit = int64_t(1) << 62;
    while (bit > v) bit >>= 2;
    while (bit) {
        if (v >= r + bit) {
            v -= r + bit;
            r = (r >> 1) + bit;
        } else {
            r >>= 1;
        }
        bit >>= 2;
    }
    return r;
}

uint32_t assets_hash(uint32_t a, uint32_t b, uint32_t c) {
    uint32_t h = 0x9E3779B9u ^ a;
    auto mix = [](uint32_t x) {
        x ^= x >> 16;
        x *= 0x7FEB352Du;
        x ^= x >> 15;
        x *= 0x846CA68Bu;
        x ^= x >> 16;
        return x;
    };
    h = mix(h);
    h = mix(h ^ b);
    h = mix(h ^ c);
    return h;
}
