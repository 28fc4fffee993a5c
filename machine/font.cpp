// The character ROM: the 8x8 table that the BIOS keeps for graphics modes.
#include "machine/pc.h"
#include "machine/rom_font.h"

const uint8_t* pc_font_table() { return rom_font8x8; }
