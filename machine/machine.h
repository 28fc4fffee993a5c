// Inspection and control of the machine for tests and for the headless front end.
//
// None of this is reachable from a program: programs see the machine only through the hardware layer.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "machine/frontend.h"
#include "machine/pc.h"

// --- trace -------------------------------------------------------------------------------------------
enum class TraceKind : uint8_t {
    port_out,    // port, value
    port_in,     // port, value (the value the read returned)
    interrupt,   // number: an IRQ delivered through its vector (8 for IRQ 0)
    eoi,         // end-of-interrupt command reached the interrupt controller
    service,     // number, regs as the caller passed them
    bios_tick,   // the BIOS clock handler ran
};
struct TraceEvent {
    TraceKind kind;
    uint16_t port = 0;
    uint8_t value = 0;
    uint8_t number = 0;
    PcRegisters regs{};
};
// Starts (clearing what was recorded) or stops recording.
void machine_trace_enable(bool on);
// Everything recorded since the last take; recording goes on.
std::vector<TraceEvent> machine_trace_take();

// --- state that tests read ---------------------------------------------------------------------------
uint64_t machine_bios_ticks();          // runs of the BIOS clock handler since reset
uint64_t machine_eoi_count();           // EOI commands since reset
uint64_t machine_interrupts_delivered(); // IRQ 0 deliveries since reset
InterruptHandler machine_int8_vector();
InterruptHandler machine_bios_clock_handler();  // the handler in place at power-on
bool machine_timer_hooked();            // INT 8 is not the BIOS's handler
uint32_t machine_pit0_count();          // channel 0 reload value as last loaded (1..65536)
uint8_t machine_pit0_mode();            // channel 0 counting mode (0, 2, 3, ...)
uint8_t machine_dac_entry(int index, int component);
void machine_dac_copy(uint8_t* out);    // the DAC's 768 bytes (low 6 bits)
size_t machine_keys_waiting();
bool machine_keys_full();               // a character pushed now would be lost
InterruptHandler machine_int9_vector();
InterruptHandler machine_bios_keyboard_handler();  // the handler on INT 9 at power-on
bool machine_key_held(uint8_t key);     // a source holds the key down (machine_key_press)
uint64_t machine_irq1_delivered();      // IRQ 1 deliveries since reset
uint64_t machine_card_interrupts();     // IRQ 7s the sound card raised since reset

// --- settings for tests ------------------------------------------------------------------------------
void machine_display_code_set(uint8_t code);     // BL answer of INT 10h 1A00h (power-on 08h)
// DPMI 0600h succeeds for the next `successes` requests, then fails; -1 (power-on) always succeeds.
void machine_dpmi_lock_successes_set(int successes);
// A scripted pointer: the driver exists and, inside the handler-install request, calls the new handler
// once with BX = 0, CX = x, DX = y (driver coordinates).
void machine_mouse_report_on_install(int x, int y);
// Whether the sound card is there (power-on: yes). Without it its ports read FFh and take nothing.
void machine_card_attach(bool present);

// Virtual clock: the PIT clocks that each displayed frame lasts, in turn; after the last one the last
// repeats. Empty (power-on): every frame lasts 17045 clocks, a 70 Hz frame.
void machine_virtual_frame_clocks_set(const std::vector<uint32_t>& clocks);

// --- driving the machine -----------------------------------------------------------------------------
// Raises IRQ 0 on the calling thread: the INT 8 vector runs with interrupts disabled, as the PIT
// would run it. Virtual clock; in real clock the PIT thread does this by itself.
void machine_irq0_raise();

// Hooks of the headless front end (virtual clock), called on the program thread.
struct MachineHeadlessHooks {
    // Inside every key-waiting test (INT 21h 0Bh), before it answers.
    void (*key_test)(void* context) = nullptr;
    void* context = nullptr;
};
void machine_headless_hooks_set(const MachineHeadlessHooks& hooks);
