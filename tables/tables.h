// Colour tables computed from the palette, and the cache file of the translucency table.
#pragma once
#include <cstdint>
#include <string>

#include "gfx/palette.h"

using ShadowTable = uint8_t[256];       // entry c: the colour shown for c under a shadow
constexpr int32_t TRANSLUCENCY_TABLE_SIZE = 65536;  // entry a*256+b: mix of a (surface) and b (sprite)

void shadow_table_build(const Palette& palette, uint8_t table[256]);
// Draws its progress on the current drawing surface while it builds.
void translucency_table_build(const Palette& palette, uint8_t* table);
// The table alone, without progress text.
void translucency_table_compute(const Palette& palette, uint8_t* table);

// 1 when the file was read (exactly size bytes), else 0.
[[nodiscard]] int table_file_load(const char* name, uint8_t* table, int32_t size);
// Written under a temporary name beside `name` and renamed over it; on failure nothing is left
// behind and the old file, if any, stays as it was. Only an absent name or a regular file is replaced:
// a symlink, directory, FIFO or device is left alone. Empty when stored, else why not (one line,
// without its end).
std::string table_file_save(const char* name, const uint8_t* table, int32_t size);

// The start-up sequence: the table from the cache file when it holds exactly
// TRANSLUCENCY_TABLE_SIZE bytes, otherwise built (with its progress text) and written there.
// 1 when it was read from the file, 0 when it was built. A table built but not stored leaves why in
// `not_stored` (when given), else it is emptied.
int translucency_table_obtain(const char* name, const Palette& palette, uint8_t* table,
                              std::string* not_stored = nullptr);
