// The machine on the real clock: the PIT thread, the retrace that a front end drives, mouse and keyboard
// input from other threads, the frame hand-over. Rates are checked loosely: these are not speed tests.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "hw/keyboard.h"
#include "hw/mouse.h"
#include "hw/system.h"
#include "hw/timer.h"
#include "hw/video.h"
#include "machine/frontend.h"
#include "machine/machine.h"
#include "machine/pc.h"
#include "record/record_run.h"

namespace {

using namespace std::chrono_literals;

std::atomic<int> g_calls{0};
void counting_callback() { g_calls.fetch_add(1); }

class RealClockTest : public ::testing::Test {
protected:
    void SetUp() override {
        machine_reset(MachineClock::real);
        hw_reset();
        g_calls.store(0);
    }
    void TearDown() override {
        timer_stop();
        timer_remove();
        mouse_done();
        machine_reset(MachineClock::virtual_);
    }
};

// Stands in for a front end: a displayed frame every `period`, against absolute deadlines.
class RetraceDriver {
public:
    explicit RetraceDriver(std::chrono::microseconds period) : period_(period), thread_([this] { run(); }) {}
    ~RetraceDriver() {
        stop_.store(true);
        thread_.join();
    }
    std::atomic<int> frames{0};

private:
    void run() {
        auto next = std::chrono::steady_clock::now();
        while (!stop_.load()) {
            next += period_;
            // A display that fell far behind drops the frames it missed rather than showing them
            // back to back, which no real screen does.
            const auto now = std::chrono::steady_clock::now();
            if (now - next > period_ / 2) next = now;
            std::this_thread::sleep_until(next);
            // Counted before the retrace shows, so a program released by it never sees a count
            // that lags behind its own waits.
            frames.fetch_add(1);
            machine_retrace_begin();
        }
    }
    std::chrono::microseconds period_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

TEST_F(RealClockTest, BiosClockRunsFromPowerOn) {
    std::this_thread::sleep_for(500ms);
    uint64_t ticks = machine_bios_ticks();  // 18.2 a second
    EXPECT_GE(ticks, 5u);
    EXPECT_LE(ticks, 13u);
}

TEST_F(RealClockTest, PitThreadCallsAtTheProgrammedRate) {
    timer_install();
    uint64_t bios_before = machine_bios_ticks();
    timer_start(&counting_callback, 19886);
    std::this_thread::sleep_for(500ms);
    timer_stop();
    int calls = g_calls.load();
    EXPECT_GE(calls, 25);
    EXPECT_LE(calls, 35);
    // The BIOS clock keeps its own rate while the timer runs fast.
    uint64_t bios = machine_bios_ticks() - bios_before;
    EXPECT_GE(bios, 5u);
    EXPECT_LE(bios, 13u);
}

// Shared between the main flow and the handler without atomics: only the interrupt flag guards it.
int g_plain = 0;
void plain_callback() {
    ++g_plain;
    g_calls.fetch_add(1);
}

TEST_F(RealClockTest, DisabledInterruptsExcludeTheHandler) {
    g_plain = 0;
    timer_install();
    timer_start(&plain_callback, 1193);  // 1 kHz
    int mine = 0;
    auto end = std::chrono::steady_clock::now() + 200ms;
    while (std::chrono::steady_clock::now() < end) {
        interrupts_disable();
        int v = g_plain;
        std::this_thread::yield();  // widen the window a handler would hit
        g_plain = v + 1;
        interrupts_enable();
        ++mine;
    }
    timer_stop();
    interrupts_disable();
    int total = g_plain;
    interrupts_enable();
    EXPECT_GT(g_calls.load(), 0);
    EXPECT_EQ(total, mine + g_calls.load());
}

TEST_F(RealClockTest, MouseEventsFromAnotherThreadReachTheRecord) {
    machine_mouse_attach(true);
    ASSERT_EQ(mouse_init(), 3);
    std::atomic<bool> done{false};
    std::thread pointer([&] {
        for (int i = 0; i < 2000; ++i) machine_mouse_event(i & 7, (i * 7) % 640, i % 200);
        done.store(true);
    });
    bool in_range = true;
    while (!done.load()) {
        const MouseState& m = mouse_state();
        int x = m.x.load(), y = m.y.load(), b = m.buttons.load();
        in_range = in_range && x >= 0 && x <= 319 && y >= 0 && y <= 199 && b >= 0 && b <= 15;
    }
    pointer.join();
    EXPECT_TRUE(in_range);
    const int last = 1999;
    EXPECT_EQ(mouse_state().x.load(), ((last * 7) % 640) / 2);
    EXPECT_EQ(mouse_state().y.load(), last % 200);
    EXPECT_EQ(mouse_state().buttons.load(), last & 7);
}

TEST_F(RealClockTest, MouseEventWhileInterruptsDisabledWaitsWithoutBlockingItsSender) {
    machine_mouse_attach(true);
    ASSERT_EQ(mouse_init(), 3);
    const int x_start = mouse_state().x.load(), y_start = mouse_state().y.load();
    interrupts_disable();
    std::atomic<bool> sent{false};
    std::thread pointer([&] {
        machine_mouse_event(1, 100, 50);
        machine_mouse_event(0, 200, 60);
        sent.store(true);
    });
    auto give_up = std::chrono::steady_clock::now() + 2s;
    while (!sent.load() && std::chrono::steady_clock::now() < give_up) std::this_thread::sleep_for(1ms);
    bool returned = sent.load();
    int x_held = mouse_state().x.load(), y_held = mouse_state().y.load();
    interrupts_enable();  // the waiting request is taken here
    pointer.join();
    EXPECT_TRUE(returned) << "the sender blocked on the interrupt flag";
    EXPECT_EQ(x_held, x_start);
    EXPECT_EQ(y_held, y_start);
    EXPECT_EQ(mouse_state().x.load(), 100);
    EXPECT_EQ(mouse_state().y.load(), 60);
    EXPECT_EQ(mouse_state().buttons.load(), 0);
}

// Install, start, stop and remove, over and over while another thread keeps raising IRQ 0: an
// interrupt under way when the timer is removed must still find the handler it chains to.
TEST_F(RealClockTest, RemovingTheTimerWhileItFiresIsSafe) {
    std::atomic<bool> stop{false};
    std::thread irq([&] {
        while (!stop.load()) machine_irq0_raise();
    });
    for (int round = 0; round < 20000; ++round) {
        timer_install();
        timer_start(&counting_callback, 19886);
        timer_stop();
        timer_remove();
    }
    stop.store(true);
    irq.join();
    EXPECT_GT(g_calls.load(), 0) << "no interrupt reached the handler: nothing was tried";
    EXPECT_EQ(timer_state().previous.load(), nullptr);
}

// system_exit called by a timer callback, on the timer's own thread, ends the process with its status.
void exiting_callback() { system_exit(3); }
TEST_F(RealClockTest, SystemExitInsideTheTimerHandlerEndsWithItsStatus) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            timer_install();
            timer_start(&exiting_callback, 19886);
            std::this_thread::sleep_for(5s);
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(3), "");
}

TEST_F(RealClockTest, KeysFromAnotherThreadArriveInOrder) {
    std::thread typist([] {
        for (int i = 0; i < 200; ++i) {
            machine_key_push(static_cast<uint8_t>(i));
            if (i % 16 == 0) std::this_thread::sleep_for(1ms);
        }
    });
    std::vector<uint8_t> read;
    while (read.size() < 100)
        if (keyboard_waiting()) read.push_back(keyboard_read());
    while (read.size() < 200) read.push_back(keyboard_read());  // a read waits for its key
    typist.join();
    for (int i = 0; i < 200; ++i) ASSERT_EQ(read[i], i);
}

// The program: 20 frames, each filling the whole display with its number before the retrace wait.
std::atomic<int> g_program_frames{0};
void drawing_entry() {
    video_enter_graphics();
    for (int f = 1; f <= 20; ++f) {
        std::memset(pc_display_memory(), f, 64000);
        wait_retrace();
        g_program_frames.store(f);
    }
    video_set_mode(3);
    system_exit(4);
}

TEST_F(RealClockTest, ProgramThreadHandsOverWholeFramesAtEachRetrace) {
    g_program_frames.store(0);
    RetraceDriver retrace(5ms);
    machine_program_start(&drawing_entry);
    uint64_t serial = 0;
    std::vector<int> seen;
    bool whole = true;
    static MachineFrame frame;
    while (!machine_program_finished()) {
        if (!machine_frame_wait(serial, 100)) continue;
        if (!machine_frame_take(&frame, serial)) continue;
        EXPECT_GT(frame.serial, serial);
        serial = frame.serial;
        for (int i = 1; i < 64000; ++i) whole = whole && frame.pixels[i] == frame.pixels[0];
        seen.push_back(frame.pixels[0]);
    }
    machine_program_join();
    EXPECT_EQ(machine_program_status(), 4);
    EXPECT_EQ(g_program_frames.load(), 20);
    EXPECT_TRUE(whole) << "a frame was handed over half drawn";
    ASSERT_FALSE(seen.empty());
    for (size_t i = 1; i < seen.size(); ++i) EXPECT_GE(seen[i], seen[i - 1]);
    EXPECT_GE(retrace.frames.load(), 20);  // wait_retrace returned once per displayed frame at most
}

// The program that draws right after the retrace (as streetsync copies its frame to the display)
// and then tests for a key: a front end that takes its picture after that finds the new one, not the
// copy made at the retrace, which still held the previous frame.
std::atomic<int> g_drawn{0};
void draw_after_retrace_entry() {
    video_enter_graphics();
    for (int f = 1; f <= 30; ++f) {
        wait_retrace();
        std::memset(pc_display_memory(), f, 64000);
        keyboard_waiting();
        g_drawn.store(f);
    }
    video_set_mode(3);
    system_exit(0);
}

TEST_F(RealClockTest, PictureDrawnAfterTheRetraceIsTheOneHandedOver) {
    g_drawn.store(0);
    machine_program_start(&draw_after_retrace_entry);
    static MachineFrame frame;
    uint64_t serial = 0;
    int stale = 0, checked = 0;
    const auto until = std::chrono::steady_clock::now() + 10s;
    while (g_drawn.load() < 30 && std::chrono::steady_clock::now() < until) {
        const int before = g_drawn.load();
        machine_retrace_begin();
        // The program draws at most one frame per retrace; once it has, it waits for the next one.
        const auto wait_end = std::chrono::steady_clock::now() + 50ms;
        while (g_drawn.load() == before && std::chrono::steady_clock::now() < wait_end) std::this_thread::yield();
        const int drawn = g_drawn.load();
        if (drawn == before) continue;  // it was not yet waiting when this retrace began
        ASSERT_TRUE(machine_frame_take(&frame, serial)) << "nothing handed over for frame " << drawn;
        serial = frame.serial;
        ++checked;
        if (frame.pixels[0] != drawn) ++stale;
    }
    machine_retrace_begin();
    machine_program_join();
    EXPECT_EQ(g_drawn.load(), 30);
    EXPECT_GE(checked, 20);
    EXPECT_EQ(stale, 0) << "frames taken after the program drew them that showed an older picture";
}

TEST_F(RealClockTest, RetraceSynchronisedTimerFollowsTheFrames) {
    RetraceDriver retrace(10ms);  // 100 Hz: 11932 PIT clocks a frame
    std::this_thread::sleep_for(30ms);
    // Measured on the host clock, between wake-ups of two threads. The two frames compared are every
    // other one, so a loaded host that delays every other wake-up makes both short alike (9543 and
    // 4242 seen under the full suite). Here it only has to be one frame, not two or none, in one of a
    // few tries: a measurement that counts the wrong number of frames is wrong every time, a delayed
    // wake-up only now and then. The exact counts are the virtual clock's tests. When the two frames
    // disagree, 17045 comes back.
    auto one_frame = [](int32_t f) { return (f > 11932 / 2 && f < 11932 * 3 / 2) || f == 17045; };
    std::vector<int32_t> frames_measured;
    for (int attempt = 0; attempt < 3; ++attempt) {
        frames_measured.push_back(timer_measure_frame());
        if (one_frame(frames_measured.back())) break;
    }
    EXPECT_TRUE(one_frame(frames_measured.back())) << ::testing::PrintToString(frames_measured);
    timer_install();
    timer_start(&counting_callback, 0);
    EXPECT_EQ(timer_state().retrace.load(), 1);
    // While timer_start measured, the idle-rate interrupts ran the new callback: count from here.
    g_calls.store(0);
    int frames_before = retrace.frames.load();
    std::this_thread::sleep_for(500ms);
    int calls = g_calls.load(), frames = retrace.frames.load() - frames_before;
    timer_stop();
    // At most one call per displayed frame (each waits for a retrace start), and they keep coming.
    EXPECT_LE(calls, frames + 2);
    EXPECT_GE(calls, frames / 3);
}

TEST_F(RealClockTest, OneShotModeFiresOnceUntilReArmed) {
    timer_install();
    timer_start(&counting_callback, 65536);
    // Mode 0 with a 1 ms count, written straight to the PIT: the handler does not re-arm it.
    interrupts_disable();
    port_out8(0x43, 0x30);
    port_out8(0x40, 1193 & 0xFF);
    port_out8(0x40, 1193 >> 8);
    interrupts_enable();
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(g_calls.load(), 1);
    port_out8(0x40, 1193 & 0xFF);  // a new count arms it again
    port_out8(0x40, 1193 >> 8);
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(g_calls.load(), 2);
}

TEST_F(RealClockTest, WaitRetraceEnteredDuringARetraceWaitsForTheNextOne) {
    machine_retrace_begin();  // the bit is set now, for the blanking time
    std::atomic<int> begun{1};
    std::thread front([&] {
        std::this_thread::sleep_for(30ms);
        begun.store(2);
        machine_retrace_begin();
    });
    wait_retrace();
    int seen = begun.load();
    front.join();
    EXPECT_EQ(seen, 2) << "returned inside the retrace it was called in";
}

// A loop that polls the retrace bit and something else sleeps in its port reads; whatever else it watches
// must end that sleep, or the loop never sees it while no frame is displayed.
struct RetraceLoopCase {
    const char* name;
    void (*arrange)();             // on the test's thread, before the loop
    void (*cause)();               // on another thread, while the loop sleeps
    bool (*seen)();                // the loop's own test, which must not wait
};

void PrintTo(const RetraceLoopCase& c, std::ostream* os) { *os << c.name; }

void start_timer_100hz() {
    timer_install();
    timer_start(&counting_callback, 11932);
}
void no_cause() {}
bool three_ticks() { return g_calls.load() >= 3; }
void push_key() { machine_key_push('k'); }
bool key_there() { return machine_keys_waiting() > 0; }
void attach_mouse() {
    machine_mouse_attach(true);
    mouse_init();
}
void move_mouse() { machine_mouse_event(0, 40, 30); }
bool mouse_moved() { return mouse_state().x.load() == 20 && mouse_state().y.load() == 30; }
void nothing() {}

class RetraceLoopTest : public RealClockTest, public ::testing::WithParamInterface<RetraceLoopCase> {};

TEST_P(RetraceLoopTest, TheOtherThingEndsTheRetraceWait) {
    const RetraceLoopCase& c = GetParam();
    c.arrange();
    std::atomic<bool> ended{false};
    std::thread loop([&] {
        while (!(port_in8(0x3DA) & 0x08) && !c.seen()) {
        }
        ended.store(c.seen());
    });
    std::this_thread::sleep_for(20ms);  // the loop is asleep in a port read by now
    std::thread source(c.cause);
    source.join();
    const auto give_up = std::chrono::steady_clock::now() + 5s;
    while (!ended.load() && std::chrono::steady_clock::now() < give_up) std::this_thread::sleep_for(1ms);
    const bool saw = ended.load();
    machine_retrace_begin();  // lets a loop that never woke go
    loop.join();
    EXPECT_TRUE(saw) << "the retrace wait slept through it";
}

INSTANTIATE_TEST_SUITE_P(Events, RetraceLoopTest,
                         ::testing::Values(RetraceLoopCase{"timer", &start_timer_100hz, &no_cause, &three_ticks},
                                           RetraceLoopCase{"key", &nothing, &push_key, &key_there},
                                           RetraceLoopCase{"mouse", &attach_mouse, &move_mouse, &mouse_moved}),
                         [](const ::testing::TestParamInfo<RetraceLoopCase>& p) { return p.param.name; });

// A loop that polls for keys between timer ticks sleeps until the next tick instead of coming round
// again and again, and still sees every tick's count.
TEST_F(RealClockTest, PollingKeyTestSleepsUntilTheNextTick) {
    timer_install();
    timer_start(&counting_callback, 11932);  // 100 Hz
    while (g_calls.load() < 1) keyboard_waiting();
    const int first = g_calls.load();
    int tests = 0;
    while (g_calls.load() < first + 20) {
        keyboard_waiting();
        ++tests;
    }
    timer_stop();
    // About one test a tick (a fixed 500 us wait made 20 a tick at this rate, a spinning one thousands).
    EXPECT_LE(tests, 3 * 20) << "the key test did not sleep until the tick";
    EXPECT_GE(tests, 20 / 2);
}

// A thread waiting in the key-waiting test takes the timer's interrupts itself, as a halted processor
// does, while the PIT thread sleeps through them; one that is busy outside the machine still gets them,
// from the PIT thread, at the timer's rate.
std::atomic<std::thread::id> g_waiter{};
std::atomic<int> g_on_waiter{0};
void where_callback() {
    g_calls.fetch_add(1);
    if (std::this_thread::get_id() == g_waiter.load()) g_on_waiter.fetch_add(1);
}

TEST_F(RealClockTest, AWaitingThreadTakesTheTimerItselfAndABusyOneIsInterrupted) {
    g_waiter.store(std::this_thread::get_id());
    g_on_waiter.store(0);
    timer_install();
    timer_start(&where_callback, 11932);  // 100 Hz
    while (g_calls.load() < 1) keyboard_waiting();
    int from = g_calls.load(), on_from = g_on_waiter.load();
    while (g_calls.load() < from + 20) keyboard_waiting();
    const int waited_on_self = g_on_waiter.load() - on_from;
    // Busy: no machine call for 150 ms.
    from = g_calls.load();
    on_from = g_on_waiter.load();
    const auto until = std::chrono::steady_clock::now() + 150ms;
    while (std::chrono::steady_clock::now() < until) {
    }
    const int busy = g_calls.load() - from, busy_on_self = g_on_waiter.load() - on_from;
    timer_stop();
    // All 20 but for a late wake-up on a busy host (the PIT thread then stands in).
    EXPECT_GE(waited_on_self, 20 / 2) << "the waiting thread left its interrupts to the PIT thread";
    EXPECT_GE(busy, 15 / 2) << "a busy program was not interrupted";
    EXPECT_EQ(busy_on_self, 0);
}

// The times this thread went to sleep and was woken (a busy host's preemptions are not counted).
long thread_wakeups() {
    rusage u{};
    getrusage(RUSAGE_THREAD, &u);
    return u.ru_nvcsw;
}

// With no front end starting frames (a minimised window), the frames go on by themselves at the period
// given, and a retrace wait wakes once a frame (it sleeps past the blanking time and reports the start
// late), not at the start and again at the blank's end.
TEST_F(RealClockTest, FramesGoOnByThemselvesAndARetraceWaitWakesOnceAFrame) {
    machine_retrace_free_run(std::chrono::milliseconds(10));
    wait_retrace();
    const long before = thread_wakeups();
    const auto start = std::chrono::steady_clock::now();
    for (int frame = 0; frame < 30; ++frame) wait_retrace();
    const auto took = std::chrono::steady_clock::now() - start;
    const long wakeups = thread_wakeups() - before;
    // 30 frames of 10 ms: no front end was needed; loosely, as these are not speed tests.
    EXPECT_GE(took, 250ms);
    EXPECT_LE(took, 1500ms);
    // Two a frame when each wait slept until the start and then until the blank's end.
    EXPECT_LE(wakeups, 30 + 30 / 2) << "wake-ups for 30 frames";
}

// A program that tests for keys and looks at the retrace bit in one loop sees the bit set at each retrace:
// its key test ends at the retrace start and at the blanking time's end.
TEST_F(RealClockTest, PollingKeyTestWakesForTheRetraceOfAProgramWatchingIt) {
    RetraceDriver retrace(10ms);
    while (retrace.frames.load() < 1) std::this_thread::sleep_for(1ms);
    const int from = retrace.frames.load();
    int seen = 0;
    bool was = true;
    while (retrace.frames.load() < from + 30) {
        keyboard_waiting();
        const bool set = (port_in8(0x3DA) & 0x08) != 0;
        if (set && !was) ++seen;
        was = set;
    }
    // Every one but for a late wake-up on a busy host; a key test that slept through the retraces saw a
    // few at most, by chance (the bit is set 8 % of the time).
    EXPECT_GE(seen, 30 / 2);
}

void exit_from_interrupt() { system_exit(9); }
void exits_in_its_timer_entry() {
    video_enter_graphics();
    timer_install();
    timer_start(&exit_from_interrupt, 19886);
    while (!keyboard_waiting()) {
    }
}

TEST_F(RealClockTest, ProgramEndingInsideAHandlerLeavesInterruptsUsable) {
    const RecordResult r = record_run(&exits_in_its_timer_entry, RecordScript{});
    EXPECT_EQ(r.status, 9);
    // Another thread must still be able to take the interrupt flag: the PIT thread's handler runs.
    machine_reset(MachineClock::real);
    hw_reset();
    timer_install();
    timer_start(&counting_callback, 1193);
    std::this_thread::sleep_for(100ms);
    timer_stop();
    EXPECT_GT(g_calls.load(), 10);
}

TEST_F(RealClockTest, StopwatchCountsHostTime) {
    stopwatch_start();
    int32_t soon = stopwatch_read();
    EXPECT_LT(soon, 1193 * 5);  // well under 5 ms
    stopwatch_start();
    std::this_thread::sleep_for(10ms);
    int32_t later = stopwatch_read();
    EXPECT_GE(later, 11932 - 50);
    EXPECT_LT(later, 11932 * 3);
}

}  // namespace
