// The virtual clock: nothing runs on another thread and time passes with the program. Every read of port
// 0x3DA changes the retrace bit, so each retrace wait sees one clear and then one set reading: one
// displayed frame, which lasts a given number of PIT clocks. Timer interrupts come from the front end
// (machine_irq0_raise), which may act inside every key-waiting test through its hook; the sound card's
// at the program's machine calls, once they have come due by the frames displayed.
#include <algorithm>
#include <atomic>
#include <mutex>

#include "machine/units.h"
#include "machine/timing.h"

namespace {

struct VirtualClock {
    std::mutex lock;
    bool retrace_set = true;          // what the last read of port 0x3DA returned
    std::atomic<uint64_t> clocks{0};  // PIT clocks since reset
    std::vector<uint32_t> frames;     // clocks of each displayed frame in turn; the last repeats
    size_t frame_next = 0;
    MachineHeadlessHooks hooks{};
};
VirtualClock g_virtual;

uint8_t status_read(bool* frame_started) {
    std::lock_guard<std::mutex> guard(g_virtual.lock);
    g_virtual.retrace_set = !g_virtual.retrace_set;
    *frame_started = g_virtual.retrace_set;
    if (*frame_started) {
        const std::vector<uint32_t>& f = g_virtual.frames;
        uint32_t clocks = timing::VIRTUAL_FRAME_CLOCKS;
        if (!f.empty()) {
            clocks = f[std::min(g_virtual.frame_next, f.size() - 1)];
            ++g_virtual.frame_next;
        }
        g_virtual.clocks.fetch_add(clocks);
        machine_frame_displayed();
    }
    return g_virtual.retrace_set ? 0x08 : 0x00;
}

uint64_t pit_clocks() { return g_virtual.clocks.load(); }

void pit0_changed() {}

// The sound card's interrupts that have come due, unless the program holds the flag (then at its sti).
// A delivery's own sti comes back here.
thread_local bool t_delivering = false;
void machine_call() {
    if (t_delivering || machine_interrupts_held()) return;
    struct Delivering {  // also when a handler ends the program (an exception)
        Delivering() { t_delivering = true; }
        ~Delivering() { t_delivering = false; }
    } delivering;
    machine_card_deliver_due(g_virtual.clocks.load());
}

void key_test_begin() {
    MachineHeadlessHooks hooks;
    {
        std::lock_guard<std::mutex> guard(g_virtual.lock);
        hooks = g_virtual.hooks;
    }
    if (hooks.key_test) hooks.key_test(hooks.context);
}

void start() {
    std::lock_guard<std::mutex> guard(g_virtual.lock);
    g_virtual.retrace_set = true;
    g_virtual.clocks.store(0);
    g_virtual.frames.clear();
    g_virtual.frame_next = 0;
    g_virtual.hooks = MachineHeadlessHooks{};
}

void stop() {}

const ClockDriver g_driver{
    &stop, &start, &status_read, &pit_clocks, &pit0_changed, &key_test_begin, nullptr, false,
    nullptr, &machine_call,
};

}  // namespace

const ClockDriver& clock_virtual() { return g_driver; }

void machine_virtual_frame_clocks_set(const std::vector<uint32_t>& clocks) {
    std::lock_guard<std::mutex> guard(g_virtual.lock);
    g_virtual.frames = clocks;
    g_virtual.frame_next = 0;
}

void machine_headless_hooks_set(const MachineHeadlessHooks& hooks) {
    std::lock_guard<std::mutex> guard(g_virtual.lock);
    g_virtual.hooks = hooks;
}
