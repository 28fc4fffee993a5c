// Blocks (in-memory 8-bit images) and the one drawing surface with its clip window.
#pragma once
#include <cstdint>

// A Block is one heap allocation of width * height + 5 bytes:
//
//   offset  size           field
//   0       2              width  (unsigned, 0..32767)
//   2       2              height (unsigned, 0..32767)
//   4       width*height   pixels, row by row from the top
//   4+w*h   1              spare byte, not part of the image
//
// Colour 0 is the transparent colour of every drawing that skips pixels.
struct Block {
    uint16_t width;
    uint16_t height;
    // width * height pixel bytes and one spare byte follow.
};
static_assert(sizeof(Block) == 4, "the pixels follow the two size fields directly");

inline uint8_t* block_pixels(Block* b) { return reinterpret_cast<uint8_t*>(b) + sizeof(Block); }
inline const uint8_t* block_pixels(const Block* b) { return reinterpret_cast<const uint8_t*>(b) + sizeof(Block); }

// Inclusive limits, in surface coordinates.
struct ClipWindow {
    int16_t left;
    int16_t top;
    int16_t right;
    int16_t bottom;
};

struct DrawingSurface {
    uint8_t* pixels;   // first byte of the top row
    int16_t width;     // columns; also the row distance in bytes
    int16_t height;
    ClipWindow clip;
};

// New block with all pixels 0, or null when memory is exhausted (or the size is negative).
[[nodiscard]] Block* block_new(int16_t width, int16_t height);
// Copy of the surface rectangle between two opposite corners (inclusive), or null (also for a side
// longer than 32767). The clip window plays no part; pixels outside the surface come out as 0.
[[nodiscard]] Block* block_grab(int16_t x1, int16_t y1, int16_t x2, int16_t y2);
void block_free(Block* block);  // null is ignored
uint16_t block_width(const Block* block);
uint16_t block_height(const Block* block);

// The block (or the display, for null) becomes the drawing surface; the clip window is reset to it.
void screen_set(Block* block);
void screen_set_display();
// Fills the whole surface, ignoring the clip window.
void screen_clear(uint8_t colour);
// Sets the clip window to the columns left..right and rows top..bottom (inclusive) of the surface,
// cut to the surface: drawing then changes nothing outside it (a playfield beside a score panel).
// It is taken from the whole surface, not from the current window, so a larger call widens the
// window again, up to the surface. A window that is empty after cutting (left > right or
// top > bottom) is stored as 0, 0, -1, -1 and draws nothing.
void screen_clip_set(int16_t left, int16_t top, int16_t right, int16_t bottom);

// The current drawing surface (read-only view).
const DrawingSurface& screen_surface();

// The display memory: 200 rows of 320 bytes that the hardware layer hands to the core.
// Stores the pointer and makes it the surface's pixel pointer; sizes are left as they are.
void screen_display_attach(uint8_t* memory);
// Records the display's size and makes it the surface's size; the clip window is left alone.
void screen_display_size_set(int16_t width, int16_t height);
uint8_t* screen_display_memory();
int16_t screen_display_width();
int16_t screen_display_height();
