// The run-length compressed picture file.
#pragma once
#include "gfx/block.h"

// What the last pak_load found.
enum class PakLoadStatus {
    OK,
    CANNOT_OPEN,
    TRUNCATED,        // the stream ended before the end token, or cannot hold width * height pixels
    TOO_MANY_PIXELS,  // the tokens before the end token describe more than width * height pixels
    TOO_FEW_PIXELS,   // the end token came before width * height pixels
    BAD_SIZE,         // width or height above 32767
    ENDLESS,          // more than PAK_EMPTY_TOKENS_MAX empty tokens in a row: a stream that never ends
    OUT_OF_MEMORY,
};

// Empty tokens carry nothing and no writer makes them; more than this many in a row are taken for an
// endless stream (a device of zeros), which would otherwise keep the reader busy for as long as it lasts.
constexpr long PAK_EMPTY_TOKENS_MAX = 65536;

// A new Block, or null when the input cannot be opened, the block cannot be allocated or the file is damaged.
[[nodiscard]] Block* pak_load(const char* name);
[[nodiscard]] PakLoadStatus pak_load_status();
// 0 once written and closed, 1 when the file cannot be created or written. A block of width 0, wider than
// 1600 or higher than 32767 rows is refused with 1 and no file is written.
int pak_save(const char* name, const Block* block);
