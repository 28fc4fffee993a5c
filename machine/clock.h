// The machine's clock as a driver: how time passes for the PIT and the retrace, and what the waits do.
//
// The machine asks its clock driver everything that depends on how time passes, and nothing else does:
// - what a read of port 0x3DA returns (bit 3, the vertical retrace), and whether that read starts a
//   displayed frame that the driver counts by itself;
// - the time in PIT clocks, from which channel 2's count is read;
// - what the key-waiting test does before its hand-over and, with an empty buffer, after it;
// - whether a character read waits for a key;
// - how timer interrupts are delivered: from a thread of the driver's own, or at the program's machine
//   calls, or by the front end itself (machine_irq0_raise).
// Two drivers come with the machine: `real` (a PIT thread against absolute deadlines, the retrace
// following the front end's presented frames) and `virtual` (nothing on another thread; each retrace
// wait is one displayed frame; the headless front end delivers the interrupts). A front end with a clock
// of its own (one thread paced by a host's time, say) fills in a ClockDriver in a file of its own and
// passes it to machine_reset_with. See docs/architecture.md.
#pragma once
#include <chrono>
#include <cstdint>

#include "machine/frontend.h"

struct ClockDriver {
    // At machine_reset: stop first (wakes whoever sleeps in the driver, ends its threads), then, once every
    // unit of the machine is at power-on, start (clears the driver's own state, starts its threads).
    void (*stop)();
    void (*start)();
    // Port 0x3DA. Sets *frame_started when this read starts a displayed frame the driver counts itself
    // (the machine then hands the frame over unconditionally). May sleep or yield to the host.
    uint8_t (*status_read)(bool* frame_started);
    // The driver's time in PIT clocks (1 193 182 a second); channel 2 counts down by it.
    uint64_t (*pit_clocks)();
    // Channel 0 was given a new command or count, or the sound card a new deadline
    // (machine_card_deliver_due): a thread that waits for a deadline looks again.
    void (*pit0_changed)();
    // The key-waiting test (INT 21h 0Bh): key_test_begin before the hand-over, key_test_idle after it
    // (it may sleep until the machine's next event, or yield to the host). Either may be null.
    void (*key_test_begin)();
    void (*key_test_idle)();
    // A character read (INT 21h 08h) of an empty buffer waits for a key (or a reset) when true, and
    // answers 0 at once when false (nothing else could push one meanwhile).
    bool key_read_waits;
    // machine_retrace_begin, the front end's "a displayed frame starts now". May be null.
    void (*retrace_begin)();
    // At each of the program's machine calls (port in/out, interrupt services) and at each sti that lets
    // the flag go: a single-threaded driver delivers the timer interrupts that have come due here, unless
    // machine_interrupts_held(). A delivery's own sti comes back here: guard against re-entry. May be null.
    void (*machine_call)();
    // With key_read_waits: a driver with one thread waits for a key by calling this, with no lock held,
    // until one is there (it yields to the host, whose input comes in meanwhile); null: the read sleeps
    // until another thread pushes one.
    void (*key_read_idle)() = nullptr;
    // True for a driver whose machine_call delivers the keyboard's bytes (machine_keyboard_deliver): a key
    // press then only queues them, so that no handler runs inside the host's own event callbacks. Else
    // a press is delivered at once, on the caller's thread, unless the flag is held.
    bool keys_at_machine_call = false;
    // machine_retrace_free_run: the frames go on by themselves until the next retrace_begin. May be null.
    void (*retrace_free_run)(std::chrono::nanoseconds period) = nullptr;
};

const ClockDriver& clock_real();
const ClockDriver& clock_virtual();

// machine_reset with a driver of the front end's own.
void machine_reset_with(const ClockDriver& driver);

// --- what a driver may use --------------------------------------------------------------------------------
using MachineTime = std::chrono::steady_clock::time_point;

// IRQ 0 through the INT 8 vector, with interrupts disabled, on the calling thread.
void machine_irq0_deliver();
// True when the calling thread holds the interrupt flag (a cli section or a handler): no interrupt may be
// delivered on it now.
bool machine_interrupts_held();
// Channel 0 at `now`: true when an interrupt has come due (it is counted as delivered, so call
// machine_irq0_deliver once for each true); false when none is due, with *next set to the next deadline,
// or to MachineTime::max() while the channel does not count.
bool machine_pit0_take_due(MachineTime now, MachineTime* next);
// IRQ 1 for the bytes the keyboard has sent, unless the calling thread holds the flag. A driver with
// keys_at_machine_call calls it in its machine_call.
void machine_keyboard_deliver();
// The sound card's block starts and ends that have come due by `now` (the driver's PIT clocks), in order:
// each fetches the card's next block and, at a block's end, raises IRQ 7 through vector 0Fh, with
// interrupts disabled, on the calling thread; call it only where machine_interrupts_held() is false.
// Returns when the next one comes due, in PIT clocks (UINT64_MAX: none). The driver hears of a new one
// through pit0_changed.
uint64_t machine_card_deliver_due(uint64_t now);
// A displayed frame starts (for the hand-over's rule).
void machine_frame_displayed();
// Grows with every machine_reset, so that waits inside a driver can give up.
uint64_t machine_reset_generation();
