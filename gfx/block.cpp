// Blocks and the one drawing surface with its clip window; the display memory handed in by the
// hardware layer.
#include "gfx/block.h"

#include <cstdlib>
#include <cstring>

#include "gfx/surface_clip.h"

namespace {

struct ScreenState {
    DrawingSurface surface;
    uint8_t* display;
    int16_t display_width;
    int16_t display_height;
};

// No surface yet, but the clip window already covers the whole 320x200 display.
ScreenState g_screen = {{nullptr, 0, 0, {0, 0, 319, 199}}, nullptr, 0, 0};

Block* block_alloc(int width, int height) {
    if (width < 0 || height < 0 || width > 32767 || height > 32767) return nullptr;
    const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) + 5;
    auto* b = static_cast<Block*>(std::malloc(bytes));
    if (b == nullptr) return nullptr;
    b->width = static_cast<uint16_t>(width);
    b->height = static_cast<uint16_t>(height);
    return b;
}

void surface_reset_clip() {
    DrawingSurface& s = g_screen.surface;
    s.clip = {0, 0, static_cast<int16_t>(s.width - 1), static_cast<int16_t>(s.height - 1)};
}

}  // namespace

Block* block_new(int16_t width, int16_t height) {
    Block* b = block_alloc(width, height);
    if (b == nullptr) return nullptr;
    // Pixels and the spare byte.
    std::memset(block_pixels(b), 0, static_cast<size_t>(width) * static_cast<size_t>(height) + 1);
    return b;
}

// Pixels of the rectangle that lie outside the surface (or all of them, with no surface) are 0 in
// the copy, rather than read from memory that is not the surface's: the cursor blink grabs a cell
// one column wider than the character and would otherwise read past the right edge.
Block* block_grab(int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
    const int left = x1 < x2 ? x1 : x2;
    const int top = y1 < y2 ? y1 : y2;
    const int width = (x1 < x2 ? x2 - x1 : x1 - x2) + 1;
    const int height = (y1 < y2 ? y2 - y1 : y1 - y2) + 1;
    Block* b = block_alloc(width, height);
    if (b == nullptr) return nullptr;
    uint8_t* out = block_pixels(b);
    const DrawingSurface& s = g_screen.surface;
    // Columns and rows of the rectangle that lie on the surface.
    int c0 = left < 0 ? -left : 0;
    int c1 = width;
    if (left + c1 > s.width) c1 = s.width - left;
    int r0 = top < 0 ? -top : 0;
    int r1 = height;
    if (top + r1 > s.height) r1 = s.height - top;
    const bool any = s.pixels != nullptr && c0 < c1 && r0 < r1;
    for (int r = 0; r < height; ++r) {
        uint8_t* row = out + static_cast<size_t>(r) * width;
        if (!any || r < r0 || r >= r1) {
            std::memset(row, 0, static_cast<size_t>(width));
            continue;
        }
        std::memset(row, 0, static_cast<size_t>(c0));
        std::memcpy(row + c0, s.pixels + static_cast<long>(top + r) * s.width + left + c0,
                    static_cast<size_t>(c1 - c0));
        std::memset(row + c1, 0, static_cast<size_t>(width - c1));
    }
    return b;
}

void block_free(Block* block) { std::free(block); }

uint16_t block_width(const Block* block) { return block->width; }
uint16_t block_height(const Block* block) { return block->height; }

void screen_set(Block* block) {
    DrawingSurface& s = g_screen.surface;
    if (block == nullptr) {
        s.pixels = g_screen.display;
        s.width = g_screen.display_width;
        s.height = g_screen.display_height;
    } else {
        s.pixels = block_pixels(block);
        s.width = static_cast<int16_t>(block->width);
        s.height = static_cast<int16_t>(block->height);
    }
    surface_reset_clip();
}

void screen_set_display() { screen_set(nullptr); }

void screen_clear(uint8_t colour) {
    const DrawingSurface& s = g_screen.surface;
    if (s.pixels == nullptr || s.width <= 0 || s.height <= 0) return;
    std::memset(s.pixels, colour, static_cast<size_t>(s.width) * static_cast<size_t>(s.height));
}

void screen_clip_set(int16_t left, int16_t top, int16_t right, int16_t bottom) {
    DrawingSurface& s = g_screen.surface;
    const int l = left < 0 ? 0 : left, t = top < 0 ? 0 : top;
    const int r = right > s.width - 1 ? s.width - 1 : right;
    const int b = bottom > s.height - 1 ? s.height - 1 : bottom;
    if (l > r || t > b) {
        s.clip = {0, 0, -1, -1};
        return;
    }
    s.clip = {static_cast<int16_t>(l), static_cast<int16_t>(t), static_cast<int16_t>(r), static_cast<int16_t>(b)};
}

const DrawingSurface& screen_surface() { return g_screen.surface; }

const DrawingSurface* const gfx_detail::surface_record = &g_screen.surface;

void screen_display_attach(uint8_t* memory) {
    g_screen.display = memory;
    g_screen.surface.pixels = memory;
}

void screen_display_size_set(int16_t width, int16_t height) {
    g_screen.display_width = width;
    g_screen.display_height = height;
    g_screen.surface.width = width;
    g_screen.surface.height = height;
}

uint8_t* screen_display_memory() { return g_screen.display; }
int16_t screen_display_width() { return g_screen.display_width; }
int16_t screen_display_height() { return g_screen.display_height; }
