// Helpers for reading the machine's trace in the machine and hardware-layer tests.
#pragma once
#include <cstdint>
#include <utility>
#include <vector>

#include "machine/machine.h"

// The port writes of a trace, as (port, value) pairs, in order.
inline std::vector<std::pair<uint16_t, uint8_t>> port_writes(const std::vector<TraceEvent>& trace) {
    std::vector<std::pair<uint16_t, uint8_t>> out;
    for (const TraceEvent& e : trace)
        if (e.kind == TraceKind::port_out) out.emplace_back(e.port, e.value);
    return out;
}

// The service requests of one interrupt number, in order.
inline std::vector<PcRegisters> services(const std::vector<TraceEvent>& trace, uint8_t number) {
    std::vector<PcRegisters> out;
    for (const TraceEvent& e : trace)
        if (e.kind == TraceKind::service && e.number == number) out.push_back(e.regs);
    return out;
}

inline size_t count_kind(const std::vector<TraceEvent>& trace, TraceKind kind) {
    size_t n = 0;
    for (const TraceEvent& e : trace) n += e.kind == kind;
    return n;
}
