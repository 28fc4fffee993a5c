// The narrow door from the hardware layer (hw/) to the machine: port input and output, the interrupt
// flag, the interrupt services with their register blocks, display memory and the character ROM.
//
// Everything here is callable from any thread. "Interrupts disabled" is a real lock in the machine: the
// interrupt handlers (timer, mouse events) run holding it, and a section of the main flow between
// interrupts_disable() and interrupts_enable() excludes them. Nesting on one thread is allowed.
#pragma once
#include <cstdint>

// --- ports -------------------------------------------------------------------------------------------
void port_out8(uint16_t port, uint8_t value);
uint8_t port_in8(uint16_t port);

// --- the interrupt flag (cli / sti) ------------------------------------------------------------------
void interrupts_disable();
void interrupts_enable();

// --- interrupt services ------------------------------------------------------------------------------
// An interrupt handler as the vector table holds it (the far address of a protected-mode handler).
// Null stands for the zero address.
using InterruptHandler = void (*)();
// The mouse driver's event handler: AX event flags, BX buttons, CX horizontal, DX vertical position.
using MouseEventHandler = void (*)(uint16_t ax, uint16_t bx, uint16_t cx, uint16_t dx);

// The register block of a protected-mode interrupt call. Requests that pass an address in a register
// pair (ES:EDX, DS:EDX, ES:EDI) pass a host pointer in the matching field instead.
struct PcRegisters {
    uint32_t eax = 0;
    uint32_t ebx = 0;
    uint32_t ecx = 0;
    uint32_t edx = 0;
    uint32_t esi = 0;
    uint32_t edi = 0;
    bool carry = false;                          // set by a service on failure
    InterruptHandler vector = nullptr;           // INT 21h 25h (in) and 35h (out)
    MouseEventHandler mouse_handler = nullptr;   // INT 33h 000Ch
    void* buffer = nullptr;                      // INT 31h 0500h (48 bytes), INT 33h 0009h (32 words)
};

// INT n with the given registers; the service's results are left in the block.
void pc_int86(uint8_t interrupt, PcRegisters& regs);

// Ends the program with the status (DOS's terminate): a program run by the machine unwinds to
// machine_program_run / the program thread; elsewhere stdout is flushed and the process exits.
[[noreturn]] void pc_exit(int status);

// --- memory ------------------------------------------------------------------------------------------
// Mode-13h display memory: 64000 bytes, 320 a row. The pointer stays the same for the process.
uint8_t* pc_display_memory();
// The 8x8 character table of the BIOS ROM: 128 characters of 8 bytes.
const uint8_t* pc_font_table();
