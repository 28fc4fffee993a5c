// The machine's interrupt services: video BIOS (INT 10h), DOS (INT 21h: keyboard, interrupt vectors),
// DPMI (INT 31h: free memory, locking) and the mouse driver (INT 33h), with the keyboard buffer and the
// pointer state behind them.
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>

#include "machine/machine_internal.h"

namespace {

// DOS keeps 15 characters; ours holds more so that a script's keys are never dropped, but it is bounded:
// a key pushed into a full buffer is lost, as on the PC.
constexpr size_t KEY_BUFFER_SIZE = 256;

struct Keyboard {
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<uint8_t> buffer;
    uint64_t wake = 0;  // grows with every key, every timer interrupt and, while unseen, every retrace
    bool unseen = false;  // the window is hidden or minimised (see machine_window_unseen)
};
Keyboard g_keys;

struct MouseDriver {
    std::mutex mutex;
    bool attached = false;
    MouseEventHandler handler = nullptr;
    uint16_t mask = 0;
    int x = 320, y = 100, buttons = 0;
    int min_x = 0, max_x = 639, min_y = 0, max_y = 199;
    int shown = -1;  // the driver's cursor counter: visible at 0
    uint16_t cursor[32]{};
    int hot_x = 0, hot_y = 0;
    int speed_h = 8, speed_v = 16, threshold = 64;
    bool report_on_install = false;
    int report_x = 0, report_y = 0;
    // An event whose handler call waits for the interrupt flag (see machine_mouse_event).
    bool pending = false;
    MouseEventHandler pending_handler = nullptr;
    uint16_t pending_ax = 0, pending_bx = 0, pending_cx = 0, pending_dx = 0;
};
MouseDriver g_mouse;
std::atomic<bool> g_mouse_pending{false};

struct Settings {
    std::mutex mutex;
    MachineHeadlessHooks hooks{};
    uint8_t display_code = 0x08;
    int lock_successes = -1;
};
Settings g_settings;

void reset_pointer() {  // caller holds g_mouse.mutex
    g_mouse.handler = nullptr;
    g_mouse.pending = false;
    g_mouse.mask = 0;
    g_mouse.x = 320, g_mouse.y = 100, g_mouse.buttons = 0;
    g_mouse.min_x = 0, g_mouse.max_x = 639, g_mouse.min_y = 0, g_mouse.max_y = 199;
    g_mouse.shown = -1;
    g_mouse.speed_h = 8, g_mouse.speed_v = 16, g_mouse.threshold = 64;
}

// An event handler runs as the driver's interrupt processing would run it: interrupts disabled, on the
// thread that delivered the event.
void call_mouse_handler(MouseEventHandler handler, uint16_t ax, uint16_t bx, uint16_t cx, uint16_t dx) {
    InterruptContext context;
    handler(ax, bx, cx, dx);
}

uint16_t low16(uint32_t r) { return static_cast<uint16_t>(r & 0xFFFF); }
uint8_t high8(uint32_t r) { return static_cast<uint8_t>((r >> 8) & 0xFF); }
uint8_t low8(uint32_t r) { return static_cast<uint8_t>(r & 0xFF); }
void set_low16(uint32_t& r, uint32_t v) { r = (r & 0xFFFF0000u) | (v & 0xFFFF); }
void set_low8(uint32_t& r, uint32_t v) { r = (r & 0xFFFFFF00u) | (v & 0xFF); }
void set_high8(uint32_t& r, uint32_t v) { r = (r & 0xFFFF00FFu) | ((v & 0xFF) << 8); }

// --- INT 10h -----------------------------------------------------------------------------------------
void video_bios(PcRegisters& r) {
    switch (high8(r.eax)) {
    case 0x00:
        machine_set_video_mode(low8(r.eax));
        break;
    case 0x0F: {
        uint8_t mode = machine_video_mode();
        set_low8(r.eax, mode);
        set_high8(r.eax, mode == 0x13 || mode <= 1 ? 40 : 80);
        set_high8(r.ebx, 0);
        break;
    }
    case 0x1A:
        if (low8(r.eax) == 0x00) {
            std::lock_guard<std::mutex> lock(g_settings.mutex);
            set_low8(r.eax, 0x1A);
            set_low8(r.ebx, g_settings.display_code);
            set_high8(r.ebx, 0);
        }
        break;
    default:
        break;
    }
}

// --- INT 21h -----------------------------------------------------------------------------------------
bool key_test() {
    MachineHeadlessHooks hooks;
    {
        std::lock_guard<std::mutex> lock(g_settings.mutex);
        hooks = g_settings.hooks;
    }
    if (hooks.key_test && machine_clock() == MachineClock::virtual_) hooks.key_test(hooks.context);
    machine_handover(false);
    std::unique_lock<std::mutex> lock(g_keys.mutex);
    if (g_keys.buffer.empty() && machine_clock() == MachineClock::real) {
        // Give input a moment before answering "nothing", so a polling loop does not spin; a key or a
        // timer interrupt ends the wait early. Never waits for a key.
        uint64_t wake = g_keys.wake;
        // While no one can see the window nor type into it, a loop that polls for keys need not come
        // round two thousand times a second: it waits up to a frame, still ended at once by a key, a
        // timer interrupt or the retrace's start.
        const auto bound = g_keys.unseen ? std::chrono::microseconds(20000) : std::chrono::microseconds(500);
        g_keys.changed.wait_for(lock, bound,
                                [&] { return !g_keys.buffer.empty() || g_keys.wake != wake; });
    }
    return !g_keys.buffer.empty();
}

uint8_t key_read() {
    std::unique_lock<std::mutex> lock(g_keys.mutex);
    if (g_keys.buffer.empty()) {
        // With the virtual clock nothing else can ever push a key: answer 0 rather than hang.
        if (machine_clock() == MachineClock::virtual_) return 0;
        uint64_t generation = machine_reset_generation();
        g_keys.changed.wait(lock, [&] { return !g_keys.buffer.empty() || generation != machine_reset_generation(); });
        if (g_keys.buffer.empty()) return 0;  // the machine was reset under the waiting program
    }
    uint8_t c = g_keys.buffer.front();
    g_keys.buffer.pop_front();
    return c;
}

void dos(PcRegisters& r) {
    switch (high8(r.eax)) {
    case 0x0B:
        set_low8(r.eax, key_test() ? 0xFF : 0x00);
        break;
    case 0x08:
        set_low8(r.eax, key_read());
        break;
    case 0x35:  // get vector: only IRQ 0's vector 8 exists in this machine
        if (low8(r.eax) == 0x08) r.vector = machine_int8_vector();
        break;
    case 0x25:
        if (low8(r.eax) == 0x08) machine_int8_set(r.vector);
        break;
    default:
        break;
    }
}

// --- INT 31h -----------------------------------------------------------------------------------------
uint32_t largest_free_block() {
    uint64_t avail = 0;
    if (FILE* f = std::fopen("/proc/meminfo", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, f)) {
            unsigned long long kb;
            if (std::sscanf(line, "MemAvailable: %llu kB", &kb) == 1) {
                avail = kb * 1024ull;
                break;
            }
        }
        std::fclose(f);
    }
    for (int resource : {RLIMIT_AS, RLIMIT_DATA}) {
        rlimit lim{};
        if (getrlimit(resource, &lim) == 0 && lim.rlim_cur != RLIM_INFINITY)
            avail = std::min<uint64_t>(avail, lim.rlim_cur);
    }
    return static_cast<uint32_t>(std::min<uint64_t>(avail, 0xFFFFFFFFu));
}

void dpmi(PcRegisters& r) {
    switch (low16(r.eax)) {
    case 0x0500: {
        // 48 bytes of free-memory information; fields this machine does not know are all ones.
        if (!r.buffer) {
            r.carry = true;
            break;
        }
        uint32_t info[12];
        std::fill(std::begin(info), std::end(info), 0xFFFFFFFFu);
        info[0] = largest_free_block();
        std::memcpy(r.buffer, info, sizeof info);
        r.carry = false;
        break;
    }
    case 0x0600: {
        // Nothing is ever paged out here, so locking only answers (a test may make it fail).
        std::lock_guard<std::mutex> lock(g_settings.mutex);
        if (g_settings.lock_successes < 0) {
            r.carry = false;
        } else if (g_settings.lock_successes > 0) {
            --g_settings.lock_successes;
            r.carry = false;
        } else {
            r.carry = true;
            set_low16(r.eax, 0x8013);  // physical memory unavailable
        }
        break;
    }
    default:
        r.carry = true;
        break;
    }
}

// --- INT 33h -----------------------------------------------------------------------------------------
void mouse_driver(PcRegisters& r) {
    std::unique_lock<std::mutex> lock(g_mouse.mutex);
    if (!g_mouse.attached) {
        // No device, no driver: the interrupt vector points at an IRET, every request answers AX = 0.
        set_low16(r.eax, 0);
        return;
    }
    switch (low16(r.eax)) {
    case 0x0000:
        reset_pointer();
        set_low16(r.eax, 0xFFFF);
        set_low16(r.ebx, 3);
        break;
    case 0x0001:
        // The cursor counter is kept, but the machine draws no cursor: the window keeps the host's.
        if (g_mouse.shown < 0) ++g_mouse.shown;
        break;
    case 0x0002:
        --g_mouse.shown;
        break;
    case 0x0004:
        g_mouse.x = std::clamp<int>(int16_t(low16(r.ecx)), g_mouse.min_x, g_mouse.max_x);
        g_mouse.y = std::clamp<int>(int16_t(low16(r.edx)), g_mouse.min_y, g_mouse.max_y);
        break;
    case 0x0007:
    case 0x0008: {
        int a = int16_t(low16(r.ecx)), b = int16_t(low16(r.edx));
        int lo = std::min(a, b), hi = std::max(a, b);
        if (low16(r.eax) == 0x0007) {
            g_mouse.min_x = lo, g_mouse.max_x = hi;
            g_mouse.x = std::clamp(g_mouse.x, lo, hi);
        } else {
            g_mouse.min_y = lo, g_mouse.max_y = hi;
            g_mouse.y = std::clamp(g_mouse.y, lo, hi);
        }
        break;
    }
    case 0x0009:
        g_mouse.hot_x = int16_t(low16(r.ebx));
        g_mouse.hot_y = int16_t(low16(r.ecx));
        if (r.buffer) std::memcpy(g_mouse.cursor, r.buffer, sizeof g_mouse.cursor);
        break;
    case 0x000C: {
        g_mouse.handler = r.mouse_handler;
        g_mouse.mask = low16(r.ecx);
        if (g_mouse.report_on_install && g_mouse.handler) {
            // A scripted pointer reports where it is as soon as someone listens.
            MouseEventHandler handler = g_mouse.handler;
            g_mouse.x = std::clamp(g_mouse.report_x, g_mouse.min_x, g_mouse.max_x);
            g_mouse.y = std::clamp(g_mouse.report_y, g_mouse.min_y, g_mouse.max_y);
            uint16_t cx = uint16_t(g_mouse.report_x), dx = uint16_t(g_mouse.report_y);
            lock.unlock();
            call_mouse_handler(handler, 0x0001, 0, cx, dx);
        }
        break;
    }
    case 0x000F:
        // Mickeys per 8 pixels: a relative-motion setting that an absolute host pointer cannot honour.
        g_mouse.speed_h = int16_t(low16(r.ecx));
        g_mouse.speed_v = int16_t(low16(r.edx));
        break;
    case 0x0013:
        // Double-speed threshold: kept, without effect for the same reason.
        g_mouse.threshold = int16_t(low16(r.edx));
        break;
    default:
        break;
    }
}

}  // namespace

void pc_int86(uint8_t interrupt, PcRegisters& regs) {
    if (machine_trace_on()) {
        TraceEvent e{TraceKind::service};
        e.number = interrupt;
        e.regs = regs;
        machine_trace_record(e);
    }
    switch (interrupt) {
    case 0x10: video_bios(regs); break;
    case 0x21: dos(regs); break;
    case 0x31: dpmi(regs); break;
    case 0x33: mouse_driver(regs); break;
    default: break;
    }
}

void machine_services_reset() {
    {
        std::lock_guard<std::mutex> lock(g_keys.mutex);
        g_keys.buffer.clear();
        g_keys.unseen = false;
        ++g_keys.wake;
        g_keys.changed.notify_all();
    }
    {
        std::lock_guard<std::mutex> lock(g_mouse.mutex);
        reset_pointer();
        g_mouse.attached = false;
        g_mouse.report_on_install = false;
        std::memset(g_mouse.cursor, 0, sizeof g_mouse.cursor);
        g_mouse.hot_x = g_mouse.hot_y = 0;
    }
    std::lock_guard<std::mutex> lock(g_settings.mutex);
    g_settings.hooks = MachineHeadlessHooks{};
    g_settings.display_code = 0x08;
    g_settings.lock_successes = -1;
}

void machine_window_unseen(bool unseen) {
    std::lock_guard<std::mutex> lock(g_keys.mutex);
    g_keys.unseen = unseen;
    ++g_keys.wake;
    g_keys.changed.notify_all();
}

bool machine_keyboard_unseen() {
    std::lock_guard<std::mutex> lock(g_keys.mutex);
    return g_keys.unseen;
}

void machine_keyboard_wake() {
    std::lock_guard<std::mutex> lock(g_keys.mutex);
    ++g_keys.wake;
    g_keys.changed.notify_all();
}

void machine_key_push(uint8_t character) {
    std::lock_guard<std::mutex> lock(g_keys.mutex);
    if (g_keys.buffer.size() < KEY_BUFFER_SIZE) g_keys.buffer.push_back(character);
    ++g_keys.wake;
    g_keys.changed.notify_all();
}

size_t machine_keys_waiting() {
    std::lock_guard<std::mutex> lock(g_keys.mutex);
    return g_keys.buffer.size();
}

void machine_mouse_attach(bool present) {
    std::lock_guard<std::mutex> lock(g_mouse.mutex);
    if (present && !g_mouse.attached) reset_pointer();
    g_mouse.attached = present;
    if (!present) g_mouse.report_on_install = false;
}

void machine_mouse_report_on_install(int x, int y) {
    std::lock_guard<std::mutex> lock(g_mouse.mutex);
    if (!g_mouse.attached) reset_pointer();
    g_mouse.attached = true;
    g_mouse.report_on_install = true;
    g_mouse.report_x = x;
    g_mouse.report_y = y;
}

void machine_mouse_event(int buttons, int x, int y) {
    std::unique_lock<std::mutex> lock(g_mouse.mutex);
    if (!g_mouse.attached) return;
    x = std::clamp(x, g_mouse.min_x, g_mouse.max_x);
    y = std::clamp(y, g_mouse.min_y, g_mouse.max_y);
    // Event flags: bit 0 moved; bits 1/2 left pressed/released, 3/4 right, 5/6 middle.
    uint16_t flags = (x != g_mouse.x || y != g_mouse.y) ? 1 : 0;
    for (int b = 0; b < 3; ++b) {
        bool was = g_mouse.buttons >> b & 1, now = buttons >> b & 1;
        if (now && !was) flags |= uint16_t(2 << (2 * b));
        if (!now && was) flags |= uint16_t(4 << (2 * b));
    }
    g_mouse.x = x, g_mouse.y = y, g_mouse.buttons = buttons & 0xFF;
    if (!g_mouse.handler || !(flags & g_mouse.mask)) return;
    // The event waits as an interrupt request would. A front end must never block on the interrupt flag:
    // the program may hold it while it waits for a retrace that only the front end can bring. Events
    // that pile up while it is held merge into one: their flags together, the newest position.
    if (g_mouse.pending) flags |= g_mouse.pending_ax;
    g_mouse.pending = true;
    g_mouse.pending_handler = g_mouse.handler;
    g_mouse.pending_ax = flags;
    g_mouse.pending_bx = uint16_t(buttons & 0xFFFF), g_mouse.pending_cx = uint16_t(x), g_mouse.pending_dx = uint16_t(y);
    g_mouse_pending.store(true);
    lock.unlock();
    machine_mouse_pending_deliver();
}

void machine_mouse_pending_deliver() {
    if (!g_mouse_pending.load()) return;
    if (!interrupts_try_disable()) return;  // whoever holds the flag delivers it when it lets go
    MouseEventHandler handler = nullptr;
    uint16_t ax = 0, bx = 0, cx = 0, dx = 0;
    {
        std::lock_guard<std::mutex> lock(g_mouse.mutex);
        if (g_mouse.pending) {
            handler = g_mouse.pending_handler;
            ax = g_mouse.pending_ax, bx = g_mouse.pending_bx, cx = g_mouse.pending_cx, dx = g_mouse.pending_dx;
            g_mouse.pending = false;
        }
        g_mouse_pending.store(false);
    }
    if (handler) call_mouse_handler(handler, ax, bx, cx, dx);
    interrupts_enable();
}

void machine_display_code_set(uint8_t code) {
    std::lock_guard<std::mutex> lock(g_settings.mutex);
    g_settings.display_code = code;
}

void machine_dpmi_lock_successes_set(int successes) {
    std::lock_guard<std::mutex> lock(g_settings.mutex);
    g_settings.lock_successes = successes;
}

void machine_headless_hooks_set(const MachineHeadlessHooks& hooks) {
    std::lock_guard<std::mutex> lock(g_settings.mutex);
    g_settings.hooks = hooks;
}
