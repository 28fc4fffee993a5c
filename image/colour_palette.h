// A palette for a set of pictures, made by libimagequant, in the layout the system needs: entry 0
// black (transparent in sprites) and entry 15 white (the tables' progress text).
#pragma once
#include <cstdint>
#include <string>

#include "gfx/palette.h"
#include "image/colour_map.h"

// Most and fewest colours a made palette has, black and white included.
constexpr int32_t COLOUR_PALETTE_MAX = 256;
constexpr int32_t COLOUR_PALETTE_MIN = 2;

// Quantises the opaque colours of pictures (colour_counts_add) to at most `colours` colours of 6-bit
// precision, black and white among them. Black is entry 0, white entry 15, the others follow from
// entry 1 (skipping 15) darkest first; entries left over are black. `made` is how many distinct
// colours the palette holds, black and white included. false with a message when there is no opaque
// colour or the quantiser fails.
[[nodiscard]] bool colour_palette_make(const ColourCounts& counts, int32_t colours, Palette& palette, int32_t& made,
                                       std::string& error);
