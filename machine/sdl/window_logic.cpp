/*
 * Turns what SDL reports about keys, sizes, colours and present times into plain values, without
 * opening a window. Key events are first restated as HostKey and KEYMOD values, and the functions
 * of machine/keymap.h then decide their meaning. The rectangle from window_picture_place positions
 * the picture, and window_mouse_pixel needs that same rectangle to map the pointer back. Pacing
 * keeps its state in the caller's Pacer: pacer_init comes first, pacer_next_start or
 * pacer_idle_start gives a frame's start, and pacer_note_present uses the measured times to choose
 * between vsync and the own clock.
 */
#include "machine/sdl/window_logic.h"

#include "image/dac_widen.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

namespace {

// The window's key codes in the shared table's terms (machine/keymap.h).
struct SdlKey {
    SDL_Keycode sdl;
    HostKey key;
};
constexpr SdlKey SDL_KEYS[] = {
    {SDLK_F1, HostKey::f1},         {SDLK_F2, HostKey::f2},         {SDLK_F3, HostKey::f3},
    {SDLK_F4, HostKey::f4},         {SDLK_F5, HostKey::f5},         {SDLK_F6, HostKey::f6},
    {SDLK_F7, HostKey::f7},         {SDLK_F8, HostKey::f8},         {SDLK_F9, HostKey::f9},
    {SDLK_F10, HostKey::f10},       {SDLK_F11, HostKey::f11},       {SDLK_F12, HostKey::f12},
    {SDLK_HOME, HostKey::home},     {SDLK_UP, HostKey::up},         {SDLK_PAGEUP, HostKey::page_up},
    {SDLK_LEFT, HostKey::left},     {SDLK_RIGHT, HostKey::right},   {SDLK_END, HostKey::end},
    {SDLK_DOWN, HostKey::down},     {SDLK_PAGEDOWN, HostKey::page_down}, {SDLK_INSERT, HostKey::insert},
    {SDLK_DELETE, HostKey::del},    {SDLK_KP_0, HostKey::kp_0},     {SDLK_KP_1, HostKey::kp_1},
    {SDLK_KP_2, HostKey::kp_2},     {SDLK_KP_3, HostKey::kp_3},     {SDLK_KP_4, HostKey::kp_4},
    {SDLK_KP_5, HostKey::kp_5},     {SDLK_KP_6, HostKey::kp_6},     {SDLK_KP_7, HostKey::kp_7},
    {SDLK_KP_8, HostKey::kp_8},     {SDLK_KP_9, HostKey::kp_9},     {SDLK_KP_PERIOD, HostKey::kp_period},
    {SDLK_RETURN, HostKey::enter},  {SDLK_KP_ENTER, HostKey::kp_enter}, {SDLK_BACKSPACE, HostKey::backspace},
    {SDLK_ESCAPE, HostKey::escape}, {SDLK_TAB, HostKey::tab},
};

// Character keys go through host_key_char and the rest through a search of SDL_KEYS; a key in
// neither gives HostKey::none.
HostKey host_key(SDL_Keycode key) {
    // SDL's codes of the letter, digit and bracket keys are their characters on the host's layout.
    if ((key >= SDLK_a && key <= SDLK_z) || (key >= SDLK_0 && key <= SDLK_9) || key == SDLK_LEFTBRACKET ||
        key == SDLK_BACKSLASH || key == SDLK_RIGHTBRACKET)
        return host_key_char(static_cast<char>(key));
    for (const SdlKey& k : SDL_KEYS)
        if (k.sdl == key) return k.key;
    return HostKey::none;
}

// KMOD_SHIFT and KMOD_CTRL match the key on either side, while left and right Alt stay separate
// bits. Modifiers not named here, such as Caps Lock, are dropped.
unsigned host_mods(uint16_t mod) {
    return ((mod & KMOD_SHIFT) ? KEYMOD_SHIFT : 0u) | ((mod & KMOD_CTRL) ? KEYMOD_CTRL : 0u) |
           ((mod & KMOD_LALT) ? KEYMOD_LALT : 0u) | ((mod & KMOD_RALT) ? KEYMOD_RALT : 0u) |
           ((mod & KMOD_NUM) ? KEYMOD_NUM : 0u);
}

}  // namespace

KeyMeaning window_key_meaning(SDL_Keycode key, uint16_t mod, bool repeat) {
    return key_meaning(host_key(key), host_mods(mod), repeat);
}

int window_text_chars(const char* utf8, uint16_t mod, uint8_t* out, int capacity) {
    return key_text_chars(utf8, host_mods(mod), out, capacity);
}

// SDL numbers its scancodes by the USB keyboard usage codes, so a cast is all the translation
// needed.
uint8_t window_key_code(SDL_Scancode scancode) { return key_code_of_usage(static_cast<int>(scancode)); }

uint8_t window_pad_key(int sdl_button) {
    switch (sdl_button) {
    case SDL_CONTROLLER_BUTTON_DPAD_UP: return pad_button_key(PadButton::up);
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN: return pad_button_key(PadButton::down);
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT: return pad_button_key(PadButton::left);
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: return pad_button_key(PadButton::right);
    case SDL_CONTROLLER_BUTTON_A: return pad_button_key(PadButton::a);
    case SDL_CONTROLLER_BUTTON_B: return pad_button_key(PadButton::b);
    case SDL_CONTROLLER_BUTTON_START: return pad_button_key(PadButton::start);
    default: return 0;
    }
}

PictureRect window_picture_rect(int output_w, int output_h) {
    // Negative sizes become 0, which gives an empty rectangle; surface_present and
    // window_mouse_pixel both test for one.
    PictureRect r{0, 0, std::max(output_w, 0), std::max(output_h, 0)};
    // w:h = 4:3, the shape a 320x200 picture had on a monitor.
    if (static_cast<int64_t>(r.w) * 3 > static_cast<int64_t>(r.h) * 4) {
        // Output too wide: the height stays and the sides get bars. 1920x1080 gives 1440x1080 at x
        // = 240. The 64-bit products keep large sizes from overflowing.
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
    // Tries the tallest whole factor first and steps down until a pair passes the shape test.
    // Requiring max_a >= 1 also keeps the clamp's bounds in order.
    for (int b = max_b; b >= 1 && max_a >= 1; --b) {
        // The ideal a is 5b/6; of the whole numbers either side, the one nearer by ratio.
        int a = std::clamp(5 * b / 6, 1, max_a);
        // The ideal 5b/6 lies nearer to a + 1 by ratio when a * (a + 1) is below its square, hence
        // 36 and 25. For b = 3, a = 2: 216 < 225, so a becomes 3; for b = 4, a = 3: 432 is not
        // below 400, so a stays 3.
        const int up = a + 1;
        if (up <= max_a && 36 * a * up < 25 * b * b) a = up;
        // Rejects pairs that are too thin or wider than tall. At 800x600 b = 3 allows only a = 2,
        // and 75 > 72 fails; b = 2 then gives 2x2, a 640x400 picture at (80, 100).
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

// Capping the area at 960x800 keeps a large screen from getting a larger factor than 3x4. The
// lower bounds equal the integer minimum of window_min_size.
void window_default_size_integer(int usable_w, int usable_h, int* w, int* h) {
    PictureRect r = window_picture_rect_integer(std::min(usable_w, 960), std::min(usable_h, 800));
    *w = std::max(r.w, 640);
    *h = std::max(r.h, 400);
}

bool window_size_within(int usable_w, int usable_h, int min_w, int min_h, int* w, int* h) {
    // The minimum is applied last, so it wins even over a smaller usable area.
    const int cut_w = std::max(std::min(*w, usable_w), min_w);
    const int cut_h = std::max(std::min(*h, usable_h), min_h);
    // Only shrinking counts as a cut: a request raised to the minimum returns false.
    const bool cut = cut_w < *w || cut_h < *h;
    *w = cut_w;
    *h = cut_h;
    return cut;
}

void window_default_size(int usable_w, int usable_h, int* w, int* h) {
    if (usable_w >= 960 && usable_h >= 720) {
        *w = 960;
        *h = 720;
        return;
    }
    // Whole units keep the size exactly 4:3. A usable 1366x700 gives min(341, 233) = 233 units, so
    // 932x699; 80 units are the 320x240 floor.
    int units = std::min(usable_w / 4, usable_h / 3);  // size = units * (4, 3)
    units = std::max(units, 80);
    *w = units * 4;
    *h = units * 3;
}

void window_mouse_pixel(const PictureRect& picture, int output_x, int output_y, int* x, int* y) {
    // An empty picture would make the mapping below divide by zero.
    if (picture.w <= 0 || picture.h <= 0) {
        *x = 0;
        *y = 0;
        return;
    }
    // Floor division, so that positions left of or above the picture clamp to 0 rather than round to it.
    auto scale = [](int pos, int origin, int extent, int pixels) {
        // With a picture 1440 wide at x = 240, output x = 960 gives 720 * 320 / 1440 = 160.
        int64_t d = static_cast<int64_t>(pos - origin) * pixels;
        int64_t v = d >= 0 ? d / extent : -((-d + extent - 1) / extent);
        return static_cast<int>(std::clamp<int64_t>(v, 0, pixels - 1));
    };
    *x = scale(output_x, picture.x, picture.w, DISPLAY_WIDTH);
    *y = scale(output_y, picture.y, picture.h, DISPLAY_HEIGHT);
}

// SDL's mask has middle before right, so the bits are reassigned one by one rather than copied.
int window_mouse_buttons(uint32_t sdl_state) {
    int b = 0;
    if (sdl_state & SDL_BUTTON_LMASK) b |= 1;
    if (sdl_state & SDL_BUTTON_RMASK) b |= 2;
    if (sdl_state & SDL_BUTTON_MMASK) b |= 4;
    return b;
}

// The table is built on the first call and lives until the program ends, so callers may hold the
// reference. It has 64 entries; an index must be masked with 63 first.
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

bool window_renderer_is_software(const char* sdl_name, const char* gl_renderer) {
    if (sdl_name && std::strcmp(sdl_name, "software") == 0) return true;
    // Without a GL string nothing shows software drawing, so the answer is false.
    if (!gl_renderer) return false;
    std::string r;
    // Lower case makes the search below ignore case, and a substring is enough because drivers add
    // versions and other details to the name. The unsigned char cast is needed because tolower is
    // undefined for negative values.
    for (const char* p = gl_renderer; *p; ++p) r += static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
    // Mesa's rasterisers, and the software GL of the other systems' own drivers.
    for (const char* name : {"llvmpipe", "softpipe", "swrast", "software rasterizer", "gdi generic",
                             "apple software renderer"})
        if (r.find(name) != std::string::npos) return true;
    return false;
}

// Changes only the period, so the current clock, counters and deadline survive a change of refresh
// rate. 60 Hz gives 16,666,666 ns.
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
    // A delay of up to one period keeps the old schedule, so the returned start may already be
    // past. With a period of 16 ms and a deadline of 100, now = 110 returns 100 and now = 120
    // returns 120.
    if (pacer.deadline + pacer.period < now) pacer.deadline = now;
    PaceClock::time_point start = pacer.deadline;
    pacer.deadline += pacer.period;
    return start;
}

void pacer_note_present(Pacer& pacer, PaceClock::time_point start, PaceClock::time_point end) {
    if (!pacer.own_clock) {
        // A zero last_end means there is no earlier present to compare with, at the start or after
        // an idle frame.
        bool first = pacer.last_end == PaceClock::time_point{};
        // Under vsync the gap between two returns is tested: at 60 Hz, less than about 8.3 ms
        // counts as quick. One slower present restarts the count, so a short burst does not switch
        // clocks.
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
        // On the own clock the gaps follow our own deadlines and say nothing about the host, so
        // the duration of the present itself is tested: over 60% of a period, about 10 ms at 60
        // Hz.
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
    // The next frame is taken to start when this present returns; pacer_idle_start counts its
    // period from here.
    pacer.last_start = end;
}

void pacer_use_own_clock(Pacer& pacer, PaceClock::time_point now) {
    pacer.own_clock = true;
    pacer.quick = 0;
    pacer.blocked = 0;
    // A deadline of now lets the next frame start at once instead of waiting out a period.
    pacer.deadline = now;
}

PaceClock::time_point pacer_idle_start(Pacer& pacer, PaceClock::time_point now) {
    PaceClock::time_point start = pacer.last_start + pacer.period;
    // More than a period late, the schedule restarts from now, so missed idle frames are not made
    // up in a burst.
    if (start + pacer.period < now) start = now;
    pacer.last_start = start;
    // Clearing last_end and quick keeps idle frames from adding to the evidence against vsync.
    pacer.last_end = PaceClock::time_point{};
    pacer.quick = 0;
    return start;
}

std::string window_shot_name(const std::string& base, int number, bool large) {
    std::string name;
    for (char c : base) {
        // Dots, path separators and each byte of a non-ASCII character become '_', so the name
        // cannot contain a folder.
        bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
        name += keep ? c : '_';
    }
    if (name.empty()) name = "screenshot";
    // Four digits are a minimum, not a limit; even the longest int with the large suffix fits in
    // 40 bytes.
    char tail[40];
    std::snprintf(tail, sizeof tail, "-%04d%s.png", number, large ? "-1600x1200" : "");
    return name + tail;
}
