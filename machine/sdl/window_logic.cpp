#include "machine/sdl/window_logic.h"

#include "machine/dac_widen.h"

#include <algorithm>
#include <cstdio>

namespace {

// PC scan codes of the keys that have no character.
struct ScanKey {
    SDL_Keycode key;
    uint8_t scan;
};
constexpr ScanKey SCAN_KEYS[] = {
    {SDLK_F1, 59},       {SDLK_F2, 60},       {SDLK_F3, 61},     {SDLK_F4, 62},       {SDLK_F5, 63},
    {SDLK_F6, 64},       {SDLK_F7, 65},       {SDLK_F8, 66},     {SDLK_F9, 67},       {SDLK_F10, 68},
    {SDLK_HOME, 71},     {SDLK_UP, 72},       {SDLK_PAGEUP, 73}, {SDLK_LEFT, 75},     {SDLK_RIGHT, 77},
    {SDLK_END, 79},      {SDLK_DOWN, 80},     {SDLK_PAGEDOWN, 81}, {SDLK_INSERT, 82}, {SDLK_DELETE, 83},
};
// The keypad with Num Lock off works as the cursor block, as on the PC.
constexpr ScanKey KEYPAD_KEYS[] = {
    {SDLK_KP_7, 71}, {SDLK_KP_8, 72}, {SDLK_KP_9, 73}, {SDLK_KP_4, 75}, {SDLK_KP_6, 77},
    {SDLK_KP_1, 79}, {SDLK_KP_2, 80}, {SDLK_KP_3, 81}, {SDLK_KP_0, 82}, {SDLK_KP_PERIOD, 83},
};

// What the PC keyboard interface gives for a key held with Shift, Ctrl or Alt where the code
// differs from the plain key's: 0 and then the extended code.
struct ModKey {
    SDL_Keycode key;
    uint8_t shift, ctrl, alt;  // 0: as without the modifier
};
constexpr ModKey MOD_KEYS[] = {
    {SDLK_F1, 84, 94, 104},   {SDLK_F2, 85, 95, 105},   {SDLK_F3, 86, 96, 106},   {SDLK_F4, 87, 97, 107},
    {SDLK_F5, 88, 98, 108},   {SDLK_F6, 89, 99, 109},   {SDLK_F7, 90, 100, 110},  {SDLK_F8, 91, 101, 111},
    {SDLK_F9, 92, 102, 112},  {SDLK_F10, 93, 103, 113}, {SDLK_HOME, 0, 119, 151}, {SDLK_UP, 0, 141, 152},
    {SDLK_PAGEUP, 0, 132, 153}, {SDLK_LEFT, 0, 115, 155}, {SDLK_RIGHT, 0, 116, 157}, {SDLK_END, 0, 117, 159},
    {SDLK_DOWN, 0, 145, 160}, {SDLK_PAGEDOWN, 0, 118, 161}, {SDLK_INSERT, 0, 146, 162}, {SDLK_DELETE, 0, 147, 163},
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

bool ctrl_only(uint16_t mod) { return (mod & KMOD_CTRL) && !(mod & KMOD_ALT); }
// The left Alt without Ctrl: right Alt (with or without Ctrl) is AltGr on many layouts, which types
// characters, and is left to the text input.
bool alt_only(uint16_t mod) { return (mod & KMOD_LALT) && !(mod & (KMOD_CTRL | KMOD_RALT)); }

}  // namespace

KeyMeaning window_key_meaning(SDL_Keycode key, uint16_t mod, bool repeat) {
    // The window's own keys; a held key does not toggle or shoot over and over.
    if ((key == SDLK_RETURN || key == SDLK_KP_ENTER) && (mod & KMOD_ALT)) {
        KeyMeaning m;
        if (!repeat) m.host = HostAction::TOGGLE_FULLSCREEN;
        return m;
    }
    if (key == SDLK_F11 || key == SDLK_F12) {
        KeyMeaning m;
        if (!repeat) m.host = key == SDLK_F11 ? HostAction::TOGGLE_FULLSCREEN : HostAction::SCREENSHOT;
        return m;
    }

    if (alt_only(mod)) {
        if (key >= SDLK_a && key <= SDLK_z) return scan_pair(LETTER_SCAN[key - SDLK_a]);
        if (key >= SDLK_1 && key <= SDLK_9) return scan_pair(static_cast<uint8_t>(120 + (key - SDLK_1)));
        if (key == SDLK_0) return scan_pair(129);
        if (key == SDLK_ESCAPE) return scan_pair(1);
    }
    for (const ModKey& k : MOD_KEYS) {
        if (k.key != key) continue;
        const uint8_t code = alt_only(mod) ? k.alt : ctrl_only(mod) ? k.ctrl : (mod & KMOD_SHIFT) ? k.shift : 0;
        if (code) return scan_pair(code);
    }

    switch (key) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return one_char(13);
    case SDLK_BACKSPACE: return one_char(8);
    case SDLK_ESCAPE: return one_char(27);
    case SDLK_TAB: return (mod & KMOD_SHIFT) ? scan_pair(15) : one_char(9);
    default: break;
    }
    // Ctrl with a letter gives the control characters 1..26, with [ \ ] 27..29; text input brings no
    // character then.
    if (key >= SDLK_a && key <= SDLK_z && ctrl_only(mod)) return one_char(static_cast<uint8_t>(key - SDLK_a + 1));
    if (ctrl_only(mod) && (key == SDLK_LEFTBRACKET || key == SDLK_BACKSLASH || key == SDLK_RIGHTBRACKET))
        return one_char(key == SDLK_LEFTBRACKET ? 27 : key == SDLK_BACKSLASH ? 28 : 29);

    for (const ScanKey& s : SCAN_KEYS)
        if (s.key == key) return scan_pair(s.scan);
    if (!(mod & KMOD_NUM))
        for (const ScanKey& s : KEYPAD_KEYS)
            if (s.key == key) return scan_pair(s.scan);
    return KeyMeaning{};  // modifiers alone, keys with a character (they come as text), unknown keys
}

int window_text_chars(const char* utf8, uint16_t mod, uint8_t* out, int capacity) {
    // Ctrl+letter was already given as a control character, Alt+key as 0 and a code, by the key-down event.
    if (ctrl_only(mod) || alt_only(mod)) return 0;
    int n = 0;
    // Only ASCII reaches the programs: the font covers codes 0..127 and the programs know nothing of the
    // host's character sets. Bytes of multi-byte UTF-8 sequences are all >= 0x80 and are skipped.
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(utf8); *p && n < capacity; ++p)
        if (*p >= 32 && *p < 127) out[n++] = *p;
    return n;
}

PictureRect window_picture_rect(int output_w, int output_h) {
    PictureRect r{0, 0, std::max(output_w, 0), std::max(output_h, 0)};
    // w:h = 4:3, the shape a 320x200 picture had on a monitor.
    if (static_cast<int64_t>(r.w) * 3 > static_cast<int64_t>(r.h) * 4) {
        r.w = static_cast<int>(static_cast<int64_t>(r.h) * 4 / 3);
        r.x = (output_w - r.w) / 2;
    } else {
        r.h = static_cast<int>(static_cast<int64_t>(r.w) * 3 / 4);
        r.y = (output_h - r.h) / 2;
    }
    return r;
}

PictureRect window_picture_rect_integer(int output_w, int output_h) {
    const int max_a = output_w / DISPLAY_WIDTH;
    const int max_b = output_h / DISPLAY_HEIGHT;
    for (int b = max_b; b >= 1 && max_a >= 1; --b) {
        // The ideal a is 5b/6; of the whole numbers either side, the one nearer by ratio.
        int a = std::clamp(5 * b / 6, 1, max_a);
        const int up = a + 1;
        if (up <= max_a && 36 * a * up < 25 * b * b) a = up;
        if (25 * b <= 36 * a && a <= b) {
            const int w = a * DISPLAY_WIDTH, h = b * DISPLAY_HEIGHT;
            return PictureRect{(output_w - w) / 2, (output_h - h) / 2, w, h};
        }
    }
    return window_picture_rect(output_w, output_h);
}

PictureRect window_picture_place(SdlScale scale, int output_w, int output_h) {
    return scale == SdlScale::integer ? window_picture_rect_integer(output_w, output_h)
                                      : window_picture_rect(output_w, output_h);
}

void window_min_size(SdlScale scale, int* w, int* h) {
    if (scale == SdlScale::integer) {
        *w = 2 * DISPLAY_WIDTH;
        *h = 2 * DISPLAY_HEIGHT;
    } else {
        *w = DISPLAY_WIDTH;
        *h = DISPLAY_HEIGHT * 6 / 5;
    }
}

void window_default_size_integer(int usable_w, int usable_h, int* w, int* h) {
    PictureRect r = window_picture_rect_integer(std::min(usable_w, 960), std::min(usable_h, 800));
    *w = std::max(r.w, 640);
    *h = std::max(r.h, 400);
}

void window_default_size(int usable_w, int usable_h, int* w, int* h) {
    if (usable_w >= 960 && usable_h >= 720) {
        *w = 960;
        *h = 720;
        return;
    }
    int units = std::min(usable_w / 4, usable_h / 3);  // size = units * (4, 3)
    units = std::max(units, 80);
    *w = units * 4;
    *h = units * 3;
}

void window_mouse_pixel(const PictureRect& picture, int output_x, int output_y, int* x, int* y) {
    if (picture.w <= 0 || picture.h <= 0) {
        *x = 0;
        *y = 0;
        return;
    }
    // Floor division, so that positions left of or above the picture clamp to 0 rather than round to it.
    auto scale = [](int pos, int origin, int extent, int pixels) {
        int64_t d = static_cast<int64_t>(pos - origin) * pixels;
        int64_t v = d >= 0 ? d / extent : -((-d + extent - 1) / extent);
        return static_cast<int>(std::clamp<int64_t>(v, 0, pixels - 1));
    };
    *x = scale(output_x, picture.x, picture.w, DISPLAY_WIDTH);
    *y = scale(output_y, picture.y, picture.h, DISPLAY_HEIGHT);
}

int window_mouse_buttons(uint32_t sdl_state) {
    int b = 0;
    if (sdl_state & SDL_BUTTON_LMASK) b |= 1;
    if (sdl_state & SDL_BUTTON_RMASK) b |= 2;
    if (sdl_state & SDL_BUTTON_MMASK) b |= 4;
    return b;
}

const std::array<uint8_t, 64>& window_dac_expand() {
    static const std::array<uint8_t, 64> table = [] {
        std::array<uint8_t, 64> t{};
        for (int c = 0; c < 64; ++c) t[c] = dac_widen(static_cast<uint8_t>(c));
        return t;
    }();
    return table;
}

void window_dac_to_argb(const uint8_t dac[768], uint32_t out[256]) {
    const auto& e = window_dac_expand();
    for (int i = 0; i < 256; ++i) {
        uint32_t r = e[dac[3 * i] & 63], g = e[dac[3 * i + 1] & 63], b = e[dac[3 * i + 2] & 63];
        out[i] = 0xFF000000u | (r << 16) | (g << 8) | b;
    }
}

void pacer_set_refresh(Pacer& pacer, int refresh_hz) {
    if (refresh_hz <= 0) refresh_hz = 60;
    pacer.period = std::chrono::duration_cast<PaceClock::duration>(std::chrono::nanoseconds(1'000'000'000LL / refresh_hz));
}

void pacer_init(Pacer& pacer, int refresh_hz) {
    pacer = Pacer{};
    pacer_set_refresh(pacer, refresh_hz);
}

PaceClock::time_point pacer_next_start(Pacer& pacer, PaceClock::time_point now) {
    if (!pacer.own_clock) return now;
    if (pacer.deadline + pacer.period < now) pacer.deadline = now;
    PaceClock::time_point start = pacer.deadline;
    pacer.deadline += pacer.period;
    return start;
}

void pacer_note_present(Pacer& pacer, PaceClock::time_point start, PaceClock::time_point end) {
    if (!pacer.own_clock) {
        bool first = pacer.last_end == PaceClock::time_point{};
        if (!first && end - pacer.last_end < pacer.period / 2) {
            if (++pacer.quick >= PACER_SWITCH_AFTER) {
                pacer.own_clock = true;
                pacer.quick = 0;
                pacer.blocked = 0;
                pacer.deadline = end + pacer.period;
            }
        } else {
            pacer.quick = 0;
        }
    } else {
        if (end - start > pacer.period * 6 / 10) {
            if (++pacer.blocked >= PACER_SWITCH_AFTER) {
                pacer.own_clock = false;
                pacer.blocked = 0;
                pacer.quick = 0;
            }
        } else {
            pacer.blocked = 0;
        }
    }
    pacer.last_end = end;
    pacer.last_start = end;
}

PaceClock::time_point pacer_idle_start(Pacer& pacer, PaceClock::time_point now) {
    PaceClock::time_point start = pacer.last_start + pacer.period;
    if (start + pacer.period < now) start = now;
    pacer.last_start = start;
    pacer.last_end = PaceClock::time_point{};
    pacer.quick = 0;
    return start;
}

std::string window_shot_name(const std::string& base, int number, bool large) {
    std::string name;
    for (char c : base) {
        bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
        name += keep ? c : '_';
    }
    if (name.empty()) name = "screenshot";
    char tail[40];
    std::snprintf(tail, sizeof tail, "-%04d%s.png", number, large ? "-1600x1200" : "");
    return name + tail;
}
