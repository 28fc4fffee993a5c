/*
 * Turns key presses and typed text into the bytes a PC program reads from its keyboard buffer, and
 * translates between several ways of naming a physical key. A key-down goes through key_meaning,
 * which gives a front-end action, one control character, or 0 followed by an extended code; an
 * ordinary printable key gives an empty result there, and its character arrives through
 * key_text_chars. Both use the same modifier tests, so a Ctrl or Alt combination is not delivered
 * twice. The second half rests on one table of physical keys, and key_code_chars joins the halves
 * by running a table row through both paths. Nothing here keeps state between calls.
 */
#include "machine/keymap.h"

#include <cctype>
#include <cstring>

namespace {

// PC scan codes of the keys that have no character.
struct ScanKey {
    HostKey key;
    uint8_t scan;
};
// F11 and F12 have no rows because key_meaning claims them for the front end before it searches
// this table.
constexpr ScanKey SCAN_KEYS[] = {
    {HostKey::f1, 59},      {HostKey::f2, 60},    {HostKey::f3, 61},      {HostKey::f4, 62},
    {HostKey::f5, 63},      {HostKey::f6, 64},    {HostKey::f7, 65},      {HostKey::f8, 66},
    {HostKey::f9, 67},      {HostKey::f10, 68},   {HostKey::home, 71},    {HostKey::up, 72},
    {HostKey::page_up, 73}, {HostKey::left, 75},  {HostKey::right, 77},   {HostKey::end, 79},
    {HostKey::down, 80},    {HostKey::page_down, 81}, {HostKey::insert, 82}, {HostKey::del, 83},
};
// The keypad with Num Lock off works as the cursor block, as on the PC.
constexpr ScanKey KEYPAD_KEYS[] = {
    {HostKey::kp_7, 71}, {HostKey::kp_8, 72}, {HostKey::kp_9, 73}, {HostKey::kp_4, 75}, {HostKey::kp_6, 77},
    {HostKey::kp_1, 79}, {HostKey::kp_2, 80}, {HostKey::kp_3, 81}, {HostKey::kp_0, 82}, {HostKey::kp_period, 83},
};

// What the PC keyboard interface gives for a key held with Shift, Ctrl or Alt where the code
// differs from the plain key's: 0 and then the extended code.
struct ModKey {
    HostKey key;
    uint8_t shift, ctrl, alt;  // 0: as without the modifier
};
constexpr ModKey MOD_KEYS[] = {
    {HostKey::f1, 84, 94, 104},    {HostKey::f2, 85, 95, 105},      {HostKey::f3, 86, 96, 106},
    {HostKey::f4, 87, 97, 107},    {HostKey::f5, 88, 98, 108},      {HostKey::f6, 89, 99, 109},
    {HostKey::f7, 90, 100, 110},   {HostKey::f8, 91, 101, 111},     {HostKey::f9, 92, 102, 112},
    {HostKey::f10, 93, 103, 113},  {HostKey::home, 0, 119, 151},    {HostKey::up, 0, 141, 152},
    {HostKey::page_up, 0, 132, 153}, {HostKey::left, 0, 115, 155},  {HostKey::right, 0, 116, 157},
    {HostKey::end, 0, 117, 159},   {HostKey::down, 0, 145, 160},    {HostKey::page_down, 0, 118, 161},
    {HostKey::insert, 0, 146, 162}, {HostKey::del, 0, 147, 163},
};
// Scan codes of the letter keys a..z, for Alt with a letter.
constexpr uint8_t LETTER_SCAN[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                     49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};

// The second byte keeps its default of 0, so only count tells a single character from a pair.
KeyMeaning one_char(uint8_t c) {
    KeyMeaning m;
    m.chars[0] = c;
    m.count = 1;
    return m;
}

// The leading 0 is data and no terminator: readers must go by count, or they lose the code behind
// it.
KeyMeaning scan_pair(uint8_t scan) {
    KeyMeaning m;
    m.chars[0] = 0;
    m.chars[1] = scan;
    m.count = 2;
    return m;
}

// Shift and Num Lock do not matter here. Ctrl together with either Alt fails both this test and
// alt_only, so such a combination is treated as unmodified apart from Shift, and its text is kept.
bool ctrl_only(unsigned mods) { return (mods & KEYMOD_CTRL) && !(mods & (KEYMOD_LALT | KEYMOD_RALT)); }
// The left Alt without Ctrl: right Alt (with or without Ctrl) is AltGr on many layouts, which types
// characters, and is left to the text.
bool alt_only(unsigned mods) { return (mods & KEYMOD_LALT) && !(mods & (KEYMOD_CTRL | KEYMOD_RALT)); }

// Named keys start at 0x100, above any character value, so the comparison must stay 16 bits wide:
// cut to a byte, a named key could pass for a character.
bool is_char(HostKey key, char first, char last) {
    const auto k = static_cast<uint16_t>(key);
    return k >= static_cast<unsigned char>(first) && k <= static_cast<unsigned char>(last);
}
int char_of(HostKey key) { return static_cast<int>(static_cast<uint16_t>(key)); }

}  // namespace

// The order of the tests decides the result: front-end keys first, then Alt combinations, modified
// special keys, control characters, and last the plain scan codes. An earlier match hides later
// ones, so a plain lookup moved forward would swallow the modified codes.
KeyMeaning key_meaning(HostKey key, unsigned mods, bool repeat) {
    // The front end's own keys.
    if ((key == HostKey::enter || key == HostKey::kp_enter) && (mods & (KEYMOD_LALT | KEYMOD_RALT))) {
        KeyMeaning m;
        m.own = true;
        // On a repeat the result still has own set but no action, so a held key is swallowed
        // without toggling again.
        if (!repeat) m.host = HostAction::TOGGLE_FULLSCREEN;
        return m;
    }
    if (key == HostKey::f11 || key == HostKey::f12) {
        KeyMeaning m;
        m.own = true;
        if (!repeat) m.host = key == HostKey::f11 ? HostAction::TOGGLE_FULLSCREEN : HostAction::SCREENSHOT;
        return m;
    }

    if (alt_only(mods)) {
        // Alt+C, for example, takes index 'c' - 'a' = 2 and gives 0, 46.
        if (is_char(key, 'a', 'z')) return scan_pair(LETTER_SCAN[char_of(key) - 'a']);
        // Alt+1 gives 120 and Alt+9 gives 128. Zero needs its own line: its code 129 follows that
        // of 9, while the character '0' comes before '1'.
        if (is_char(key, '1', '9')) return scan_pair(static_cast<uint8_t>(120 + (char_of(key) - '1')));
        if (key == host_key_char('0')) return scan_pair(129);
        if (key == HostKey::escape) return scan_pair(1);
    }
    for (const ModKey& k : MOD_KEYS) {
        if (k.key != key) continue;
        // Alt wins over Ctrl and Ctrl over Shift: Ctrl+Shift+F1 gives 94, not 84. A 0, as for
        // Shift+Home, returns nothing here and lets the search run on to the plain code 71 in
        // SCAN_KEYS.
        const uint8_t code = alt_only(mods) ? k.alt : ctrl_only(mods) ? k.ctrl : (mods & KEYMOD_SHIFT) ? k.shift : 0;
        if (code) return scan_pair(code);
    }

    switch (key) {
    case HostKey::enter:
    case HostKey::kp_enter: return one_char(13);
    case HostKey::backspace: return one_char(8);
    case HostKey::escape: return one_char(27);
    case HostKey::tab: return (mods & KEYMOD_SHIFT) ? scan_pair(15) : one_char(9);
    default: break;
    }
    // Ctrl with a letter gives the control characters 1..26, with [ \ ] 27..29; the text brings no
    // character then.
    if (is_char(key, 'a', 'z') && ctrl_only(mods)) return one_char(static_cast<uint8_t>(char_of(key) - 'a' + 1));
    // These follow on from the letters, as in ASCII, where 27 is also what Escape gives.
    if (ctrl_only(mods) && (key == host_key_char('[') || key == host_key_char('\\') || key == host_key_char(']')))
        return one_char(key == host_key_char('[') ? 27 : key == host_key_char('\\') ? 28 : 29);

    for (const ScanKey& s : SCAN_KEYS)
        if (s.key == key) return scan_pair(s.scan);
    // With Num Lock on, the keypad digits fall through to the empty result. Keypad 5 has no row,
    // so it gives nothing in either state.
    if (!(mods & KEYMOD_NUM))
        for (const ScanKey& s : KEYPAD_KEYS)
            if (s.key == key) return scan_pair(s.scan);
    return KeyMeaning{};  // modifiers alone, keys with a character (they come as text), unknown keys
}

// Writes no terminator; the return value is the number of bytes stored. The text must be a valid
// zero-terminated string, since it is read without a null check. "aé!" stores 'a' and '!' and
// returns 2, because both bytes of the accented letter are skipped.
int key_text_chars(const char* utf8, unsigned mods, uint8_t* out, int capacity) {
    // Ctrl+letter was already given as a control character, Alt+key as 0 and a code, by the key-down.
    if (ctrl_only(mods) || alt_only(mods)) return 0;
    int n = 0;
    // Only ASCII reaches the programs: the font covers codes 0..127 and the programs know nothing of the
    // host's character sets. Bytes of multi-byte UTF-8 sequences are all >= 0x80 and are skipped.
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(utf8); *p && n < capacity; ++p)
        if (*p >= 32 && *p < 127) out[n++] = *p;
    return n;
}

// --- key codes ------------------------------------------------------------------------------------------

namespace {

// One physical key: its code for the controller, its USB HID usage, its DOM code, its script name (or
// null), the shared table's key, and what it types on a US layout without and with Shift.
struct KeyRow {
    // No row uses 0, which lets the lookups return 0 for an unknown key.
    uint8_t code;
    uint8_t usage;
    // Compared without a null check, so each row needs one.
    const char* dom;
    const char* name;
    // With none, key_code_chars skips key_meaning and uses only the two characters below.
    HostKey host;
    // 0 where the key types no printable character.
    char plain, shifted;
};
constexpr HostKey C(char c) { return host_key_char(c); }
// The lookups scan from the top and stop at the first match, so a row repeating a code, usage or
// name would never be found by it.
constexpr KeyRow KEY_ROWS[] = {
    {0x01, 41, "Escape", "esc", HostKey::escape, 0, 0},
    {0x02, 30, "Digit1", "1", C('1'), '1', '!'},      {0x03, 31, "Digit2", "2", C('2'), '2', '@'},
    {0x04, 32, "Digit3", "3", C('3'), '3', '#'},      {0x05, 33, "Digit4", "4", C('4'), '4', '$'},
    {0x06, 34, "Digit5", "5", C('5'), '5', '%'},      {0x07, 35, "Digit6", "6", C('6'), '6', '^'},
    {0x08, 36, "Digit7", "7", C('7'), '7', '&'},      {0x09, 37, "Digit8", "8", C('8'), '8', '*'},
    {0x0A, 38, "Digit9", "9", C('9'), '9', '('},      {0x0B, 39, "Digit0", "0", C('0'), '0', ')'},
    {0x0C, 45, "Minus", nullptr, HostKey::none, '-', '_'},
    {0x0D, 46, "Equal", nullptr, HostKey::none, '=', '+'},
    {0x0E, 42, "Backspace", "backspace", HostKey::backspace, 0, 0},
    {0x0F, 43, "Tab", "tab", HostKey::tab, 0, 0},
    {0x10, 20, "KeyQ", "q", C('q'), 'q', 'Q'},        {0x11, 26, "KeyW", "w", C('w'), 'w', 'W'},
    {0x12, 8, "KeyE", "e", C('e'), 'e', 'E'},         {0x13, 21, "KeyR", "r", C('r'), 'r', 'R'},
    {0x14, 23, "KeyT", "t", C('t'), 't', 'T'},        {0x15, 28, "KeyY", "y", C('y'), 'y', 'Y'},
    {0x16, 24, "KeyU", "u", C('u'), 'u', 'U'},        {0x17, 12, "KeyI", "i", C('i'), 'i', 'I'},
    {0x18, 18, "KeyO", "o", C('o'), 'o', 'O'},        {0x19, 19, "KeyP", "p", C('p'), 'p', 'P'},
    {0x1A, 47, "BracketLeft", nullptr, C('['), '[', '{'},
    {0x1B, 48, "BracketRight", nullptr, C(']'), ']', '}'},
    {0x1C, 40, "Enter", "enter", HostKey::enter, 0, 0},
    {0x1D, 224, "ControlLeft", "ctrl", HostKey::none, 0, 0},
    {0x1E, 4, "KeyA", "a", C('a'), 'a', 'A'},         {0x1F, 22, "KeyS", "s", C('s'), 's', 'S'},
    {0x20, 7, "KeyD", "d", C('d'), 'd', 'D'},         {0x21, 9, "KeyF", "f", C('f'), 'f', 'F'},
    {0x22, 10, "KeyG", "g", C('g'), 'g', 'G'},        {0x23, 11, "KeyH", "h", C('h'), 'h', 'H'},
    {0x24, 13, "KeyJ", "j", C('j'), 'j', 'J'},        {0x25, 14, "KeyK", "k", C('k'), 'k', 'K'},
    {0x26, 15, "KeyL", "l", C('l'), 'l', 'L'},
    {0x27, 51, "Semicolon", nullptr, HostKey::none, ';', ':'},
    {0x28, 52, "Quote", nullptr, HostKey::none, '\'', '"'},
    {0x29, 53, "Backquote", nullptr, HostKey::none, '`', '~'},
    {0x2A, 225, "ShiftLeft", "shift", HostKey::none, 0, 0},
    {0x2B, 49, "Backslash", nullptr, C('\\'), '\\', '|'},
    {0x2C, 29, "KeyZ", "z", C('z'), 'z', 'Z'},        {0x2D, 27, "KeyX", "x", C('x'), 'x', 'X'},
    {0x2E, 6, "KeyC", "c", C('c'), 'c', 'C'},         {0x2F, 25, "KeyV", "v", C('v'), 'v', 'V'},
    {0x30, 5, "KeyB", "b", C('b'), 'b', 'B'},         {0x31, 17, "KeyN", "n", C('n'), 'n', 'N'},
    {0x32, 16, "KeyM", "m", C('m'), 'm', 'M'},
    {0x33, 54, "Comma", nullptr, HostKey::none, ',', '<'},
    {0x34, 55, "Period", nullptr, HostKey::none, '.', '>'},
    {0x35, 56, "Slash", nullptr, HostKey::none, '/', '?'},
    {0x36, 229, "ShiftRight", "rshift", HostKey::none, 0, 0},
    {0x37, 85, "NumpadMultiply", nullptr, HostKey::none, '*', '*'},
    {0x38, 226, "AltLeft", "alt", HostKey::none, 0, 0},
    {0x39, 44, "Space", "space", HostKey::none, ' ', ' '},
    {0x3A, 57, "CapsLock", nullptr, HostKey::none, 0, 0},
    {0x3B, 58, "F1", "f1", HostKey::f1, 0, 0},        {0x3C, 59, "F2", "f2", HostKey::f2, 0, 0},
    {0x3D, 60, "F3", "f3", HostKey::f3, 0, 0},        {0x3E, 61, "F4", "f4", HostKey::f4, 0, 0},
    {0x3F, 62, "F5", "f5", HostKey::f5, 0, 0},        {0x40, 63, "F6", "f6", HostKey::f6, 0, 0},
    {0x41, 64, "F7", "f7", HostKey::f7, 0, 0},        {0x42, 65, "F8", "f8", HostKey::f8, 0, 0},
    {0x43, 66, "F9", "f9", HostKey::f9, 0, 0},        {0x44, 67, "F10", "f10", HostKey::f10, 0, 0},
    {0x45, 83, "NumLock", nullptr, HostKey::none, 0, 0},
    {0x46, 71, "ScrollLock", nullptr, HostKey::none, 0, 0},
    {0x47, 95, "Numpad7", nullptr, HostKey::kp_7, 0, 0}, {0x48, 96, "Numpad8", nullptr, HostKey::kp_8, 0, 0},
    {0x49, 97, "Numpad9", nullptr, HostKey::kp_9, 0, 0},
    {0x4A, 86, "NumpadSubtract", nullptr, HostKey::none, '-', '-'},
    {0x4B, 92, "Numpad4", nullptr, HostKey::kp_4, 0, 0}, {0x4C, 93, "Numpad5", nullptr, HostKey::kp_5, 0, 0},
    {0x4D, 94, "Numpad6", nullptr, HostKey::kp_6, 0, 0},
    {0x4E, 87, "NumpadAdd", nullptr, HostKey::none, '+', '+'},
    {0x4F, 89, "Numpad1", nullptr, HostKey::kp_1, 0, 0}, {0x50, 90, "Numpad2", nullptr, HostKey::kp_2, 0, 0},
    {0x51, 91, "Numpad3", nullptr, HostKey::kp_3, 0, 0}, {0x52, 98, "Numpad0", nullptr, HostKey::kp_0, 0, 0},
    {0x53, 99, "NumpadDecimal", nullptr, HostKey::kp_period, 0, 0},
    {0x56, 100, "IntlBackslash", nullptr, HostKey::none, '\\', '|'},
    {0x57, 68, "F11", "f11", HostKey::f11, 0, 0},     {0x58, 69, "F12", "f12", HostKey::f12, 0, 0},
    {0x9C, 88, "NumpadEnter", nullptr, HostKey::kp_enter, 0, 0},
    {0x9D, 228, "ControlRight", "rctrl", HostKey::none, 0, 0},
    {0xB5, 84, "NumpadDivide", nullptr, HostKey::none, '/', '/'},
    {0xB8, 230, "AltRight", "ralt", HostKey::none, 0, 0},
    {0xC7, 74, "Home", "home", HostKey::home, 0, 0},
    {0xC8, 82, "ArrowUp", "up", HostKey::up, 0, 0},
    {0xC9, 75, "PageUp", "pageup", HostKey::page_up, 0, 0},
    {0xCB, 80, "ArrowLeft", "left", HostKey::left, 0, 0},
    {0xCD, 79, "ArrowRight", "right", HostKey::right, 0, 0},
    {0xCF, 77, "End", "end", HostKey::end, 0, 0},
    {0xD0, 81, "ArrowDown", "down", HostKey::down, 0, 0},
    {0xD1, 78, "PageDown", "pagedown", HostKey::page_down, 0, 0},
    {0xD2, 73, "Insert", "insert", HostKey::insert, 0, 0},
    {0xD3, 76, "Delete", "delete", HostKey::del, 0, 0},
};

// The pointer leads into the static table, so it stays valid and the caller does not own it.
const KeyRow* row_of_code(uint8_t code) {
    for (const KeyRow& r : KEY_ROWS)
        if (r.code == code) return &r;
    return nullptr;
}

}  // namespace

// The comparison is made as int, so a usage beyond a byte cannot wrap onto a real key: 300 finds
// nothing, although its low byte is 44, the space bar.
uint8_t key_code_of_usage(int usage) {
    for (const KeyRow& r : KEY_ROWS)
        if (r.usage == usage) return r.code;
    return 0;
}

// The match is exact, including case, unlike that of key_code_of_name.
uint8_t key_code_of_dom(const char* code) {
    if (!code) return 0;
    for (const KeyRow& r : KEY_ROWS)
        if (std::strcmp(r.dom, code) == 0) return r.code;
    return 0;
}

uint8_t key_code_of_name(const char* name) {
    if (!name) return 0;
    char lower[16];
    size_t n = std::strlen(name);
    // Checked before the copy, so the name and its terminator fit the buffer: at most 15
    // characters.
    if (n == 0 || n >= sizeof lower) return 0;
    // Runs up to and including n to copy the terminator. The cast is needed because tolower is
    // undefined for negative values other than EOF.
    for (size_t i = 0; i <= n; ++i) lower[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(name[i])));
    for (const KeyRow& r : KEY_ROWS)
        if (r.name && std::strcmp(r.name, lower) == 0) return r.code;
    return 0;
}

// Written by hand, so a name added to or removed from KEY_ROWS has to be changed here as well.
const char* key_names_help() {
    return "a-z, 0-9, up, down, left, right, space, enter, esc, tab, backspace, shift, ctrl, alt, rshift, "
           "rctrl, ralt, home, end, pageup, pagedown, insert, delete, f1-f12";
}

// Code 0x1E with no modifier gets nothing from key_meaning and types 'a'; with Ctrl it gives 1,
// and with left Alt 0, 30. When the result is 0, out is left untouched.
int key_code_chars(uint8_t code, unsigned mods, uint8_t out[2]) {
    const KeyRow* r = row_of_code(code);
    if (!r) return 0;
    // F11 and F12 are the window's own keys there; here they type nothing, as the BIOS gives them nothing.
    if (r->host == HostKey::f11 || r->host == HostKey::f12) return 0;
    if (r->host != HostKey::none) {
        // The repeat flag affects only the host action, which is ignored here.
        const KeyMeaning m = key_meaning(r->host, mods, false);
        // A count of 0 covers both printable keys, which go on to the characters below, and
        // Alt+Enter, which then ends with nothing because its row has none.
        if (m.count) {
            out[0] = m.chars[0];
            out[1] = m.chars[1];
            return m.count;
        }
    }
    const char c = (mods & KEYMOD_SHIFT) ? r->shifted : r->plain;
    if (!c) return 0;
    const char text[2] = {c, 0};
    // Passing the modifiers on makes Ctrl or left Alt with a key such as minus type nothing.
    return key_text_chars(text, mods, out, 2);
}

// The values are codes from KEY_ROWS, with the arrows in their extended form, and must stay in
// step with it.
uint8_t pad_button_key(PadButton button) {
    switch (button) {
    case PadButton::up: return 0xC8;
    case PadButton::down: return 0xD0;
    case PadButton::left: return 0xCB;
    case PadButton::right: return 0xCD;
    case PadButton::a: return 0x39;
    case PadButton::b: return 0x1C;
    case PadButton::start: return 0x01;
    }
    return 0;
}

// The caller must pass back the previous result, since between the two thresholds the old state is
// kept. From rest, 10000 presses nothing; after 20000 has pressed positive, 10000 holds it and
// 8000 releases it. One call can release one direction and press the other, and the result never
// has both set.
PadAxis pad_axis_update(PadAxis was, int value) {
    PadAxis now = was;
    if (value <= -PAD_AXIS_PRESS) now.negative = true;
    if (value > -PAD_AXIS_RELEASE) now.negative = false;
    if (value >= PAD_AXIS_PRESS) now.positive = true;
    if (value < PAD_AXIS_RELEASE) now.positive = false;
    return now;
}
