// The shape and timing of recorded GIFs: frames magnified by whole pixels (and the 4:3 shape the
// window shows), and display times of at least 2/100 s, since many viewers slow shorter frames down.
#pragma once
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "record/record_gif.h"

// A frame's size in the GIF: `scale` times the display's in both directions; with `aspect`, rows
// are stretched by 6/5 as well, so that 320 x 200 becomes 320 x 240 (4:3) at scale 1 and the
// window's 1600 x 1200 at scale 5.
struct GifShape {
    int32_t scale = 1;
    bool aspect = false;
};
int32_t gif_shape_width(const GifShape& shape, int32_t width);
int32_t gif_shape_height(const GifShape& shape, int32_t height);
// The frame magnified: each output pixel shows the source pixel under its centre (nearest).
std::vector<uint8_t> gif_shape_frame(std::span<const uint8_t> pixels, int32_t width, int32_t height,
                                     const GifShape& shape);

// Frames whose time would be under 2/100 s are not written: the next frame takes their place and
// their time, so that each written frame shows the newest picture of its time and the total time
// stays that of the steps (GifClock). The last frame of a recording always appears: should its own
// time be too short, it replaces the frame before it, whose time it adds to its own.
constexpr uint16_t GIF_MIN_DELAY = 2;

struct GifPaced {
    std::vector<uint8_t> pixels;
    std::array<uint8_t, 768> palette{};
    int64_t delay = 0;
    bool present = false;
};
struct GifPacer {
    GifClock clock;
    GifPaced ready;  // its time is known to be long enough; written once the next one is
    GifPaced held;   // too short so far
};
// Takes one frame that advanced `steps` animation steps; writes the frame before it when due.
void gif_pace_frame(GifWriter& gif, GifPacer& pacer, std::span<const uint8_t> pixels,
                    std::span<const uint8_t, 768> palette, int32_t steps);
// Writes what is left; call before gif_close.
void gif_pace_finish(GifWriter& gif, GifPacer& pacer);
