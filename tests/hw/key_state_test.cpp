// The keyboard controller (IRQ 1, port 60h, make and break codes), the BIOS's INT 9 handler that fills the
// character buffer, and the key-state handler of hw/keyboard.h in front of it.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "hw/keyboard.h"
#include "hw/system.h"
#include "machine/headless/headless.h"
#include "machine/machine.h"
#include "tests/machine/trace_util.h"

namespace {

std::vector<uint8_t> g_bytes;  // what the recording handler read from port 60h

// A program's own INT 9 handler that does not chain: the bytes, and the acknowledge.
void recording_handler() {
    g_bytes.push_back(port_in8(0x60));
    port_out8(0x20, 0x20);
}

void vector9_set(InterruptHandler handler) {
    PcRegisters set;
    set.eax = 0x2509;
    set.vector = handler;
    pc_int86(0x21, set);
}

std::vector<uint8_t> buffer_drain() {
    std::vector<uint8_t> out;
    while (keyboard_waiting()) out.push_back(keyboard_read());
    return out;
}

void press(uint8_t key, std::vector<uint8_t> chars = {}) {
    machine_key_press(key, KEY_SOURCE_KEYBOARD, chars.data(), static_cast<int>(chars.size()));
}
void release(uint8_t key) { machine_key_release(key, KEY_SOURCE_KEYBOARD); }

std::vector<KeyEvent> events_drain() {
    std::vector<KeyEvent> out;
    KeyEvent e;
    while (keyboard_event_next(&e)) out.push_back(e);
    return out;
}

class KeyControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        machine_reset(MachineClock::virtual_);
        hw_reset();
        g_bytes.clear();
    }
    void TearDown() override {
        keyboard_state_remove();
        machine_reset(MachineClock::virtual_);
        hw_reset();
    }
};

TEST_F(KeyControllerTest, EachPressAndReleaseSendsItsBytesOneInterruptEach) {
    struct Case {
        uint8_t key;
        std::vector<uint8_t> make, brk;
    };
    const Case cases[] = {
        {KEYBOARD_A, {0x1E}, {0x9E}},
        {KEYBOARD_ESC, {0x01}, {0x81}},
        {KEYBOARD_F12, {0x58}, {0xD8}},
        {0x48, {0x48}, {0xC8}},  // the keypad's 8: no prefix
        {KEYBOARD_UP, {0xE0, 0x48}, {0xE0, 0xC8}},
        {KEYBOARD_RIGHT, {0xE0, 0x4D}, {0xE0, 0xCD}},
        {KEYBOARD_RCTRL, {0xE0, 0x1D}, {0xE0, 0x9D}},
        {KEYBOARD_RALT, {0xE0, 0x38}, {0xE0, 0xB8}},
        {KEYBOARD_DELETE, {0xE0, 0x53}, {0xE0, 0xD3}},
    };
    vector9_set(&recording_handler);
    for (const Case& c : cases) {
        g_bytes.clear();
        const uint64_t irqs = machine_irq1_delivered(), eois = machine_eoi_count();
        press(c.key);
        EXPECT_EQ(g_bytes, c.make) << int(c.key);
        g_bytes.clear();
        release(c.key);
        EXPECT_EQ(g_bytes, c.brk) << int(c.key);
        const uint64_t bytes = c.make.size() + c.brk.size();
        EXPECT_EQ(machine_irq1_delivered() - irqs, bytes) << int(c.key);
        EXPECT_EQ(machine_eoi_count() - eois, bytes) << int(c.key);
    }
}

TEST_F(KeyControllerTest, TheBiosHandlerTypesOnMakeCodesOnly) {
    // As the program that never installs a handler sees them: the characters of each press, in order.
    press(KEYBOARD_A, {'a'});
    press(KEYBOARD_PAGE_DOWN, {0, 81});
    release(KEYBOARD_A);
    release(KEYBOARD_PAGE_DOWN);
    press(KEYBOARD_LSHIFT);
    press(KEYBOARD_A, {'A'});
    press(KEYBOARD_A, {'A'});  // the typematic repeat types again
    release(KEYBOARD_A);
    release(KEYBOARD_LSHIFT);
    EXPECT_EQ(buffer_drain(), (std::vector<uint8_t>{'a', 0, 81, 'A', 'A'}));
    // Every byte was acknowledged: the make and break codes of five keys' presses, one repeat.
    EXPECT_EQ(machine_eoi_count(), machine_irq1_delivered());
    EXPECT_EQ(machine_irq1_delivered(), 1u + 2 + 1 + 2 + 1 + 1 + 1 + 1 + 1);
}

TEST_F(KeyControllerTest, AHandlerThatDoesNotChainKeepsTheCharacters) {
    vector9_set(&recording_handler);
    press(KEYBOARD_A, {'a'});
    EXPECT_EQ(machine_keys_waiting(), 0u);
    vector9_set(machine_bios_keyboard_handler());
    press(KEYBOARD_B, {'b'});
    EXPECT_EQ(buffer_drain(), (std::vector<uint8_t>{'b'}));
}

TEST_F(KeyControllerTest, AKeyGoesUpWhenEverySourceHoldingItLetsGo) {
    vector9_set(&recording_handler);
    machine_key_press(KEYBOARD_LEFT, KEY_SOURCE_KEYBOARD, nullptr, 0);
    machine_key_press(KEYBOARD_LEFT, KEY_SOURCE_PAD, nullptr, 0);
    machine_key_release(KEYBOARD_LEFT, KEY_SOURCE_KEYBOARD);
    EXPECT_TRUE(machine_key_held(KEYBOARD_LEFT));
    machine_key_release(KEYBOARD_LEFT, KEY_SOURCE_KEYBOARD);  // again: it is no longer this source's
    machine_key_release(KEYBOARD_LEFT, KEY_SOURCE_PAD);
    EXPECT_FALSE(machine_key_held(KEYBOARD_LEFT));
    EXPECT_EQ(g_bytes, (std::vector<uint8_t>{0xE0, 0x4B, 0xE0, 0xCB}));
    // A release of a key that never went down (the window kept it) sends nothing.
    g_bytes.clear();
    release(KEYBOARD_F11);
    EXPECT_TRUE(g_bytes.empty());
}

TEST_F(KeyControllerTest, ReleaseAllSendsTheBreakOfEveryKeyDown) {
    vector9_set(&recording_handler);
    press(KEYBOARD_A);
    machine_key_press(KEYBOARD_RIGHT, KEY_SOURCE_PAD, nullptr, 0);
    press(KEYBOARD_LSHIFT);
    g_bytes.clear();
    machine_keys_release_all();
    EXPECT_EQ(g_bytes, (std::vector<uint8_t>{0x9E, 0xAA, 0xE0, 0xCD}));
    for (uint8_t key : {KEYBOARD_A, KEYBOARD_RIGHT, KEYBOARD_LSHIFT}) EXPECT_FALSE(machine_key_held(key));
    g_bytes.clear();
    machine_keys_release_all();
    EXPECT_TRUE(g_bytes.empty());
}

TEST_F(KeyControllerTest, KeyZeroTypesWithoutAnyInterrupt) {
    const uint8_t text[] = {'x', 'y'};
    machine_key_press(0, KEY_SOURCE_KEYBOARD, text, 2);
    EXPECT_EQ(machine_irq1_delivered(), 0u);
    EXPECT_EQ(buffer_drain(), (std::vector<uint8_t>{'x', 'y'}));
}

TEST_F(KeyControllerTest, APressWhileInterruptsAreDisabledComesAtTheSti) {
    keyboard_state_install();
    interrupts_disable();
    press(KEYBOARD_UP, {0, 72});
    EXPECT_FALSE(key_down(KEYBOARD_UP));
    EXPECT_EQ(machine_irq1_delivered(), 0u);
    interrupts_enable();
    EXPECT_TRUE(key_down(KEYBOARD_UP));
    EXPECT_EQ(machine_irq1_delivered(), 2u);
    EXPECT_EQ(buffer_drain(), (std::vector<uint8_t>{0, 72}));
}

// --- the key-state handler -------------------------------------------------------------------------------

struct Step {
    uint8_t key;
    bool down;
};

TEST_F(KeyControllerTest, KeyStateFollowsPressesAndReleasesWithoutRepeats) {
    struct Case {
        const char* what;
        std::vector<Step> steps;
        std::vector<uint8_t> down;  // the keys down afterwards
        std::vector<Step> events;
    };
    const Case cases[] = {
        {"press", {{KEYBOARD_A, true}}, {KEYBOARD_A}, {{KEYBOARD_A, true}}},
        {"press and release", {{KEYBOARD_A, true}, {KEYBOARD_A, false}}, {}, {{KEYBOARD_A, true}, {KEYBOARD_A, false}}},
        {"repeats are no events",
         {{KEYBOARD_RIGHT, true}, {KEYBOARD_RIGHT, true}, {KEYBOARD_RIGHT, true}},
         {KEYBOARD_RIGHT},
         {{KEYBOARD_RIGHT, true}}},
        {"the arrow and the keypad's key are two keys",
         {{KEYBOARD_UP, true}, {0x48, true}, {KEYBOARD_UP, false}},
         {0x48},
         {{KEYBOARD_UP, true}, {0x48, true}, {KEYBOARD_UP, false}}},
        {"right and left Ctrl",
         {{KEYBOARD_LCTRL, true}, {KEYBOARD_RCTRL, true}, {KEYBOARD_LCTRL, false}},
         {KEYBOARD_RCTRL},
         {{KEYBOARD_LCTRL, true}, {KEYBOARD_RCTRL, true}, {KEYBOARD_LCTRL, false}}},
        {"a tap between two frames",
         {{KEYBOARD_SPACE, true}, {KEYBOARD_SPACE, false}, {KEYBOARD_ESC, true}},
         {KEYBOARD_ESC},
         {{KEYBOARD_SPACE, true}, {KEYBOARD_SPACE, false}, {KEYBOARD_ESC, true}}},
    };
    for (const Case& c : cases) {
        machine_reset(MachineClock::virtual_);
        hw_reset();
        keyboard_state_install();
        for (const Step& s : c.steps) s.down ? press(s.key) : release(s.key);
        std::vector<uint8_t> down;
        for (int key = 0; key < 256; ++key)
            if (key_down(static_cast<uint8_t>(key))) down.push_back(static_cast<uint8_t>(key));
        EXPECT_EQ(down, c.down) << c.what;
        std::vector<KeyEvent> events = events_drain();
        ASSERT_EQ(events.size(), c.events.size()) << c.what;
        for (size_t i = 0; i < events.size(); ++i) {
            EXPECT_EQ(events[i].scan, c.events[i].key) << c.what << " event " << i;
            EXPECT_EQ(events[i].down, c.events[i].down) << c.what << " event " << i;
        }
        keyboard_state_remove();
    }
}

TEST_F(KeyControllerTest, KeyStateChainsSoCharactersKeepComingAndEachByteIsAcknowledgedOnce) {
    keyboard_state_install();
    EXPECT_EQ(machine_int9_vector(), &keyboard_state_interrupt);
    press(KEYBOARD_LEFT, {0, 75});
    press(KEYBOARD_Q, {'q'});
    release(KEYBOARD_LEFT);
    EXPECT_TRUE(key_down(KEYBOARD_Q));
    EXPECT_FALSE(key_down(KEYBOARD_LEFT));
    EXPECT_EQ(buffer_drain(), (std::vector<uint8_t>{0, 75, 'q'}));
    EXPECT_EQ(machine_eoi_count(), machine_irq1_delivered());
    EXPECT_EQ(machine_irq1_delivered(), 5u);
}

TEST_F(KeyControllerTest, RemoveGivesTheVectorBackAndForgetsTheKeys) {
    keyboard_state_install();
    keyboard_state_install();  // twice: the chain must not point at itself
    press(KEYBOARD_D, {'d'});
    EXPECT_TRUE(key_down(KEYBOARD_D));
    keyboard_state_remove();
    EXPECT_EQ(machine_int9_vector(), machine_bios_keyboard_handler());
    EXPECT_FALSE(key_down(KEYBOARD_D));
    KeyEvent e;
    EXPECT_FALSE(keyboard_event_next(&e));
    release(KEYBOARD_D);
    press(KEYBOARD_E, {'e'});
    EXPECT_FALSE(key_down(KEYBOARD_E));
    EXPECT_EQ(buffer_drain(), (std::vector<uint8_t>{'d', 'e'}));
    // Installed again, it starts from nothing: E, still down at the keyboard, is not seen until pressed.
    keyboard_state_install();
    EXPECT_FALSE(key_down(KEYBOARD_E));
    EXPECT_FALSE(keyboard_event_next(&e));
}

TEST_F(KeyControllerTest, AFullQueueLosesNewEventsButNotTheKeyState) {
    keyboard_state_install();
    const uint8_t keys[] = {KEYBOARD_Q, KEYBOARD_W, KEYBOARD_E, KEYBOARD_R, KEYBOARD_T, KEYBOARD_Y, KEYBOARD_U,
                            KEYBOARD_I, KEYBOARD_O, KEYBOARD_P, KEYBOARD_A, KEYBOARD_S, KEYBOARD_D, KEYBOARD_F,
                            KEYBOARD_G, KEYBOARD_H, KEYBOARD_J};
    for (uint8_t k : keys) press(k);
    for (uint8_t k : keys) release(k);  // 34 events
    press(KEYBOARD_Z);
    EXPECT_TRUE(key_down(KEYBOARD_Z));
    for (uint8_t k : keys) EXPECT_FALSE(key_down(k));
    std::vector<KeyEvent> events = events_drain();
    ASSERT_EQ(events.size(), static_cast<size_t>(KEY_EVENTS_MAX));
    EXPECT_EQ(events.front().scan, KEYBOARD_Q);
    EXPECT_TRUE(events.front().down);
    EXPECT_EQ(events.back().scan, KEYBOARD_G);  // the 32nd; H, J and Z went
    EXPECT_FALSE(events.back().down);
    // Room again: the next one is kept.
    release(KEYBOARD_Z);
    ASSERT_TRUE(keyboard_event_next(&events[0]));
    EXPECT_EQ(events[0].scan, KEYBOARD_Z);
    EXPECT_FALSE(events[0].down);
}

// --- the headless script's held keys --------------------------------------------------------------------

std::vector<std::vector<uint8_t>> g_frames_down;  // per frame: the keys down while it was drawn
std::vector<uint8_t> g_typed;

void held_keys_entry() {
    keyboard_state_install();
    for (;;) {
        std::vector<uint8_t> down;
        for (int key = 1; key < 256; ++key)
            if (key_down(static_cast<uint8_t>(key))) down.push_back(static_cast<uint8_t>(key));
        g_frames_down.push_back(down);  // "drawn": every key test below copies a frame
        // One key test a pass, as the programs make; one character read when there is one.
        if (keyboard_waiting()) {
            const uint8_t c = keyboard_read();
            g_typed.push_back(c);
            if (c == 27) break;
        }
    }
    keyboard_state_remove();
}

TEST_F(KeyControllerTest, ScriptHoldsAreDownForTheirFramesAndTypeWithTheirModifiers) {
    g_frames_down.clear();
    g_typed.clear();
    HeadlessScript script;
    script.frames = 8;
    script.frame_copied = [] { return true; };
    script.holds = {
        {KEYBOARD_RIGHT, 1, 4},   // frames 1..3 (pressed at the first key test: seen from frame 2)
        {KEYBOARD_LSHIFT, 3, 6},  // frames 3..5
        {KEYBOARD_A, 5, 6},       // frame 5 only, with Shift: 'A'
        {KEYBOARD_A, 7, 8},       // frame 7, without: 'a'
        {KEYBOARD_LEFT, 6, 0},    // to the end
    };
    const HeadlessResult r = headless_run(&held_keys_entry, script);
    EXPECT_TRUE(r.captured);
    const std::vector<std::vector<uint8_t>> expected = {
        {},                                      // 1: drawn before the first key test
        {KEYBOARD_RIGHT},                        // 2
        {KEYBOARD_LSHIFT, KEYBOARD_RIGHT},       // 3
        {KEYBOARD_LSHIFT},                       // 4
        {KEYBOARD_A, KEYBOARD_LSHIFT},           // 5
        {KEYBOARD_LEFT},                         // 6
        {KEYBOARD_A, KEYBOARD_LEFT},             // 7
        {KEYBOARD_LEFT},                         // 8; then Esc, and the program ends
    };
    ASSERT_GE(g_frames_down.size(), expected.size());
    g_frames_down.resize(expected.size());  // the frames after the last, until the program reads its Esc
    EXPECT_EQ(g_frames_down, expected);
    EXPECT_EQ(g_typed, (std::vector<uint8_t>{0, 77, 'A', 0, 75, 'a', 27}));
}

// --- threads --------------------------------------------------------------------------------------------

// The window's thread delivers IRQ 1 while the program reads the key state and the queue and clears and
// sets the flag, with the timer's thread running too: every key's events alternate, none is lost, and
// every key ends up.
TEST(KeyStateThreads, PressesFromAnotherThreadArriveWholeAndInOrder) {
    machine_reset(MachineClock::real);
    hw_reset();
    keyboard_state_install();
    const uint8_t keys[] = {KEYBOARD_UP, KEYBOARD_DOWN, KEYBOARD_A, KEYBOARD_SPACE};
    constexpr int ROUNDS = 2000;
    std::atomic<bool> done{false};
    std::atomic<int> taken{0};
    std::thread front([&] {
        // Each change waits until the program has taken its event, so the queue never overflows.
        int sent = 0;
        auto until = [&](uint8_t key, bool down) {
            ++sent;
            while (key_down(key) != down || taken.load() < sent) std::this_thread::yield();
        };
        for (int round = 0; round < ROUNDS; ++round) {
            const uint8_t key = keys[round % 4];
            machine_key_press(key, KEY_SOURCE_KEYBOARD, nullptr, 0);
            if (round % 3 == 0) machine_key_press(key, KEY_SOURCE_KEYBOARD, nullptr, 0);  // a repeat
            until(key, true);
            machine_key_release(key, KEY_SOURCE_KEYBOARD);
            until(key, false);
        }
        done.store(true);
    });
    bool down[256] = {};
    int events = 0;
    auto take = [&] {
        KeyEvent e;
        while (keyboard_event_next(&e)) {
            EXPECT_NE(down[e.scan], e.down) << "key " << int(e.scan) << " event " << events;
            down[e.scan] = e.down;
            taken.store(++events);
        }
    };
    while (!done.load()) {
        interrupts_disable();  // a cli section of the program: the keys wait for its sti
        interrupts_enable();
        take();
    }
    front.join();
    take();
    for (uint8_t k : keys) EXPECT_FALSE(key_down(k));
    EXPECT_EQ(events, 2 * ROUNDS);
    keyboard_state_remove();
    machine_reset(MachineClock::virtual_);
    hw_reset();
}

}  // namespace
