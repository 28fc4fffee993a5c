// The mouse: an always-current record kept by the driver's event handler (INT 33h).
#include "hw/mouse.h"

#include <cstdint>
#include <thread>

#include "gfx/block.h"
#include "machine/pc.h"

namespace {
MouseState g_mouse;  // all zero at start

uint16_t word(int value) { return static_cast<uint16_t>(value & 0xFFFF); }

PcRegisters driver(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
    PcRegisters regs;
    regs.eax = ax, regs.ebx = bx, regs.ecx = cx, regs.edx = dx;
    pc_int86(0x33, regs);
    return regs;
}

void centre() {
    const DrawingSurface& s = screen_surface();
    g_mouse.buttons.store(0);
    g_mouse.x.store(static_cast<int16_t>(s.width / 2));
    g_mouse.y.store(static_cast<int16_t>(s.height / 2));
}

// DPMI 0600h over [address, address + size). The machine's linear addresses are 32 bits wide; a host
// pointer's low 32 bits are passed (nothing here is ever paged out, so only the answer matters).
bool lock_region(const void* address, uint32_t size) {
    uint32_t linear = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(address));
    PcRegisters regs;
    regs.eax = 0x0600;
    regs.ebx = linear >> 16, regs.ecx = linear & 0xFFFF;
    regs.esi = size >> 16, regs.edi = size & 0xFFFF;
    pc_int86(0x31, regs);
    return !regs.carry;
}
}  // namespace

void mouse_event_handler(uint16_t, uint16_t bx, uint16_t cx, uint16_t dx) {
    interrupts_disable();
    g_mouse.y.store(static_cast<int16_t>(dx));
    g_mouse.x.store(static_cast<int16_t>(cx >> 1));
    g_mouse.buttons.store(static_cast<int16_t>(bx & 0x000F));
    interrupts_enable();
}
// Placed directly behind the handler, so the two addresses bound its code for the lock.
void mouse_event_handler_end() {}

MouseState& mouse_state() { return g_mouse; }

int16_t mouse_init() {
    centre();
    PcRegisters reset = driver(0x0000);
    if ((reset.eax & 0xFFFF) == 0) return 0;
    if (!lock_region(&g_mouse, sizeof g_mouse)) return -1;
    uintptr_t from = reinterpret_cast<uintptr_t>(&mouse_event_handler);
    uintptr_t to = reinterpret_cast<uintptr_t>(&mouse_event_handler_end);
    // The compiler may place the marker elsewhere; then a generous fixed extent stands in.
    uint32_t extent = to > from && to - from < 65536 ? static_cast<uint32_t>(to - from) : 4096;
    if (!lock_region(reinterpret_cast<const void*>(from), extent)) return -1;
    mouse_handler_install();
    return static_cast<int16_t>(reset.ebx & 0xFFFF);
}

int16_t mouse_done() {
    centre();
    PcRegisters reset = driver(0x0000);
    return static_cast<int16_t>(reset.eax & 0xFFFF);
}

void mouse_show() { driver(0x0001); }
void mouse_hide() { driver(0x0002); }

void mouse_move(int16_t x, int16_t y) {
    driver(0x0004, 0, word(2 * x), word(y));
    g_mouse.x.store(x);
    g_mouse.y.store(y);
}

void mouse_set_window(int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
    driver(0x0007, 0, word(2 * x1), word(2 * x2));
    driver(0x0008, 0, word(y1), word(y2));
}

void mouse_set_cursor(int16_t hot_x, int16_t hot_y, const uint16_t masks[32]) {
    PcRegisters regs;
    regs.eax = 0x0009, regs.ebx = word(hot_x), regs.ecx = word(hot_y);
    regs.buffer = const_cast<uint16_t*>(masks);  // read only by the driver
    pc_int86(0x33, regs);
}

void mouse_set_speed(int16_t h, int16_t v) { driver(0x000F, 0, word(h), word(v)); }
void mouse_set_threshold(int16_t t) { driver(0x0013, 0, 0, word(t)); }

void mouse_wait_release() {
    while (g_mouse.buttons.load() != 0) std::this_thread::yield();
}

void mouse_handler_install() {
    PcRegisters regs;
    regs.eax = 0x000C, regs.ecx = 0x00FF;  // every event
    regs.mouse_handler = &mouse_event_handler;
    pc_int86(0x33, regs);
}

void mouse_reset() {
    g_mouse.buttons.store(0);
    g_mouse.x.store(0);
    g_mouse.y.store(0);
}
