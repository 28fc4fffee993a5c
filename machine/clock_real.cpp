// The real clock: PIT channel 0 fires from a thread of its own against absolute deadlines; port 0x3DA's
// retrace bit follows the frames the front end presents (machine_retrace_begin); the key-waiting test and
// a polling read of the retrace bit sleep until the next thing the program could see (events.cpp); a
// character read waits for a key.
#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "machine/thread_name.h"
#include "machine/units.h"
#include "machine/timing.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::nanoseconds;

struct Retrace {
    bool ever = false;
    Clock::time_point begin{};
    nanoseconds vblank = timing::VBLANK_MAX;
    nanoseconds period = timing::REFRESH_PERIOD_DEFAULT;  // between the last two starts, when plausible
    uint64_t serial = 0;
};

struct RealClock {
    std::mutex lock;
    std::condition_variable pit_wake;  // channel 0 changes, stop: retraces never wake the PIT thread
    Retrace retrace;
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

// --- the retrace bit -----------------------------------------------------------------------------------
// A polling loop reads port 0x3DA again and again; a read that finds what the previous read of this
// thread found a moment ago sleeps until the bit changes, so waiting costs no processor time. Any other
// event ends that sleep too (the loop may also be watching a timer's flag or the keyboard), and the read
// then answers the bit as it is.
thread_local bool t_last_valid = false;
thread_local bool t_last = false;
thread_local Clock::time_point t_last_time{};

bool retrace_state(Clock::time_point now) {  // caller holds g_real.lock
    return g_real.retrace.ever && now < g_real.retrace.begin + g_real.retrace.vblank;
}

uint8_t status_read(bool* frame_started) {
    *frame_started = false;
    std::unique_lock<std::mutex> lock(g_real.lock);
    Clock::time_point now = Clock::now();
    bool state = retrace_state(now);
    bool polling = t_last_valid && now - t_last_time < timing::RETRACE_POLL_WINDOW;
    if (polling && state == t_last) {
        uint64_t generation = machine_reset_generation();
        while (state == t_last && generation == machine_reset_generation()) {
            const uint64_t serial = g_real.retrace.serial;
            // Set: until the blanking time ends. Clear: until a retrace starts (the event), looking again
            // now and then in case the front end stopped presenting.
            const Clock::time_point until =
                state ? g_real.retrace.begin + g_real.retrace.vblank : Clock::now() + timing::RETRACE_SLEEP_MAX;
            lock.unlock();
            const bool event = events_wait_until(until, true);
            lock.lock();
            // A retrace began while we slept: a poller on the real port would have seen the bit set, so
            // report it even if this thread woke after the blanking time.
            state = state ? retrace_state(Clock::now()) : g_real.retrace.serial != serial;
            if (event) break;  // whatever came, the program may look at it now
        }
    }
    t_last_valid = true;
    t_last = state;
    t_last_time = Clock::now();
    return state ? 0x08 : 0x00;
}

void retrace_begin() {
    {
        std::lock_guard<std::mutex> guard(g_real.lock);
        Retrace& r = g_real.retrace;
        Clock::time_point now = Clock::now();
        if (r.ever) {
            nanoseconds period = std::chrono::duration_cast<nanoseconds>(now - r.begin);
            if (period > timing::REFRESH_PERIOD_MIN && period < timing::REFRESH_PERIOD_MAX) {
                r.vblank = std::min<nanoseconds>(period * timing::VBLANK_PERCENT / 100, timing::VBLANK_MAX);
                r.period = period;
            }
        }
        r.ever = true;
        r.begin = now;
        ++r.serial;
        machine_frame_displayed();
    }
    events_signal(MachineEvent::retrace);
}

// --- the PIT thread ------------------------------------------------------------------------------------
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
// see: a timer interrupt, a key or mouse event, a reset (events.cpp), and, when the program watches the
// retrace bit (it read port 0x3DA lately), the bit's next change: the end of the blanking time under
// way, else the next retrace start. A retrace the program does not watch wakes nothing.
thread_local bool t_key_valid = false;
thread_local Clock::time_point t_key_time{};

void key_test_idle() {
    const Clock::time_point now = Clock::now();
    const bool polling = t_key_valid && now - t_key_time < timing::KEY_TEST_POLL_WINDOW;
    if (polling && machine_keys_waiting() == 0) {
        const bool watched = t_last_valid && now - t_last_time < timing::RETRACE_WATCHED;
        Clock::time_point until = now + timing::KEY_TEST_SLEEP_MAX;
        if (watched) {
            std::lock_guard<std::mutex> guard(g_real.lock);
            if (retrace_state(now)) until = g_real.retrace.begin + g_real.retrace.vblank;
        }
        events_wait_until(until, watched);
    }
    t_key_valid = true;
    t_key_time = Clock::now();
}

void start() {
    {
        std::lock_guard<std::mutex> guard(g_real.lock);
        g_real.retrace = Retrace{};
        g_real.pit_changes = 0;
    }
    t_last_valid = false;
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
