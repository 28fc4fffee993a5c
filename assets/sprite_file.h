// The sprite file: a palette and numbered sprites.
#pragma once
#include <cstdint>
#include <span>
#include "gfx/block.h"
#include "hw/palette.h"

// Slots indexed by sprite number; each empty (null) or a Block the set owns.
using SpriteSet = std::span<Block*>;

// -1 when the input cannot be opened, 0 otherwise (also when it is not a sprite file).
[[nodiscard]] int sprites_load(Palette& palette, const char* name, SpriteSet sprites, uint16_t first, int16_t last);
// -1 when the file cannot be created, 0 otherwise.
int sprites_save(const Palette& palette, const char* name, SpriteSet sprites, uint16_t first, int16_t last);
void sprites_free(SpriteSet sprites, int16_t first, int16_t last);
