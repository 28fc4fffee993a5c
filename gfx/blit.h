// Rectangle copy and block put: pixels moved unchanged, clipped to the clip window.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include "gfx/block.h"

// Draws block with its top-left pixel at (x, y). transparent == 0: opaque;
// otherwise source pixels of colour 0 are not drawn. A null block draws nothing.
void block_put(int16_t x, int16_t y, const Block* block, int16_t transparent);

// Copies the source rectangle whose top-left is (x1, y1) and size |x2-x1|+1 by |y2-y1|+1
// from src (null: the display) to (dx, dy) of dst (null: the display). The destination is
// clipped against the current surface's clip window; besides, nothing is written outside dst and
// nothing is read outside src (those pixels are left as they are). Rectangles within one image
// may overlap.
void screen_copy_rect(int16_t x1, int16_t y1, int16_t x2, int16_t y2, const Block* src,
                      int16_t dx, int16_t dy, Block* dst);

// destination[i] = source[i] for every i < n, as memcpy (the two must not overlap), and faster than
// it for rows in the pages.
void row_copy(uint8_t* destination, const uint8_t* source, size_t n);

// Rows of width pixels one after another, each turned left by its own number of pixels: for every
// r < shifts.size() and x < width, destination[r * width + x] = source[r * width + (x + shifts[r]) mod
// width]. Every shift is below width; the two must not overlap.
void rows_copy_rotated(uint8_t* destination, const uint8_t* source, size_t width, std::span<const uint16_t> shifts);

// The same with one shift for all of the rows.
void rows_copy_rotated_all(uint8_t* destination, const uint8_t* source, size_t width, size_t rows, size_t shift);

// For each i < n with source[i] != 0: destination[i] = source[i].
void row_copy_skip_zero(uint8_t* destination, const uint8_t* source, size_t n);
