// The keyboard through DOS: the key-waiting test (INT 21h 0Bh) and the character read (INT 21h 08h); and
// the key-state handler on INT 9, which reads each byte from the keyboard controller and chains to the
// handler before it.
#include "hw/keyboard.h"

#include "machine/pc.h"

namespace {

KeyState g_keys;

constexpr uint16_t KEYBOARD_DATA = 0x60;
constexpr uint8_t EXTENDED_PREFIX = 0xE0;
constexpr uint8_t BREAK_BIT = 0x80;

bool installed() { return g_keys.previous.load() != nullptr; }

void dos_vector(uint32_t ax, PcRegisters& regs) {
    regs.eax = ax;
    pc_int86(0x21, regs);
}

void keys_clear() {
    for (std::atomic<bool>& key : g_keys.down) key.store(false);
    g_keys.extended.store(false);
    interrupts_disable();
    g_keys.event_first = 0;
    g_keys.event_count = 0;
    interrupts_enable();
}

}  // namespace

int keyboard_waiting() {
    PcRegisters regs;
    regs.eax = 0x0B00;
    pc_int86(0x21, regs);
    return (regs.eax & 0xFF) != 0 ? 1 : 0;
}

uint8_t keyboard_read() {
    PcRegisters regs;
    regs.eax = 0x0800;
    pc_int86(0x21, regs);
    return static_cast<uint8_t>(regs.eax & 0xFF);
}

const KeyState& key_state() { return g_keys; }

void keyboard_state_install() {
    if (installed()) return;
    keys_clear();
    PcRegisters regs;
    dos_vector(0x3509, regs);
    PcRegisters set;
    set.vector = &keyboard_state_interrupt;
    // The handler chains through `previous`: it is there before the first byte can come.
    interrupts_disable();
    g_keys.previous.store(regs.vector);
    dos_vector(0x2509, set);
    interrupts_enable();
}

void keyboard_state_remove() {
    if (!installed()) return;
    PcRegisters set;
    set.vector = g_keys.previous.load();
    // A byte under way is passed on to the old handler: the vector and the chain change together.
    interrupts_disable();
    dos_vector(0x2509, set);
    g_keys.previous.store(nullptr);
    interrupts_enable();
    keys_clear();
}

bool key_down(uint8_t scan) { return g_keys.down[scan].load(); }

bool keyboard_event_next(KeyEvent* out) {
    interrupts_disable();
    const bool any = g_keys.event_count > 0;
    if (any) {
        *out = g_keys.events[g_keys.event_first];
        g_keys.event_first = (g_keys.event_first + 1) % KEY_EVENTS_MAX;
        --g_keys.event_count;
    }
    interrupts_enable();
    return any;
}

void keyboard_state_interrupt() {
    // Entered with interrupts disabled; never enables them.
    const uint8_t value = port_in8(KEYBOARD_DATA);
    if (value == EXTENDED_PREFIX) {
        g_keys.extended.store(true);
    } else {
        const uint8_t scan = static_cast<uint8_t>((value & ~BREAK_BIT) | (g_keys.extended.load() ? 0x80 : 0));
        const bool down = (value & BREAK_BIT) == 0;
        g_keys.extended.store(false);
        // A make code for a key that is down already is the typematic repeat: no change, no event.
        if (g_keys.down[scan].exchange(down) != down && g_keys.event_count < KEY_EVENTS_MAX) {
            g_keys.events[(g_keys.event_first + g_keys.event_count) % KEY_EVENTS_MAX] = KeyEvent{scan, down};
            ++g_keys.event_count;
        }
    }
    // The previous handler does the BIOS's work (characters) and sends the end-of-interrupt itself.
    if (void (*previous)() = g_keys.previous.load()) previous();
}

void keyboard_reset() {
    g_keys.previous.store(nullptr);
    for (std::atomic<bool>& key : g_keys.down) key.store(false);
    g_keys.extended.store(false);
    g_keys.event_first = 0;
    g_keys.event_count = 0;
}
