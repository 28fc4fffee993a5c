// The window's own scaler: the 320x200 indexed picture drawn into 32-bit window pixels, nearest neighbour.
// Each source row goes through the colours once and is widened to the picture's width in a line that
// stays in the cache; every window row that repeats it vertically is written from that line. The window
// rows go out with streaming stores where the processor has them: the window's framebuffer is written
// once a picture and read by the X server, so reading each of its lines in first would only waste time.
// Needs no window, so it is checked and measured alone.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

constexpr int SCALER_SOURCE_WIDTH = 320;
constexpr int SCALER_SOURCE_HEIGHT = 200;

// Where every window column and row of a picture of width x height takes its source pixel from.
// Window pixel i samples the source at its centre, (i + 1/2) * source / size: the source pixel that
// holds that point, and of two that meet exactly there, the first. That is the pixel the GL renderer's
// nearest-neighbour sampling gives (Mesa's llvmpipe takes the first at such ties), so both paths show the
// same picture at every size.
struct ScalerPlan {
    int width = 0, height = 0;
    int repeat = 0;                 // whole window columns per source column, or 0 when they vary
    std::vector<uint16_t> columns;  // width entries, 0..319
    std::vector<uint16_t> rows;     // height entries, 0..199
    // Where the window columns of each source column begin (321 entries, the last is `width`), and the
    // most columns one source column has: a picture at least 320 wide is widened a source pixel at a
    // time, each as a few 4-pixel stores from its first column on, the next one overwriting the excess.
    std::vector<uint16_t> starts;
    int widest = 0;
    // Use the processor's vector instructions (true where the scaler was built with SSE2). The scalar path
    // draws the same picture; it is what a build without them runs, and the tests check it here too.
    bool vectors = false;
    std::vector<uint32_t> line;  // the draw's widened row: width entries and room for the excess
};

// The source pixel that window pixel `i` of `size` samples, of `source` pixels.
int scaler_source_of(int i, int size, int source);

// A plan for a picture of width x height window pixels (each at least 1).
void scaler_plan(ScalerPlan& plan, int width, int height);

// Draws `pixels` (64000 indices, 320 a row) through `colours` (256 window pixel values) into `out`,
// the picture's top-left window pixel, rows `pitch` bytes apart.
void scaler_draw(ScalerPlan& plan, const uint8_t* pixels, const uint32_t colours[256], uint32_t* out,
                 ptrdiff_t pitch);

// The window rows [first, end) that a draw touched; empty when first == end.
struct ScalerRows {
    int first = 0, end = 0;
};

// The same, where `out` shows `previous` already (drawn by this plan through the same colours): only the
// window rows of source rows that differ from it are drawn (a street that scrolls under a still sky
// leaves a quarter of them as they were). Returns the band of window rows it touched, for the window to
// send only that.
ScalerRows scaler_draw_changed(ScalerPlan& plan, const uint8_t* pixels, const uint8_t* previous,
                               const uint32_t colours[256], uint32_t* out, ptrdiff_t pitch);
// Both draws work in the plan's line, so a plan serves one draw at a time, and both end with a store
// fence: their streaming stores are in memory before the caller hands the rows to the X server.

// Fills a rectangle of window pixels with one value (the letterbox bars).
void scaler_fill(uint32_t* out, ptrdiff_t pitch, int width, int height, uint32_t value);
