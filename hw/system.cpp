// Program-level services: free memory through DPMI, and the program's end.
#include "hw/system.h"

#include "machine/pc.h"

uint32_t system_largest_free_block() {
    // DPMI 0500h fills 48 bytes of memory information; the first field is the largest free block.
    uint32_t info[12] = {};
    PcRegisters regs;
    regs.eax = 0x0500;
    regs.buffer = info;
    pc_int86(0x31, regs);
    return regs.carry ? 0 : info[0];
}

void system_exit(int status) { pc_exit(status); }

// Defined beside their modules' state.
void timer_reset();
void mouse_reset();
void keyboard_reset();
void sound_reset();

void hw_reset() {
    timer_reset();
    mouse_reset();
    keyboard_reset();
    sound_reset();
}
