// The keyboard: a buffer of 8-bit characters through DOS, and the state of every key through a handler of
// our own on IRQ 1 (INT 9) that reads the keyboard controller's port 60h.
#pragma once
#include <atomic>
#include <cstdint>

// Never blocks for a key; 1 when a character can be read.
int keyboard_waiting();
// Reads and consumes one character; a key without a character gives 0, then its scan code.
uint8_t keyboard_read();

// --- key state -----------------------------------------------------------------------------------------
// A key is named by its scan code: the make code of the PC keyboard (set 1), 0x01..0x58. The extended
// keys, which the keyboard sends after a 0xE0 byte, are 0x80 + the code that follows the 0xE0: the Up
// arrow sends E0 48 and is 0xC8, while the keypad's 8 sends 48 and stays 0x48. Break codes (code | 0x80)
// never name a key.
constexpr uint8_t KEYBOARD_ESC = 0x01;
constexpr uint8_t KEYBOARD_1 = 0x02, KEYBOARD_2 = 0x03, KEYBOARD_3 = 0x04, KEYBOARD_4 = 0x05, KEYBOARD_5 = 0x06;
constexpr uint8_t KEYBOARD_6 = 0x07, KEYBOARD_7 = 0x08, KEYBOARD_8 = 0x09, KEYBOARD_9 = 0x0A, KEYBOARD_0 = 0x0B;
constexpr uint8_t KEYBOARD_MINUS = 0x0C, KEYBOARD_EQUALS = 0x0D, KEYBOARD_BACKSPACE = 0x0E, KEYBOARD_TAB = 0x0F;
constexpr uint8_t KEYBOARD_Q = 0x10, KEYBOARD_W = 0x11, KEYBOARD_E = 0x12, KEYBOARD_R = 0x13, KEYBOARD_T = 0x14;
constexpr uint8_t KEYBOARD_Y = 0x15, KEYBOARD_U = 0x16, KEYBOARD_I = 0x17, KEYBOARD_O = 0x18, KEYBOARD_P = 0x19;
constexpr uint8_t KEYBOARD_ENTER = 0x1C, KEYBOARD_LCTRL = 0x1D;
constexpr uint8_t KEYBOARD_A = 0x1E, KEYBOARD_S = 0x1F, KEYBOARD_D = 0x20, KEYBOARD_F = 0x21, KEYBOARD_G = 0x22;
constexpr uint8_t KEYBOARD_H = 0x23, KEYBOARD_J = 0x24, KEYBOARD_K = 0x25, KEYBOARD_L = 0x26;
constexpr uint8_t KEYBOARD_LSHIFT = 0x2A;
constexpr uint8_t KEYBOARD_Z = 0x2C, KEYBOARD_X = 0x2D, KEYBOARD_C = 0x2E, KEYBOARD_V = 0x2F, KEYBOARD_B = 0x30;
constexpr uint8_t KEYBOARD_N = 0x31, KEYBOARD_M = 0x32;
constexpr uint8_t KEYBOARD_RSHIFT = 0x36, KEYBOARD_LALT = 0x38, KEYBOARD_SPACE = 0x39;
constexpr uint8_t KEYBOARD_F1 = 0x3B, KEYBOARD_F2 = 0x3C, KEYBOARD_F3 = 0x3D, KEYBOARD_F4 = 0x3E, KEYBOARD_F5 = 0x3F;
constexpr uint8_t KEYBOARD_F6 = 0x40, KEYBOARD_F7 = 0x41, KEYBOARD_F8 = 0x42, KEYBOARD_F9 = 0x43, KEYBOARD_F10 = 0x44;
constexpr uint8_t KEYBOARD_F11 = 0x57, KEYBOARD_F12 = 0x58;
constexpr uint8_t KEYBOARD_EXTENDED = 0x80;  // added to the code after 0xE0
constexpr uint8_t KEYBOARD_KP_ENTER = KEYBOARD_EXTENDED | 0x1C, KEYBOARD_RCTRL = KEYBOARD_EXTENDED | 0x1D;
constexpr uint8_t KEYBOARD_RALT = KEYBOARD_EXTENDED | 0x38;
constexpr uint8_t KEYBOARD_HOME = KEYBOARD_EXTENDED | 0x47, KEYBOARD_UP = KEYBOARD_EXTENDED | 0x48;
constexpr uint8_t KEYBOARD_PAGE_UP = KEYBOARD_EXTENDED | 0x49, KEYBOARD_LEFT = KEYBOARD_EXTENDED | 0x4B;
constexpr uint8_t KEYBOARD_RIGHT = KEYBOARD_EXTENDED | 0x4D, KEYBOARD_END = KEYBOARD_EXTENDED | 0x4F;
constexpr uint8_t KEYBOARD_DOWN = KEYBOARD_EXTENDED | 0x50, KEYBOARD_PAGE_DOWN = KEYBOARD_EXTENDED | 0x51;
constexpr uint8_t KEYBOARD_INSERT = KEYBOARD_EXTENDED | 0x52, KEYBOARD_DELETE = KEYBOARD_EXTENDED | 0x53;

// A press or a release, in the order the keyboard sent them.
struct KeyEvent {
    uint8_t scan = 0;   // as key_down takes it
    bool down = false;  // pressed (true) or released
};

// The key-state handler's one record. The keys are shared with the interrupt handler, hence atomic; the
// event queue is touched only with interrupts disabled.
constexpr int KEY_EVENTS_MAX = 32;
struct KeyState {
    std::atomic<void (*)()> previous{nullptr};  // INT 9 handler before the install; null: not installed
    std::atomic<bool> extended{false};                // the last byte was 0xE0
    std::atomic<bool> down[256]{};
    KeyEvent events[KEY_EVENTS_MAX]{};
    int event_first = 0;
    int event_count = 0;
};
const KeyState& key_state();

// Puts our handler on INT 9 in front of the one there (the BIOS's, which fills the character buffer): it
// keeps every key's state and the event queue, then passes each byte on, so characters keep coming.
// All keys start up, the queue empty. Nothing happens when it is installed already.
void keyboard_state_install();
// Gives INT 9 back to the handler it took it from; the keys read as up again.
void keyboard_state_remove();
// Whether the key is down now (false while the handler is not installed). A held key stays down without
// repeats: the keyboard's typematic repeats reach the character buffer, not the key state.
bool key_down(uint8_t scan);
// The oldest press or release not yet taken, into *out; false when there is none. The queue holds the
// newest KEY_EVENTS_MAX; when it is full, a new event is lost (key_down still follows every key). A
// repeat is no event.
bool keyboard_event_next(KeyEvent* out);
// The INT 9 handler (interrupt time).
void keyboard_state_interrupt();
