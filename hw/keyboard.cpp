// The keyboard through DOS: the key-waiting test (INT 21h 0Bh) and the character read (INT 21h 08h).
#include "hw/keyboard.h"

#include "machine/pc.h"

int keyboard_waiting() {
    PcRegisters regs;
    regs.eax = 0x0B00;
    pc_int86(0x21, regs);
    return (regs.eax & 0xFF) != 0 ? 1 : 0;
}

uint8_t keyboard_read() {
    PcRegisters regs;
    regs.eax = 0x0800;
    pc_int86(0x21, regs);
    return static_cast<uint8_t>(regs.eax & 0xFF);
}
