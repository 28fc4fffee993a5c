// The machine's character ROM: the 8x8 font that the graphics core uses as its built-in font.
#pragma once
#include <cstdint>

// 128 characters of 8 bytes, one byte a row from the top, bit 7 the leftmost pixel.
// Codes 32..126 are drawn; 0..31 and 127 are blank.
extern const uint8_t rom_font8x8[128 * 8];
