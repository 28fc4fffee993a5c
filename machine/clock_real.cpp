// The real clock: PIT channel 0 and the sound card's block ends fire from a thread of its own against
// absolute deadlines; port 0x3DA's retrace bit follows the frames the front end presents
// (machine_retrace_begin), or goes on by itself while the front end shows nothing; the key-waiting test,
// a polling read of the retrace bit and a character read sleep until the next thing the program could
// see (events.cpp), and take the interrupts that come due meanwhile on the program's own thread.
#include <pthread.h>
#include <sched.h>

#if defined(__linux__)
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <unistd.h>
#endif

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

// The PIT thread sleeps until its alarm or a kick. On Linux the alarm is a timer descriptor, which another
// thread can move without waking the sleeper: that is what lets a waiting program thread take the
// interrupts itself while the PIT thread sleeps on (idle_wait). Elsewhere moving it does nothing until
// the sleeper wakes at the old time, finds nothing due and sleeps again.
struct PitAlarm {
    Clock::time_point at = Clock::time_point::max();
#if defined(__linux__)
    int timer = -1;  // a descriptor that could not be had (none left) is stood in for by poll's timeout
    int kick = -1;
#else
    std::condition_variable wake;
    bool kicked = false;
#endif
};

struct RealClock {
    std::mutex lock;
    PitAlarm alarm;
    RetraceTiming retrace;
    uint64_t pit_changes = 0;
    bool stop = false;
    // A thread waiting inside the machine takes the interrupts due by `taking_next` itself (idle_wait).
    bool taking = false;
    Clock::time_point taking_next = Clock::time_point::max();
    std::thread pit_thread;
};
// Never destroyed: the machine's power-on record stops the thread at the process's end (reset.cpp), and
// the thread must find its lock and its record until then.
RealClock& g_real = *new RealClock;

// --- the alarm (caller holds g_real.lock) ------------------------------------------------------------
#if defined(__linux__)
void alarm_open() {
    PitAlarm& a = g_real.alarm;
    if (a.timer < 0) a.timer = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
    if (a.kick < 0) a.kick = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

void alarm_set(Clock::time_point at) {
    g_real.alarm.at = at;
    if (g_real.alarm.timer < 0) return;
    itimerspec when{};
    if (at != Clock::time_point::max()) {  // steady_clock is CLOCK_MONOTONIC here
        const int64_t ns = std::max<int64_t>(1, std::chrono::duration_cast<nanoseconds>(at.time_since_epoch()).count());
        when.it_value.tv_sec = static_cast<time_t>(ns / 1000000000);
        when.it_value.tv_nsec = static_cast<long>(ns % 1000000000);
    }
    timerfd_settime(g_real.alarm.timer, TFD_TIMER_ABSTIME, &when, nullptr);  // a new time also clears a ring
}

void alarm_kick() {
    const uint64_t one = 1;
    if (g_real.alarm.kick >= 0) [[maybe_unused]] ssize_t n = write(g_real.alarm.kick, &one, sizeof one);
}

// Without its descriptors the thread looks again at least every 10 ms.
constexpr int ALARM_FALLBACK_MS = 10;

void alarm_wait(std::unique_lock<std::mutex>& lock) {
    const PitAlarm& a = g_real.alarm;
    pollfd fds[2] = {{a.timer, POLLIN, 0}, {a.kick, POLLIN, 0}};  // poll skips a descriptor of -1
    int timeout = -1;
    if (a.timer < 0 && a.at != Clock::time_point::max())
        timeout = static_cast<int>(std::clamp<int64_t>(
            std::chrono::ceil<std::chrono::milliseconds>(a.at - Clock::now()).count(), 0, ALARM_FALLBACK_MS));
    if (a.kick < 0) timeout = timeout < 0 ? ALARM_FALLBACK_MS : std::min(timeout, ALARM_FALLBACK_MS);
    lock.unlock();
    if (poll(fds, 2, timeout) > 0) {
        uint64_t count;
        for (const pollfd& f : fds)
            if (f.revents & POLLIN) [[maybe_unused]] ssize_t n = read(f.fd, &count, sizeof count);
    }
    lock.lock();
}
#else
void alarm_open() {}
void alarm_set(Clock::time_point at) { g_real.alarm.at = at; }
void alarm_kick() {
    g_real.alarm.kicked = true;
    g_real.alarm.wake.notify_all();
}
void alarm_wait(std::unique_lock<std::mutex>& lock) {
    PitAlarm& a = g_real.alarm;
    if (a.at == Clock::time_point::max())
        a.wake.wait(lock, [&] { return a.kicked; });
    else
        a.wake.wait_until(lock, a.at, [&] { return a.kicked; });
    a.kicked = false;
}
#endif

// --- interrupts ---------------------------------------------------------------------------------------
uint64_t pit_clocks();

// The first steady time at which pit_clocks() reaches `clocks`.
Clock::time_point card_deadline(uint64_t clocks) {
    if (clocks == UINT64_MAX) return Clock::time_point::max();
    __int128 ns = (static_cast<__int128>(clocks) * 1000000000 + timing::PIT_HZ - 1) / timing::PIT_HZ;
    return Clock::time_point(nanoseconds(static_cast<int64_t>(ns)));
}

// Delivers, on the calling thread, channel 0's interrupt if it has come due and the card's block ends
// that have; *next is when the next one comes due. True when channel 0's was delivered.
bool deliver_due(Clock::time_point* next) {
    const bool due = machine_pit0_take_due(Clock::now(), next);
    if (due) machine_irq0_deliver();
    *next = std::min(*next, card_deadline(machine_card_deliver_due(pit_clocks())));
    return due;
}

// The PIT thread delivers the interrupts that come due while the program is busy. While the program
// thread waits inside the machine it takes them itself, and this thread's alarm stands a little later
// (timing::IDLE_TAKE_GRACE), so it sleeps through them.
void pit_thread_main() {
    // A timer chip does not wait for the scheduler: on a busy host an ordinary thread wakes milliseconds
    // late. The lowest real-time priority keeps the interrupts near their deadlines where the host
    // allows it (the handler only sleeps or runs briefly); where it does not, the thread runs as it is.
    sched_param param{};
    param.sched_priority = 1;
    pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
    std::unique_lock<std::mutex> lock(g_real.lock);
    while (!g_real.stop) {
        const uint64_t seen = g_real.pit_changes;
        lock.unlock();
        Clock::time_point next;
        const bool due = deliver_due(&next);
        lock.lock();
        if (due || g_real.pit_changes != seen) continue;  // look again: more may be due, or a new count
        const bool covered = g_real.taking && g_real.taking_next <= next && next != Clock::time_point::max();
        alarm_set(covered ? next + timing::IDLE_TAKE_GRACE : next);
        alarm_wait(lock);
    }
}

void pit0_changed() {
    std::lock_guard<std::mutex> guard(g_real.lock);
    ++g_real.pit_changes;
    alarm_kick();
}

uint64_t pit_clocks() {
    int64_t ns = std::chrono::duration_cast<nanoseconds>(Clock::now().time_since_epoch()).count();
    return static_cast<uint64_t>(static_cast<__int128>(ns) * timing::PIT_HZ / 1000000000);
}

// A thread waiting inside the machine (the key-waiting test, a retrace wait, a character read): as a
// halted processor takes its interrupts, it takes those that come due meanwhile, on its own thread, and
// returns after them, since the handler may have changed what the program waits for. Until `until` or
// the next event (events.cpp); true when an event or an interrupt ended it. One thread at a time takes
// them; with interrupts held, or inside a handler, the PIT thread delivers them as before.
bool idle_wait(Clock::time_point until, bool retrace) {
    if (machine_interrupts_held() || interrupts_in_handler()) return events_wait_until(until, retrace);
    {
        std::lock_guard<std::mutex> guard(g_real.lock);
        if (g_real.taking) return events_wait_until(until, retrace);
        g_real.taking = true;
    }
    // On every way out (a handler may end the program by unwinding through here), the PIT thread gets
    // its alarm back at the next deadline: the program is busy from now on.
    struct HandBack {
        ~HandBack() {
            std::lock_guard<std::mutex> guard(g_real.lock);
            g_real.taking = false;
            alarm_set(g_real.taking_next);
        }
    } hand_back;
    for (;;) {
        Clock::time_point next;
        const bool delivered = deliver_due(&next);
        {
            std::lock_guard<std::mutex> guard(g_real.lock);
            g_real.taking_next = next;
            if (!delivered && next != Clock::time_point::max()) alarm_set(next + timing::IDLE_TAKE_GRACE);
        }
        if (delivered) {
            events_seen();  // its own interrupt: the program looks at everything now
            return true;
        }
        if (events_wait_until(std::min(until, next), retrace)) return true;
        if (Clock::now() >= until) return false;
    }
}

// --- the retrace bit (machine/retrace_timing.h) -------------------------------------------------------
// A read that finds what the previous read of this thread found a moment ago sleeps until the bit
// changes. Any other event ends that sleep too (the loop may also be watching a timer's flag or the
// keyboard), and the read then answers the bit as it is.
thread_local RetracePoll t_poll;

bool retrace_state(Clock::time_point now) {  // caller holds g_real.lock
    return retrace_timing_set(g_real.retrace, now);
}

// A read that waits for the next retrace start sleeps past that frame's blanking time and then reports
// the bit set once (as a poller that looked a moment late would have seen it) and clear at the next read:
// one wake-up a frame instead of two (the start, then the blank's end). The start is the one expected a
// period after the last; a start that has not come by then is waited for as an event.
Clock::time_point retrace_expected_seen(const RetraceTiming& r, Clock::time_point now) {
    return retrace_timing_next(r, now) + r.vblank + r.period / timing::RETRACE_LATE_DIVISOR;
}

uint8_t status_read(bool* frame_started) {
    *frame_started = false;
    std::unique_lock<std::mutex> lock(g_real.lock);
    Clock::time_point now = Clock::now();
    bool state = retrace_state(now);
    if (retrace_poll_waits(t_poll, now, state)) {
        uint64_t generation = machine_reset_generation();
        bool expected = !state;  // first sleep through the expected start, unwoken by it
        while (state == t_poll.last && generation == machine_reset_generation()) {
            const uint64_t serial = g_real.retrace.serial;
            // Set: until the blanking time ends. Clear: past the expected start's blank, then until a start
            // (the event, or the free-running beat's next), looking again now and then in case the front
            // end stopped presenting.
            Clock::time_point until;
            bool watch = true;
            if (state) {
                until = retrace_timing_blank_end(g_real.retrace);
            } else if (expected) {
                until = retrace_expected_seen(g_real.retrace, Clock::now());
                watch = false;
            } else {
                until = g_real.retrace.free ? retrace_timing_next(g_real.retrace, Clock::now())
                                            : Clock::now() + timing::RETRACE_SLEEP_MAX;
            }
            expected = false;
            lock.unlock();
            const bool event = idle_wait(until, watch);
            lock.lock();
            // A retrace began while we slept: a poller on the real port would have seen the bit set, so
            // report it even if this thread woke after the blanking time.
            now = Clock::now();
            const bool set = retrace_state(now);  // also counts a free-running beat's starts
            state = state ? set : g_real.retrace.serial != serial;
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

void retrace_free_run(nanoseconds period) {
    std::lock_guard<std::mutex> guard(g_real.lock);
    retrace_timing_free_run(g_real.retrace, Clock::now(), period);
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
            if (retrace_state(now))
                until = retrace_timing_blank_end(g_real.retrace);
            else if (g_real.retrace.free)  // no event will say when the next one starts
                until = std::min(until, retrace_timing_next(g_real.retrace, now));
        }
        idle_wait(until, watched);
    }
    t_key_valid = true;
    t_key_time = Clock::now();
}

// A character read of an empty buffer: the caller looks again after each wake-up.
void key_read_idle() { idle_wait(Clock::now() + timing::KEY_TEST_SLEEP_MAX, false); }

void start() {
    {
        std::lock_guard<std::mutex> guard(g_real.lock);
        alarm_open();
        g_real.retrace = RetraceTiming{};
        g_real.pit_changes = 0;
        g_real.taking = false;
        g_real.taking_next = Clock::time_point::max();
    }
    t_poll.valid = false;
    t_key_valid = false;
    g_real.pit_thread = std::thread(pit_thread_main);
    thread_name_set(g_real.pit_thread, "pit");
}

void stop() {
    // A retrace wait gives up on the reset's new generation, woken by the reset's event.
    events_signal(MachineEvent::reset);
    if (!g_real.pit_thread.joinable()) return;
    {
        std::lock_guard<std::mutex> guard(g_real.lock);
        g_real.stop = true;
        alarm_kick();
    }
    g_real.pit_thread.join();
    std::lock_guard<std::mutex> guard(g_real.lock);
    g_real.stop = false;
}

const ClockDriver g_driver{
    &stop, &start, &status_read, &pit_clocks, &pit0_changed, nullptr, &key_test_idle, true,
    &retrace_begin, nullptr, &key_read_idle, false, &retrace_free_run,
};

}  // namespace

const ClockDriver& clock_real() { return g_driver; }
