/*
 * Translates the page's names for keys and gamepad buttons into the machine's terms, keeping no
 * state between calls. A key-down is looked up twice: web_host_key goes by what the key types and
 * then by its place, web_key_code by its place alone. On a French layout the key at KeyQ types a,
 * so the first takes it as the letter a while the second still gets KeyQ.
 */
#include "machine/web/web_keys.h"

#include <cstring>

namespace {

struct CodeKey {
    const char* code;
    HostKey key;
};
constexpr CodeKey CODE_KEYS[] = {
    {"F1", HostKey::f1},           {"F2", HostKey::f2},         {"F3", HostKey::f3},
    {"F4", HostKey::f4},           {"F5", HostKey::f5},         {"F6", HostKey::f6},
    {"F7", HostKey::f7},           {"F8", HostKey::f8},         {"F9", HostKey::f9},
    {"F10", HostKey::f10},         {"F11", HostKey::f11},       {"F12", HostKey::f12},
    {"Home", HostKey::home},       {"ArrowUp", HostKey::up},    {"PageUp", HostKey::page_up},
    {"ArrowLeft", HostKey::left},  {"ArrowRight", HostKey::right}, {"End", HostKey::end},
    {"ArrowDown", HostKey::down},  {"PageDown", HostKey::page_down}, {"Insert", HostKey::insert},
    {"Delete", HostKey::del},      {"Numpad0", HostKey::kp_0},  {"Numpad1", HostKey::kp_1},
    {"Numpad2", HostKey::kp_2},    {"Numpad3", HostKey::kp_3},  {"Numpad4", HostKey::kp_4},
    {"Numpad5", HostKey::kp_5},    {"Numpad6", HostKey::kp_6},  {"Numpad7", HostKey::kp_7},
    {"Numpad8", HostKey::kp_8},    {"Numpad9", HostKey::kp_9},  {"NumpadDecimal", HostKey::kp_period},
    {"Enter", HostKey::enter},     {"NumpadEnter", HostKey::kp_enter}, {"Backspace", HostKey::backspace},
    {"Escape", HostKey::escape},   {"Tab", HostKey::tab},
};

}  // namespace

HostKey web_host_key(const char* code, const char* key) {
    // Only a one-byte .key is taken as a character: names such as Enter, and letters beyond ASCII,
    // go on to the tests of code.
    if (key && key[0] && !key[1]) {
        char c = key[0];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');  // Shift or Caps Lock: the same key
        // Other single characters fall through to the place: Shift+1 on a US layout types !, and
        // Digit1 below gives 1.
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '[' || c == '\\' || c == ']')
            return host_key_char(c);
    }
    // With Ctrl or Alt some layouts give .key as something else; the key's place still says which it is.
    if (code && std::strncmp(code, "Key", 3) == 0 && code[3] >= 'A' && code[3] <= 'Z' && !code[4])
        return host_key_char(static_cast<char>(code[3] - 'A' + 'a'));
    if (code && std::strncmp(code, "Digit", 5) == 0 && code[5] >= '0' && code[5] <= '9' && !code[6])
        return host_key_char(code[5]);
    // Whole names are compared, so F1 does not match F10. A numpad key that types a digit has
    // already returned above.
    if (code)
        for (const CodeKey& k : CODE_KEYS)
            if (std::strcmp(k.code, code) == 0) return k.key;
    return HostKey::none;
}

uint8_t web_key_code(const char* code) { return key_code_of_dom(code); }

uint8_t web_pad_key(int standard_button) {
    // The standard layout: 0 the bottom face button (A), 1 the right one (B), 9 Start, 12..15 the d-pad.
    switch (standard_button) {
    case 0: return pad_button_key(PadButton::a);
    case 1: return pad_button_key(PadButton::b);
    case 9: return pad_button_key(PadButton::start);
    case 12: return pad_button_key(PadButton::up);
    case 13: return pad_button_key(PadButton::down);
    case 14: return pad_button_key(PadButton::left);
    case 15: return pad_button_key(PadButton::right);
    // web_pad_button ignores a button that gives 0.
    default: return 0;
    }
}
