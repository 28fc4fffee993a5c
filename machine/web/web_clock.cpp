// The browser's clock driver. Everything runs on the page's one thread: the program sleeps (Asyncify)
// only inside this driver, and the page's calls into the machine (a key, the mouse, an animation frame)
// come while it sleeps, never while it holds a lock.
#include "machine/web/web_clock.h"

#include <algorithm>
#include <chrono>

#include "machine/retrace_timing.h"
#include "machine/timing.h"
#include "machine/web/web_page.h"

namespace {

using Clock = std::chrono::steady_clock;  // performance.now() in the page
using std::chrono::nanoseconds;

struct BrowserClock {
    RetraceTiming retrace;
    RetracePoll poll;               // the last read of port 0x3DA, to tell a polling loop from a single read
    bool delivering = false;
};
BrowserClock g_clock;

double ms_until(MachineTime when) {
    return std::chrono::duration<double, std::milli>(when - Clock::now()).count();
}

bool retrace_state(MachineTime now) { return retrace_timing_set(g_clock.retrace, now); }

uint64_t pit_clocks();

// The timer's and the sound card's interrupts that have come due and the keyboard's bytes that came in
// while the program slept, unless the program holds the flag (then at its sti).
void machine_call() {
    if (g_clock.delivering || machine_interrupts_held()) return;
    g_clock.delivering = true;
    MachineTime next;
    while (machine_pit0_take_due(Clock::now(), &next)) machine_irq0_deliver();
    machine_card_deliver_due(pit_clocks());
    machine_keyboard_deliver();
    g_clock.delivering = false;
}

uint8_t status_read(bool* frame_started) {
    *frame_started = false;
    MachineTime now = Clock::now();
    bool state = retrace_state(now);
    if (retrace_poll_waits(g_clock.poll, now, state)) {
        const uint64_t generation = machine_reset_generation();
        while (state == g_clock.poll.last && generation == machine_reset_generation()) {
            if (state) {
                web_page_sleep(std::max(0.0, ms_until(retrace_timing_blank_end(g_clock.retrace))));
                state = retrace_state(Clock::now());
            } else {
                const uint64_t serial = g_clock.retrace.serial;
                web_page_frame_wait();
                // A frame began while we slept: a poller on the real port would have seen the bit set,
                // however late this read comes.
                state = g_clock.retrace.serial != serial;
            }
            machine_call();
        }
    }
    retrace_poll_seen(g_clock.poll, state, Clock::now());
    return state ? 0x08 : 0x00;
}

void retrace_begin() {
    retrace_timing_begin(g_clock.retrace, Clock::now());
    machine_frame_displayed();
}

uint64_t pit_clocks() {
    const int64_t ns = std::chrono::duration_cast<nanoseconds>(Clock::now().time_since_epoch()).count();
    return static_cast<uint64_t>(static_cast<__int128>(ns) * timing::PIT_HZ / 1000000000);
}

void pit0_changed() {}  // the deadline is read at every machine call

void key_test_idle() {
    // As briefly as the browser allows (a few milliseconds): a program that waits for the retrace after
    // its key test must not sleep past the animation frame's start, and one paced by the timer finds its
    // tick within that time. The page's keys, mouse and animation frames come in meanwhile.
    web_page_yield();
    machine_call();
}

void start() { g_clock = BrowserClock{}; }
void stop() {}

const ClockDriver g_driver{
    &stop, &start, &status_read, &pit_clocks, &pit0_changed, nullptr, &key_test_idle, true,
    &retrace_begin, &machine_call, &key_test_idle, true,
};

}  // namespace

const ClockDriver& clock_browser() { return g_driver; }
