// The keyboard controller's key codes of the shared key table: by a key's USB usage (the window's), its DOM
// code (the page's) and its record-script name, what a key types without a host layout, and the
// gamepad's keys.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "hw/keyboard.h"
#include "machine/keymap.h"

namespace {

// Each row names one key three ways, and all three lookups must give the same code, so a key means
// the same thing from the window, the page or a script. The script names come in both cases ("a"
// and "Z", "f1" and "F10").
TEST(KeyCodes, OneKeyHasOneCodeWhereverItIsNamedFrom) {
    struct Case {
        int usage;
        const char* dom;
        const char* name;  // null: no script name
        uint8_t code;
    };
    // The keypad's 8 has the plain code 0x48, and keypad divide has 0xB5, which is 0x35 with bit 7
    // set for a key that sends an 0xE0 prefix. That bit keeps keys with the same low seven bits
    // apart.
    const Case cases[] = {
        {4, "KeyA", "a", KEYBOARD_A},           {29, "KeyZ", "Z", KEYBOARD_Z},
        {16, "KeyM", "m", KEYBOARD_M},          {30, "Digit1", "1", KEYBOARD_1},
        {39, "Digit0", "0", KEYBOARD_0},        {41, "Escape", "esc", KEYBOARD_ESC},
        {40, "Enter", "Enter", KEYBOARD_ENTER}, {44, "Space", "space", KEYBOARD_SPACE},
        {43, "Tab", "tab", KEYBOARD_TAB},       {42, "Backspace", "backspace", KEYBOARD_BACKSPACE},
        {225, "ShiftLeft", "shift", KEYBOARD_LSHIFT}, {229, "ShiftRight", "rshift", KEYBOARD_RSHIFT},
        {224, "ControlLeft", "ctrl", KEYBOARD_LCTRL}, {228, "ControlRight", "rctrl", KEYBOARD_RCTRL},
        {226, "AltLeft", "alt", KEYBOARD_LALT}, {230, "AltRight", "ralt", KEYBOARD_RALT},
        {58, "F1", "f1", KEYBOARD_F1},          {67, "F10", "F10", KEYBOARD_F10},
        {68, "F11", "f11", KEYBOARD_F11},       {69, "F12", "f12", KEYBOARD_F12},
        {82, "ArrowUp", "up", KEYBOARD_UP},     {81, "ArrowDown", "down", KEYBOARD_DOWN},
        {80, "ArrowLeft", "left", KEYBOARD_LEFT}, {79, "ArrowRight", "right", KEYBOARD_RIGHT},
        {74, "Home", "home", KEYBOARD_HOME},    {77, "End", "end", KEYBOARD_END},
        {75, "PageUp", "pageup", KEYBOARD_PAGE_UP}, {78, "PageDown", "pagedown", KEYBOARD_PAGE_DOWN},
        {73, "Insert", "insert", KEYBOARD_INSERT}, {76, "Delete", "delete", KEYBOARD_DELETE},
        {96, "Numpad8", nullptr, 0x48},         {88, "NumpadEnter", nullptr, KEYBOARD_KP_ENTER},
        {84, "NumpadDivide", nullptr, 0xB5},    {85, "NumpadMultiply", nullptr, 0x37},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(key_code_of_usage(c.usage), c.code) << c.dom;
        EXPECT_EQ(key_code_of_dom(c.dom), c.code) << c.dom;
        // Keypad rows have no script name, so the name lookup is left out for them rather than
        // called with null.
        if (c.name) {
            EXPECT_EQ(key_code_of_name(c.name), c.code) << c.name;
        }
    }
}

TEST(KeyCodes, NoTwoKeysShareACodeAndUnknownNamesHaveNone) {
    std::map<uint8_t, int> by_code;
    // Usages without a key give 0 and are skipped, so many of them may share that value.
    for (int usage = 0; usage < 256; ++usage) {
        const uint8_t code = key_code_of_usage(usage);
        if (!code) continue;
        // emplace refuses a code already in the map, and by_code[code] in the message then still
        // holds the earlier usage, so a failure names both keys.
        EXPECT_TRUE(by_code.emplace(code, usage).second)
            << "usage " << usage << " and " << by_code[code] << " give " << int(code);
        // A code is a make code: 0xE0's follower without the break bit, or a plain one below 0x59.
        EXPECT_TRUE((code & 0x80) || code < 0x59) << usage;
        // 0x80 alone would pass the check above although it carries no make code under the prefix
        // bit.
        EXPECT_NE(code & 0x7F, 0) << usage;
    }
    for (const char* bad : {"", "leftt", "f13", "shift2", "ctrl+a", "verylongnamethatgoeson", "é"})
        EXPECT_EQ(key_code_of_name(bad), 0) << bad;
    // DOM codes must match in case too: "arrowleft" has no code although "ArrowLeft" does.
    for (const char* bad : {"", "KeyAA", "Fn", "MetaLeft", "arrowleft"}) EXPECT_EQ(key_code_of_dom(bad), 0) << bad;
}

TEST(KeyCodes, ScriptedKeysTypeAsTheWindowWouldOnAUsLayout) {
    struct Case {
        uint8_t code;
        unsigned mods;
        // Empty when the key types nothing.
        std::vector<uint8_t> chars;
    };
    // A character key gives one byte, and Ctrl+A gives 1, the letter's place in the alphabet. A
    // key without a character gives 0 and then a scan code: Alt+A is 0, 30 (0x1E), and F1 is 0,
    // 59, which Shift turns into 0, 84.
    const Case cases[] = {
        {KEYBOARD_A, 0, {'a'}},
        {KEYBOARD_A, KEYMOD_SHIFT, {'A'}},
        {KEYBOARD_A, KEYMOD_CTRL, {1}},
        {KEYBOARD_A, KEYMOD_LALT, {0, 30}},
        {KEYBOARD_1, KEYMOD_SHIFT, {'!'}},
        {KEYBOARD_SPACE, 0, {' '}},
        {KEYBOARD_ENTER, 0, {13}},
        {KEYBOARD_ESC, 0, {27}},
        {KEYBOARD_TAB, KEYMOD_SHIFT, {0, 15}},
        {KEYBOARD_RIGHT, 0, {0, 77}},
        {KEYBOARD_UP, KEYMOD_CTRL, {0, 141}},
        {KEYBOARD_PAGE_DOWN, 0, {0, 81}},
        {0x48, 0, {0, 72}},  // the keypad's 8, Num Lock off
        {KEYBOARD_F1, 0, {0, 59}},
        {KEYBOARD_F1, KEYMOD_SHIFT, {0, 84}},
        {KEYBOARD_F11, 0, {}},
        {KEYBOARD_F12, 0, {}},
        {KEYBOARD_LSHIFT, 0, {}},
        {KEYBOARD_RALT, 0, {}},
        {0x00, 0, {}},
        {0x7F, 0, {}},
    };
    for (const Case& c : cases) {
        // The 0xAA fill shows up in the comparison if a byte is counted in the result but was not
        // written.
        uint8_t out[2] = {0xAA, 0xAA};
        const int n = key_code_chars(c.code, c.mods, out);
        // Only the first n bytes count, so n = 0 compares as an empty list.
        EXPECT_EQ(std::vector<uint8_t>(out, out + n), c.chars) << int(c.code) << " mods " << c.mods;
    }
}

TEST(PadKeys, TheDPadIsTheArrowsAIsSpaceBIsEnterStartIsEsc) {
    EXPECT_EQ(pad_button_key(PadButton::up), KEYBOARD_UP);
    EXPECT_EQ(pad_button_key(PadButton::down), KEYBOARD_DOWN);
    EXPECT_EQ(pad_button_key(PadButton::left), KEYBOARD_LEFT);
    EXPECT_EQ(pad_button_key(PadButton::right), KEYBOARD_RIGHT);
    EXPECT_EQ(pad_button_key(PadButton::a), KEYBOARD_SPACE);
    EXPECT_EQ(pad_button_key(PadButton::b), KEYBOARD_ENTER);
    EXPECT_EQ(pad_button_key(PadButton::start), KEYBOARD_ESC);
}

// A direction comes on at a magnitude of 16384 and goes off only below 8192, so a stick resting
// near one threshold does not flicker.
TEST(PadKeys, AStickDirectionHasADeadZoneAndHysteresis) {
    // The axis's values in turn, and the directions after each.
    struct Step {
        int value;
        bool negative, positive;
    };
    // The order matters, since the same value can give different answers: 16000 from rest gives
    // nothing, while 9000 after 16384 keeps positive held. The step from 32767 to -32768 swaps the
    // directions at once, with no stop at the centre.
    const Step steps[] = {
        {0, false, false},      {16000, false, false},  {16384, false, true},  {9000, false, true},
        {8192, false, true},    {8191, false, false},   {32767, false, true},  {-32768, true, false},
        {-9000, true, false},   {-8192, true, false},   {-8191, false, false}, {-16383, false, false},
        {-16384, true, false},
        {0, false, false},
    };
    // Starts with neither direction held, and each result is fed into the next update, because the
    // hysteresis depends on what was held before.
    PadAxis axis;
    for (const Step& s : steps) {
        axis = pad_axis_update(axis, s.value);
        EXPECT_EQ(axis.negative, s.negative) << s.value;
        EXPECT_EQ(axis.positive, s.positive) << s.value;
    }
}

}  // namespace
