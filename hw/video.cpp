// Video mode, palette (DAC) and vertical retrace: short sequences of VGA port accesses and video BIOS
// requests.
#include "hw/video.h"

#include "gfx/block.h"
#include "gfx/text.h"
#include "hw/keyboard.h"
#include "machine/pc.h"

namespace {
constexpr uint16_t DAC_READ_INDEX = 0x3C7;
constexpr uint16_t DAC_WRITE_INDEX = 0x3C8;
constexpr uint16_t DAC_DATA = 0x3C9;
constexpr uint16_t INPUT_STATUS_1 = 0x3DA;
constexpr uint8_t VERTICAL_RETRACE = 0x08;

void video_bios(uint32_t ax, PcRegisters& regs) {
    regs.eax = ax;
    pc_int86(0x10, regs);
}
}  // namespace

void video_enter_graphics() {
    screen_display_attach(pc_display_memory());
    PcRegisters regs;
    video_bios(0x0013, regs);
    screen_display_size_set(320, 200);
    // Text output takes its built-in font from the character ROM and blinks its cursor on the keyboard.
    text_builtin_font_set(pc_font_table());
    text_key_waiting_set(&keyboard_waiting);
}

void video_set_mode(uint8_t mode) {
    PcRegisters regs;
    video_bios(mode, regs);  // AH = 00h set mode, AL = mode
}

uint8_t video_get_mode() {
    PcRegisters regs;
    video_bios(0x0F00, regs);
    return static_cast<uint8_t>(regs.eax & 0xFF);
}

int vga_present() {
    PcRegisters regs;
    video_bios(0x1A00, regs);
    uint8_t active = static_cast<uint8_t>(regs.ebx & 0xFF);
    return active == 0x08 || active == 0x0C ? 1 : 0;  // VGA or MCGA with a colour analogue display
}

void wait_retrace() {
    // Called during a retrace, wait for it to end first: return only at the start of one.
    while (port_in8(INPUT_STATUS_1) & VERTICAL_RETRACE) {
    }
    while (!(port_in8(INPUT_STATUS_1) & VERTICAL_RETRACE)) {
    }
}

void palette_set(int first, int last, const Palette& palette) {
    // Only the low 8 bits of the indices count, as in the port write.
    first &= 0xFF;
    last &= 0xFF;
    port_out8(DAC_WRITE_INDEX, static_cast<uint8_t>(first));
    for (int i = first; i <= last; ++i) {
        port_out8(DAC_DATA, palette.bytes[3 * i]);
        port_out8(DAC_DATA, palette.bytes[3 * i + 1]);
        port_out8(DAC_DATA, palette.bytes[3 * i + 2]);
    }
}

void palette_read(int first, int last, Palette& palette) {
    first &= 0xFF;
    last &= 0xFF;
    port_out8(DAC_READ_INDEX, static_cast<uint8_t>(first));
    for (int i = first; i <= last; ++i) {
        palette.bytes[3 * i] = port_in8(DAC_DATA);
        palette.bytes[3 * i + 1] = port_in8(DAC_DATA);
        palette.bytes[3 * i + 2] = port_in8(DAC_DATA);
    }
}

void palette_entry_set(int index, uint8_t red, uint8_t green, uint8_t blue, Palette& palette) {
    uint8_t* e = palette.bytes + 3 * (index & 0xFF);  // an index outside 0..255 stays inside the palette
    e[0] = red > 63 ? 63 : red;
    e[1] = green > 63 ? 63 : green;
    e[2] = blue > 63 ? 63 : blue;
}
