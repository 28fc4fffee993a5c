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
void interrupts_int0f_set(InterruptHandler handler);  // IRQ 7
InterruptHandler interrupts_int0f();
void interrupts_mask_set(uint8_t mask);  // port 21h
uint8_t interrupts_mask();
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
void frames_mode_set();  // a new video mode: a front end that waits for a new picture looks again

// program.cpp
bool program_thread_here();
void program_settle();  // joins a program that has ended; one still running is left to end on its own
void program_reset();

// trace.cpp
void trace_record(const TraceEvent& event);
bool trace_on();
void trace_port(TraceKind kind, uint16_t port, uint8_t value);
void trace_reset();

// events.cpp: the next thing a waiting program could see. Whatever changes something a program can look
// at signals its kind here, at once, from any thread, holding no machine lock but the interrupt flag: a
// delivered interrupt (after its handler ran), a key or other input from the front end, a retrace start,
// a reset. A new device's interrupt is an `interrupt`, its input from the front end an `input`.
enum class MachineEvent : uint8_t { interrupt, input, retrace, reset };
void events_signal(MachineEvent kind);
// Sleeps until the calling thread's next event or `deadline`; true when an event ended it. An event
// signalled since this thread's previous wait returned ends it at once (the thread may not have looked at
// what it changed). Retrace starts count only when `retrace` (the caller watches port 0x3DA).
bool events_wait_until(MachineTime deadline, bool retrace);
// The calling thread has looked at everything up to now (it delivered an interrupt itself and returns to
// the program): only a newer event ends its next wait.
void events_seen();
void events_reset();

// keys.cpp: the keyboard buffer
bool keys_test();         // INT 21h 0Bh
uint8_t keys_read();      // INT 21h 08h
void keys_wake();         // a reset: a character read gives up
uint64_t keys_taken();    // characters read since reset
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

// audio.cpp: the output stream. Lock order: a source's own lock, then the stream's (a leaf).
enum class AudioSource : uint8_t { speaker, card };
// A level over time: a rectangular wave that is `on` for the first `high` of every `period` PIT clocks
// from `origin` and `off` for the rest (a constant level: period 1, high 1).
struct AudioLevel {
    uint64_t origin = 0;
    uint64_t period = 1;
    uint64_t high = 1;
    int32_t on = 0;
    int32_t off = 0;
};
inline AudioLevel audio_constant(int32_t level) { return AudioLevel{0, 1, 1, level, level}; }
bool audio_open();  // a stream is kept: the sources add to it
// The source sounded `level` from where it last added up to `to` (the driver's PIT clocks).
void audio_add(AudioSource source, uint64_t to, const AudioLevel& level);
void audio_reset();

// speaker.cpp: told by pit.cpp (its lock held) and ports.cpp of every change of channel 2 and port 61h.
void speaker_command(uint8_t mode);     // a command for channel 2 that a count follows
void speaker_count(uint32_t reload);    // channel 2 loaded (1..65536)
void speaker_port61(uint8_t value);
void speaker_advance();                 // into the stream up to now
void speaker_reset();

// dma.cpp
void dma_write(uint16_t port, uint8_t value);
uint8_t dma_read(uint16_t port);
// Up to `size` bytes of the channel's transfer from memory, as the controller gives them to a device;
// fewer when the channel is masked or stops at its terminal count, none unless it is programmed to read
// memory. Bytes outside the DOS memory blocks read as 80h (silence).
size_t dma_fetch(int channel, uint8_t* out, size_t size);
void dma_reset();

// dos_memory.cpp: conventional memory and its blocks
// DPMI 0100h/0101h/0102h: false with the DOS error (8: not enough memory, 9: no such block) in *error and,
// for 8, the largest free block in *largest.
bool dos_memory_allocate(uint16_t paragraphs, uint16_t* segment, uint16_t* error, uint16_t* largest);
bool dos_memory_free(uint16_t segment, uint16_t* error);
bool dos_memory_resize(uint16_t segment, uint16_t paragraphs, uint16_t* error, uint16_t* largest);
uint8_t* dos_memory_at(uint16_t segment);  // the block's first byte as the program addresses it
// Copies memory from the physical address; bytes outside every block read as 80h.
void dos_memory_read(uint32_t address, uint8_t* out, size_t size);
void dos_memory_reset();

// sound_card.cpp
void card_write(uint16_t port, uint8_t value);
uint8_t card_read(uint16_t port);
void card_advance();  // into the stream up to now, or up to the end of the block fetched
void card_reset();
