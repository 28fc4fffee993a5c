// The headless machine's schedule, shown by small entry routines of the test's own that use the
// hardware layer as the programs do.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <vector>

#include "gfx/block.h"
#include "hw/keyboard.h"
#include "hw/mouse.h"
#include "hw/system.h"
#include "hw/timer.h"
#include "hw/video.h"
#include "machine/machine.h"
#include "record/record_run.h"

namespace {

// What the entry routines saw, pass by pass.
struct Seen {
    std::vector<int> ticks;               // ticks read at the top of each pass
    std::vector<std::vector<uint8_t>> keys;  // characters read in each pass
    int16_t mouse_init_result = 99;
    int16_t mouse_x = -1, mouse_y = -1;
    bool use_offscreen_on_odd = false;    // odd passes leave a block as the drawing surface
    int exit_status = -1;                 // >= 0: system_exit at the first Esc, timer left installed
    bool with_timer = true;
    bool with_mouse = false;
};
Seen g_seen;
std::atomic<int> g_ticks{0};

void tick() { g_ticks.fetch_add(1); }

void frame_loop_entry() {
    video_enter_graphics();
    Palette p;
    for (int i = 0; i < 768; ++i) p.bytes[i] = static_cast<uint8_t>(i * 5 + 200);  // high bits set
    palette_set(0, 255, p);
    if (g_seen.with_mouse) {
        g_seen.mouse_init_result = mouse_init();
        g_seen.mouse_x = mouse_state().x.load();
        g_seen.mouse_y = mouse_state().y.load();
    }
    Block* off = block_new(320, 200);
    g_ticks.store(0);
    if (g_seen.with_timer) {
        timer_install();
        timer_start(&tick, 19886);
    }
    bool done = false;
    for (int pass = 1; !done; ++pass) {
        interrupts_disable();
        int n = g_ticks.exchange(0);
        interrupts_enable();
        g_seen.ticks.push_back(n);
        // Draw the pass number into the display so every frame differs.
        uint8_t* d = screen_display_memory();
        std::memset(d, pass & 0xFF, 320);
        d[320 * 199 + 319] = static_cast<uint8_t>(pass * 3);
        if (g_seen.use_offscreen_on_odd && (pass % 2) == 1)
            screen_set(off);
        else
            screen_set_display();
        // One key-waiting test per pass, as the programs make; one character read when there is one.
        std::vector<uint8_t> keys;
        if (keyboard_waiting()) {
            uint8_t c = keyboard_read();
            keys.push_back(c);
            if (c == 27) {
                done = true;
                if (g_seen.exit_status >= 0) {
                    g_seen.keys.push_back(keys);
                    block_free(off);
                    system_exit(g_seen.exit_status);
                }
            }
        }
        g_seen.keys.push_back(keys);
    }
    screen_set_display();
    block_free(off);
    if (g_seen.with_timer) {
        timer_stop();
        timer_remove();
    }
    if (g_seen.with_mouse) mouse_done();
    video_set_mode(3);
}

// A run as the tools make it (record_run): the layers above the machine reset around it, and a pass
// copies a frame when the display is the drawing surface at its key test.
RecordResult run(const RecordScript& script, Seen seen = {}, const RecordHooks& hooks = {}) {
    g_seen = seen;
    return record_run(&frame_loop_entry, script, hooks);
}

TEST(HeadlessTest, FirstPassReadsNothingLaterPassesReadTTicks) {
    for (int t : {1, 2, 3, 8}) {
        RecordScript script;
        script.frames = 5;
        script.ticks = t;
        RecordResult r = run(script);
        ASSERT_TRUE(r.captured);
        ASSERT_EQ(g_seen.ticks.size(), 5u) << "T=" << t;
        EXPECT_EQ(g_seen.ticks[0], 0);
        for (size_t i = 1; i < g_seen.ticks.size(); ++i) EXPECT_EQ(g_seen.ticks[i], t) << "pass " << i + 1;
        // The handler chains to the BIOS clock every 65536 PIT clocks: 5 passes of T interrupts at 19886.
        EXPECT_EQ(r.bios_ticks, static_cast<uint64_t>(5 * t) * 19886 / 65536) << "T=" << t;
    }
}

TEST(HeadlessTest, FramesCountOnlyPassesWithTheDisplayAsSurface) {
    RecordScript script;
    script.frames = 3;
    std::vector<int> frames_seen;
    std::vector<uint8_t> first_bytes;
    RecordHooks hooks;
    hooks.on_frame = [&](const RecordedFrame& f) {
        frames_seen.push_back(f.number);
        first_bytes.push_back(f.pixels[0]);
        EXPECT_EQ(f.dac[0], (200) & 0x3F);  // as the DAC holds it
    };
    Seen seen;
    seen.use_offscreen_on_odd = true;
    RecordResult r = run(script, seen, hooks);
    ASSERT_TRUE(r.captured);
    EXPECT_EQ(frames_seen, (std::vector<int>{1, 2, 3}));
    // Frame k is pass 2k, the k-th pass with the display as the surface; Esc arrives there.
    EXPECT_EQ(first_bytes, (std::vector<uint8_t>{2, 4, 6}));
    EXPECT_EQ(r.passes, 6);
    EXPECT_EQ(r.frames_copied, 3);
    ASSERT_EQ(r.display.size(), 64000u);
    ASSERT_EQ(r.dac.size(), 768u);
    EXPECT_EQ(r.display[0], 6);
    EXPECT_EQ(r.display[63999], 18);
    EXPECT_EQ(r.dac[767], (767 * 5 + 200) & 0xFF & 0x3F);
    EXPECT_EQ(g_seen.keys.back(), (std::vector<uint8_t>{27}));
    EXPECT_EQ(r.status, 0);
}

TEST(HeadlessTest, KeysArriveAtTheirFramesAndEscGoesBehind) {
    RecordScript script;
    script.frames = 4;
    // Listed out of frame order: each goes in at its own frame, in the order listed there.
    script.keys = {{2, 32}, {3, 32}, {1, 0}, {2, 32}, {1, 81}, {4, 'q'}};
    std::vector<size_t> waiting_at_test;  // characters waiting after the frame work of each pass
    RecordHooks hooks;
    hooks.on_pass = [&](int32_t, bool) { waiting_at_test.push_back(machine_keys_waiting()); };
    RecordResult r = run(script, {}, hooks);
    ASSERT_TRUE(r.captured);
    // One character a pass: frame k is pass k here, and what goes in at a frame waits behind the rest.
    std::vector<uint8_t> read;
    for (const auto& k : g_seen.keys) read.insert(read.end(), k.begin(), k.end());
    EXPECT_EQ(read, (std::vector<uint8_t>{0, 81, 32, 32, 32, 'q', 27}));
    ASSERT_GE(g_seen.keys.size(), 4u);
    EXPECT_EQ(g_seen.keys[0], (std::vector<uint8_t>{0}));
    EXPECT_EQ(g_seen.keys[1], (std::vector<uint8_t>{81}));
    EXPECT_EQ(waiting_at_test[0], 2u);  // 0, 81
    EXPECT_EQ(waiting_at_test[1], 3u);  // 81, space, space
    EXPECT_EQ(waiting_at_test[2], 3u);  // space, space, space
    EXPECT_EQ(waiting_at_test[3], 4u);  // space, space, 'q', Esc
    EXPECT_EQ(r.passes, 7);
}

TEST(HeadlessTest, SameScriptSameBytesAndRunsDoNotLeak) {
    RecordScript script;
    script.frames = 7;
    script.ticks = 3;
    // A first run that ends through system_exit with the timer still installed.
    Seen leaky;
    leaky.exit_status = 5;
    RecordResult a = run(script, leaky);
    EXPECT_EQ(a.status, 5);
    EXPECT_TRUE(a.captured);
    RecordResult b = run(script);
    std::vector<int> ticks_b = g_seen.ticks;
    RecordResult c = run(script);
    EXPECT_EQ(b.status, 0);
    EXPECT_EQ(b.display, c.display);
    EXPECT_EQ(b.dac, c.dac);
    EXPECT_EQ(b.bios_ticks, c.bios_ticks);
    EXPECT_EQ(ticks_b, g_seen.ticks);
    ASSERT_EQ(ticks_b.size(), 7u);
    EXPECT_EQ(ticks_b[0], 0);
    EXPECT_EQ(ticks_b[1], 3);  // the timer works again after the leaky run
    EXPECT_FALSE(machine_timer_hooked());
}

TEST(HeadlessTest, NoTimerNoTicksAndNoBiosChaining) {
    RecordScript script;
    script.frames = 3;
    Seen seen;
    seen.with_timer = false;
    RecordResult r = run(script, seen);
    EXPECT_EQ(g_seen.ticks, (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(r.bios_ticks, 0u);
}

TEST(HeadlessTest, ScriptedMouseReportsInsideInstall) {
    struct Case {
        bool mouse;
        int x, y;
        int16_t init, ex, ey;
    };
    for (Case c : {Case{true, 200, 150, 3, 200, 150}, Case{true, 319, 199, 3, 319, 199}, Case{true, 0, 0, 3, 0, 0},
                   Case{false, 0, 0, 0, 160, 100}}) {
        RecordScript script;
        script.mouse = c.mouse;
        script.mouse_x = c.x;
        script.mouse_y = c.y;
        Seen seen;
        seen.with_mouse = true;
        run(script, seen);
        EXPECT_EQ(g_seen.mouse_init_result, c.init);
        EXPECT_EQ(g_seen.mouse_x, c.ex);
        EXPECT_EQ(g_seen.mouse_y, c.ey);
    }
}

void never_shows_entry() {
    video_enter_graphics();
    Block* off = block_new(8, 8);
    screen_set(off);
    int passes = 0;
    while (!keyboard_waiting()) ++passes;
    (void)keyboard_read();
    screen_set_display();
    block_free(off);
    video_set_mode(3);
    system_exit(passes);
}

// The Esc that ends a recording goes in however full the keyboard buffer is at the last frame: a
// buffer of 256 filled by the script's own keys holds it back only until the program has read one.
TEST(HeadlessTest, TheEndDoesNotDependOnTheBuffersRoom) {
    struct Case {
        int keys;      // spaces typed at the last frame
        int passes;    // the program reads one a pass, then the Esc
    };
    const Case cases[] = {{1, 10 + 1}, {255, 10 + 255}, {256, 10 + 256}, {300, 10 + 256}, {1000, 10 + 256}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        RecordScript script;
        script.frames = 10;
        for (int k = 0; k < c.keys; ++k) script.keys.push_back({10, ' '});
        const RecordResult r = run(script);
        EXPECT_TRUE(r.captured);
        EXPECT_EQ(r.passes, c.passes);
        ASSERT_FALSE(g_seen.keys.empty());
        EXPECT_EQ(g_seen.keys.back(), std::vector<uint8_t>{27});
    }
}

TEST(HeadlessTest, SafetyBoundEndsAProgramThatNeverShowsTheFrame) {
    RecordScript script;
    script.frames = 2;
    RecordResult r = record_run(&never_shows_entry, script);
    EXPECT_FALSE(r.captured);
    EXPECT_EQ(r.passes, 100 * 2 + 1000);
    EXPECT_EQ(r.status, 100 * 2 + 1000 - 1);
    script.max_passes = 10;
    r = record_run(&never_shows_entry, script);
    EXPECT_EQ(r.passes, 10);
}

}  // namespace
