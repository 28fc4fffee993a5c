#include "machine/keymap.h"

namespace {

// PC scan codes of the keys that have no character.
struct ScanKey {
    HostKey key;
    uint8_t scan;
};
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

KeyMeaning one_char(uint8_t c) {
    KeyMeaning m;
    m.chars[0] = c;
    m.count = 1;
    return m;
}

KeyMeaning scan_pair(uint8_t scan) {
    KeyMeaning m;
    m.chars[0] = 0;
    m.chars[1] = scan;
    m.count = 2;
    return m;
}

bool ctrl_only(unsigned mods) { return (mods & KEYMOD_CTRL) && !(mods & (KEYMOD_LALT | KEYMOD_RALT)); }
// The left Alt without Ctrl: right Alt (with or without Ctrl) is AltGr on many layouts, which types
// characters, and is left to the text.
bool alt_only(unsigned mods) { return (mods & KEYMOD_LALT) && !(mods & (KEYMOD_CTRL | KEYMOD_RALT)); }

bool is_char(HostKey key, char first, char last) {
    const auto k = static_cast<uint16_t>(key);
    return k >= static_cast<unsigned char>(first) && k <= static_cast<unsigned char>(last);
}
int char_of(HostKey key) { return static_cast<int>(static_cast<uint16_t>(key)); }

}  // namespace

KeyMeaning key_meaning(HostKey key, unsigned mods, bool repeat) {
    // The front end's own keys.
    if ((key == HostKey::enter || key == HostKey::kp_enter) && (mods & (KEYMOD_LALT | KEYMOD_RALT))) {
        KeyMeaning m;
        if (!repeat) m.host = HostAction::TOGGLE_FULLSCREEN;
        return m;
    }
    if (key == HostKey::f11 || key == HostKey::f12) {
        KeyMeaning m;
        if (!repeat) m.host = key == HostKey::f11 ? HostAction::TOGGLE_FULLSCREEN : HostAction::SCREENSHOT;
        return m;
    }

    if (alt_only(mods)) {
        if (is_char(key, 'a', 'z')) return scan_pair(LETTER_SCAN[char_of(key) - 'a']);
        if (is_char(key, '1', '9')) return scan_pair(static_cast<uint8_t>(120 + (char_of(key) - '1')));
        if (key == host_key_char('0')) return scan_pair(129);
        if (key == HostKey::escape) return scan_pair(1);
    }
    for (const ModKey& k : MOD_KEYS) {
        if (k.key != key) continue;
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
    if (ctrl_only(mods) && (key == host_key_char('[') || key == host_key_char('\\') || key == host_key_char(']')))
        return one_char(key == host_key_char('[') ? 27 : key == host_key_char('\\') ? 28 : 29);

    for (const ScanKey& s : SCAN_KEYS)
        if (s.key == key) return scan_pair(s.scan);
    if (!(mods & KEYMOD_NUM))
        for (const ScanKey& s : KEYPAD_KEYS)
            if (s.key == key) return scan_pair(s.scan);
    return KeyMeaning{};  // modifiers alone, keys with a character (they come as text), unknown keys
}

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
