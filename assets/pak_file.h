// The run-length compressed picture file.
#pragma once
#include "gfx/block.h"

// A new Block, or null when the input cannot be opened, the block cannot be allocated or the file is damaged.
[[nodiscard]] Block* pak_load(const char* name);
// 0 once written and closed, 1 when the file cannot be created.
int pak_save(const char* name, const Block* block);
