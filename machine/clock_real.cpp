// The real clock: PIT channel 0 and the sound card's block ends fire from a thread of its own against
// absolute deadlines; port 0x3DA's retrace bit follows the frames the front end presents
// (machine_retrace_begin); the key-waiting test and a polling read of the retrace bit sleep until the next
// thing the program could see (events.cpp); a character read waits for a key.
#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "machine/retrace_timing.h"
#include "machine/thread_name.h"
#include "machine/timing.h"
#include "machine/units.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::nanoseconds;

struct RealClock {
    std::mutex lock;
    std::condition_variable pit_wake;  // channel 0 changes, stop: retraces never wake the PIT thread
    RetraceTiming retrace;
    uint64_t pit_changes = 0;
    bool stop = false;
    std::thread pit_thread;

    void pit_stop() {
        if (!pit_thread.joinable()) return;
        {
            std::lock_guard<std::mutex> guard(lock);
            stop = true;
            pit_wake.notify_all();
        }
        pit_thread.join();
        stop = false;
    }
};
// Never destroyed: the machine's power-on record stops the thread at the process's end (reset.cpp), and
// the thread must find its lock and its record until then.
RealClock& g_real = *new RealClock;

// --- the retrace bit (machine/retrace_timing.h) -------------------------------------------------------
// A read that finds what the previous read of this thread found a moment ago sleeps until the bit
// changes. Any other event ends that sleep too (the loop may also be watching a timer's flag or the
// keyboard), and the read then answers the bit as it is.
thread_local RetracePoll t_poll;

bool retrace_state(Clock::time_point now) {  // caller holds g_real.lock
    return retrace_timing_set(g_real.retrace, now);
}

uint8_t status_read(bool* frame_started) {
    *frame_started = false;
    std::unique_lock<std::mutex> lock(g_real.lock);
    Clock::time_point now = Clock::now();
    bool state = retrace_state(now);
    if (retrace_poll_waits(t_poll, now, state)) {
        uint64_t generation = machine_reset_generation();
        while (state == t_poll.last && generation == machine_reset_generation()) {
            const uint64_t serial = g_real.retrace.serial;
            // Set: until the blanking time ends. Clear: until a retrace starts (the event), looking again
            // now and then in case the front end stopped presenting.
            const Clock::time_point until =
                state ? retrace_timing_blank_end(g_real.retrace) : Clock::now() + timing::RETRACE_SLEEP_MAX;
            lock.unlock();
            const bool event = events_wait_until(until, true);
            lock.lock();
            // A retrace began while we slept: a poller on the real port would have seen the bit set, so
            // report it even if this thread woke after the blanking time.
            state = state ? retrace_state(Clock::now()) : g_real.retrace.serial != serial;
            if (event) break;  // whatever came, the program may look at it now
        }
    }
    retrace_poll_seen(t_poll, state, Clock::now());
    return state ? 0x08 : 0x00;
}

void retrace_begin() {
    {
        std::lock_guard<std::mutex> guard(g_real.lock);
        retrace_timing_begin(g_real.retrace, Clock::now());
        machine_frame_displayed();
    }
    events_signal(MachineEvent::retrace);
}

// --- the PIT thread ------------------------------------------------------------------------------------
uint64_t pit_clocks();

// The first steady time at which pit_clocks() reaches `clocks`.
Clock::time_point card_deadline(uint64_t clocks) {
    if (clocks == UINT64_MAX) return Clock::time_point::max();
    __int128 ns = (static_cast<__int128>(clocks) * 1000000000 + timing::PIT_HZ - 1) / timing::PIT_HZ;
    return Clock::time_point(nanoseconds(static_cast<int64_t>(ns)));
}

void pit_thread_main() {
    // A timer chip does not wait for the scheduler: on a busy host an ordinary thread wakes milliseconds
    // late. The lowest real-time priority keeps the interrupts near their deadlines where the host
    // allows it (the handler only sleeps or runs briefly); where it does not, the thread runs as it is.
    sched_param param{};
    param.sched_priority = 1;
    pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
    std::unique_lock<std::mutex> lock(g_real.lock);
    while (!g_real.stop) {
        uint64_t seen = g_real.pit_changes;
        lock.unlock();
        Clock::time_point next;
        bool due = machine_pit0_take_due(Clock::now(), &next);
        if (due) machine_irq0_deliver();
        next = std::min(next, card_deadline(machine_card_deliver_due(pit_clocks())));
        lock.lock();
        if (due) continue;
        // Until the deadline, or until channel 0 changes (then look again).
        auto changed = [&] { return g_real.stop || g_real.pit_changes != seen; };
        if (next == Clock::time_point::max())
            g_real.pit_wake.wait(lock, changed);
        else
            g_real.pit_wake.wait_until(lock, next, changed);
    }
}

void pit0_changed() {
    std::lock_guard<std::mutex> guard(g_real.lock);
    ++g_real.pit_changes;
    g_real.pit_wake.notify_all();
}

uint64_t pit_clocks() {
    int64_t ns = std::chrono::duration_cast<nanoseconds>(Clock::now().time_since_epoch()).count();
    return static_cast<uint64_t>(static_cast<__int128>(ns) * timing::PIT_HZ / 1000000000);
}

// The key-waiting test. Called once now and then, it answers at once, as DOS did. Called again and again
// (a program that polls for keys between timer ticks), it sleeps until the next thing the program could
// see: an interrupt, a key or mouse event, a reset (events.cpp), and, when the program watches the
// retrace bit (it read port 0x3DA lately), the bit's next change: the end of the blanking time under
// way, else the next retrace start. A retrace the program does not watch wakes nothing.
thread_local bool t_key_valid = false;
thread_local Clock::time_point t_key_time{};

void key_test_idle() {
    const Clock::time_point now = Clock::now();
    const bool polling = t_key_valid && now - t_key_time < timing::KEY_TEST_POLL_WINDOW;
    if (polling && machine_keys_waiting() == 0) {
        const bool watched = t_poll.valid && now - t_poll.time < timing::RETRACE_WATCHED;
        Clock::time_point until = now + timing::KEY_TEST_SLEEP_MAX;
        if (watched) {
            std::lock_guard<std::mutex> guard(g_real.lock);
            if (retrace_state(now)) until = retrace_timing_blank_end(g_real.retrace);
        }
        events_wait_until(until, watched);
    }
    t_key_valid = true;
    t_key_time = Clock::now();
}

void start() {
    {
        std::lock_guard<std::mutex> guard(g_real.lock);
        g_real.retrace = RetraceTiming{};
        g_real.pit_changes = 0;
    }
    t_poll.valid = false;
    t_key_valid = false;
    g_real.pit_thread = std::thread(pit_thread_main);
    thread_name_set(g_real.pit_thread, "pit");
}

void stop() {
    // A retrace wait gives up on the reset's new generation, woken by the reset's event.
    events_signal(MachineEvent::reset);
    g_real.pit_stop();
}

const ClockDriver g_driver{
    &stop, &start, &status_read, &pit_clocks, &pit0_changed, nullptr, &key_test_idle, true,
    &retrace_begin, nullptr,
};

}  // namespace

const ClockDriver& clock_real() { return g_driver; }
