// The machine: the PC's part under the hardware layer. Display memory, the DAC with its index/data latch,
// the input status register's retrace bit, PIT channels 0 and 2, the interrupt controller's EOI, the
// interrupt flag, the INT 8 vector with the BIOS clock handler behind it, the frame hand-over to a front
// end, the trace, and the program thread. The interrupt services (INT 10h, 21h, 31h, 33h) are in
// services.cpp.
//
// Locks, outermost first: the interrupt flag (g_irq), then the port state (g_ports.mutex), the frame box,
// the trace. Nothing calls out of the machine (a handler, a hook) while holding any but the first.
#include "machine/machine_internal.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::nanoseconds;

constexpr int64_t PIT_HZ = 1193182;
constexpr uint32_t VIRTUAL_FRAME_CLOCKS = 17045;  // one 70 Hz frame in PIT clocks

// Nanoseconds taken by n PIT clocks, exact over long runs.
int64_t pit_clocks_ns(__int128 clocks) { return static_cast<int64_t>(clocks * 1000000000 / PIT_HZ); }
int64_t ns_pit_clocks(int64_t ns) { return static_cast<int64_t>(static_cast<__int128>(ns) * PIT_HZ / 1000000000); }

// --- the interrupt flag ---------------------------------------------------------------------------------
std::mutex g_irq;
thread_local int t_irq_depth = 0;
// Interrupts raised while another thread held the flag, not yet taken. A PC takes a pending interrupt
// at the instruction after sti; a mutex gives no such promise, so a program that clears and sets the
// flag in a tight loop could keep the timer out for as long as the scheduler likes.
std::atomic<int> g_irq_pending{0};
thread_local bool t_in_interrupt = false;
thread_local bool t_program = false;

// --- port state ---------------------------------------------------------------------------------------
struct Pit0 {
    uint8_t mode = 3;
    bool low_next = true;     // the next data byte is the low byte
    uint8_t low = 0;
    uint32_t count = 65536;   // reload value as last loaded
    bool armed = true;        // counting (false between a command and its count, and after a one-shot)
    Clock::time_point base{}; // when the count was loaded
    uint64_t fired = 0;       // interrupts since base
    uint64_t generation = 0;  // changes with every load, so the PIT thread re-reads its deadline
};

struct Pit2 {
    uint8_t mode = 0;
    bool low_next = true;
    uint8_t low = 0;
    uint32_t reload = 65536;
    Clock::time_point loaded{};
    uint64_t loaded_virtual = 0;
    uint16_t latch = 0;
    bool latched = false;
    bool read_low_next = true;
};

struct Ports {
    std::mutex mutex;
    std::condition_variable changed;   // retrace start/end, PIT loads, shut-down of the PIT thread
    uint8_t dac[768]{};
    uint8_t dac_write = 0, dac_write_step = 0;
    uint8_t dac_read = 0, dac_read_step = 0;
    uint8_t port61 = 0;
    Pit0 pit0;
    Pit2 pit2;
    // Retrace, real clock.
    bool retrace_ever = false;
    Clock::time_point retrace_begin{};
    nanoseconds vblank = std::chrono::microseconds(1400);
    uint64_t retrace_serial = 0;
    // Retrace, virtual clock: the state the last read of port 0x3DA returned.
    bool virtual_retrace_set = true;
    uint64_t virtual_clocks = 0;
    std::vector<uint32_t> virtual_frames;
    size_t virtual_frame_next = 0;
    // PIT thread.
    bool pit_stop = false;
};
Ports g_ports;

std::atomic<MachineClock> g_clock{MachineClock::virtual_};
std::atomic<uint8_t> g_video_mode{3};
std::atomic<InterruptHandler> g_int8{nullptr};
std::atomic<uint64_t> g_bios_ticks{0};
std::atomic<uint64_t> g_eoi{0};
std::atomic<uint64_t> g_irq0_delivered{0};
std::atomic<uint64_t> g_displayed_frames{0};
std::atomic<uint64_t> g_reset_generation{0};
std::thread g_pit_thread;

alignas(64) uint8_t g_display[64000];

// --- frame hand-over ----------------------------------------------------------------------------------
struct FrameBox {
    std::mutex mutex;
    std::condition_variable ready;
    MachineFrame frame{};
    bool taken = true;
    uint64_t frames_at_copy = 0;
};
FrameBox g_frames;

// --- trace ---------------------------------------------------------------------------------------------
std::atomic<bool> g_trace_on{false};
std::mutex g_trace_mutex;
std::vector<TraceEvent> g_trace;

// --- the program ---------------------------------------------------------------------------------------
struct ProgramExit {
    int status;
};
std::thread g_program;
std::atomic<bool> g_program_finished{false};
std::atomic<int> g_program_status{0};

void trace_port(TraceKind kind, uint16_t port, uint8_t value) {
    if (!g_trace_on.load(std::memory_order_relaxed)) return;
    TraceEvent e{kind};
    e.port = port;
    e.value = value;
    machine_trace_record(e);
}

void bios_clock_handler() {
    g_bios_ticks.fetch_add(1);
    TraceEvent e{TraceKind::bios_tick};
    if (g_trace_on.load(std::memory_order_relaxed)) machine_trace_record(e);
    port_out8(0x20, 0x20);
}

// The BIOS default palette of mode 13h, ours: the 16 classic colours, 16 greys, then hues in three
// brightnesses and three saturations, and black at the end.
void default_palette(uint8_t* dac) {
    static const uint8_t cga[16][3] = {
        {0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},  {42, 0, 0},   {42, 0, 42},
        {42, 21, 0},  {42, 42, 42}, {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
        {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};
    std::memset(dac, 0, 768);
    std::memcpy(dac, cga, sizeof cga);
    for (int i = 0; i < 16; ++i) dac[3 * (16 + i)] = dac[3 * (16 + i) + 1] = dac[3 * (16 + i) + 2] = uint8_t(i * 63 / 15);
    // 24 hues around the colour wheel, for 9 (brightness, saturation) pairs: entries 32..247.
    for (int i = 0; i < 216; ++i) {
        int hue = i % 24, band = i / 24;
        int value = 63 - (band / 3) * 21;         // 63, 42, 21
        int low = value * (band % 3) / 4;         // 0, 1/4, 2/4 of the value: less saturated
        int sector = hue / 4, step = hue % 4;     // six sectors of four steps
        int rise = low + (value - low) * step / 4, fall = value - (value - low) * step / 4;
        int r, g, b;
        switch (sector) {
        case 0: r = value; g = rise; b = low; break;
        case 1: r = fall; g = value; b = low; break;
        case 2: r = low; g = value; b = rise; break;
        case 3: r = low; g = fall; b = value; break;
        case 4: r = rise; g = low; b = value; break;
        default: r = value; g = low; b = fall; break;
        }
        uint8_t* e = dac + 3 * (32 + i);
        e[0] = uint8_t(r), e[1] = uint8_t(g), e[2] = uint8_t(b);
    }
}

// Channel 2's current count (as the counter shows it, 16 bits). Caller holds g_ports.mutex.
uint16_t pit2_current(const Pit2& p) {
    int64_t elapsed;
    if (g_clock.load() == MachineClock::virtual_)
        elapsed = static_cast<int64_t>(g_ports.virtual_clocks - p.loaded_virtual);
    else
        elapsed = ns_pit_clocks(std::chrono::duration_cast<nanoseconds>(Clock::now() - p.loaded).count());
    if ((g_ports.port61 & 1) == 0) elapsed = 0;  // gate low: the counter holds
    uint32_t reload = p.reload ? p.reload : 65536;
    return static_cast<uint16_t>(reload - static_cast<uint32_t>(elapsed % reload));
}

void pit0_load(uint32_t count) {  // caller holds g_ports.mutex
    Pit0& p = g_ports.pit0;
    p.count = count ? count : 65536;
    p.armed = true;
    p.base = Clock::now();
    p.fired = 0;
    ++p.generation;
    g_ports.changed.notify_all();
}

// --- the retrace bit -----------------------------------------------------------------------------------
// A polling loop reads port 0x3DA again and again; a read that finds what the previous read of this
// thread found a moment ago sleeps until the bit changes, so waiting costs no processor time.
thread_local bool t_retrace_last_valid = false;
thread_local bool t_retrace_last = false;
thread_local Clock::time_point t_retrace_last_time{};

bool retrace_state_real(Clock::time_point now) {  // caller holds g_ports.mutex
    return g_ports.retrace_ever && now < g_ports.retrace_begin + g_ports.vblank;
}

uint8_t status_read_real(std::unique_lock<std::mutex>& lock) {
    Clock::time_point now = Clock::now();
    bool state = retrace_state_real(now);
    bool polling = t_retrace_last_valid && now - t_retrace_last_time < std::chrono::milliseconds(1);
    if (polling && state == t_retrace_last) {
        uint64_t generation = g_reset_generation.load();
        uint64_t serial = g_ports.retrace_serial;
        while (state == t_retrace_last && generation == g_reset_generation.load()) {
            if (state) {
                g_ports.changed.wait_until(lock, g_ports.retrace_begin + g_ports.vblank);
                state = retrace_state_real(Clock::now());
            } else {
                g_ports.changed.wait_for(lock, std::chrono::milliseconds(50), [&] {
                    return g_ports.retrace_serial != serial || generation != g_reset_generation.load();
                });
                // A retrace began while we slept: a poller on the real port would have seen the bit
                // set, so report it even if this thread woke after the blanking time.
                state = g_ports.retrace_serial != serial;
            }
        }
    }
    t_retrace_last_valid = true;
    t_retrace_last = state;
    t_retrace_last_time = Clock::now();
    return state ? 0x08 : 0x00;
}

// Virtual clock: every read changes the bit, so each wait for a retrace start sees one clear and then
// one set reading: one displayed frame per wait_retrace.
uint8_t status_read_virtual(bool& frame_started) {
    g_ports.virtual_retrace_set = !g_ports.virtual_retrace_set;
    frame_started = g_ports.virtual_retrace_set;
    if (frame_started) {
        const std::vector<uint32_t>& f = g_ports.virtual_frames;
        uint32_t clocks = VIRTUAL_FRAME_CLOCKS;
        if (!f.empty()) {
            clocks = f[std::min(g_ports.virtual_frame_next, f.size() - 1)];
            ++g_ports.virtual_frame_next;
        }
        g_ports.virtual_clocks += clocks;
        g_displayed_frames.fetch_add(1);
    }
    return g_ports.virtual_retrace_set ? 0x08 : 0x00;
}

// --- the PIT thread ------------------------------------------------------------------------------------
void pit_thread_main() {
    // A timer chip does not wait for the scheduler: on a busy host an ordinary thread wakes milliseconds
    // late. The lowest real-time priority keeps the interrupts near their deadlines where the host
    // allows it (the handler only sleeps or runs briefly); where it does not, the thread runs as it is.
    sched_param param{};
    param.sched_priority = 1;
    pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
    std::unique_lock<std::mutex> lock(g_ports.mutex);
    while (!g_ports.pit_stop) {
        Pit0& p = g_ports.pit0;
        if (!p.armed) {
            g_ports.changed.wait(lock);
            continue;
        }
        Clock::time_point deadline = p.base + nanoseconds(pit_clocks_ns(static_cast<__int128>(p.fired + 1) * p.count));
        if (Clock::now() < deadline) {
            g_ports.changed.wait_until(lock, deadline);
            continue;  // woken early, or on time: look again
        }
        ++p.fired;
        if (p.mode == 0) p.armed = false;  // one-shot: the handler re-arms it
        // Far behind (the machine was stopped, or interrupts were held off very long): catch up at most a
        // quarter of a second, then start afresh from now, so a pause does not turn into a burst.
        Clock::time_point next = p.base + nanoseconds(pit_clocks_ns(static_cast<__int128>(p.fired + 1) * p.count));
        if (Clock::now() - next > std::chrono::milliseconds(250)) {
            p.base = Clock::now();
            p.fired = 0;
        }
        lock.unlock();
        machine_irq0_deliver();
        lock.lock();
    }
}

void pit_thread_stop() {
    if (!g_pit_thread.joinable()) return;
    {
        std::lock_guard<std::mutex> lock(g_ports.mutex);
        g_ports.pit_stop = true;
        g_ports.changed.notify_all();
    }
    g_pit_thread.join();
    g_ports.pit_stop = false;
}

void run_entry(void (*entry)()) {
    t_program = true;
    int status = 0;
    try {
        entry();
    } catch (const ProgramExit& e) {
        status = e.status;
    }
    t_program = false;
    // A program that ends with interrupts disabled does not keep them so.
    if (t_irq_depth > 0) {
        t_irq_depth = 0;
        g_irq.unlock();
    }
    std::fflush(stdout);
    g_program_status.store(status);
    g_program_finished.store(true);
}

}  // namespace

// ====================================================================================================
// internal

void machine_trace_record(const TraceEvent& event) {
    if (!g_trace_on.load(std::memory_order_relaxed)) return;
    std::lock_guard<std::mutex> lock(g_trace_mutex);
    g_trace.push_back(event);
}

bool machine_trace_on() { return g_trace_on.load(std::memory_order_relaxed); }

uint64_t machine_reset_generation() { return g_reset_generation.load(); }

InterruptContext::InterruptContext() : saved_(t_in_interrupt) {
    if (t_irq_depth == 0) {
        g_irq_pending.fetch_add(1);
        interrupts_disable();
        g_irq_pending.fetch_sub(1);
    } else {
        interrupts_disable();
    }
    t_in_interrupt = true;
}
InterruptContext::~InterruptContext() {
    t_in_interrupt = saved_;
    interrupts_enable();
}

void machine_irq0_deliver() {
    {
        InterruptContext context;  // also when a handler leaves by an exception (a program's exit)
        g_irq0_delivered.fetch_add(1);
        if (g_trace_on.load(std::memory_order_relaxed)) {
            TraceEvent e{TraceKind::interrupt};
            e.number = 8;
            machine_trace_record(e);
        }
        InterruptHandler handler = g_int8.load();
        if (handler) handler();
    }
    machine_keyboard_wake();
}

void machine_int8_set(InterruptHandler handler) { g_int8.store(handler); }

void machine_set_video_mode(uint8_t mode) {
    uint8_t number = mode & 0x7F;
    if (number == 0x13) {
        if ((mode & 0x80) == 0) std::memset(g_display, 0, sizeof g_display);
        std::lock_guard<std::mutex> lock(g_ports.mutex);
        default_palette(g_ports.dac);
        g_ports.dac_write_step = g_ports.dac_read_step = 0;
    }
    g_video_mode.store(number);
}

void machine_handover(bool force) {
    if (t_in_interrupt) return;  // display memory belongs to the program thread
    std::lock_guard<std::mutex> lock(g_frames.mutex);
    uint64_t displayed = g_displayed_frames.load();
    std::lock_guard<std::mutex> ports(g_ports.mutex);
    // A copy the window has not taken yet is replaced only by a different picture: one the program
    // drew after it (streetsync copies its frame to the display just after the retrace's copy).
    if (!force && !g_frames.taken && displayed == g_frames.frames_at_copy &&
        std::memcmp(g_frames.frame.pixels, g_display, sizeof g_display) == 0 &&
        std::memcmp(g_frames.frame.dac, g_ports.dac, 768) == 0)
        return;
    std::memcpy(g_frames.frame.pixels, g_display, sizeof g_display);
    std::memcpy(g_frames.frame.dac, g_ports.dac, 768);
    g_frames.frame.video_mode = g_video_mode.load();
    ++g_frames.frame.serial;
    g_frames.taken = false;
    g_frames.frames_at_copy = displayed;
    g_frames.ready.notify_all();
}

void machine_dac_copy(uint8_t* out) {
    std::lock_guard<std::mutex> lock(g_ports.mutex);
    std::memcpy(out, g_ports.dac, 768);
}

[[noreturn]] void pc_exit(int status) {
    if (t_program) throw ProgramExit{status};
    std::fflush(stdout);
    std::fflush(stderr);
    // Inside a handler on one of the machine's own threads, the static destructors that std::exit
    // runs would join the very thread that runs the handler, or one that waits for its lock.
    if (t_irq_depth > 0 || t_in_interrupt) std::_Exit(status);
    std::exit(status);
}

// ====================================================================================================
// pc.h

void port_out8(uint16_t port, uint8_t value) {
    trace_port(TraceKind::port_out, port, value);
    if (port == 0x20) {
        if (value == 0x20) {
            g_eoi.fetch_add(1);
            if (g_trace_on.load(std::memory_order_relaxed)) machine_trace_record(TraceEvent{TraceKind::eoi});
        }
        return;
    }
    std::lock_guard<std::mutex> lock(g_ports.mutex);
    switch (port) {
    case 0x3C8:
        g_ports.dac_write = value;
        g_ports.dac_write_step = 0;
        break;
    case 0x3C7:
        g_ports.dac_read = value;
        g_ports.dac_read_step = 0;
        break;
    case 0x3C9:
        // The DAC keeps the low 6 bits; after the third byte it moves to the next entry by itself.
        g_ports.dac[3 * g_ports.dac_write + g_ports.dac_write_step] = value & 0x3F;
        if (++g_ports.dac_write_step == 3) {
            g_ports.dac_write_step = 0;
            ++g_ports.dac_write;
        }
        break;
    case 0x43: {
        int channel = value >> 6, access = (value >> 4) & 3, mode = (value >> 1) & 7;
        if (mode > 5) mode -= 4;  // modes 6 and 7 are 2 and 3
        if (channel == 0) {
            if (access == 0) break;  // latch: channel 0 is not read back here
            g_ports.pit0.mode = uint8_t(mode);
            g_ports.pit0.low_next = true;
            g_ports.pit0.armed = false;  // the counter waits for its new count
            ++g_ports.pit0.generation;
            g_ports.changed.notify_all();
        } else if (channel == 2) {
            // Any command to channel 2 freezes its current count for the next two reads.
            g_ports.pit2.latch = pit2_current(g_ports.pit2);
            g_ports.pit2.latched = true;
            g_ports.pit2.read_low_next = true;
            if (access != 0) {
                g_ports.pit2.mode = uint8_t(mode);
                g_ports.pit2.low_next = true;
            }
        }
        break;
    }
    case 0x40:
        if (g_ports.pit0.low_next) {
            g_ports.pit0.low = value;
            g_ports.pit0.low_next = false;
        } else {
            g_ports.pit0.low_next = true;
            pit0_load(uint32_t(value) << 8 | g_ports.pit0.low);
        }
        break;
    case 0x42:
        if (g_ports.pit2.low_next) {
            g_ports.pit2.low = value;
            g_ports.pit2.low_next = false;
        } else {
            g_ports.pit2.low_next = true;
            uint32_t count = uint32_t(value) << 8 | g_ports.pit2.low;
            g_ports.pit2.reload = count ? count : 65536;
            g_ports.pit2.loaded = Clock::now();
            g_ports.pit2.loaded_virtual = g_ports.virtual_clocks;
        }
        break;
    case 0x61:
        g_ports.port61 = value;
        break;
    default:
        break;
    }
}

uint8_t port_in8(uint16_t port) {
    uint8_t value = 0xFF;
    bool frame_started = false;
    {
        std::unique_lock<std::mutex> lock(g_ports.mutex);
        switch (port) {
        case 0x3C9:
            value = g_ports.dac[3 * g_ports.dac_read + g_ports.dac_read_step];
            if (++g_ports.dac_read_step == 3) {
                g_ports.dac_read_step = 0;
                ++g_ports.dac_read;
            }
            break;
        case 0x3C8:
            value = g_ports.dac_write;
            break;
        case 0x3DA:
            if (g_clock.load() == MachineClock::virtual_)
                value = status_read_virtual(frame_started);
            else
                value = status_read_real(lock);
            break;
        case 0x42: {
            Pit2& p = g_ports.pit2;
            uint16_t count = p.latched ? p.latch : pit2_current(p);
            value = p.read_low_next ? uint8_t(count & 0xFF) : uint8_t(count >> 8);
            if (!p.read_low_next) p.latched = false;
            p.read_low_next = !p.read_low_next;
            break;
        }
        case 0x61:
            value = g_ports.port61;
            break;
        default:
            break;
        }
    }
    // A retrace start is where the program thread hands its frame over.
    if (port == 0x3DA && (value & 0x08) && !t_in_interrupt) machine_handover(frame_started);
    trace_port(TraceKind::port_in, port, value);
    return value;
}

void interrupts_disable() {
    if (t_irq_depth++ == 0) g_irq.lock();
}

void interrupts_enable() {
    if (t_irq_depth == 0) return;  // sti with interrupts enabled changes nothing
    if (--t_irq_depth == 0) {
        g_irq.unlock();
        machine_mouse_pending_deliver();  // a request that came in meanwhile is taken now
        // Lets a pending interrupt in before this thread can clear the flag again. Bounded: the
        // raising thread may not be scheduled at all for a while.
        if (!t_in_interrupt)
            for (int spin = 0; spin < 256 && g_irq_pending.load() != 0; ++spin) std::this_thread::yield();
    }
}

bool interrupts_try_disable() {
    if (t_irq_depth > 0) {
        ++t_irq_depth;
        return true;
    }
    if (!g_irq.try_lock()) return false;
    t_irq_depth = 1;
    return true;
}

uint8_t* pc_display_memory() { return g_display; }

// ====================================================================================================
// frontend.h

void machine_reset(MachineClock clock) {
    // Wakes whoever sleeps in the machine (a retrace wait in a handler, a character read) first.
    g_reset_generation.fetch_add(1);
    {
        std::lock_guard<std::mutex> lock(g_ports.mutex);
        g_ports.changed.notify_all();
    }
    machine_keyboard_wake();
    pit_thread_stop();
    if (g_program.joinable()) {
        // A program still running cannot be stopped from outside; it is left to end on its own.
        if (g_program_finished.load())
            g_program.join();
        else
            g_program.detach();
    }
    g_clock.store(clock);
    {
        std::lock_guard<std::mutex> lock(g_ports.mutex);
        default_palette(g_ports.dac);
        g_ports.dac_write = g_ports.dac_write_step = g_ports.dac_read = g_ports.dac_read_step = 0;
        g_ports.port61 = 0;
        g_ports.pit0 = Pit0{};
        g_ports.pit0.base = Clock::now();
        g_ports.pit2 = Pit2{};
        g_ports.retrace_ever = false;
        g_ports.retrace_serial = 0;
        g_ports.vblank = std::chrono::microseconds(1400);
        g_ports.virtual_retrace_set = true;
        g_ports.virtual_clocks = 0;
        g_ports.virtual_frames.clear();
        g_ports.virtual_frame_next = 0;
        g_ports.changed.notify_all();
    }
    std::memset(g_display, 0, sizeof g_display);
    g_video_mode.store(3);
    g_int8.store(&bios_clock_handler);
    g_bios_ticks.store(0);
    g_eoi.store(0);
    g_irq0_delivered.store(0);
    g_displayed_frames.store(0);
    {
        std::lock_guard<std::mutex> lock(g_frames.mutex);
        g_frames.frame = MachineFrame{};
        g_frames.taken = true;
        g_frames.frames_at_copy = 0;
    }
    g_program_finished.store(false);
    g_program_status.store(0);
    g_trace_on.store(false);
    {
        std::lock_guard<std::mutex> lock(g_trace_mutex);
        g_trace.clear();
    }
    machine_services_reset();
    t_retrace_last_valid = false;
    if (clock == MachineClock::real) g_pit_thread = std::thread(pit_thread_main);
}

bool machine_frame_take(MachineFrame* out, uint64_t after_serial) {
    std::lock_guard<std::mutex> lock(g_frames.mutex);
    if (g_frames.frame.serial <= after_serial) return false;
    std::memcpy(out, &g_frames.frame, sizeof(MachineFrame));
    g_frames.taken = true;
    return true;
}

bool machine_frame_wait(uint64_t after_serial, int timeout_ms) {
    std::unique_lock<std::mutex> lock(g_frames.mutex);
    return g_frames.ready.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                                   [&] { return g_frames.frame.serial > after_serial; });
}

uint8_t machine_video_mode() { return g_video_mode.load(); }

void machine_retrace_begin() {
    machine_retrace_start();
    if (machine_keyboard_unseen()) machine_keyboard_wake();  // the longer key-test wait ends here too
}

void machine_retrace_start() {
    std::lock_guard<std::mutex> lock(g_ports.mutex);
    Clock::time_point now = Clock::now();
    if (g_ports.retrace_ever) {
        // The blanking time follows the refresh period: 8% of it, as on the monitor the original drove.
        nanoseconds period = std::chrono::duration_cast<nanoseconds>(now - g_ports.retrace_begin);
        if (period > std::chrono::milliseconds(2) && period < std::chrono::milliseconds(100))
            g_ports.vblank = std::min<nanoseconds>(period * 8 / 100, std::chrono::microseconds(1400));
    }
    g_ports.retrace_ever = true;
    g_ports.retrace_begin = now;
    ++g_ports.retrace_serial;
    g_displayed_frames.fetch_add(1);
    g_ports.changed.notify_all();
}

void machine_program_start(void (*entry)()) {
    if (g_program.joinable()) g_program.join();
    g_program_finished.store(false);
    g_program_status.store(0);
    g_program = std::thread(run_entry, entry);
}

int machine_program_run(void (*entry)()) {
    g_program_finished.store(false);
    run_entry(entry);
    return g_program_status.load();
}

bool machine_program_finished() { return g_program_finished.load(); }
int machine_program_status() { return g_program_status.load(); }
void machine_program_join() {
    if (g_program.joinable()) g_program.join();
}

// ====================================================================================================
// machine.h

void machine_trace_enable(bool on) {
    std::lock_guard<std::mutex> lock(g_trace_mutex);
    if (on) g_trace.clear();
    g_trace_on.store(on);
}

std::vector<TraceEvent> machine_trace_take() {
    std::lock_guard<std::mutex> lock(g_trace_mutex);
    std::vector<TraceEvent> out;
    out.swap(g_trace);
    return out;
}

uint64_t machine_bios_ticks() { return g_bios_ticks.load(); }
uint64_t machine_eoi_count() { return g_eoi.load(); }
uint64_t machine_interrupts_delivered() { return g_irq0_delivered.load(); }
InterruptHandler machine_int8_vector() { return g_int8.load(); }
InterruptHandler machine_bios_clock_handler() { return &bios_clock_handler; }
bool machine_timer_hooked() { return g_int8.load() != &bios_clock_handler; }

uint32_t machine_pit0_count() {
    std::lock_guard<std::mutex> lock(g_ports.mutex);
    return g_ports.pit0.count;
}
uint8_t machine_pit0_mode() {
    std::lock_guard<std::mutex> lock(g_ports.mutex);
    return g_ports.pit0.mode;
}
uint8_t machine_dac_entry(int index, int component) {
    std::lock_guard<std::mutex> lock(g_ports.mutex);
    return g_ports.dac[3 * (index & 0xFF) + component % 3];
}

void machine_irq0_raise() { machine_irq0_deliver(); }

void machine_virtual_frame_clocks_set(const std::vector<uint32_t>& clocks) {
    std::lock_guard<std::mutex> lock(g_ports.mutex);
    g_ports.virtual_frames = clocks;
    g_ports.virtual_frame_next = 0;
}

MachineClock machine_clock() { return g_clock.load(); }

// Power-on: the machine exists before anyone resets it, so programs and tests that never call
// machine_reset still find text mode, the BIOS clock on INT 8 and the default palette.
namespace {
struct PowerOn {
    PowerOn() {
        g_int8.store(&bios_clock_handler);
        default_palette(g_ports.dac);
        g_ports.pit0.base = Clock::now();
    }
    ~PowerOn() {
        pit_thread_stop();
        if (g_program.joinable()) g_program.detach();
    }
};
PowerOn g_power_on;
}  // namespace
