// The translucency build with a chosen search path, for comparing the paths with each other.
#pragma once
#include <cstdint>
#include "gfx/palette.h"

enum class TranslucencyPath {
    BEST,      // the vector path when the processor has it
    PORTABLE,  // plain integer code only
};

void translucency_table_compute_path(const Palette& palette, uint8_t* table, TranslucencyPath path);
