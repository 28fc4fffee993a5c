// What a key press on the host's keyboard gives the program: the PC keyboard interface's characters and
// extended codes, and the front end's own keys. One table for every front end; each names its keys in
// HostKey terms (the window from SDL's key codes, the page from the DOM's key names).
#pragma once
#include <cstdint>

// Letters 'a'..'z', digits '0'..'9' and '[', '\\', ']' are their own characters (as the host's layout
// gives them); the keys without a character follow.
enum class HostKey : uint16_t {
    none = 0,
    f1 = 0x100, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12,
    home, up, page_up, left, right, end, down, page_down, insert, del,
    kp_0, kp_1, kp_2, kp_3, kp_4, kp_5, kp_6, kp_7, kp_8, kp_9, kp_period,
    enter, kp_enter, backspace, escape, tab,
};
constexpr HostKey host_key_char(char c) { return static_cast<HostKey>(static_cast<unsigned char>(c)); }

// Modifier state as a mask. Right Alt is AltGr on many layouts: it types characters and is no Alt here.
enum : unsigned {
    KEYMOD_SHIFT = 1,
    KEYMOD_CTRL = 2,
    KEYMOD_LALT = 4,
    KEYMOD_RALT = 8,
    KEYMOD_NUM = 16,   // Num Lock on: the keypad types digits (as text) instead of moving
};

enum class HostAction { NONE, TOGGLE_FULLSCREEN, SCREENSHOT };

// What one key press means: a key of the front end itself, or up to two characters for the keyboard
// buffer (a key without a character gives 0 and then its PC scan code).
struct KeyMeaning {
    HostAction host = HostAction::NONE;
    bool own = false;  // a key of the front end itself, repeated or not: it never reaches the program
    uint8_t chars[2] = {0, 0};
    int count = 0;
};

// A key-down. Printable characters are not produced here: they come as the host's text (key_text_chars),
// so that its layout and compose rules apply; Ctrl and Alt with a letter, digit or bracket are produced
// here, and their text is then dropped. A held key (repeat) does not toggle or shoot over and over.
KeyMeaning key_meaning(HostKey key, unsigned mods, bool repeat);

// Characters of one piece of typed text (UTF-8) for the keyboard buffer, at most `capacity` of them; `mods`
// as the key that typed it had them. Only ASCII 32..126 reaches the programs.
int key_text_chars(const char* utf8, unsigned mods, uint8_t* out, int capacity);

// --- the keyboard controller's key codes (machine_key_press) ------------------------------------------
// The code of a physical key: its make code, or 0x80 + the code after 0xE0 for the extended keys; 0 when
// the PC keyboard has no such key. By the key's USB HID usage (SDL's scancodes are those), by the DOM's
// KeyboardEvent.code ("ArrowLeft", "KeyA"), or by its name in a record script.
uint8_t key_code_of_usage(int usage);
uint8_t key_code_of_dom(const char* code);
// Names: a..z, 0..9, up, down, left, right, space, enter, esc, tab, backspace, shift, ctrl, alt (the left
// ones), rshift, rctrl, ralt, home, end, pageup, pagedown, insert, delete, f1..f12; any case.
uint8_t key_code_of_name(const char* name);
// The names key_code_of_name takes, for a usage text.
const char* key_names_help();

// What a key types when no host layout is there (a record script): a US layout, under `mods` (KEYMOD_*),
// as the window would give it: the shared table's characters or the key's printable character, at most 2.
int key_code_chars(uint8_t code, unsigned mods, uint8_t out[2]);

// A gamepad's buttons as keys: the d-pad (and the left stick) as the arrows, A as Space, B as Enter,
// Start as Esc.
enum class PadButton { up, down, left, right, a, b, start };
uint8_t pad_button_key(PadButton button);
// A stick's axis (-32768..32767) as the two keys of its directions, with a dead zone and hysteresis: a
// direction goes down past PAD_AXIS_PRESS and up again inside PAD_AXIS_RELEASE, so a stick held near
// the edge does not chatter.
constexpr int PAD_AXIS_PRESS = 16384;
constexpr int PAD_AXIS_RELEASE = 8192;
struct PadAxis {
    bool negative = false;  // left or up
    bool positive = false;  // right or down
};
PadAxis pad_axis_update(PadAxis was, int value);
