// The frame hand-over: the program thread copies display memory and the DAC for the front end inside its
// own per-frame machine calls (the key-waiting test, a retrace start), so the drawing code never takes a
// lock and the front end never sees half a frame.
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>

#include "machine/machine_record.h"
#include "machine/units.h"

namespace {

std::mutex g_lock;
std::condition_variable g_ready;
// Not in the record: the front end's, set before the program starts and kept across resets.
std::atomic<void (*)()> g_notify{nullptr};

// The hand-overs kept for an observer (machine_frame_records_take), under g_lock. Not in the record
// either: the front end turns it on before the program starts.
struct FrameRecords {
    bool on = false;
    FrameRecord ring[FRAME_RECORDS_MAX];
    size_t first = 0, count = 0;
    uint64_t dropped = 0;
};
FrameRecords g_records;

void records_add(const MachineFrame& f) {  // caller holds g_lock
    FrameRecords& r = g_records;
    if (r.count == FRAME_RECORDS_MAX) {  // nobody looked for a long while: the oldest go
        r.first = (r.first + 1) % FRAME_RECORDS_MAX;
        --r.count;
        ++r.dropped;
    }
    r.ring[(r.first + r.count++) % FRAME_RECORDS_MAX] = {f.serial, f.keys_taken, std::chrono::steady_clock::now()};
}

FrameState& box() { return g_machine.frames; }

void notify_front_end() {
    if (void (*notify)() = g_notify.load()) notify();
}

}  // namespace

void frames_handover(bool force) {
    if (interrupts_in_handler()) return;  // display memory belongs to the program thread
    const uint64_t keys = keys_taken();  // before the frame box: the keyboard's lock is a leaf
    bool changed;
    {
        // Lock order: the interrupt flag, then the frame box, then the DAC (ports_dac_copy); see
        // docs/architecture.md.
        std::lock_guard<std::mutex> lock(g_lock);
        FrameState& f = box();
        uint64_t displayed = f.displayed.load();
        uint8_t dac[768];
        ports_dac_copy(dac);
        const uint8_t* display = pc_display_memory();
        // A copy the window has not taken yet is replaced only by a different picture: one the program
        // drew after it (streetsync copies its frame to the display just after the retrace's copy). The
        // pictures are compared only where that, the hook or the records need it.
        const bool may_keep = !force && !f.taken && displayed == f.frames_at_copy;
        const bool compare = may_keep || g_records.on || g_notify.load();
        const bool same_pixels = compare && std::memcmp(f.frame.pixels, display, sizeof f.frame.pixels) == 0;
        const bool same = same_pixels && std::memcmp(f.frame.dac, dac, 768) == 0;
        if (may_keep && same) return;
        changed = !same;
        std::memcpy(f.frame.pixels, display, sizeof f.frame.pixels);
        std::memcpy(f.frame.dac, dac, 768);
        f.frame.video_mode = machine_video_mode();
        f.frame.keys_taken = keys;
        ++f.frame.serial;
        f.taken = false;
        f.frames_at_copy = displayed;
        if (g_records.on && !same_pixels) records_add(f.frame);
        g_ready.notify_all();
    }
    if (changed) notify_front_end();  // outside the box: the hook may wake the front end's thread
}

void frames_mode_set() { notify_front_end(); }

void machine_frame_notify_set(void (*notify)()) { g_notify.store(notify); }

void frames_reset() {
    std::lock_guard<std::mutex> lock(g_lock);
    box() = FrameState{};
}

void machine_frame_displayed() { box().displayed.add(1); }

bool machine_frame_take(MachineFrame* out, uint64_t after_serial) {
    std::lock_guard<std::mutex> lock(g_lock);
    if (box().frame.serial <= after_serial) return false;
    std::memcpy(out, &box().frame, sizeof(MachineFrame));
    box().taken = true;
    return true;
}

bool machine_frame_wait(uint64_t after_serial, int timeout_ms) {
    std::unique_lock<std::mutex> lock(g_lock);
    return g_ready.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                            [&] { return box().frame.serial > after_serial; });
}

void machine_frame_records_start() {
    std::lock_guard<std::mutex> lock(g_lock);
    g_records.first = g_records.count = 0;
    g_records.dropped = 0;
    g_records.on = true;
}

void machine_frame_records_stop() {
    std::lock_guard<std::mutex> lock(g_lock);
    g_records.on = false;
    g_records.first = g_records.count = 0;
}

size_t machine_frame_records_take(std::span<FrameRecord> out, uint64_t* dropped) {
    std::lock_guard<std::mutex> lock(g_lock);
    FrameRecords& r = g_records;
    const size_t n = std::min(out.size(), r.count);
    for (size_t i = 0; i < n; ++i) out[i] = r.ring[(r.first + i) % FRAME_RECORDS_MAX];
    r.first = (r.first + n) % FRAME_RECORDS_MAX;
    r.count -= n;
    *dropped = r.dropped;
    r.dropped = 0;
    return n;
}
