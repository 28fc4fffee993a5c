// Shared between the machine's own sources; not for the hardware layer or front ends.
#pragma once
#include <cstdint>

#include "machine/machine.h"

void machine_trace_record(const TraceEvent& event);
bool machine_trace_on();
// Changes with every machine_reset, so that waits inside the machine can give up.
uint64_t machine_reset_generation();
// IRQ 0 through the INT 8 vector, with interrupts disabled, on the calling thread.
void machine_irq0_deliver();
// While it lives, the calling thread runs an interrupt handler: interrupts disabled, and the display
// is not handed over from here.
class InterruptContext {
public:
    InterruptContext();
    ~InterruptContext();
    InterruptContext(const InterruptContext&) = delete;
    InterruptContext& operator=(const InterruptContext&) = delete;

private:
    bool saved_;
};
void machine_int8_set(InterruptHandler handler);
// INT 10h 00h: the mode number with bit 7 (keep display memory) as the BIOS takes it.
void machine_set_video_mode(uint8_t mode);
// Copies display memory and the DAC for the front end when it has taken the last copy or a frame was
// displayed since (always when forced). Only on the program's side; does nothing in a handler.
void machine_handover(bool force);
void machine_dac_copy(uint8_t* out);
// services.cpp
void machine_services_reset();
void machine_keyboard_wake();
bool machine_keyboard_unseen();  // see machine_window_unseen
void machine_retrace_start();    // machine_retrace_begin without waking the key test
// Runs a mouse event's handler call that waited for the interrupt flag, if the flag can be had now.
void machine_mouse_pending_deliver();
// Takes the interrupt flag if no other thread holds it; true when taken (interrupts_enable gives it back).
bool interrupts_try_disable();
