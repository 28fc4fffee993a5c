// Shared fixture of the graphics core's tests: a 320x200 display of our own with guard bytes
// around it, blocks that free themselves, and the asymmetric "F" fixture.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "gfx/block.h"
#include "gfx/remap.h"
#include "gfx/text.h"

namespace gfx_test {

struct BlockDeleter {
    void operator()(Block* b) const { block_free(b); }
};
using BlockPtr = std::unique_ptr<Block, BlockDeleter>;

// A block whose pixel (x, y) is f(x, y).
template <class F>
BlockPtr make_block(int w, int h, F f) {
    BlockPtr b(block_new(static_cast<int16_t>(w), static_cast<int16_t>(h)));
    if (b) {
        uint8_t* p = block_pixels(b.get());
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) p[y * w + x] = static_cast<uint8_t>(f(x, y));
    }
    return b;
}

inline BlockPtr make_block(int w, int h, std::initializer_list<uint8_t> pixels) {
    BlockPtr b(block_new(static_cast<int16_t>(w), static_cast<int16_t>(h)));
    std::memcpy(block_pixels(b.get()), pixels.begin(), pixels.size());
    return b;
}

// 6x5, no symmetry; every set pixel has its own colour (10 + y * 6 + x), the rest are 0.
//   ######
//   #.....
//   ####..
//   #.....
//   #.....
inline BlockPtr make_f() {
    static const char* rows[5] = {"######", "#.....", "####..", "#.....", "#....."};
    return make_block(6, 5, [](int x, int y) { return rows[y][x] == '#' ? 10 + y * 6 + x : 0; });
}

// Block patterns for the row loops, which take the source in groups of 16 and 8 bytes: zero and
// non-zero edges on, before and after the group boundaries, and pixels that alternate.
struct RowPattern {
    const char* name;
    int (*pixel)(int x, int y);
};

inline const std::vector<RowPattern>& row_patterns() {
    static const std::vector<RowPattern> patterns = {
        {"alternating", [](int x, int y) { return (x + y) % 2 ? 0 : 1 + x % 255; }},
        {"all set", [](int x, int y) { return 1 + (x * 3 + y) % 255; }},
        {"none set", [](int, int) { return 0; }},
        {"runs of 8", [](int x, int y) { return ((x + y) / 8) % 2 ? 0 : 7 + x % 200; }},
        {"runs of 16", [](int x, int) { return (x / 16) % 2 ? 200 - x % 200 : 0; }},
        {"group ends", [](int x, int y) {
             const int k = (x + y) % 16;
             return k == 0 || k == 7 || k == 8 || k == 15 ? 3 + x % 250 : 0;
         }},
        {"scattered", [](int x, int y) {
             const uint32_t h = (static_cast<uint32_t>(x) * 2654435761u) ^ (static_cast<uint32_t>(y) * 40503u);
             return (h >> 13) % 3 == 0 ? 0 : 1 + static_cast<int>((h >> 3) % 255);
         }},
    };
    return patterns;
}

// A surface pattern in which no two neighbouring pixels share a colour.
inline uint8_t background(int x, int y) { return static_cast<uint8_t>(100 + (x * 7 + y * 13) % 150); }

class DisplayTest : public ::testing::Test {
protected:
    static constexpr int kGuard = 4096;
    static constexpr uint8_t kGuardByte = 0xA5;

    void SetUp() override {
        memory_.assign(kGuard + 64000 + kGuard, kGuardByte);
        screen_display_attach(display());
        screen_display_size_set(320, 200);
        screen_set_display();
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 320; ++x) display()[y * 320 + x] = background(x, y);
        text_settings_reset();
    }

    void TearDown() override {
        for (int i = 0; i < kGuard; ++i) {
            ASSERT_EQ(memory_[i], kGuardByte) << "written before the display, offset " << i - kGuard;
            ASSERT_EQ(memory_[kGuard + 64000 + i], kGuardByte) << "written after the display, offset " << i;
        }
        text_builtin_font_set(nullptr);
        text_key_waiting_set(nullptr);
    }

    static void text_settings_reset() {
        text_foreground_set(0);
        text_background_set(0);
        text_mode_set(0);
        text_grid_set(0);
        text_cursor_shape_set(0, 0);
        text_blink_polls_set(0);
        draw_color_set(0);
        draw_mode_plain();
        text_builtin_font_set(nullptr);
        text_key_waiting_set(nullptr);
    }

    uint8_t* display() { return memory_.data() + kGuard; }

    // Makes a w x h surface current: the display itself at 320x200, else a block of background
    // pixels kept in `target`. Gives the surface's pixels.
    uint8_t* surface_use(BlockPtr& target, int w, int h) {
        if (w == 320 && h == 200) {
            screen_set_display();
            return display();
        }
        target = make_block(w, h, background);
        screen_set(target.get());
        return block_pixels(target.get());
    }
    uint8_t& px(int x, int y) { return display()[y * 320 + x]; }
    std::vector<uint8_t> snapshot() { return {display(), display() + 64000}; }

    std::vector<uint8_t> memory_;
};

// Compares two 320x200 images and names the first differing pixel.
inline ::testing::AssertionResult same_image(const std::vector<uint8_t>& want, const uint8_t* got, int w, int h) {
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (want[y * w + x] != got[y * w + x])
                return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is "
                                                     << int(got[y * w + x]) << ", expected " << int(want[y * w + x]);
    return ::testing::AssertionSuccess();
}

// Colour tables of exactly the size each mode may read, so that ASan catches a read past them.
struct ModeTables {
    std::unique_ptr<uint8_t[]> identity{new uint8_t[256]};
    std::unique_ptr<uint8_t[]> remap{new uint8_t[256]};
    std::unique_ptr<uint8_t[]> mix{new uint8_t[65536]};
    std::unique_ptr<uint8_t[]> fill{new uint8_t[1]};
    ModeTables() {
        for (int i = 0; i < 256; ++i) identity[i] = static_cast<uint8_t>(i);
        for (int i = 0; i < 256; ++i) remap[i] = static_cast<uint8_t>(255 - i * 3);  // never i itself
        // Not symmetric in d and s, so a swapped index shows.
        for (int i = 0; i < 65536; ++i) mix[i] = static_cast<uint8_t>((i >> 8) * 5 + (i & 255) * 17 + 1);
        fill[0] = 15;
    }
    const uint8_t* for_mode(int mode) const {
        if (mode == DRAW_TRANSLUCENT) return mix.get();
        if (mode == DRAW_SILHOUETTE) return fill.get();
        return remap.get();
    }
};

// One pixel by the rule of each mode, written out plainly; false when the pixel is left alone.
inline bool mode_rule(int mode, const uint8_t* t, uint8_t s, uint8_t& d) {
    switch (mode) {
    case DRAW_REMAP: d = t[s]; return true;
    case DRAW_REMAP_MASKED: if (s == 0) return false; d = t[s]; return true;
    case DRAW_SHADE: if (s == 0) return false; d = t[d]; return true;
    case DRAW_TRANSLUCENT: if (s == 0) return false; d = t[d * 256 + s]; return true;
    case DRAW_SILHOUETTE: if (s == 0) return false; d = t[0]; return true;
    default: return false;
    }
}

}  // namespace gfx_test
