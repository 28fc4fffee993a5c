// Drawing blocks through colour tables, at natural size and stretched.
#pragma once
#include <cstdint>
#include "gfx/block.h"

// s is the block's pixel, d the surface's pixel before drawing.
enum DrawMode : int {
    DRAW_REMAP = 0,         // every pixel: table[s]        (256-byte table)
    DRAW_REMAP_MASKED = 1,  // s != 0: table[s]             (256-byte table)
    DRAW_SHADE = 2,         // s != 0: table[d]             (256-byte table)
    DRAW_TRANSLUCENT = 3,   // s != 0: table[d * 256 + s]   (65536-byte table)
    DRAW_SILHOUETTE = 4,    // s != 0: table[0]             (1-byte table)
};

// Any other mode value draws nothing.
void block_put_remap(int16_t x, int16_t y, const Block* block, const uint8_t* table, DrawMode mode);

// Stretches block over the rectangle from (x1, y1), its top-left, to (x2, y2), inclusive,
// point-sampled with 16.16 stepping from source pixel (0, 0).
void block_put_scaled_remap(int16_t x1, int16_t y1, int16_t x2, int16_t y2, const Block* block,
                            const uint8_t* table, DrawMode mode);
