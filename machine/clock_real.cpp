// The real clock: PIT channel 0 and the sound card's block ends fire from a thread of its own against
// absolute deadlines; port 0x3DA's
// retrace bit follows the frames the front end presents (machine_retrace_begin); the key-waiting test
// gives input a moment; a character read waits for a key.
#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "machine/retrace_timing.h"
#include "machine/timing.h"
#include "machine/units.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::nanoseconds;

struct RealClock {
    std::mutex lock;
    std::condition_variable changed;  // retrace start, stop
    std::condition_variable pit_wake;  // channel 0 changes, stop: apart, so retraces never wake the PIT thread
    RetraceTiming retrace;
    uint64_t pit_changes = 0;
    bool stop = false;
    std::atomic<bool> unseen{false};  // the window is hidden or minimised (machine_window_unseen)
    std::thread pit_thread;

    void pit_stop() {
        if (!pit_thread.joinable()) return;
        {
            std::lock_guard<std::mutex> guard(lock);
            stop = true;
            changed.notify_all();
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
// changes.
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
        uint64_t serial = g_real.retrace.serial;
        while (state == t_poll.last && generation == machine_reset_generation()) {
            if (state) {
                g_real.changed.wait_until(lock, retrace_timing_blank_end(g_real.retrace));
                state = retrace_state(Clock::now());
            } else {
                g_real.changed.wait_for(lock, timing::RETRACE_SLEEP_MAX, [&] {
                    return g_real.retrace.serial != serial || generation != machine_reset_generation();
                });
                // A retrace began while we slept: a poller on the real port would have seen the bit
                // set, so report it even if this thread woke after the blanking time.
                state = g_real.retrace.serial != serial;
            }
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
        g_real.changed.notify_all();
    }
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

// While the window is unseen the wait lasts until half a period before the next retrace start (or the
// one after, when the next is nearer than that), so a program that tests for keys and then waits for the
// retrace still catches every one, late wake-ups on a busy host included; a timer interrupt or a key
// ends it sooner.
nanoseconds unseen_key_wait(Clock::time_point now) {
    std::lock_guard<std::mutex> guard(g_real.lock);
    const RetraceTiming& r = g_real.retrace;
    if (!r.ever) return timing::KEY_TEST_WAIT_UNSEEN;
    Clock::time_point next = r.begin + r.period;
    if (next < now) next += (now - next) / r.period * r.period;  // the schedule as the window keeps it
    const nanoseconds margin = r.period / 2;
    while (next - margin <= now) next += r.period;
    return std::min<nanoseconds>(next - margin - now, timing::KEY_TEST_WAIT_UNSEEN);
}

void key_test_idle() {
    machine_key_input_wait(g_real.unseen.load() ? unseen_key_wait(Clock::now()) : timing::KEY_TEST_WAIT);
}

void start() {
    {
        std::lock_guard<std::mutex> guard(g_real.lock);
        g_real.retrace = RetraceTiming{};
        g_real.pit_changes = 0;
        g_real.unseen.store(false);
        g_real.changed.notify_all();
    }
    t_poll.valid = false;
    g_real.pit_thread = std::thread(pit_thread_main);
}

void stop() {
    {
        // Wakes a retrace wait (it gives up on the reset's new generation).
        std::lock_guard<std::mutex> guard(g_real.lock);
        g_real.changed.notify_all();
    }
    g_real.pit_stop();
}

const ClockDriver g_driver{
    &stop, &start, &status_read, &pit_clocks, &pit0_changed, nullptr, &key_test_idle, true,
    &retrace_begin, nullptr,
};

}  // namespace

const ClockDriver& clock_real() { return g_driver; }

void machine_window_unseen(bool unseen) {
    g_real.unseen.store(unseen);
    keys_wake();  // a wait under way takes the new bound at its next test
}
