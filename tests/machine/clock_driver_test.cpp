// A clock driver of a front end's own, as a single-threaded host-paced clock would be written: the
// machine asks it for channel 2's time, and it delivers the timer interrupts that have come due at the
// program's own machine calls, never while the program holds the interrupt flag.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "hw/keyboard.h"
#include "hw/system.h"
#include "hw/timer.h"
#include "machine/clock.h"
#include "machine/machine.h"

namespace {

using namespace std::chrono_literals;

std::atomic<uint64_t> g_clocks{0};   // the host's time as the test sets it, in PIT clocks
thread_local bool t_delivering = false;

uint8_t status_read(bool* frame_started) {
    *frame_started = false;
    return 0;
}
uint64_t pit_clocks() { return g_clocks.load(); }
void nothing() {}
// Every interrupt that has come due, unless the flag is held; the handler's own sti comes back here.
void deliver_due() {
    if (t_delivering || machine_interrupts_held()) return;
    t_delivering = true;
    MachineTime next;
    while (machine_pit0_take_due(std::chrono::steady_clock::now(), &next)) machine_irq0_deliver();
    t_delivering = false;
}

const ClockDriver g_stepped{
    &nothing, &nothing, &status_read, &pit_clocks, &nothing, &deliver_due, nullptr, false,
    nullptr, &deliver_due,
};

std::atomic<int> g_calls{0};
std::thread::id g_caller;
std::atomic<bool> g_other_thread{false};
void callback() {
    g_calls.fetch_add(1);
    if (std::this_thread::get_id() != g_caller) g_other_thread.store(true);
}

class ClockDriverTest : public ::testing::Test {
protected:
    void SetUp() override {
        machine_reset_with(g_stepped);
        hw_reset();
        g_clocks.store(0);
        g_calls.store(0);
        g_caller = std::this_thread::get_id();
        g_other_thread.store(false);
    }
    void TearDown() override {
        timer_stop();
        timer_remove();
        machine_reset(MachineClock::virtual_);
        hw_reset();
    }
};

TEST_F(ClockDriverTest, StopwatchCountsTheDriversTime) {
    struct Case {
        uint64_t advance;
        int32_t read;
    };
    // The stopwatch counts 65536 clocks around; a read freezes the count for its two bytes.
    const Case cases[] = {{0, 0}, {1, 1}, {1000, 1000}, {65535, 65535}, {65536 + 5, 5}};
    for (const Case& c : cases) {
        stopwatch_start();
        g_clocks.fetch_add(c.advance);
        EXPECT_EQ(stopwatch_read(), c.read) << "after " << c.advance << " clocks";
    }
}

TEST_F(ClockDriverTest, InterruptsComeDueAtMachineCallsOnTheProgramsThread) {
    timer_install();
    auto loaded = std::chrono::steady_clock::now();
    timer_start(&callback, 1193);  // one interrupt a millisecond
    const int start = g_calls.load();
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(g_calls.load(), start) << "nothing runs between the program's machine calls";
    (void)keyboard_waiting();
    const int delivered = g_calls.load() - start;
    // At least the 20 ms slept, and no more than had come due (deadlines counted from the load).
    EXPECT_GE(delivered, 19);
    EXPECT_LE(delivered, static_cast<int>((std::chrono::steady_clock::now() - loaded) / 1ms) + 1);

    // Held off while the program holds the flag; let in at the sti.
    interrupts_disable();
    const int held = g_calls.load();
    std::this_thread::sleep_for(10ms);
    (void)keyboard_waiting();
    EXPECT_EQ(g_calls.load(), held);
    interrupts_enable();
    EXPECT_GE(g_calls.load() - held, 9);
    EXPECT_FALSE(g_other_thread.load());
}

}  // namespace
