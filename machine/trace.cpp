// The trace: what went through the ports, the interrupts and the services, for tests.
#include <mutex>

#include "machine/machine_record.h"
#include "machine/units.h"

namespace {

std::mutex g_lock;

TraceState& trace() { return g_machine.trace; }

}  // namespace

// The flag is tested before the lock is taken, so with tracing off a call costs one load and never
// waits.
void trace_record(const TraceEvent& event) {
    if (!trace().on.load()) return;
    std::lock_guard<std::mutex> lock(g_lock);
    trace().events.push_back(event);
}

bool trace_on() { return trace().on.load(); }

void trace_port(TraceKind kind, uint16_t port, uint8_t value) {
    if (!trace().on.load()) return;
    TraceEvent e{kind};
    e.port = port;
    e.value = value;
    trace_record(e);
}

void trace_reset() {
    std::lock_guard<std::mutex> lock(g_lock);
    trace() = TraceState{};
}

void machine_trace_enable(bool on) {
    std::lock_guard<std::mutex> lock(g_lock);
    // Only switching on clears the list; after switching off, the recorded events stay until
    // taken.
    if (on) trace().events.clear();
    trace().on.store(on);
}

std::vector<TraceEvent> machine_trace_take() {
    std::lock_guard<std::mutex> lock(g_lock);
    std::vector<TraceEvent> out;
    // The swap empties the list under the lock, so no event is returned twice and recording can
    // continue.
    out.swap(trace().events);
    return out;
}
