// The machine record, its power-on state and machine_reset: every unit back to power-on, under the clock
// driver that the front end chose.
#include <atomic>

#include "machine/machine_record.h"
#include "machine/units.h"

Machine g_machine;

namespace {

std::atomic<const ClockDriver*> g_driver{nullptr};
std::atomic<uint64_t> g_generation{0};

// Power-on: the machine exists before anyone resets it, so programs and tests that never call
// machine_reset still find text mode, the BIOS clock on INT 8 and the default palette. Here, after
// g_machine, so that the record is built before its units are set.
struct PowerOn {
    PowerOn() {
        g_driver.store(&clock_virtual());
        ports_reset();
        pit_reset();
    }
    // Before the record and the units' objects go away under a driver's thread (the PIT's).
    ~PowerOn() { machine_driver().stop(); }
};
PowerOn g_power_on;

}  // namespace

const ClockDriver& machine_driver() { return *g_driver.load(); }

uint64_t machine_reset_generation() { return g_generation.load(); }

void machine_reset_with(const ClockDriver& driver) {
    // Wakes whoever sleeps in the machine (a retrace wait in a handler, a character read) first.
    g_generation.fetch_add(1);
    machine_driver().stop();
    keys_wake();
    events_reset();
    program_settle();
    g_driver.store(&driver);
    ports_reset();
    pit_reset();
    interrupts_reset();
    frames_reset();
    program_reset();
    trace_reset();
    keys_reset();
    controller_reset();
    pointer_reset();
    services_reset();
    audio_reset();
    speaker_reset();
    dma_reset();
    dos_memory_reset();
    card_reset();
    driver.start();
}

void machine_reset(MachineClock clock) {
    machine_reset_with(clock == MachineClock::real ? clock_real() : clock_virtual());
}

void machine_retrace_begin() {
    if (auto begin = machine_driver().retrace_begin) begin();
}

void machine_retrace_free_run(std::chrono::nanoseconds period) {
    if (auto pause = machine_driver().retrace_free_run) pause(period);
}
