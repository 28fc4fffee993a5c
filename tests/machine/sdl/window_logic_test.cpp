// The window's decisions that need no display: keys, the picture's place, mouse mapping, colours, pacing.
#include "machine/sdl/window_logic.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using std::chrono::milliseconds;
using std::chrono::nanoseconds;

// One key press with the modifiers held, and what the window must make of it: an action of its
// own, characters for the program, or neither.
struct KeyCase {
    const char* name;
    SDL_Keycode key;
    // A bit mask of KMOD_ values, so several modifiers can be held at once and left and right keys
    // are told apart.
    uint16_t mod;
    bool repeat;
    HostAction host;
    // What the program reads, in order. A leading 0 marks a key with no character and the scan
    // code follows it, so Up is {0, 72}; an empty list means this event gives nothing.
    std::vector<int> chars;
};

// Letters, digits and AltGr characters are expected to give nothing here because they arrive as
// text events, which window_text_chars handles. If both paths answered for the same press, the
// program would read it twice.
TEST(WindowKeys, KeysGiveCharactersScanCodesOrHostActions) {
    // Ctrl keeps the low five bits of the character: A is 65 and gives 1, [ is 91 and gives 27, ]
    // is 93 and gives 29. Function keys run upwards from a base that depends on the modifier: F1
    // alone is 59, so F10 is 68; Shift+F1 is 84; Ctrl+F10 is 94 + 9 = 103; Alt+F4 is 104 + 3 =
    // 107.
    const KeyCase cases[] = {
        {"Enter", SDLK_RETURN, KMOD_NONE, false, HostAction::NONE, {13}},
        {"keypad Enter", SDLK_KP_ENTER, KMOD_NUM, false, HostAction::NONE, {13}},
        {"Backspace", SDLK_BACKSPACE, KMOD_NONE, false, HostAction::NONE, {8}},
        {"Tab", SDLK_TAB, KMOD_NONE, false, HostAction::NONE, {9}},
        {"Shift+Tab", SDLK_TAB, KMOD_LSHIFT, false, HostAction::NONE, {0, 15}},
        {"Esc", SDLK_ESCAPE, KMOD_NONE, false, HostAction::NONE, {27}},
        {"Ctrl+A", SDLK_a, KMOD_LCTRL, false, HostAction::NONE, {1}},
        {"Ctrl+Shift+Z", SDLK_z, KMOD_RCTRL | KMOD_LSHIFT, false, HostAction::NONE, {26}},
        {"Ctrl+Alt+A (AltGr layouts)", SDLK_a, KMOD_LCTRL | KMOD_RALT, false, HostAction::NONE, {}},
        {"plain letter comes as text", SDLK_a, KMOD_NONE, false, HostAction::NONE, {}},
        {"Up", SDLK_UP, KMOD_NONE, false, HostAction::NONE, {0, 72}},
        {"Up held", SDLK_UP, KMOD_NONE, true, HostAction::NONE, {0, 72}},
        {"Down", SDLK_DOWN, KMOD_NONE, false, HostAction::NONE, {0, 80}},
        {"Left", SDLK_LEFT, KMOD_NONE, false, HostAction::NONE, {0, 75}},
        {"Right", SDLK_RIGHT, KMOD_NONE, false, HostAction::NONE, {0, 77}},
        {"PageUp", SDLK_PAGEUP, KMOD_NONE, false, HostAction::NONE, {0, 73}},
        {"PageDown", SDLK_PAGEDOWN, KMOD_NONE, false, HostAction::NONE, {0, 81}},
        {"Home", SDLK_HOME, KMOD_NONE, false, HostAction::NONE, {0, 71}},
        {"End", SDLK_END, KMOD_NONE, false, HostAction::NONE, {0, 79}},
        {"Insert", SDLK_INSERT, KMOD_NONE, false, HostAction::NONE, {0, 82}},
        {"Delete", SDLK_DELETE, KMOD_NONE, false, HostAction::NONE, {0, 83}},
        {"F1", SDLK_F1, KMOD_NONE, false, HostAction::NONE, {0, 59}},
        {"F5", SDLK_F5, KMOD_NONE, false, HostAction::NONE, {0, 63}},
        {"F10", SDLK_F10, KMOD_NONE, false, HostAction::NONE, {0, 68}},
        {"keypad 8, Num Lock off", SDLK_KP_8, KMOD_NONE, false, HostAction::NONE, {0, 72}},
        {"keypad 3, Num Lock off", SDLK_KP_3, KMOD_NONE, false, HostAction::NONE, {0, 81}},
        {"keypad 8, Num Lock on (text)", SDLK_KP_8, KMOD_NUM, false, HostAction::NONE, {}},
        {"Shift alone", SDLK_LSHIFT, KMOD_LSHIFT, false, HostAction::NONE, {}},
        {"Ctrl alone", SDLK_RCTRL, KMOD_RCTRL, false, HostAction::NONE, {}},
        {"Alt alone", SDLK_LALT, KMOD_LALT, false, HostAction::NONE, {}},
        {"Alt+Enter", SDLK_RETURN, KMOD_LALT, false, HostAction::TOGGLE_FULLSCREEN, {}},
        {"Alt+Enter held", SDLK_RETURN, KMOD_LALT, true, HostAction::NONE, {}},
        {"F11", SDLK_F11, KMOD_NONE, false, HostAction::TOGGLE_FULLSCREEN, {}},
        {"F12", SDLK_F12, KMOD_NONE, false, HostAction::SCREENSHOT, {}},
        {"F12 held", SDLK_F12, KMOD_NONE, true, HostAction::NONE, {}},
        {"Shift+F12", SDLK_F12, KMOD_LSHIFT, false, HostAction::SCREENSHOT, {}},
        // With modifiers, as the PC keyboard interface gives them.
        {"Alt+Q", SDLK_q, KMOD_LALT, false, HostAction::NONE, {0, 16}},
        {"Alt+A", SDLK_a, KMOD_LALT, false, HostAction::NONE, {0, 30}},
        {"Alt+Z", SDLK_z, KMOD_LALT | KMOD_LSHIFT, false, HostAction::NONE, {0, 44}},
        {"Alt+1", SDLK_1, KMOD_LALT, false, HostAction::NONE, {0, 120}},
        {"Alt+0", SDLK_0, KMOD_LALT, false, HostAction::NONE, {0, 129}},
        {"Alt+Esc", SDLK_ESCAPE, KMOD_LALT, false, HostAction::NONE, {0, 1}},
        {"AltGr+Q (right Alt: text)", SDLK_q, KMOD_RALT, false, HostAction::NONE, {}},
        {"Ctrl+[", SDLK_LEFTBRACKET, KMOD_LCTRL, false, HostAction::NONE, {27}},
        {"Ctrl+]", SDLK_RIGHTBRACKET, KMOD_RCTRL, false, HostAction::NONE, {29}},
        {"Ctrl+PageDown", SDLK_PAGEDOWN, KMOD_LCTRL, false, HostAction::NONE, {0, 118}},
        {"Ctrl+Left", SDLK_LEFT, KMOD_LCTRL, false, HostAction::NONE, {0, 115}},
        {"Ctrl+PageUp", SDLK_PAGEUP, KMOD_LCTRL, false, HostAction::NONE, {0, 132}},
        {"Alt+PageDown", SDLK_PAGEDOWN, KMOD_LALT, false, HostAction::NONE, {0, 161}},
        {"Alt+Home", SDLK_HOME, KMOD_LALT, false, HostAction::NONE, {0, 151}},
        {"Shift+PageDown (as without)", SDLK_PAGEDOWN, KMOD_LSHIFT, false, HostAction::NONE, {0, 81}},
        {"Shift+F1", SDLK_F1, KMOD_LSHIFT, false, HostAction::NONE, {0, 84}},
        {"Ctrl+F10", SDLK_F10, KMOD_LCTRL, false, HostAction::NONE, {0, 103}},
        {"Alt+F4", SDLK_F4, KMOD_LALT, false, HostAction::NONE, {0, 107}},
    };
    for (const KeyCase& c : cases) {
        KeyMeaning m = window_key_meaning(c.key, c.mod, c.repeat);
        // Only the first count entries are meaningful. Comparing whole vectors checks the number
        // of characters as well as their values.
        std::vector<int> got(m.chars, m.chars + m.count);
        EXPECT_EQ(got, c.chars) << c.name;
        EXPECT_EQ(m.host, c.host) << c.name;
    }
}

// The other half of the keyboard path. Ctrl or left Alt alone suppresses the text because the key
// event already gave the code, while right Alt, with or without Ctrl, lets it through, since AltGr
// is how some layouts type characters such as @.
TEST(WindowKeys, TextGivesAsciiOnly) {
    struct TextCase {
        const char* name;
        // UTF-8, as SDL delivers it. A character outside ASCII takes several bytes, and the whole
        // sequence must be dropped without losing its neighbours. The mixed row splits its literal
        // before the b because a hex escape would otherwise take that letter as another digit.
        const char* text;
        uint16_t mod;
        std::vector<int> chars;
    } cases[] = {
        {"letter", "a", KMOD_NONE, {97}},
        {"capital", "Q", KMOD_LSHIFT, {81}},
        {"two at once", "q1", KMOD_NONE, {113, 49}},
        {"space and tilde", " ~", KMOD_NONE, {32, 126}},
        {"outside ASCII (e acute)", "\xC3\xA9", KMOD_NONE, {}},
        {"mixed", "a\xE2\x82\xAC" "b", KMOD_NONE, {97, 98}},
        {"with Ctrl: given by the key event", "a", KMOD_LCTRL, {}},
        {"AltGr character", "@", KMOD_LCTRL | KMOD_RALT, {64}},
        {"AltGr character, right Alt only", "@", KMOD_RALT, {64}},
        {"with Alt: given by the key event", "q", KMOD_LALT, {}},
    };
    for (const TextCase& c : cases) {
        // Longer than any text in the table, so the limit plays no part until the separate check
        // below.
        uint8_t out[32];
        int n = window_text_chars(c.text, c.mod, out, 32);
        EXPECT_EQ(std::vector<int>(out, out + n), c.chars) << c.name;
    }
    // With room for two, "abcd" must stop after b. The result is the number of characters stored,
    // not the length of the text, so a caller can use it directly as a count.
    uint8_t small[2];
    EXPECT_EQ(window_text_chars("abcd", KMOD_NONE, small, 2), 2);
    EXPECT_EQ(small[0], 'a');
    EXPECT_EQ(small[1], 'b');
}

// The largest 4:3 rectangle that fits, with the spare pixels split evenly. For 1920x1080 the
// height decides: 1080 * 4 / 3 = 1440 wide, leaving 480, so x is 240. An odd remainder rounds
// down: 1001 - 800 = 201 gives x = 100, and 961 - 960 = 1 gives x = 0. An empty window gives an
// empty rectangle rather than a division by zero.
TEST(WindowPicture, RectangleKeepsFourToThreeCentred) {
    struct RectCase {
        int w, h;
        PictureRect want;
    } cases[] = {
        {960, 720, {0, 0, 960, 720}},
        {1920, 1080, {240, 0, 1440, 1080}},   // pillarbox
        {800, 800, {0, 100, 800, 600}},       // letterbox
        {961, 720, {0, 0, 960, 720}},
        {1001, 600, {100, 0, 800, 600}},
        {0, 0, {0, 0, 0, 0}},
    };
    for (const RectCase& c : cases) {
        PictureRect r = window_picture_rect(c.w, c.h);
        EXPECT_EQ(r.x, c.want.x) << c.w << "x" << c.h;
        EXPECT_EQ(r.y, c.want.y) << c.w << "x" << c.h;
        EXPECT_EQ(r.w, c.want.w) << c.w << "x" << c.h;
        EXPECT_EQ(r.h, c.want.h) << c.w << "x" << c.h;
    }
}

// Whole window pixels per display pixel, the same across the picture; the pair nearest to 4:3 for the
// tallest picture that fits, centred.
TEST(WindowPicture, IntegerScaleTakesWholeFactorsNearestFourToThree) {
    // The display is 320x200, so a factor pair such as 4x5 means 1280x1000. For 1920x1080 the
    // tallest fit is 5 (1000 pixels); 4:3 would then want 1333 pixels across, or 4.17 per column,
    // which becomes 4. The margins are (1920 - 1280) / 2 = 320 and (1080 - 1000) / 2 = 40.
    struct IntegerCase {
        int w, h;
        // At three rows per display row the ideal column factor is 2.5, and the 960x720 case
        // expects that to go up to 3. In the 200x100 case no whole factor fits, so the 4:3 rule of
        // window_picture_rect applies: 133x100, with x = 67 / 2 = 33.
        PictureRect want;
    } cases[] = {
        {1600, 1200, {0, 0, 1600, 1200}},     // 5x6: exactly 4:3
        {1024, 800, {32, 0, 960, 800}},       // 3x4
        {1920, 1080, {320, 40, 1280, 1000}},  // 4x5
        {2560, 1440, {320, 20, 1920, 1400}},  // 6x7, not the smaller exact 5x6
        {3840, 2160, {640, 80, 2560, 2000}},  // 8x10
        {960, 720, {0, 60, 960, 600}},        // 3x3 is nearer than 2x3
        {640, 1200, {0, 400, 640, 400}},      // narrow: taller pictures would be too thin
        {1599, 1199, {159, 99, 1280, 1000}},  // a pixel short of 5x6: 4x5
        {320, 240, {0, 20, 320, 200}},
        {200, 100, {33, 0, 133, 100}},        // below 1x1: the fit picture
    };
    for (const IntegerCase& c : cases) {
        PictureRect r = window_picture_rect_integer(c.w, c.h);
        EXPECT_EQ(r.x, c.want.x) << c.w << "x" << c.h;
        EXPECT_EQ(r.y, c.want.y) << c.w << "x" << c.h;
        EXPECT_EQ(r.w, c.want.w) << c.w << "x" << c.h;
        EXPECT_EQ(r.h, c.want.h) << c.w << "x" << c.h;
    }
    // The opening size in whole-factor mode. It does not fill a large screen: 1920x1080 has room
    // for 1280x1000 but gets 960x800, which is 3x4. The floor is 640x400, or 2x2, even on a
    // 300x300 screen where that cannot fit.
    struct SizeCase {
        int usable_w, usable_h, w, h;
    } sizes[] = {{1920, 1080, 960, 800}, {1024, 768, 960, 600}, {800, 600, 640, 400}, {300, 300, 640, 400}};
    for (const SizeCase& c : sizes) {
        int w = 0, h = 0;
        window_default_size_integer(c.usable_w, c.usable_h, &w, &h);
        EXPECT_EQ(w, c.w) << c.usable_w << "x" << c.usable_h;
        EXPECT_EQ(h, c.h) << c.usable_w << "x" << c.usable_h;
    }
}

// The size is capped at 960x720 and never drops below 320x240, even if the screen is smaller. In
// between it shrinks to an exact 4:3 size: a height of 700 is not divisible by 3, so 699 is used
// and the width is 233 * 4 = 932.
TEST(WindowPicture, DefaultSizeFitsTheScreen) {
    struct SizeCase {
        int usable_w, usable_h, w, h;
    } cases[] = {
        {1920, 1080, 960, 720}, {960, 720, 960, 720}, {800, 600, 800, 600},
        {1366, 700, 932, 699},  {100, 100, 320, 240},
    };
    for (const SizeCase& c : cases) {
        int w = 0, h = 0;
        window_default_size(c.usable_w, c.usable_h, &w, &h);
        EXPECT_EQ(w, c.w) << c.usable_w << "x" << c.usable_h;
        EXPECT_EQ(h, c.h) << c.usable_w << "x" << c.usable_h;
        // Cross-multiplied so that the ratio is checked exactly, with no rounding. It holds only
        // when the width is a multiple of 4 and the height the matching multiple of 3.
        EXPECT_EQ(w * 3, h * 4);
    }
}

// --window is kept within the screen's usable area, each side on its own, never below the smallest
// window.
TEST(WindowPicture, AskedSizeStaysWithinTheScreen) {
    struct SizeCase {
        // The smallest window takes precedence over the screen. With 600x300 usable and a 640x400
        // minimum, the answer is 640x400 although it does not fit.
        int usable_w, usable_h, min_w, min_h;
        int asked_w, asked_h;
        int w, h;
        // Whether the size differs from what was asked. Asking for exactly the usable area is not
        // a cut.
        bool cut;
    } cases[] = {
        {1920, 1080, 320, 240, 16384, 16384, 1920, 1080, true},
        {1920, 1080, 320, 240, 4000, 900, 1920, 900, true},
        {1920, 1080, 320, 240, 1280, 2000, 1280, 1080, true},
        {1920, 1080, 320, 240, 1920, 1080, 1920, 1080, false},
        {1920, 1080, 320, 240, 1280, 960, 1280, 960, false},
        {600, 300, 640, 400, 1600, 1200, 640, 400, true},  // a screen below the smallest window
    };
    for (const SizeCase& c : cases) {
        // The sizes are passed in and changed in place, so each case starts from a fresh copy of
        // what was asked.
        int w = c.asked_w, h = c.asked_h;
        EXPECT_EQ(window_size_within(c.usable_w, c.usable_h, c.min_w, c.min_h, &w, &h), c.cut)
            << c.asked_w << "x" << c.asked_h;
        EXPECT_EQ(w, c.w) << c.asked_w << "x" << c.asked_h;
        EXPECT_EQ(h, c.h) << c.asked_w << "x" << c.asked_h;
    }
}

// The picture's offset is taken off, the rest is scaled to 320x200 rounding down, and the result
// is clamped. In the full picture y = 7 gives 7 * 200 / 720 = 1.94, so row 1, and y = 8 gives
// 2.22, so row 2. In the boxed one x = 245 is 5 pixels in: 5 * 320 / 1440 = 1.11, so column 1.
TEST(WindowMouse, PositionsScaleToTheDisplayAndClamp) {
    const PictureRect full{0, 0, 960, 720};
    const PictureRect boxed{240, 0, 1440, 1080};
    struct MouseCase {
        PictureRect pic;
        // A window position that may lie outside the picture or be negative, then the display
        // pixel expected for it, within 0 to 319 and 0 to 199.
        int ox, oy, x, y;
    } cases[] = {
        {full, 0, 0, 0, 0},
        {full, 959, 719, 319, 199},
        {full, 480, 360, 160, 100},
        {full, 2, 3, 0, 0},
        {full, 3, 4, 1, 1},          // 3 px per column, 3.6 px per row
        {full, 5, 7, 1, 1},
        {full, 6, 8, 2, 2},
        {full, 2000, 5000, 319, 199},
        {full, -40, -1, 0, 0},
        {boxed, 239, 500, 0, 92},    // in the left bar
        {boxed, 244, 0, 0, 0},
        {boxed, 245, 0, 1, 0},       // 4.5 px per column
        {boxed, 1679, 1079, 319, 199},
        {boxed, 1700, 1079, 319, 199},  // in the right bar
    };
    for (const MouseCase& c : cases) {
        // Start outside the valid range, so an output that was left unwritten fails the check.
        int x = -1, y = -1;
        window_mouse_pixel(c.pic, c.ox, c.oy, &x, &y);
        EXPECT_EQ(x, c.x) << c.ox << "," << c.oy;
        EXPECT_EQ(y, c.y) << c.ox << "," << c.oy;
    }
}

// SDL numbers the middle button before the right one, so its masks are left 1, middle 2, right 4,
// while the driver wants right 2 and middle 4. Passing SDL's mask through would swap the two. Left
// and middle together are 3 in SDL and must become 5; the extra side buttons are dropped.
TEST(WindowMouse, ButtonsInDriverBits) {
    EXPECT_EQ(window_mouse_buttons(SDL_BUTTON_LMASK), 1);
    EXPECT_EQ(window_mouse_buttons(SDL_BUTTON_RMASK), 2);
    EXPECT_EQ(window_mouse_buttons(SDL_BUTTON_MMASK), 4);
    EXPECT_EQ(window_mouse_buttons(SDL_BUTTON_LMASK | SDL_BUTTON_MMASK), 5);
    EXPECT_EQ(window_mouse_buttons(SDL_BUTTON_X1MASK | SDL_BUTTON_X2MASK), 0);
}

TEST(WindowColours, SixBitsWidenByRounding) {
    const auto& e = window_dac_expand();
    EXPECT_EQ(e[0], 0);
    EXPECT_EQ(e[63], 255);
    EXPECT_EQ(e[32], 130);
    EXPECT_EQ(e[1], 4);    // a shift would give 4 too, but...
    EXPECT_EQ(e[31], 125); // ...here a shift gives 124
    // Adding 31, just under half of 63, before the division rounds to the nearest value. For 32
    // that is (8160 + 31) / 63 = 130, where plain truncation would give 129.
    for (int c = 0; c < 64; ++c) EXPECT_EQ(e[c], (c * 255 + 31) / 63) << c;

    // 256 palette entries of three bytes each, red, green, blue, so entry n starts at 3 * n.
    // Entries not set below stay black.
    uint8_t dac[768] = {};
    dac[3 * 7 + 0] = 63;
    dac[3 * 7 + 1] = 32;
    dac[3 * 7 + 2] = 0;
    // The high bits must be masked off before the value is used as an index, since the expansion
    // table covers only 0 to 63.
    dac[3 * 9 + 0] = 0x40 | 10;  // the DAC keeps the low 6 bits only
    dac[3 * 9 + 1] = 20;
    dac[3 * 9 + 2] = 0xC0 | 30;
    uint32_t argb[256];
    window_dac_to_argb(dac, argb);
    // The layout is alpha, red, green, blue from the top byte down: 63 becomes FF, 32 becomes 130
    // or 82 hex, and 0 stays 00. Alpha is full for black entries too, as entry 0 shows.
    EXPECT_EQ(argb[7], 0xFFFF8200u);
    EXPECT_EQ(argb[9], 0xFF285179u);  // 40, 81, 121
    EXPECT_EQ(argb[0], 0xFF000000u);
}

// --- pacing ----------------------------------------------------------------------------------------
PaceClock::time_point at(int64_t ns) { return PaceClock::time_point(std::chrono::duration_cast<PaceClock::duration>(nanoseconds(ns))); }
// Whole nanoseconds, rounded down to 16,666,666. The same truncated value has to come out of
// pacer_init, which a test below compares with it.
constexpr int64_t PERIOD_60 = 1'000'000'000LL / 60;

// Presents that block for a period each (vsync) keep the pacer on vsync.
TEST(WindowPacing, ThrottledPresentsStayOnVsync) {
    Pacer p;
    pacer_init(p, 60);
    int64_t t = 1'000'000'000;
    for (int i = 0; i < 100; ++i) {
        // On vsync the pacer adds no wait of its own: the start is the moment asked about, because
        // the blocking present already sets the rate.
        EXPECT_EQ(pacer_next_start(p, at(t)), at(t));
        // The call begins 0.1 ms into the frame and returns at its end, as a present held back by
        // the display does.
        pacer_note_present(p, at(t + 100'000), at(t + PERIOD_60));
        t += PERIOD_60;
    }
    EXPECT_FALSE(p.own_clock);
}

TEST(WindowPacing, UnthrottledPresentsSwitchToOwnClockAfterARun) {
    Pacer p;
    pacer_init(p, 0);  // unknown refresh: 60 Hz
    EXPECT_EQ(p.period, std::chrono::duration_cast<PaceClock::duration>(nanoseconds(PERIOD_60)));
    int64_t t = 1'000'000'000;
    // This one only sets the reference time, so it must not count towards the run of quick
    // presents.
    pacer_note_present(p, at(t), at(t + 1000));  // the first present has nothing to compare with
    // Seven quick ones, then one that took a period: the run starts again.
    for (int i = 0; i < PACER_SWITCH_AFTER - 1; ++i) {
        // Presents 1 ms apart are far quicker than a 60 Hz display would allow. The loop stops one
        // short of the number that causes a switch.
        t += 1'000'000;
        pacer_note_present(p, at(t), at(t + 1000));
    }
    // This call also returns within a microsecond. What ends the run is the full period since the
    // previous present, so here the spacing counts and not just the length of the call.
    t += PERIOD_60;
    pacer_note_present(p, at(t), at(t + 1000));
    EXPECT_FALSE(p.own_clock);
    // The count has to start from zero again. If the earlier quick presents still counted,
    // own_clock would turn true inside this loop.
    for (int i = 0; i < PACER_SWITCH_AFTER - 1; ++i) {
        t += 1'000'000;
        pacer_note_present(p, at(t), at(t + 1000));
        EXPECT_FALSE(p.own_clock) << i;
    }
    // The last present needed to complete an unbroken run, and the one that causes the switch.
    t += 1'000'000;
    pacer_note_present(p, at(t), at(t + 1000));
    EXPECT_TRUE(p.own_clock);
}

// On its own clock the frames start at absolute deadlines a period apart however late each wake-up is,
// so the long-run rate is exact; after a long stall the schedule restarts rather than bursting.
TEST(WindowPacing, OwnClockKeepsAbsoluteDeadlines) {
    Pacer p;
    pacer_init(p, 50);
    // State is set by hand to begin in the middle of own-clock pacing, without first going through
    // a run of quick presents.
    p.own_clock = true;
    const int64_t period = 20'000'000;
    const int64_t d0 = 5'000'000'000;
    p.deadline = at(d0);
    // The first request comes 1 ms early, so the returned start lies in the future and the caller
    // has to wait for it.
    int64_t now = d0 - 1'000'000;
    for (int i = 0; i < 500; ++i) {
        PaceClock::time_point start = pacer_next_start(p, at(now));
        // The expected time is computed from d0, not from the previous wake-up. An assertion that
        // stops the test is used because one wrong deadline would make the later ones wrong too.
        ASSERT_EQ(start, at(d0 + i * period)) << i;
        // If deadlines were counted from the wake-up, each frame would add 3 ms, and 500 frames
        // would end 1.5 s behind.
        now = d0 + i * period + 3'000'000;  // woke 3 ms late, presented at once
        // These presents are a period apart but take only 0.2 ms. They must not be read as
        // blocking, or the pacer would go back to vsync that is not there.
        pacer_note_present(p, at(now), at(now + 200'000));
    }
    EXPECT_TRUE(p.own_clock);

    // The loop used the deadlines up to number 499, so the next one due is d0 + 500 periods.
    int64_t stalled = d0 + 600 * period;  // 100 periods late
    PaceClock::time_point start = pacer_next_start(p, at(stalled));
    EXPECT_EQ(start, at(stalled));
    // The next frame comes one period after the stalled start, which shows that the schedule was
    // moved there and the missed frames were dropped.
    EXPECT_EQ(pacer_next_start(p, at(stalled + 1000)), at(stalled + period));
}

// The way back needs an unbroken run too, this time of presents that block. Requiring a run in
// both directions keeps a single odd frame from flipping the pacing.
TEST(WindowPacing, OwnClockReturnsToVsyncWhenPresentsBlockAgain) {
    Pacer p;
    pacer_init(p, 60);
    p.own_clock = true;
    int64_t t = 1'000'000'000;
    // Blocking for nine tenths of a period, about 15 ms, is enough to count; real calls start a
    // little into the frame and so last less than a full one.
    for (int i = 0; i < PACER_SWITCH_AFTER - 1; ++i, t += PERIOD_60) pacer_note_present(p, at(t), at(t + PERIOD_60 * 9 / 10));
    pacer_note_present(p, at(t), at(t + 100'000));  // one quick one breaks the run
    EXPECT_TRUE(p.own_clock);
    // A full run is needed after the interruption. The presents before the quick one must not be
    // carried over.
    for (int i = 0; i < PACER_SWITCH_AFTER; ++i, t += PERIOD_60) pacer_note_present(p, at(t), at(t + PERIOD_60 * 9 / 10));
    EXPECT_FALSE(p.own_clock);
}

// Under vsync, frames with nothing to draw keep the beat by the clock from the last present, and a present
// after them is not taken for a sign that vsync is missing.
TEST(WindowPacing, IdleFramesFollowTheLastPresentByTheClock) {
    Pacer p;
    pacer_init(p, 60);
    int64_t t = 1'000'000'000;
    pacer_note_present(p, at(t), at(t + PERIOD_60));
    // The moment the last present returned, which is the beat the idle frames count from.
    const int64_t e = t + PERIOD_60;
    EXPECT_EQ(pacer_idle_start(p, at(e + 1'000'000)), at(e + PERIOD_60));
    // The request comes 2 ms after the last idle start, yet the answer stays on the grid at e + 2
    // periods. Each idle start moves the beat on by one period, so lateness does not add up.
    EXPECT_EQ(pacer_idle_start(p, at(e + PERIOD_60 + 2'000'000)), at(e + 2 * PERIOD_60));
    // Stalled for many periods: start now rather than catch up.
    EXPECT_EQ(pacer_idle_start(p, at(e + 50 * PERIOD_60)), at(e + 50 * PERIOD_60));

    // Presents that return soon after an idle frame, alternating with idle frames, never switch pacing.
    t = e + 60 * PERIOD_60;
    // Four times the length of a switching run, so that even an occasional miscount would have
    // time to show.
    for (int i = 0; i < 4 * PACER_SWITCH_AFTER; ++i) {
        PaceClock::time_point idle = pacer_idle_start(p, at(t));
        // Back to nanoseconds since the clock's epoch, because at() takes that unit and the
        // clock's own tick may differ.
        int64_t ns = std::chrono::duration_cast<nanoseconds>(idle.time_since_epoch()).count();
        // The present lasts just 1 ms. It follows a frame that was timed by the clock, so its
        // quick return says nothing about vsync.
        pacer_note_present(p, at(ns + 1'000'000), at(ns + 2'000'000));
        t = ns + 2'000'000;
    }
    EXPECT_FALSE(p.own_clock);
}

// The surface path has no vsync: its frames start at our own deadlines from the first on.
TEST(WindowPacing, OwnClockFromTheStart) {
    Pacer q;
    pacer_init(q, 60);
    const int64_t t = 1'000'000'000;
    // Turns the own clock on and makes the given time the first deadline, so the first frame
    // starts at once instead of a period later.
    pacer_use_own_clock(q, at(t));
    EXPECT_TRUE(q.own_clock);
    EXPECT_EQ(pacer_next_start(q, at(t)), at(t));
    EXPECT_EQ(pacer_next_start(q, at(t + 1000)), at(t + PERIOD_60));
    // Asked 3 ms past the second deadline, the pacer still answers with the third one, a whole
    // period after the second.
    EXPECT_EQ(pacer_next_start(q, at(t + PERIOD_60 + 3'000'000)), at(t + 2 * PERIOD_60));
}

// The driver string is searched for known names anywhere in it, since a wrapper may put its own
// name first, as in the zink row. LLVM alone must not match: a hardware driver in the table
// mentions it as well.
TEST(WindowRenderer, SoftwareDrawnRenderersAreRecognised) {
    struct Case {
        const char* sdl;
        // The driver's own description, or null when there is none. SDL's renderer name then
        // decides alone.
        const char* gl;
        bool software;
    } cases[] = {
        {"software", nullptr, true},
        {"opengl", "llvmpipe (LLVM 15.0.6, 256 bits)", true},
        {"opengles2", "softpipe", true},
        {"opengl", "Software Rasterizer", true},
        {"opengl", "Mesa X11 swrast", true},
        {"opengl", "zink (llvmpipe (LLVM 15.0.6, 256 bits))", true},
        {"opengl", "GDI Generic", true},
        {"opengl", "Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
        {"opengl", "AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0)", false},
        {"opengl", "NVIDIA GeForce GTX 1060/PCIe/SSE2", false},
        {"opengl", nullptr, false},
        {"direct3d11", nullptr, false},
    };
    // The message replaces a null description with a dash, because streaming a null character
    // pointer is undefined behaviour.
    for (const Case& c : cases)
        EXPECT_EQ(window_renderer_is_software(c.sdl, c.gl), c.software) << c.sdl << " / " << (c.gl ? c.gl : "-");
}

// The number is padded to at least four digits but not cut, so 12345 keeps all five. Slashes and
// spaces become underscores, which keeps the name a single path component, and an empty program
// name falls back to "screenshot". The flag adds the size, so both kinds of picture can share a
// number without overwriting each other.
TEST(WindowShots, NamesNumberedAndSafe) {
    EXPECT_EQ(window_shot_name("streetmodes", 1, false), "streetmodes-0001.png");
    EXPECT_EQ(window_shot_name("streetmodes", 1, true), "streetmodes-0001-1600x1200.png");
    EXPECT_EQ(window_shot_name("a/b c", 12, false), "a_b_c-0012.png");
    EXPECT_EQ(window_shot_name("x", 12345, true), "x-12345-1600x1200.png");
    EXPECT_EQ(window_shot_name("", 2, false), "screenshot-0002.png");
}

// The window's keys by their physical place, so that a layout's letters never move a key's code, and the
// game controller's buttons.
TEST(WindowKeys, ScancodesGiveTheControllersCodesAndPadButtonsTheirKeys) {
    // Codes of the PC's first scan code set, with the top bit set for extended keys. That bit
    // separates keys sharing a base code: keypad 6 is 0x4D and the right arrow is 0x4D + 0x80 =
    // 0xCD. A result of 0 means the key has no code to pass on.
    const std::pair<SDL_Scancode, uint8_t> keys[] = {
        {SDL_SCANCODE_A, 0x1E},     {SDL_SCANCODE_Q, 0x10},      {SDL_SCANCODE_SPACE, 0x39},
        {SDL_SCANCODE_RIGHT, 0xCD}, {SDL_SCANCODE_KP_6, 0x4D},   {SDL_SCANCODE_RCTRL, 0x9D},
        {SDL_SCANCODE_LALT, 0x38},  {SDL_SCANCODE_ESCAPE, 0x01}, {SDL_SCANCODE_F12, 0x58},
        {SDL_SCANCODE_LGUI, 0},     {SDL_SCANCODE_UNKNOWN, 0},
    };
    for (const auto& [scancode, code] : keys) EXPECT_EQ(window_key_code(scancode), code) << int(scancode);
    // Buttons borrow keyboard codes, so a program needs no controller support: the pad's right is
    // 0xCD like the right arrow, A is 0x39 like Space, and Start is 0x01 like Esc. Buttons without
    // a key give 0.
    const std::pair<int, uint8_t> buttons[] = {
        {SDL_CONTROLLER_BUTTON_DPAD_UP, 0xC8},   {SDL_CONTROLLER_BUTTON_DPAD_DOWN, 0xD0},
        {SDL_CONTROLLER_BUTTON_DPAD_LEFT, 0xCB}, {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, 0xCD},
        {SDL_CONTROLLER_BUTTON_A, 0x39},         {SDL_CONTROLLER_BUTTON_B, 0x1C},
        {SDL_CONTROLLER_BUTTON_START, 0x01},     {SDL_CONTROLLER_BUTTON_X, 0},
        {SDL_CONTROLLER_BUTTON_GUIDE, 0},
    };
    for (const auto& [button, code] : buttons) EXPECT_EQ(window_pad_key(button), code) << button;
    // The window's own keys never reach the program, repeated or not.
    for (bool repeat : {false, true}) {
        // Unlike host, which is NONE for a held key so that the action runs once, own stays true
        // on repeats. Otherwise holding F11 would start sending it to the program.
        EXPECT_TRUE(window_key_meaning(SDLK_F11, 0, repeat).own);
        EXPECT_TRUE(window_key_meaning(SDLK_F12, 0, repeat).own);
        EXPECT_TRUE(window_key_meaning(SDLK_RETURN, KMOD_LALT, repeat).own);
        // Enter belongs to the window only together with Alt; alone it must reach the program.
        EXPECT_FALSE(window_key_meaning(SDLK_RETURN, 0, repeat).own);
        EXPECT_FALSE(window_key_meaning(SDLK_F10, 0, repeat).own);
    }
}

}  // namespace
