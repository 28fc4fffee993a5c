// The keyboard controller: the keyboard's make and break codes reach the program one byte at a time through
// IRQ 1 (INT 9) and port 60h, acknowledged at the interrupt controller as the timer's IRQ 0 is; and the
// BIOS's INT 9 handler, which turns make codes into the characters of the keyboard buffer.
#include <mutex>

#include "machine/machine_record.h"
#include "machine/units.h"

namespace {

constexpr uint8_t EXTENDED_PREFIX = 0xE0;
constexpr uint8_t BREAK_BIT = 0x80;
// The PC's keyboard holds 16 bytes; ours a whole burst of host events. A press that finds it full is lost,
// as the PC's keyboard drops it; releases always get in, so that no key stays down.
constexpr size_t CONTROLLER_BYTES_MAX = 256;

std::mutex g_lock;

KeyControllerState& kbc() { return g_machine.controller; }

// The key's bytes: 0xE0 first for an extended key, then the code (with the break bit for a release).
void queue_key(uint8_t key, bool down, const uint8_t* chars, int count) {  // caller holds g_lock
    if (key & 0x80) kbc().queue.push_back(ControllerByte{EXTENDED_PREFIX, {}});
    ControllerByte last{static_cast<uint8_t>((key & 0x7F) | (down ? 0 : BREAK_BIT)), {}};
    if (down && count > 0) last.chars.assign(chars, chars + count);
    kbc().queue.push_back(std::move(last));
    kbc().pending.store(true);
}

bool room_for_press() { return kbc().queue.size() + 2 <= CONTROLLER_BYTES_MAX; }  // caller holds g_lock

// With a driver that delivers keys at the program's own machine calls, they wait for those.
void deliver_now() {
    if (!machine_driver().keys_at_machine_call) controller_pending_deliver();
}

}  // namespace

void bios_keyboard_handler() {
    // The byte is the last one delivered (a handler before this one read the same); its characters are
    // the host layout's for the key, as the BIOS's translation would have given them.
    (void)port_in8(0x60);
    std::vector<uint8_t> chars;
    {
        std::lock_guard<std::mutex> lock(g_lock);
        chars = kbc().current.chars;
    }
    for (uint8_t c : chars) machine_key_push(c);
    port_out8(0x20, 0x20);
}

uint8_t controller_port_read() {
    std::lock_guard<std::mutex> lock(g_lock);
    return kbc().current.value;
}

void controller_pending_deliver() {
    if (!kbc().pending.load()) return;
    if (machine_interrupts_held()) return;  // this thread lets the flag go later and delivers then
    if (!interrupts_try_disable()) return;  // whoever holds the flag delivers it when it lets go
    bool any = false;
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(g_lock);
            if (kbc().queue.empty()) {
                kbc().pending.store(false);
                break;
            }
            kbc().current = std::move(kbc().queue.front());
            kbc().queue.pop_front();
        }
        any = true;
        kbc().delivered.add(1);
        InterruptContext context;
        if (trace_on()) {
            TraceEvent e{TraceKind::interrupt};
            e.number = 9;
            trace_record(e);
        }
        if (InterruptHandler handler = interrupts_int9()) handler();
    }
    interrupts_enable();
    if (any) events_signal(MachineEvent::interrupt);  // a release types nothing, yet a program may want it
}

void controller_reset() {
    std::lock_guard<std::mutex> lock(g_lock);
    kbc() = KeyControllerState{};
}

void machine_keyboard_deliver() { controller_pending_deliver(); }

void machine_key_press(uint8_t key, unsigned source, const uint8_t* chars, int count) {
    if (key == 0) {
        for (int i = 0; i < count; ++i) machine_key_push(chars[i]);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(g_lock);
        uint8_t& holders = kbc().holders[key];
        // Another source holds it already: the key is down, and stays so until both let go.
        if (holders != 0 && !(holders & source)) {
            holders = static_cast<uint8_t>(holders | source);
            return;
        }
        if (!room_for_press()) return;
        holders = static_cast<uint8_t>(holders | source);
        queue_key(key, true, chars, count);
    }
    deliver_now();
}

void machine_key_release(uint8_t key, unsigned source) {
    {
        std::lock_guard<std::mutex> lock(g_lock);
        uint8_t& holders = kbc().holders[key];
        if (!(holders & source)) return;  // never went down (a key of the window's own), or already up
        holders = static_cast<uint8_t>(holders & ~source);
        if (holders != 0) return;
        queue_key(key, false, nullptr, 0);
    }
    deliver_now();
}

void machine_keys_release_source(unsigned source) {
    {
        std::lock_guard<std::mutex> lock(g_lock);
        for (int key = 1; key < 256; ++key) {
            uint8_t& holders = kbc().holders[key];
            if (!(holders & source)) continue;
            holders = static_cast<uint8_t>(holders & ~source);
            if (holders == 0) queue_key(static_cast<uint8_t>(key), false, nullptr, 0);
        }
    }
    deliver_now();
}

void machine_keys_release_all() { machine_keys_release_source(0xFF); }

bool machine_key_held(uint8_t key) {
    std::lock_guard<std::mutex> lock(g_lock);
    return kbc().holders[key] != 0;
}

uint64_t machine_irq1_delivered() { return kbc().delivered.load(); }
