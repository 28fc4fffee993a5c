// The three programs end to end on the headless machine: their real entry routines, with assets
// written into a fresh directory, frames compared byte for byte with frames composed here from the
// scroll and runner rules.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "assets/pak_file.h"
#include "assets/sprite_file.h"
#include "demo/scene.h"
#include "gfx/block.h"
#include "hw/mouse.h"
#include "hw/system.h"
#include "machine/frontend.h"
#include "machine/machine.h"
#include "machine/pc.h"
#include "tables/tables.h"
#include "tests/demo/demo_fixture.h"
#include "record/record_run.h"

namespace fs = std::filesystem;
using namespace demo_fixture;

namespace {

struct Frame {
    int32_t steps;
    std::vector<uint8_t> pixels;
    std::vector<uint8_t> dac;
};

struct Recording {
    RecordResult result;
    std::vector<Frame> frames;
    std::string err;   // what the program printed on stderr
};

// What a program leaves behind. The headless front end resets the machine after each run, so these
// runs go straight to the machine with the same pacing: two ticks per key test while the timer is
// installed, and the characters of keys[p] typed at pass p.
struct EndState {
    int status = -1;
    int passes = 0;
    uint8_t video_mode = 0;
    size_t keys_left = 0;
    bool timer_hooked = true;
    int16_t mouse_x = 0, mouse_y = 0;
    std::string err;
};

struct DirectRun {
    std::map<int, std::vector<uint8_t>> keys;
    int passes = 0;
};

void direct_key_test(void* context) {
    DirectRun& run = *static_cast<DirectRun*>(context);
    const int pass = ++run.passes;
    if (machine_timer_hooked())
        for (int i = 0; i < 2; ++i) machine_irq0_raise();
    if (auto it = run.keys.find(pass); it != run.keys.end())
        for (uint8_t c : it->second) machine_key_push(c);
    if (pass >= 200 && machine_keys_waiting() == 0) machine_key_push(27);  // never hang
}

EndState run_to_end(void (*entry)(), std::map<int, std::vector<uint8_t>> keys, int mouse_x = -1, int mouse_y = -1) {
    DirectRun run{std::move(keys)};
    machine_reset(MachineClock::virtual_);
    hw_reset();
    if (mouse_x >= 0) machine_mouse_report_on_install(2 * mouse_x, mouse_y);
    MachineHeadlessHooks hooks;
    hooks.key_test = &direct_key_test;
    hooks.context = &run;
    machine_headless_hooks_set(hooks);
    EndState e;
    ::testing::internal::CaptureStderr();
    e.status = machine_program_run(entry);
    e.err = ::testing::internal::GetCapturedStderr();
    e.passes = run.passes;
    e.video_mode = machine_video_mode();
    e.keys_left = machine_keys_waiting();
    e.timer_hooked = machine_timer_hooked();
    e.mouse_x = mouse_state().x.load();
    e.mouse_y = mouse_state().y.load();
    machine_headless_hooks_set(MachineHeadlessHooks{});
    screen_set_display();
    machine_reset(MachineClock::virtual_);
    hw_reset();
    return e;
}

// --- the fixture -------------------------------------------------------------------------------------
class Programs : public ::testing::Test {
protected:
    std::unique_ptr<TempDir> dir_;

    void SetUp() override {
        dir_ = std::make_unique<TempDir>(std::string("e2e_") +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
        ASSERT_TRUE(write_all());
    }
    void TearDown() override { dir_.reset(); }

    // A program's script; each frame's steps are the scene's own count at its copy.
    struct Script : RecordScript {
        void (*entry)() = nullptr;
    };
    static RecordResult record(const Script& script, std::function<void(const RecordedFrame&, int32_t steps)> on_frame,
                               std::function<void(int32_t, bool)> on_pass = {}) {
        RecordHooks hooks;
        hooks.on_frame = [&](const RecordedFrame& f) {
            if (f.number <= script.frames) on_frame(f, scene_steps());
        };
        hooks.on_pass = std::move(on_pass);
        return record_run(script.entry, script, hooks);
    }
    static Recording run(const Script& script) {
        Recording r;
        ::testing::internal::CaptureStderr();
        r.result = record(script, [&](const RecordedFrame& f, int32_t steps) {
            EXPECT_EQ(f.number, int32_t(r.frames.size()) + 1);
            r.frames.push_back({steps, std::vector<uint8_t>(f.pixels, f.pixels + 64000),
                                std::vector<uint8_t>(f.dac, f.dac + 768)});
        });
        r.err = ::testing::internal::GetCapturedStderr();
        return r;
    }
    static Script script_for(void (*entry)(), int32_t frames) {
        Script s;
        s.entry = entry;
        s.frames = frames;
        return s;
    }
    void expect_frame(const Frame& f, const Expect& e) {
        const std::vector<uint8_t> table = trans();
        const std::vector<uint8_t> want = reference_frame(e, table.data());
        EXPECT_TRUE(f.pixels == want) << "steps " << e.steps << " mode " << e.mode << ": "
                                      << first_difference(f.pixels, want);
    }
};

// The first frame already shows the moved bands and the advanced runner; the DAC holds the palette.
TEST_F(Programs, FirstFrameOfEachProgram) {
    struct Case { void (*entry)(); Expect e; };
    const Case cases[] = {
        {streetsync, {1, false}},
        {streettimed, {2, false}},
        {streetmodes, {2, true, 0, 160, 100}},  // no mouse: the showcase reaches the screen's centre
    };
    const Palette pal = palette();
    for (const Case& c : cases) {
        Recording r = run(script_for(c.entry, 1));
        ASSERT_EQ(r.result.status, 0) << r.err;
        ASSERT_EQ(r.frames.size(), 1u);
        EXPECT_EQ(r.frames[0].steps, c.e.steps);
        expect_frame(r.frames[0], c.e);
        for (int i = 0; i < 768; ++i) ASSERT_EQ(r.frames[0].dac[i], pal.bytes[i] & 0x3F) << i;
    }
}

// Shut-down: the timer is removed, the mouse record is back at the centre, the display in text mode.
TEST_F(Programs, ShutDownLeavesTextModeAndNothingInstalled) {
    for (void (*entry)() : {streetmodes, streettimed, streetsync}) {
        const EndState e = run_to_end(entry, {{3, {27}}}, 10, 20);
        EXPECT_EQ(e.status, 0) << e.err;
        EXPECT_EQ(e.passes, 3);
        EXPECT_EQ(e.video_mode, 3);
        EXPECT_FALSE(e.timer_hooked);
        if (entry == streetmodes) {
            EXPECT_EQ(e.mouse_x, 160);  // mouse_done put it back
            EXPECT_EQ(e.mouse_y, 100);
        }
    }
}

// n pending ticks give n div 2 + 1 steps; an odd tick is carried to the next frame.
TEST_F(Programs, StepsFollowThePendingTicks) {
    struct Case { int32_t ticks; std::vector<int32_t> steps; };
    const Case cases[] = {
        {1, {2, 2, 2}},  // frames only every second pass
        {2, {2, 2, 2}},
        {3, {2, 3, 2, 3}},  // 3 -> 2 steps, 1 kept; 1 + 3 = 4 -> 3 steps
        {4, {3, 3, 3}},
        {5, {3, 4, 3}},  // 5 -> 3 steps, 1 kept; 6 -> 4 steps
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ticks);
        Script s = script_for(streettimed, int32_t(c.steps.size()));
        s.ticks = c.ticks;
        Recording r = run(s);
        ASSERT_EQ(r.result.status, 0) << r.err;
        ASSERT_EQ(r.frames.size(), c.steps.size());
        int32_t total = 0;
        for (size_t k = 0; k < c.steps.size(); ++k) {
            total += c.steps[k];
            EXPECT_EQ(r.frames[k].steps, c.steps[k]) << "frame " << k + 1;
            expect_frame(r.frames[k], {total, false});
        }
    }
}

TEST_F(Programs, StreetsyncStepsOncePerDisplayedFrame) {
    Recording r = run(script_for(streetsync, 32));
    ASSERT_EQ(r.result.status, 0) << r.err;
    ASSERT_EQ(r.frames.size(), 32u);
    for (int k : {0, 1, 28, 29, 30, 31}) expect_frame(r.frames[size_t(k)], {k + 1, false});  // runner wraps at 30
}

// Each key read in a pass shows the next mode from the following frame on, 0..4 and round again.
TEST_F(Programs, StreetmodesKeysCycleTheModes) {
    Script s = script_for(streetmodes, 7);
    for (int32_t f = 1; f <= 6; ++f) s.keys.push_back({f, ' '});
    Recording r = run(s);
    ASSERT_EQ(r.result.status, 0) << r.err;
    ASSERT_EQ(r.frames.size(), 7u);
    for (int k = 0; k < 7; ++k) {
        SCOPED_TRACE(k + 1);
        expect_frame(r.frames[size_t(k)], {2 * (k + 1), true, k % 5, 160, 100});
    }
}

TEST_F(Programs, ShowcaseFollowsTheMouse) {
    struct Case { int x, y; };
    for (const Case& c : {Case{319, 199}, Case{0, 0}, Case{200, 150}}) {
        SCOPED_TRACE(c.x);
        Script s = script_for(streetmodes, 2);
        s.mouse = true;
        s.mouse_x = c.x;
        s.mouse_y = c.y;
        s.keys.push_back({1, ' '});  // frame 2 in mode 1
        Recording r = run(s);
        ASSERT_EQ(r.result.status, 0) << r.err;
        ASSERT_EQ(r.frames.size(), 2u);
        expect_frame(r.frames[0], {2, true, 0, c.x, c.y});
        expect_frame(r.frames[1], {4, true, 1, c.x, c.y});
    }
}

// Esc, "q" and "Q" end streetmodes; other keys are remembered and end nothing; every key read
// advances the mode, the exit key too; a key without a character (0, then its scan code) counts
// twice, and Page Down's code 81 is "Q".
TEST_F(Programs, StreetmodesKeysAndExitKeys) {
    struct Case {
        const char* name;
        std::map<int, std::vector<uint8_t>> keys;  // at pass
        int passes;   // the pass that ended the program
        int mode;     // the mode it ended in
    };
    const Case cases[] = {
        {"Esc in pass 1, which composes nothing", {{1, {27}}}, 1, 1},
        {"Esc", {{2, {27}}}, 2, 1},
        {"q", {{4, {'q'}}}, 4, 1},
        {"Q", {{3, {'Q'}}}, 3, 1},
        {"a, later Esc", {{2, {'a'}}, {6, {27}}}, 6, 2},
        {"six keys, one a pass, then q", {{2, {'1', '2', '3', '4', '5', '6', 'q'}}}, 8, 2},
        {"Page Down", {{2, {0, 81}}}, 3, 2},
        {"F1, later Esc", {{2, {0, 59}}, {7, {27}}}, 7, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const EndState e = run_to_end(streetmodes, c.keys);
        EXPECT_EQ(e.status, 0) << e.err;
        EXPECT_EQ(e.passes, c.passes);
        EXPECT_EQ(scene().mode, c.mode);
        EXPECT_EQ(e.keys_left, 0u);
        EXPECT_EQ(e.video_mode, 3);
    }
}

// The other two end on the first key and leave it in the buffer.
TEST_F(Programs, TimedAndSyncEndOnAnyKeyAndLeaveItUnread) {
    for (void (*entry)() : {streettimed, streetsync}) {
        const EndState e = run_to_end(entry, {{3, {'x'}}});
        EXPECT_EQ(e.status, 0) << e.err;
        EXPECT_EQ(e.passes, 3);
        EXPECT_EQ(e.keys_left, 1u);
        EXPECT_EQ(e.video_mode, 3);
    }
}

// Without "trans.dat" the table is built with its progress on the display and written; with one,
// it is used as it is, nothing is drawn before the first frame and the file is left alone.
TEST_F(Programs, TranslucencyCacheBuiltWhenAbsentReadWhenPresent) {
    auto text_rows = [](std::vector<uint8_t>& seen) {
        return [&seen](int32_t pass, bool copied) {
            if (pass == 1) {
                EXPECT_FALSE(copied);  // pass 1 of a timer-paced program reads no ticks
                const uint8_t* d = pc_display_memory();
                seen.assign(d, d + 320 * 16);
            }
        };
    };
    // Present (a table that no palette would give): no text, file unchanged, frames use it.
    {
        std::vector<uint8_t> seen;
        std::vector<Frame> frames;
        RecordResult res = record(script_for(streettimed, 1), [&](const RecordedFrame& f, int32_t steps) {
            frames.push_back({steps, std::vector<uint8_t>(f.pixels, f.pixels + 64000), {}});
        }, text_rows(seen));
        ASSERT_EQ(res.status, 0);
        ASSERT_EQ(seen.size(), 320u * 16);
        for (uint8_t p : seen) ASSERT_EQ(p, 0);
        EXPECT_EQ(read_file("trans.dat"), trans());
        ASSERT_EQ(frames.size(), 1u);
        expect_frame(frames[0], {2, false});
    }
    // Absent: built from the palette, progress in colour 15 on colour 0, then written.
    fs::remove("trans.dat");
    {
        std::vector<uint8_t> seen;
        RecordResult res = record(script_for(streettimed, 1), [](const RecordedFrame&, int32_t) {}, text_rows(seen));
        ASSERT_EQ(res.status, 0);
        ASSERT_EQ(seen.size(), 320u * 16);
        int lit_top = 0, lit_second = 0;
        for (size_t k = 0; k < seen.size(); ++k) {
            ASSERT_TRUE(seen[k] == 0 || seen[k] == 15) << k;
            if (seen[k] == 15) ++(k < 320 * 8 ? lit_top : lit_second);
        }
        EXPECT_GT(lit_top, 100);    // "Making transparency table..."
        EXPECT_GT(lit_second, 30);  // "Color 255"
        const std::vector<uint8_t> file = read_file("trans.dat");
        ASSERT_EQ(file.size(), 65536u);
        std::vector<uint8_t> built(65536);
        const Palette pal = palette();
        translucency_table_build(pal, built.data());
        EXPECT_TRUE(file == built);
    }
}

// Every start-up failure: text mode, one line naming the file and the fault, status 1.
// A file that is not there: the line also says how to get the files.
#define MISSING_HINT \
    ": not in the data folder (./run makes the files in build/run, streetkit assets DIR in any folder; --data DIR names the folder)"

TEST_F(Programs, StartUpFailuresStopWithOneClearLine) {
    struct Case {
        const char* what;
        void (*damage)();
        const char* message;  // after "<program>: "
    };
    const Case cases[] = {
        {"no run.spr", [] { fs::remove("run.spr"); }, "run.spr: cannot be opened" MISSING_HINT},
        {"run.spr not a sprite file", [] { write_file("run.spr", std::vector<uint8_t>(900, 'x')); },
         "run.spr: not a sprite file"},
        {"run.spr ends early",
         [] { fs::resize_file("run.spr", fs::file_size("run.spr") - 100); },
         "run.spr: damaged (the file ends early)"},
        {"no street.pak", [] { fs::remove("street.pak"); }, "street.pak: cannot be opened" MISSING_HINT},
        {"street.pak ends early",
         [] { fs::resize_file("street.pak", fs::file_size("street.pak") / 2); },
         "street.pak: damaged (the file ends before the picture is complete)"},
        {"street.pak 100x50", [] { ASSERT_TRUE(write_street("street.pak", 100, 50)); },
         "street.pak: not a 320x200 picture (got 100x50)"},
    };
    struct P { void (*entry)(); const char* name; };
    for (const P& p : {P{streetmodes, "streetmodes"}, P{streettimed, "streettimed"}, P{streetsync, "streetsync"}}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(p.name) + ", " + c.what);
            ASSERT_TRUE(write_all());
            c.damage();
            const EndState e = run_to_end(p.entry, {});
            EXPECT_EQ(e.status, 1);
            EXPECT_EQ(e.passes, 0);
            EXPECT_EQ(e.err, std::string(p.name) + ": " + c.message + "\n");
            EXPECT_EQ(e.video_mode, 3);
            EXPECT_FALSE(e.timer_hooked);
        }
    }
}

// A version 3 sprite file has no sprite 0: frame 0 of the runner draws nothing, the program runs.
TEST_F(Programs, EmptySpriteSlotsAreNotAFailure) {
    std::vector<uint8_t> f = read_file("run.spr");
    // Rewrite as version 3 with the first record dropped: records then start at sprite 1.
    ASSERT_GT(f.size(), 787u);
    f[0] = 3;
    f[1] = 0;
    const uint16_t w = uint16_t(f[787] | f[788] << 8), h = uint16_t(f[789] | f[790] << 8);
    ASSERT_EQ(f[785], 1);
    f.erase(f.begin() + 785, f.begin() + 785 + 6 + w * h);
    write_file("run.spr", f);
    Recording r = run(script_for(streetsync, 30));  // frame 30 shows runner frame 0
    ASSERT_EQ(r.result.status, 0) << r.err;
    ASSERT_EQ(r.frames.size(), 30u);
    // Frame 30: the body of runner frame 0 is missing, its shadow (sprite 30) is drawn.
    const std::vector<uint8_t> table = trans();
    std::vector<uint8_t> want = reference_frame({30, false}, table.data());
    // Undo the body: what lies under it is the street (top band, then the middle band).
    for (int j = 0; j < BODY_H; ++j)
        for (int i = 0; i < BODY_W; ++i) {
            const int x = 120 + i, y = 50 + j;
            const int p = y < 52 ? 0 : int((30LL * 128 % 81920) / 256);
            if (body_pixel(0, i, j)) want[y * 320 + x] = street_pixel((x + p) % 320, y);
        }
    EXPECT_TRUE(r.frames[29].pixels == want) << first_difference(r.frames[29].pixels, want);
}

}  // namespace
