// The sprite file: a palette and numbered sprites.
#pragma once
#include <cstdint>
#include <span>
#include "gfx/block.h"
#include "gfx/palette.h"

// Slots indexed by sprite number; each empty (null) or a Block the set owns.
// The operations never touch a slot beyond the span: a last number past its end is taken as its end.
using SpriteSet = std::span<Block*>;

// What the last sprites_load found. Whatever it is, the slots read completely keep their sprites.
enum class SpriteLoadStatus {
    OK,
    CANNOT_OPEN,
    NOT_SPRITE_FILE,
    TRUNCATED,        // the file ends before the record of sprite H is complete
    BAD_SIZE,         // a sprite wider or higher than 32767
    OUT_OF_MEMORY,
};

// -1 when the input cannot be opened, 0 otherwise (also when it is not a sprite file or is damaged:
// see sprites_load_status).
[[nodiscard]] int sprites_load(Palette& palette, const char* name, SpriteSet sprites, uint16_t first, int16_t last);
[[nodiscard]] SpriteLoadStatus sprites_load_status();
// -1 when the file cannot be created or written, 0 otherwise.
int sprites_save(const Palette& palette, const char* name, SpriteSet sprites, uint16_t first, int16_t last);
void sprites_free(SpriteSet sprites, int16_t first, int16_t last);
