// The assets and the reference frames that the demo's end-to-end tests share.
#include "tests/demo/demo_fixture.h"

#include <unistd.h>

#include <fstream>
#include <iterator>

#include "assets/pak_file.h"
#include "assets/sprite_file.h"
#include "gfx/block.h"
#include "tables/tables.h"

namespace fs = std::filesystem;

namespace demo_fixture {

uint8_t street_pixel(int x, int y) { return uint8_t((x * x * 3 + x * 5 + y * 11 + 1) & 0xFF); }
// 0 is the see-through value, so 1 + n % 255 keeps the drawn pixels in 1..255.
uint8_t body_pixel(int f, int i, int j) { return (i * j + f) % 4 == 0 ? uint8_t{0} : uint8_t(1 + (f * 8 + i * 3 + j) % 255); }
uint8_t shadow_pixel(int f, int i, int j) { return (i + j + f) % 3 == 0 ? 0 : 5; }

Palette palette() {
    Palette p{};
    // The values stay in 0..63, the six bits a VGA DAC takes; index i and i + 64 get the same
    // colour.
    for (int i = 0; i < 256; ++i) {
        p.bytes[3 * i] = uint8_t(i * 7 % 64);
        p.bytes[3 * i + 1] = uint8_t(i * 13 % 64);
        p.bytes[3 * i + 2] = uint8_t(i * 29 % 64);
    }
    return p;
}

// Row a is the pixel already there, column b the one drawn over it. Swapped operands show: (1, 0)
// gives 34, (0, 1) gives 20.
std::vector<uint8_t> trans() {
    std::vector<uint8_t> t(65536);
    for (int a = 0; a < 256; ++a)
        for (int b = 0; b < 256; ++b) t[a * 256 + b] = uint8_t((a * 31 + b * 17 + 3) & 0xFF);
    return t;
}

std::vector<uint8_t> read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), {});
}

void write_file(const fs::path& p, const std::vector<uint8_t>& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

bool write_sprites(const char* name) {
    // Slots 60..199 stay null, yet the save and the free below get the whole range 0..199.
    Block* slots[200] = {};
    for (int f = 0; f < 30; ++f) {
        slots[f] = block_new(BODY_W, BODY_H);
        slots[f + 30] = block_new(SHADOW_W, SHADOW_H);
        for (int j = 0; j < BODY_H; ++j)
            for (int i = 0; i < BODY_W; ++i) block_pixels(slots[f])[j * BODY_W + i] = body_pixel(f, i, j);
        for (int j = 0; j < SHADOW_H; ++j)
            for (int i = 0; i < SHADOW_W; ++i) block_pixels(slots[f + 30])[j * SHADOW_W + i] = shadow_pixel(f, i, j);
    }
    const Palette p = palette();
    const bool ok = sprites_save(p, name, SpriteSet(slots), 0, 199) == 0;
    sprites_free(SpriteSet(slots), 0, 199);
    return ok;
}

bool write_street(const char* name, int w, int h) {
    Block* b = block_new(int16_t(w), int16_t(h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) block_pixels(b)[y * w + x] = street_pixel(x, y);
    const bool ok = pak_save(name, b) == 0;
    block_free(b);
    return ok;
}

bool write_all() {
    if (!write_sprites("run.spr") || !write_street("street.pak")) return false;
    write_file("trans.dat", trans());
    return true;
}

// --- the reference frame -----------------------------------------------------------------------------
std::vector<uint8_t> reference_frame(const Expect& e, const uint8_t* trans) {
    const Palette pal = palette();
    uint8_t shadow[256];
    shadow_table_build(pal, shadow);
    std::vector<uint8_t> d(64000);
    auto shift = [&](int y, int32_t speed) {
        // Speed is in 1/256 pixel a step and 81920 is 320 * 256, so the offset wraps after one
        // picture width. At speed 128, 3 steps give 384 / 256 = 1 pixel.
        const int p = int((int64_t(e.steps) * speed % 81920) / 256);
        for (int x = 0; x < 320; ++x) d[y * 320 + x] = street_pixel((x + p) % 320, y);
    };
    for (int y = 0; y < 52; ++y) shift(y, 0);
    for (int y = 52; y < 120; ++y) shift(y, 128);
    for (int i = 0; i < 80; ++i) shift(120 + i, i * 32 + 128);

    const int f = e.steps % 30;
    if (e.showcase) {
        // The + 1 leaves a showcase of one pixel with the mouse at 0 and keeps the divisors below
        // from being 0.
        const int dw = e.mouse_x + 1, dh = e.mouse_y + 1;
        // Steps in 1/65536 of a sprite pixel, rounded down so that the last read stays inside:
        // mouse_x 160 gives step 8141, and x 160 reads column 19.
        const int64_t xs = int64_t(BODY_W) * 65536 / dw, ys = int64_t(BODY_H) * 65536 / dh;
        for (int y = 0; y < dh; ++y)
            for (int x = 0; x < dw; ++x) {
                const uint8_t s = body_pixel(f, int((x * xs) >> 16), int((y * ys) >> 16));
                uint8_t& p = d[y * 320 + x];
                // Mode 0 also writes where s is 0. Modes 2 and 3 look up the pixel beneath, so the
                // street must be there first.
                switch (e.mode) {
                case 0: p = shadow[s]; break;
                case 1: if (s) p = shadow[s]; break;
                case 2: if (s) p = shadow[p]; break;
                case 3: if (s) p = trans[p * 256 + s]; break;
                case 4: if (s) p = 15; break;
                }
            }
    }
    // The runner comes after the showcase because its lookups read what the showcase left, where
    // the two overlap.
    for (int j = 0; j < SHADOW_H; ++j)
        for (int i = 0; i < SHADOW_W; ++i)
            if (shadow_pixel(f, i, j)) {
                uint8_t& p = d[(158 + j) * 320 + 120 + i];
                p = shadow[p];
            }
    for (int j = 0; j < BODY_H; ++j)
        for (int i = 0; i < BODY_W; ++i)
            if (const uint8_t s = body_pixel(f, i, j)) {
                uint8_t& p = d[(50 + j) * 320 + 120 + i];
                p = trans[p * 256 + s];
            }
    return d;
}

// Where two frames differ first, for a readable failure.
std::string first_difference(const std::vector<uint8_t>& got, const std::vector<uint8_t>& want) {
    // got must be at least as long as want. Index 645 is reported as x 5 y 2.
    for (size_t k = 0; k < want.size(); ++k)
        if (got[k] != want[k])
            return "x " + std::to_string(k % 320) + " y " + std::to_string(k / 320) + ": got " +
                   std::to_string(got[k]) + " want " + std::to_string(want[k]);
    return "";
}

}  // namespace demo_fixture
