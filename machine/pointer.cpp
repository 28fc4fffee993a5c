// The mouse driver (INT 33h) and the pointer behind it: the front end's events reach the program's
// handler as an interrupt would, never blocking the front end on the interrupt flag.
#include <algorithm>
#include <cstring>
#include <mutex>

#include "machine/machine_record.h"
#include "machine/units.h"

namespace {

std::mutex g_lock;

MouseState& m() { return g_machine.mouse; }

// The driver's reset (INT 33h 0000h, a newly attached device): the program's settings go, the device stays.
void reset_pointer() {  // caller holds g_lock
    MouseState& p = m();
    p.handler = nullptr;
    p.pending = false;
    p.mask = 0;
    p.x = 320, p.y = 100, p.buttons = 0;
    p.min_x = 0, p.max_x = 639, p.min_y = 0, p.max_y = 199;
    p.shown = -1;
    p.speed_h = 8, p.speed_v = 16, p.threshold = 64;
}

// An event handler runs as the driver's interrupt processing would run it: interrupts disabled, on the
// thread that delivered the event.
void call_mouse_handler(MouseEventHandler handler, uint16_t ax, uint16_t bx, uint16_t cx, uint16_t dx) {
    InterruptContext context;
    handler(ax, bx, cx, dx);
}

uint16_t low16(uint32_t r) { return static_cast<uint16_t>(r & 0xFFFF); }
void set_low16(uint32_t& r, uint32_t v) { r = (r & 0xFFFF0000u) | (v & 0xFFFF); }

}  // namespace

void pointer_driver(PcRegisters& r) {
    std::unique_lock<std::mutex> lock(g_lock);
    if (!m().attached) {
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
        if (m().shown < 0) ++m().shown;
        break;
    case 0x0002:
        --m().shown;
        break;
    case 0x0004:
        m().x = std::clamp<int>(int16_t(low16(r.ecx)), m().min_x, m().max_x);
        m().y = std::clamp<int>(int16_t(low16(r.edx)), m().min_y, m().max_y);
        break;
    case 0x0007:
    case 0x0008: {
        int a = int16_t(low16(r.ecx)), b = int16_t(low16(r.edx));
        int lo = std::min(a, b), hi = std::max(a, b);
        if (low16(r.eax) == 0x0007) {
            m().min_x = lo, m().max_x = hi;
            m().x = std::clamp(m().x, lo, hi);
        } else {
            m().min_y = lo, m().max_y = hi;
            m().y = std::clamp(m().y, lo, hi);
        }
        break;
    }
    case 0x0009:
        m().hot_x = int16_t(low16(r.ebx));
        m().hot_y = int16_t(low16(r.ecx));
        if (r.buffer) std::memcpy(m().cursor, r.buffer, sizeof m().cursor);
        break;
    case 0x000C: {
        m().handler = r.mouse_handler;
        m().mask = low16(r.ecx);
        if (m().report_on_install && m().handler) {
            // A scripted pointer reports where it is as soon as someone listens.
            MouseEventHandler handler = m().handler;
            m().x = std::clamp(m().report_x, m().min_x, m().max_x);
            m().y = std::clamp(m().report_y, m().min_y, m().max_y);
            uint16_t cx = uint16_t(m().report_x), dx = uint16_t(m().report_y);
            lock.unlock();
            call_mouse_handler(handler, 0x0001, 0, cx, dx);
        }
        break;
    }
    case 0x000F:
        // Mickeys per 8 pixels: a relative-motion setting that an absolute host pointer cannot honour.
        m().speed_h = int16_t(low16(r.ecx));
        m().speed_v = int16_t(low16(r.edx));
        break;
    case 0x0013:
        // Double-speed threshold: kept, without effect for the same reason.
        m().threshold = int16_t(low16(r.edx));
        break;
    default:
        break;
    }
}

void machine_mouse_attach(bool present) {
    std::lock_guard<std::mutex> lock(g_lock);
    if (present && !m().attached) reset_pointer();
    m().attached = present;
    if (!present) m().report_on_install = false;
}

void machine_mouse_report_on_install(int x, int y) {
    std::lock_guard<std::mutex> lock(g_lock);
    if (!m().attached) reset_pointer();
    m().attached = true;
    m().report_on_install = true;
    m().report_x = x;
    m().report_y = y;
}

void machine_mouse_event(int buttons, int x, int y) {
    std::unique_lock<std::mutex> lock(g_lock);
    if (!m().attached) return;
    x = std::clamp(x, m().min_x, m().max_x);
    y = std::clamp(y, m().min_y, m().max_y);
    // Event flags: bit 0 moved; bits 1/2 left pressed/released, 3/4 right, 5/6 middle.
    uint16_t flags = (x != m().x || y != m().y) ? 1 : 0;
    for (int b = 0; b < 3; ++b) {
        bool was = m().buttons >> b & 1, now = buttons >> b & 1;
        if (now && !was) flags |= uint16_t(2 << (2 * b));
        if (!now && was) flags |= uint16_t(4 << (2 * b));
    }
    m().x = x, m().y = y, m().buttons = buttons & 0xFF;
    if (!m().handler || !(flags & m().mask)) {
        lock.unlock();
        events_signal(MachineEvent::input);  // the driver's position and buttons changed (INT 33h 0003h)
        return;
    }
    // The event waits as an interrupt request would. A front end must never block on the interrupt flag:
    // the program may hold it while it waits for a retrace that only the front end can bring. Events
    // that pile up while it is held merge into one: their flags together, the newest position.
    if (m().pending) flags |= m().pending_ax;
    m().pending = true;
    m().pending_handler = m().handler;
    m().pending_ax = flags;
    m().pending_bx = uint16_t(buttons & 0xFFFF), m().pending_cx = uint16_t(x), m().pending_dx = uint16_t(y);
    m().pending_flag.store(true);
    lock.unlock();
    pointer_pending_deliver();
    events_signal(MachineEvent::input);
}

void pointer_pending_deliver() {
    if (!m().pending_flag.load()) return;
    if (!interrupts_try_disable()) return;  // whoever holds the flag delivers it when it lets go
    MouseEventHandler handler = nullptr;
    uint16_t ax = 0, bx = 0, cx = 0, dx = 0;
    {
        std::lock_guard<std::mutex> lock(g_lock);
        if (m().pending) {
            handler = m().pending_handler;
            ax = m().pending_ax, bx = m().pending_bx, cx = m().pending_cx, dx = m().pending_dx;
            m().pending = false;
        }
        m().pending_flag.store(false);
    }
    if (handler) call_mouse_handler(handler, ax, bx, cx, dx);
    interrupts_enable();
    if (handler) events_signal(MachineEvent::interrupt);  // a handler that waited for the flag has run
}

void pointer_reset() {
    std::lock_guard<std::mutex> lock(g_lock);
    m() = MouseState{};
}
