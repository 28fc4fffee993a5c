// Drawing primitives in the draw colour: pixels, lines, rectangles, discs, circles and the flood
// fill, plain or through one of the five colour-table modes.
//
// Every primitive is clipped to the clip window of the drawing surface (screen_clip_set narrows it,
// screen_set resets it to the whole surface) and never writes outside the surface, whatever its
// coordinates in the int16 range and whatever the radius. Each pixel of a shape is drawn exactly once,
// so a translucent or shaded shape has no darker seams where its parts meet.
//
// Modes. In plain mode (the default) a drawn pixel becomes the draw colour c. With
// draw_mode_set(table, mode) the pixel is drawn by the rule of that mode (gfx/remap.h), the draw
// colour taking the place of the block's pixel s, and d the surface's pixel before drawing:
//
//   mode               drawn pixel        with c == 0
//   DRAW_REMAP         table[c]           table[0]
//   DRAW_REMAP_MASKED  table[c]           nothing
//   DRAW_SHADE         table[d]           nothing
//   DRAW_TRANSLUCENT   table[d * 256 + c] nothing
//   DRAW_SILHOUETTE    table[0]           nothing
//
// As with blocks, colour 0 is transparent in every mode but DRAW_REMAP: a shape drawn in colour 0
// through those four modes leaves the surface as it is (so a shaded shape needs a draw colour other
// than 0; which one does not matter to DRAW_SHADE). The table is read when a shape is drawn, not
// when the mode is set; it must stay valid while the mode is in force. A mode value outside 0..4, or a
// null table, draws nothing until the mode is set again.
#pragma once
#include <cstdint>

#include "gfx/block.h"
#include "gfx/remap.h"

// The draw colour, 0..255 (the low 8 bits are used); 0 at start.
void draw_color_set(int colour);
// Draws the primitives and rect_fill through table in mode (see above) from now on.
void draw_mode_set(const uint8_t* table, DrawMode mode);
// Back to plain drawing: every drawn pixel becomes the draw colour.
void draw_mode_plain();

// Read-only view of the settings.
struct DrawSettings {
    uint8_t colour;
    bool plain;            // true: plain drawing; mode and table are not used
    DrawMode mode;
    const uint8_t* table;
};
const DrawSettings& draw_settings();

// One pixel.
void pixel_put(int16_t x, int16_t y);
// The surface's pixel at (x, y), also outside the clip window; 0 outside the surface (or with none).
uint8_t pixel_get(int16_t x, int16_t y);

// Row y from column x1 to x2, and column x from row y1 to y2, inclusive, either order.
void hline_draw(int16_t x1, int16_t x2, int16_t y);
void vline_draw(int16_t x, int16_t y1, int16_t y2);

// The line from (x1, y1) to (x2, y2), both ends drawn. Where |x2 - x1| >= |y2 - y1| it has one pixel
// in every column from x1 to x2, in the row nearest to the ideal line through the two end points
// (the smaller row at a tie); otherwise one pixel in every row, in the nearest column (the smaller
// at a tie). So the line from a to b is the line from b to a, and a clipped line shows exactly those
// of the whole line's pixels that lie in the clip window.
void line_draw(int16_t x1, int16_t y1, int16_t x2, int16_t y2);

// The outline and the filled rectangle between two inclusive corners, in either order.
void rect_draw(int16_t x1, int16_t y1, int16_t x2, int16_t y2);
void rect_fill(int16_t x1, int16_t y1, int16_t x2, int16_t y2);

// The disc: the pixels (x, y) with (x - cx)^2 + (y - cy)^2 <= r^2 + r. The circle: the pixels of that
// disc with at least one of their four neighbours outside it, a closed 4-connected ring. r = 0 is the
// one pixel (cx, cy); r < 0 draws nothing.
void disc_fill(int16_t cx, int16_t cy, int16_t r);
void circle_draw(int16_t cx, int16_t cy, int16_t r);

// The 4-connected region of pixels of the seed's colour that contains (x, y), within the clip
// window, is drawn (in plain mode: becomes the draw colour). Nothing happens when the seed lies
// outside the clip window or already has the draw colour. The region is found before anything is
// drawn, so a mode whose result keeps the seed's colour still draws each pixel once. Memory grows with
// the size of the clip window at most; there is no recursion per pixel.
void flood_fill(int16_t x, int16_t y);
