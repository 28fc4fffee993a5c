// The character ROM: the 8x8 table that the BIOS keeps for graphics modes.
#include "machine/pc.h"

#if __has_include("machine/rom_font.h")
#include "machine/rom_font.h"
#else
extern const uint8_t rom_font8x8[128 * 8];
#endif

const uint8_t* pc_font_table() { return rom_font8x8; }
