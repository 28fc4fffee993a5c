// PIT channels 0 (IRQ 0's rate, delivered by the clock driver) and 2 (a counter read back through port
// 42h, gated by port 61h bit 0, whose output the speaker sounds: speaker.cpp is told of its changes).
#include <mutex>

#include "machine/machine_record.h"
#include "machine/units.h"
#include "machine/timing.h"

namespace {

using std::chrono::nanoseconds;

std::mutex g_lock;

PitState& pit() { return g_machine.pit; }

// Nanoseconds taken by n PIT clocks, exact over long runs.
int64_t pit_clocks_ns(__int128 clocks) { return static_cast<int64_t>(clocks * 1000000000 / timing::PIT_HZ); }

MachineTime pit0_deadline(const Pit0& p, uint64_t n) {
    return p.base + nanoseconds(pit_clocks_ns(static_cast<__int128>(n) * p.count));
}

// Channel 2's current count (as the counter shows it, 16 bits). Caller holds g_lock.
uint16_t pit2_current(const Pit2& p) {
    int64_t elapsed = static_cast<int64_t>(machine_driver().pit_clocks() - p.loaded);
    if ((ports_gate() & 1) == 0) elapsed = 0;  // gate low: the counter holds
    uint32_t reload = p.reload ? p.reload : 65536;
    return static_cast<uint16_t>(reload - static_cast<uint32_t>(elapsed % reload));
}

}  // namespace

void pit_write(uint16_t port, uint8_t value) {
    bool channel0_changed = false;
    {
        std::lock_guard<std::mutex> lock(g_lock);
        Pit0& p0 = pit().pit0;
        Pit2& p2 = pit().pit2;
        switch (port) {
        case 0x43: {
            int channel = value >> 6, access = (value >> 4) & 3, mode = (value >> 1) & 7;
            if (mode > 5) mode -= 4;  // modes 6 and 7 are 2 and 3
            if (channel == 0) {
                if (access == 0) break;  // latch: channel 0 is not read back here
                p0.mode = uint8_t(mode);
                p0.low_next = true;
                p0.armed = false;  // the counter waits for its new count
                channel0_changed = true;
            } else if (channel == 2) {
                // Any command to channel 2 freezes its current count for the next two reads.
                p2.latch = pit2_current(p2);
                p2.latched = true;
                p2.read_low_next = true;
                if (access != 0) {
                    p2.mode = uint8_t(mode);
                    p2.low_next = true;
                    speaker_command(p2.mode);
                }
            }
            break;
        }
        case 0x40:
            if (p0.low_next) {
                p0.low = value;
                p0.low_next = false;
            } else {
                p0.low_next = true;
                uint32_t count = uint32_t(value) << 8 | p0.low;
                p0.count = count ? count : 65536;
                p0.armed = true;
                p0.base = std::chrono::steady_clock::now();
                p0.fired = 0;
                channel0_changed = true;
            }
            break;
        case 0x42:
            if (p2.low_next) {
                p2.low = value;
                p2.low_next = false;
            } else {
                p2.low_next = true;
                uint32_t count = uint32_t(value) << 8 | p2.low;
                p2.reload = count ? count : 65536;
                p2.loaded = machine_driver().pit_clocks();
                speaker_count(p2.reload);
            }
            break;
        default:
            break;
        }
    }
    if (channel0_changed) machine_driver().pit0_changed();
}

uint8_t pit_read(uint16_t port) {
    if (port != 0x42) return 0xFF;
    std::lock_guard<std::mutex> lock(g_lock);
    Pit2& p = pit().pit2;
    uint16_t count = p.latched ? p.latch : pit2_current(p);
    uint8_t value = p.read_low_next ? uint8_t(count & 0xFF) : uint8_t(count >> 8);
    if (!p.read_low_next) p.latched = false;
    p.read_low_next = !p.read_low_next;
    return value;
}

void pit_reset() {
    std::lock_guard<std::mutex> lock(g_lock);
    pit() = PitState{};
    pit().pit0.base = std::chrono::steady_clock::now();
}

bool machine_pit0_take_due(MachineTime now, MachineTime* next) {
    std::lock_guard<std::mutex> lock(g_lock);
    Pit0& p = pit().pit0;
    if (!p.armed) {
        *next = MachineTime::max();
        return false;
    }
    MachineTime deadline = pit0_deadline(p, p.fired + 1);
    if (now < deadline) {
        *next = deadline;
        return false;
    }
    ++p.fired;
    if (p.mode == 0) p.armed = false;  // one-shot: the handler re-arms it
    // Far behind: catch up at most PIT_CATCH_UP_MAX, then start afresh from now, so a pause does not turn
    // into a burst.
    MachineTime following = pit0_deadline(p, p.fired + 1);
    MachineTime later = std::chrono::steady_clock::now();
    if (later - following > timing::PIT_CATCH_UP_MAX) {
        p.base = later;
        p.fired = 0;
    }
    *next = p.armed ? pit0_deadline(p, p.fired + 1) : MachineTime::max();
    return true;
}

uint32_t machine_pit0_count() {
    std::lock_guard<std::mutex> lock(g_lock);
    return pit().pit0.count;
}
uint8_t machine_pit0_mode() {
    std::lock_guard<std::mutex> lock(g_lock);
    return pit().pit0.mode;
}
