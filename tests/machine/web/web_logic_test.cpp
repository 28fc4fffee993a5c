// The page's keys through the shared key table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "machine/keymap.h"
#include "machine/web/web_keys.h"

namespace {

struct KeyCase {
    const char* code;  // KeyboardEvent.code
    const char* key;   // KeyboardEvent.key
    unsigned mods;
    bool repeat;
    HostAction host;
    std::vector<uint8_t> chars;
};

TEST(WebKeys, DomKeysGiveTheWindowsCharactersAndCodes) {
    const KeyCase cases[] = {
        {"PageDown", "PageDown", 0, false, HostAction::NONE, {0, 81}},
        {"ArrowUp", "ArrowUp", 0, false, HostAction::NONE, {0, 72}},
        {"ArrowUp", "ArrowUp", KEYMOD_CTRL, false, HostAction::NONE, {0, 141}},
        {"F1", "F1", KEYMOD_SHIFT, false, HostAction::NONE, {0, 84}},
        {"F10", "F10", KEYMOD_LALT, false, HostAction::NONE, {0, 113}},
        {"Escape", "Escape", 0, false, HostAction::NONE, {27}},
        {"Enter", "Enter", 0, false, HostAction::NONE, {13}},
        {"NumpadEnter", "Enter", 0, false, HostAction::NONE, {13}},
        {"Tab", "Tab", KEYMOD_SHIFT, false, HostAction::NONE, {0, 15}},
        {"Backspace", "Backspace", 0, false, HostAction::NONE, {8}},
        // Letters by what the layout types: on AZERTY the key at Q's place types 'a'.
        {"KeyQ", "a", KEYMOD_LALT, false, HostAction::NONE, {0, 30}},
        {"KeyA", "a", KEYMOD_CTRL, false, HostAction::NONE, {1}},
        {"KeyZ", "Z", KEYMOD_CTRL | KEYMOD_SHIFT, false, HostAction::NONE, {26}},
        // A layout that gives no letter under Alt: the key's place says which one it is.
        {"KeyS", "\xc3\x9f", KEYMOD_LALT, false, HostAction::NONE, {0, 31}},
        {"Digit1", "1", KEYMOD_LALT, false, HostAction::NONE, {0, 120}},
        {"Digit0", "0", KEYMOD_LALT, false, HostAction::NONE, {0, 129}},
        {"BracketLeft", "[", KEYMOD_CTRL, false, HostAction::NONE, {27}},
        // AltGr types characters: nothing here, the text brings them.
        {"KeyQ", "@", KEYMOD_RALT, false, HostAction::NONE, {}},
        // The keypad moves with Num Lock off and types digits (as text) with it on.
        {"Numpad8", "ArrowUp", 0, false, HostAction::NONE, {0, 72}},
        {"Numpad8", "8", KEYMOD_NUM, false, HostAction::NONE, {}},
        {"NumpadDecimal", "Delete", 0, false, HostAction::NONE, {0, 83}},
        // Keys with a character come as text; modifiers alone give nothing.
        {"KeyA", "a", 0, false, HostAction::NONE, {}},
        {"Digit2", "@", KEYMOD_SHIFT, false, HostAction::NONE, {}},
        {"ShiftLeft", "Shift", KEYMOD_SHIFT, false, HostAction::NONE, {}},
        {"ControlLeft", "Control", KEYMOD_CTRL, false, HostAction::NONE, {}},
        // The page's own keys, once per press.
        {"F11", "F11", 0, false, HostAction::TOGGLE_FULLSCREEN, {}},
        {"F12", "F12", 0, false, HostAction::SCREENSHOT, {}},
        {"F12", "F12", 0, true, HostAction::NONE, {}},
        {"Enter", "Enter", KEYMOD_LALT, false, HostAction::TOGGLE_FULLSCREEN, {}},
    };
    for (const KeyCase& c : cases) {
        const KeyMeaning m = key_meaning(web_host_key(c.code, c.key), c.mods, c.repeat);
        const std::vector<uint8_t> got(m.chars, m.chars + m.count);
        EXPECT_EQ(got, c.chars) << c.code << " / " << c.key << " mods " << c.mods;
        EXPECT_EQ(m.host, c.host) << c.code << " / " << c.key << " mods " << c.mods;
    }
}

TEST(WebKeys, TextKeepsPrintableAsciiUnlessCtrlOrAltTypedIt) {
    struct TextCase {
        const char* text;
        unsigned mods;
        std::string expected;
    } cases[] = {
        {"a", 0, "a"},
        {"@", KEYMOD_RALT, "@"},  // AltGr
        {"@", KEYMOD_CTRL | KEYMOD_LALT, "@"},  // AltGr as Windows reports it
        {"a", KEYMOD_CTRL, ""},
        {"a", KEYMOD_LALT, ""},
        {"\xc3\xa9", 0, ""},
    };
    for (const TextCase& c : cases) {
        uint8_t out[8];
        const int n = key_text_chars(c.text, c.mods, out, 8);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(out), static_cast<size_t>(n)), c.expected) << c.text;
    }
}

TEST(WebKeys, CodesGiveTheControllersCodesAndStandardButtonsTheirKeys) {
    const std::pair<const char*, uint8_t> keys[] = {
        {"KeyA", 0x1E},      {"KeyQ", 0x10},         {"Space", 0x39},       {"ArrowRight", 0xCD},
        {"Numpad6", 0x4D},   {"ControlRight", 0x9D}, {"AltLeft", 0x38},     {"Escape", 0x01},
        {"F12", 0x58},       {"MetaLeft", 0},        {"", 0},
    };
    for (const auto& [code, scan] : keys) EXPECT_EQ(web_key_code(code), scan) << code;
    const std::pair<int, uint8_t> buttons[] = {
        {12, 0xC8}, {13, 0xD0}, {14, 0xCB}, {15, 0xCD}, {0, 0x39}, {1, 0x1C}, {9, 0x01},
        {2, 0},     {3, 0},     {8, 0},     {16, 0},    {-1, 0},
    };
    for (const auto& [button, scan] : buttons) EXPECT_EQ(web_pad_key(button), scan) << button;
}

}  // namespace
