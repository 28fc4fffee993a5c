// The machine's units as the other units see them: each unit's functions, by the file that defines them.
// Not for the hardware layer or front ends.
#pragma once
#include <cstdint>

#include "machine/clock.h"
#include "machine/machine.h"

// reset.cpp: the driver in charge (set by machine_reset).
const ClockDriver& machine_driver();

// interrupts.cpp
// While it lives, the calling thread runs an interrupt handler: interrupts disabled, and the display is
// not handed over from here.
class InterruptContext {
public:
    InterruptContext();
    ~InterruptContext();
    InterruptContext(const InterruptContext&) = delete;
    InterruptContext& operator=(const InterruptContext&) = delete;

private:
    bool saved_;
};
bool interrupts_in_handler();       // the calling thread runs a handler
bool interrupts_exit_in_machine_thread();  // in a handler or a cli section: std::exit would join its own thread
bool interrupts_try_disable();      // takes the flag unless another thread holds it; true when taken
void interrupts_program_ended();    // a program that ends with interrupts disabled does not keep them so
void interrupts_eoi();              // an EOI command reached the interrupt controller
void interrupts_int8_set(InterruptHandler handler);
void interrupts_int9_set(InterruptHandler handler);
InterruptHandler interrupts_int9();
void interrupts_reset();

// ports.cpp
void ports_dac_copy(uint8_t* out);
uint8_t ports_gate();                     // port 61h: bit 0 gates PIT channel 2
void ports_set_video_mode(uint8_t mode);  // INT 10h 00h: the mode with bit 7 (keep display memory)
void ports_reset();

// pit.cpp
void pit_write(uint16_t port, uint8_t value);
uint8_t pit_read(uint16_t port);
void pit_reset();

// frames.cpp
// Copies display memory and the DAC for the front end when it has taken the last copy or a frame was
// displayed since (always when forced). Only on the program's side; does nothing in a handler.
void frames_handover(bool force);
void frames_reset();

// program.cpp
bool program_thread_here();
void program_settle();  // joins a program that has ended; one still running is left to end on its own
void program_reset();

// trace.cpp
void trace_record(const TraceEvent& event);
bool trace_on();
void trace_port(TraceKind kind, uint16_t port, uint8_t value);
void trace_reset();

// keys.cpp: the keyboard buffer
bool keys_test();         // INT 21h 0Bh
uint8_t keys_read();      // INT 21h 08h
void keys_wake();         // a timer interrupt: a short wait for input ends
void keys_reset();

// key_controller.cpp: the keyboard controller
uint8_t controller_port_read();     // port 60h
// IRQ 1 for each byte the keyboard has sent, unless another thread holds the flag (it is delivered when
// that thread lets go) or this one does.
void controller_pending_deliver();
void controller_reset();

// pointer.cpp: the mouse driver
void pointer_driver(PcRegisters& regs);  // INT 33h
void pointer_pending_deliver();  // a mouse event's handler call that waited for the flag, if it can be had now
void pointer_reset();

// services.cpp
void services_reset();
