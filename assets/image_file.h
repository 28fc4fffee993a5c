// Pictures at run time: a PNG of any kind (indexed, grey, RGB, with alpha, any bit depth) from the data
// folder or the data library, as a new block in the program's palette. Each colour becomes the entry of
// the palette that shows it, or else the nearest one, exactly as streetkit png2pak --palette maps it
// (image/colour_map.h); alpha is ignored, as a picture file has none.
#pragma once
#include <cstdint>

#include "gfx/block.h"
#include "gfx/palette.h"

// What the last image_load found.
enum class ImageLoadStatus {
    OK,
    CANNOT_OPEN,    // no such file in the data folder (or the library holds no such entry)
    NOT_PNG,        // the file does not start with the PNG signature
    TOO_LARGE,      // wider or higher than a block, or more than IMAGE_MAX_PIXELS pixels
    DAMAGED,        // the PNG is broken: a bad chunk, a bad checksum, data that ends early
    OUT_OF_MEMORY,
};

// The largest picture read: its pixels, and each side (a block's). Memory while loading is bounded by
// the picture: 4 bytes a pixel while decoding, 1 for the block, and the mapping's table of the distinct
// colours, so at most some 5 MB plus the table for the largest, refused from the header before anything
// is allocated.
constexpr int64_t IMAGE_MAX_PIXELS = int64_t(1) << 20;
constexpr int32_t IMAGE_MAX_SIDE = 32767;

// A new block holding the picture in `palette` (the one the program gave palette_set), or null with the
// reason in image_load_status() and image_load_message(). The name is opened as the other loaders open
// theirs: in the data folder, or as an entry of the data library when one is set.
[[nodiscard]] Block* image_load(const char* name, const Palette& palette);
[[nodiscard]] ImageLoadStatus image_load_status();
// One line naming the file and the reason, "" after a load that succeeded.
[[nodiscard]] const char* image_load_message();
