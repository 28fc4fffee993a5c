// Video mode, palette (DAC) and vertical retrace.
#pragma once
#include <cstdint>
#include "gfx/palette.h"

void video_enter_graphics();         // mode 13h; the display becomes the drawing surface
void video_set_mode(uint8_t mode);   // BIOS set mode (3: text)
uint8_t video_get_mode();
int vga_present();                   // 1 for a VGA or MCGA colour display, else 0
void wait_retrace();                 // returns at the start of the next vertical retrace

void palette_set(int first, int last, const Palette& palette);
void palette_read(int first, int last, Palette& palette);
void palette_entry_set(int index, uint8_t red, uint8_t green, uint8_t blue, Palette& palette);
