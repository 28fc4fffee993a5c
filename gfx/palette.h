// The palette type shared by the sprite file, the colour tables and the DAC (hw/video.h), kept with the
// graphics core so that every module above the machine reaches it without the hardware layer.
#pragma once
#include <cstdint>

// 256 entries of red, green, blue; each a 6-bit DAC intensity 0..63 held in a byte.
// Entry i occupies bytes 3i..3i+2.
struct Palette {
    uint8_t bytes[768];
};
static_assert(sizeof(Palette) == 768, "files and tables depend on this layout");
