// Text output into the drawing surface: the built-in 8x8 font or a supplied proportional font.
#pragma once
#include <cstdint>

// The draw colour and rect_fill live with the other primitives; included here for the programs that
// found them in this header.
#include "gfx/draw.h"

enum TextMode : int16_t {
    TEXT_FOREGROUND_ONLY = 0,  // set glyph pixels in the foreground colour, others untouched
    TEXT_BACKGROUND_ONLY = 1,  // clear glyph pixels in the background colour, others untouched
    TEXT_OPAQUE = 2,           // both; also every other value
};

// A supplied font (used through pointers only; no size is known): bytes in the little-endian layout
//   offset 15, 2 bytes: offset of the glyph table
//   glyph table: 128 signed 16-bit offsets of the glyphs of codes 0..127
//   glyph: width (2), height (2), rows of ceil(width/8) bytes, bit 7 leftmost
struct Font;

// The built-in font: 128 characters of 8 bytes, one byte a row, bit 7 leftmost.
// Handed in by the hardware layer (the machine's character ROM).
void text_builtin_font_set(const uint8_t* table);
// The key-waiting test that the cursor blink polls; handed in by the hardware layer.
void text_key_waiting_set(int (*key_waiting)());

// Formats into a 252-byte buffer (longer text is cut at 251 characters), then text_print.
void text_printf(int16_t x, int16_t y, const Font* font, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
void text_print(int16_t x, int16_t y, const Font* font, const char* string);
// Draws one character and returns the pen advance: 8 with the built-in font (codes 128..255 draw
// nothing), the glyph's width with a supplied font (codes 128..255 draw nothing and return 0).
int16_t text_draw_char(uint8_t code, int16_t x, int16_t y, const Font* font);

void text_foreground_set(int colour);
void text_background_set(int colour);
void text_mode_set(int16_t mode);
void text_grid_set(int on);
void text_cursor_shape_set(int16_t top, int16_t bottom);
// Keyboard polls per half blink (at least one is always made); 0 at start.
void text_blink_polls_set(int16_t polls);
// One on-off blink of a bar at the pen: save the cell, fill the bar, wait, put the cell back, wait.
// The bar is a rect_fill in the draw colour and mode (gfx/draw.h).
void text_cursor_blink();

// Read-only view of the settings.
struct TextSettings {
    uint8_t foreground;
    uint8_t background;
    int16_t mode;
    int16_t grid;
    int16_t pen_x;
    int16_t pen_y;  // stays 0 by design: no operation moves it; only the cursor blink reads it
    int16_t cursor_top;
    int16_t cursor_bottom;
    int16_t blink_polls;
};
const TextSettings& text_settings();
