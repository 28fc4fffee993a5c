// The machine's events: the moments at which something that a waiting program could see changes. Every
// source of one signals it here; the machine's waits (the key-waiting test, a polling read of port 0x3DA)
// sleep until the next one or a deadline of their own, so that waiting costs no processor time and an
// event still ends the wait at once.
#include <condition_variable>
#include <mutex>

#include "machine/machine_record.h"
#include "machine/units.h"

namespace {

std::mutex g_lock;  // a leaf: nothing else is taken while it is held
// Every event wakes the waits that watch the retrace; all but retrace starts wake the others, which a
// shared condition would wake at every retrace only to sleep again.
std::condition_variable g_any;
std::condition_variable g_not_retrace;

EventsState& events() { return g_machine.events; }

constexpr size_t kind_index(MachineEvent kind) { return static_cast<size_t>(kind); }
static_assert(kind_index(MachineEvent::reset) + 1 == EVENT_KINDS, "a count for every kind");

// What this thread had seen when its last wait here returned: the program has looked at everything since
// (its ticks, its flags, the buffer), so only a newer event ends its next wait.
thread_local uint64_t t_seen[EVENT_KINDS] = {};

// Caller holds g_lock.
bool newer(bool retrace) {
    for (size_t k = 0; k < EVENT_KINDS; ++k) {
        if (!retrace && k == kind_index(MachineEvent::retrace)) continue;
        if (events().count[k] != t_seen[k]) return true;
    }
    return false;
}

}  // namespace

void events_signal(MachineEvent kind) {
    {
        std::lock_guard<std::mutex> lock(g_lock);
        ++events().count[kind_index(kind)];
    }
    // After the lock: a waiter woken while it is still held sleeps again on the lock, a second wake-up.
    g_any.notify_all();
    if (kind != MachineEvent::retrace) g_not_retrace.notify_all();
}

bool events_wait_until(MachineTime deadline, bool retrace) {
    std::unique_lock<std::mutex> lock(g_lock);
    std::condition_variable& changed = retrace ? g_any : g_not_retrace;
    const bool event = changed.wait_until(lock, deadline, [&] { return newer(retrace); });
    for (size_t k = 0; k < EVENT_KINDS; ++k) t_seen[k] = events().count[k];
    return event;
}

void events_seen() {
    std::lock_guard<std::mutex> lock(g_lock);
    for (size_t k = 0; k < EVENT_KINDS; ++k) t_seen[k] = events().count[k];
}

void events_reset() {
    // The counts keep growing, so that no thread's record of what it has seen matches a fresh count
    // by chance; the reset itself is an event (a wait under way gives up on the new generation).
    {
        std::lock_guard<std::mutex> lock(g_lock);
        ++events().count[kind_index(MachineEvent::reset)];
    }
    g_any.notify_all();
    g_not_retrace.notify_all();
}
