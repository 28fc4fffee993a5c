// A small animated-GIF writer for recordings: 8-bit indexed frames of one size, each with its own
// display time in 1/100 s, looping forever.
#pragma once
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "files/output.h"

struct GifWriter {
    Output out;                        // frames go to a temporary beside the final name
    int32_t width = 0;
    int32_t height = 0;
    uint8_t global_palette[768] = {};  // 8-bit red, green, blue
};

// Creates the file (under a temporary name until gif_close) with the palette as its global colour
// table. false with a message in error when it cannot be created.
[[nodiscard]] bool gif_open(GifWriter& gif, const char* path, int32_t width, int32_t height,
                            std::span<const uint8_t, 768> palette, std::string& error);
// Appends one frame of width * height pixels, shown for delay_cs hundredths of a second.
// A palette other than the global one is written as the frame's own colour table.
void gif_frame(GifWriter& gif, std::span<const uint8_t> pixels, std::span<const uint8_t, 768> palette,
               uint16_t delay_cs);
// Writes the trailer and gives the file its name. false with a message when writing failed.
[[nodiscard]] bool gif_close(GifWriter& gif, std::string& error);
// Drops an unfinished file.
void gif_abandon(GifWriter& gif);

// The LZW code stream of one image (minimum code size 8), as data sub-blocks: a length byte
// of 1..255 and that many bytes each, closed by a zero-length block.
std::vector<uint8_t> gif_lzw_blocks(std::span<const uint8_t> pixels);

// Display times in 1/100 s for frames that last `steps` animation steps at 60 steps a second:
// the hundredths are carried, so that the sum over frames 1..k is floor(total steps * 100 / 60).
struct GifClock {
    int64_t steps = 0;
    uint16_t next_delay(int32_t frame_steps);
};
