// The periodic timer on the virtual clock: port sequences, the state table, the BIOS clock chaining, the
// busy path, retrace synchronisation and the frame measurement.
#include <gtest/gtest.h>

#include <vector>

#include "hw/system.h"
#include "hw/timer.h"
#include "machine/machine.h"
#include "tests/machine/trace_util.h"

namespace {

using Writes = std::vector<std::pair<uint16_t, uint8_t>>;

// Timer callbacks are plain functions without arguments, so the count has to be a global. SetUp
// clears it for each test.
int g_calls = 0;
void counting_callback() { ++g_calls; }

class TimerTest : public ::testing::Test {
protected:
    // The trace is turned on last, after both resets, so a test begins with its own calls.
    void SetUp() override {
        machine_reset(MachineClock::virtual_);
        hw_reset();
        g_calls = 0;
        machine_trace_enable(true);
    }
    // Stop goes before remove, because timer operations do nothing once no handler is installed.
    // Tests that never installed the timer pass through here as well, and for them both calls have
    // no effect.
    void TearDown() override {
        timer_stop();
        timer_remove();
    }
    // Taking the trace empties it, so each call gives the PIT writes since the last take and
    // discards everything else recorded there. A test that also needs the DOS requests or port
    // reads must take the trace itself.
    static Writes pit_writes() {
        Writes out;
        for (auto w : port_writes(machine_trace_take()))
            if (w.first == 0x40 || w.first == 0x43) out.push_back(w);
        return out;
    }
};

TEST_F(TimerTest, InstallHooksVectorAndProgramsBiosRate) {
    // Read before timer_install replaces it, as the handler that must turn up in `previous`.
    InterruptHandler bios = machine_int8_vector();
    timer_install();
    std::vector<TraceEvent> t = machine_trace_take();
    // 36h selects channel 0, low byte then high byte, mode 3. The PIT reads a count of 0 as 65536,
    // the BIOS rate of about 18.2 Hz, which is why the state holds 65536 while the ports get two
    // zeros.
    EXPECT_EQ(port_writes(t), (Writes{{0x43, 0x36}, {0x40, 0}, {0x40, 0}}));
    std::vector<PcRegisters> dos = services(t, 0x21);
    ASSERT_EQ(dos.size(), 2u);
    // DOS 35h fetches the vector of interrupt 8 and 25h then sets it. The old handler has to be
    // known before the new one can run, since the new one chains to it.
    EXPECT_EQ(dos[0].eax & 0xFFFF, 0x3508u);
    EXPECT_EQ(dos[1].eax & 0xFFFF, 0x2508u);
    EXPECT_EQ(dos[1].vector, &timer_interrupt);
    EXPECT_EQ(machine_int8_vector(), &timer_interrupt);
    EXPECT_EQ(timer_state().previous.load(), bios);
    EXPECT_EQ(timer_state().callback.load(), &timer_idle_callback);
    EXPECT_EQ(timer_state().count.load(), 65536);
    EXPECT_EQ(machine_pit0_count(), 65536u);
    EXPECT_EQ(machine_pit0_mode(), 3);
    // At the BIOS rate every interrupt reaches the BIOS clock, and the accumulator stays put.
    for (int i = 1; i <= 5; ++i) {
        machine_irq0_raise();
        EXPECT_EQ(machine_bios_ticks(), static_cast<uint64_t>(i));
        // Each interrupt adds 65536 and chaining takes 65536 off again, so nothing is left over.
        EXPECT_EQ(timer_state().accumulator.load(), 0);
    }
    EXPECT_EQ(machine_eoi_count(), 5u);  // sent by the BIOS handler, once each
}

// The BIOS clock must keep its own rate while the timer runs faster. Each interrupt adds the count
// to an accumulator, and the BIOS handler is called when the sum reaches 65536, which is then
// subtracted. With 19886 the third interrupt stands at 59658, the fourth at 79544: it chains and
// leaves 14008. From there the seventh reaches 73666 and chains again. This is why the gaps are
// sometimes 3 interrupts and sometimes 4.
TEST_F(TimerTest, StartAt19886WritesCountAndChainsOnTheRightInterrupts) {
    timer_install();
    machine_trace_take();
    timer_start(&counting_callback, 19886);
    // 19886 is 4DAEh, sent low byte first.
    EXPECT_EQ(pit_writes(), (Writes{{0x43, 0x36}, {0x40, 0xAE}, {0x40, 0x4D}}));
    EXPECT_EQ(machine_pit0_count(), 19886u);
    std::vector<int> chained;
    for (int i = 1; i <= 20; ++i) {
        uint64_t before = machine_bios_ticks();
        uint64_t eoi_before = machine_eoi_count();
        machine_irq0_raise();
        if (machine_bios_ticks() != before) chained.push_back(i);
        // On a chained interrupt the BIOS handler sends the end of interrupt, otherwise the
        // timer's handler does. Two of them could end another interrupt still in service, and none
        // would block the ones that follow.
        EXPECT_EQ(machine_eoi_count(), eoi_before + 1) << "one EOI per interrupt, from one side only";
        EXPECT_LT(timer_state().accumulator.load(), 65536);
    }
    EXPECT_EQ(chained, (std::vector<int>{4, 7, 10, 14, 17, 20}));
    EXPECT_EQ(g_calls, 20);
    // 397720 clocks less 6 BIOS ticks of 65536 leaves 4504, so no time was lost over the 20
    // interrupts.
    EXPECT_EQ(timer_state().accumulator.load(), 20 * 19886 - 6 * 65536);
}

// The accumulator holds time the BIOS clock hasn't been given yet. Clearing it in timer_start or
// timer_stop would make the clock lose up to a tick at every change of rate.
TEST_F(TimerTest, AccumulatorKeepsItsValueAcrossRateChanges) {
    timer_install();
    timer_start(&counting_callback, 30000);
    machine_irq0_raise();
    machine_irq0_raise();  // 60000
    timer_start(&counting_callback, 10000);
    machine_irq0_raise();  // 70000: chains, 4464 left
    EXPECT_EQ(machine_bios_ticks(), 1u);
    EXPECT_EQ(timer_state().accumulator.load(), 4464);
    timer_stop();
    EXPECT_EQ(timer_state().accumulator.load(), 4464);
}

// A callback that takes another timer interrupt while the handler body runs.
void reentering_callback() {
    // Raises the next interrupt from inside the callback, with the handler still marked busy. If
    // the handler ran callbacks again here, the two would call each other without end.
    ++g_calls;
    machine_irq0_raise();
}

TEST_F(TimerTest, InterruptWhileBusyIsOnlyAnEndOfInterrupt) {
    timer_install();
    timer_start(&reentering_callback, 19886);
    machine_trace_take();
    // The outer interrupt adds 19886 and runs the callback; the nested one finds busy set and just
    // sends its end of interrupt. Hence two interrupts and two ends of interrupt but one call. The
    // sum is below 65536, so the BIOS clock isn't reached.
    machine_irq0_raise();
    std::vector<TraceEvent> t = machine_trace_take();
    EXPECT_EQ(g_calls, 1);                                 // the nested interrupt ran no callback
    EXPECT_EQ(timer_state().accumulator.load(), 19886);    // and added nothing
    // Busy must be cleared on the way out, or every later interrupt would be treated as nested.
    EXPECT_EQ(timer_state().busy.load(), 0);
    EXPECT_EQ(count_kind(t, TraceKind::interrupt), 2u);
    EXPECT_EQ(count_kind(t, TraceKind::eoi), 2u);
    EXPECT_EQ(machine_bios_ticks(), 0u);
}

// Without an installed handler there is no previous vector to chain to or restore, so the four
// calls must leave ports, DOS and state alone. The empty trace and the null state show it. The
// install at the end shows that the early calls didn't spoil a later start.
TEST_F(TimerTest, OperationsBeforeInstallDoNothing) {
    timer_start(&counting_callback, 19886);
    timer_program(1000);
    timer_stop();
    timer_remove();
    EXPECT_TRUE(machine_trace_take().empty());
    EXPECT_EQ(timer_state().previous.load(), nullptr);
    EXPECT_EQ(timer_state().callback.load(), nullptr);
    EXPECT_EQ(timer_state().count.load(), 0);
    EXPECT_FALSE(machine_timer_hooked());
    timer_install();
    EXPECT_EQ(timer_state().callback.load(), &timer_idle_callback);
}

// Reading the vector a second time would store timer_interrupt as its own previous handler.
// Chaining would then call itself, and timer_remove could not bring the BIOS handler back.
TEST_F(TimerTest, SecondInstallKeepsTheFirstPreviousHandler) {
    InterruptHandler bios = machine_int8_vector();
    timer_install();
    machine_trace_take();
    timer_install();
    EXPECT_TRUE(machine_trace_take().empty());
    EXPECT_EQ(timer_state().previous.load(), bios);
}

TEST_F(TimerTest, StopTwiceStaysIdleRemoveTwiceRestoresOnce) {
    timer_install();
    timer_start(&counting_callback, 19886);
    machine_trace_take();
    timer_stop();
    timer_stop();
    // Each stop writes the BIOS rate again, so the sequence appears twice. This take also empties
    // the trace, leaving just the two removes for the check of DOS requests below.
    EXPECT_EQ(pit_writes(), (Writes{{0x43, 0x36}, {0x40, 0}, {0x40, 0}, {0x43, 0x36}, {0x40, 0}, {0x40, 0}}));
    EXPECT_EQ(timer_state().callback.load(), &timer_idle_callback);
    EXPECT_EQ(timer_state().count.load(), 65536);
    timer_remove();
    timer_remove();
    std::vector<PcRegisters> dos = services(machine_trace_take(), 0x21);
    // The second remove finds `previous` already null and asks DOS for nothing. Setting the vector
    // from that null would leave interrupt 8 without a handler.
    ASSERT_EQ(dos.size(), 1u);
    EXPECT_EQ(dos[0].eax & 0xFFFF, 0x2508u);
    EXPECT_EQ(dos[0].vector, machine_bios_clock_handler());
    EXPECT_FALSE(machine_timer_hooked());
    EXPECT_EQ(timer_state().previous.load(), nullptr);
    EXPECT_EQ(timer_state().callback.load(), &timer_idle_callback);  // remove leaves the callback
}

TEST_F(TimerTest, NullCallbackRunsAsIdle) {
    timer_install();
    timer_start(nullptr, 19886);
    EXPECT_EQ(timer_state().callback.load(), &timer_idle_callback);
    machine_irq0_raise();  // would call through null otherwise
    // The accumulator moved, so the handler ran its full body with the idle callback in place.
    EXPECT_EQ(timer_state().accumulator.load(), 19886);
}

// The port takes 16 bits, so an unclamped 65537 would go out as 1, the fastest rate instead of the
// slowest. Clamping makes it 65536, written as two zeros, and -5 becomes 1. Zero isn't among the
// cases because it selects retrace mode.
TEST_F(TimerTest, CountsOutOfRangeAreClamped) {
    struct Case {
        int32_t count;
        int32_t stored;
        uint8_t low, high;
    };
    timer_install();
    for (Case c : {Case{70000, 65536, 0, 0}, Case{65537, 65536, 0, 0}, Case{-5, 1, 1, 0}, Case{1, 1, 1, 0},
                   Case{65535, 65535, 0xFF, 0xFF}}) {
        machine_trace_take();
        timer_start(&counting_callback, c.count);
        EXPECT_EQ(timer_state().count.load(), c.stored) << c.count;
        EXPECT_EQ(pit_writes(), (Writes{{0x43, 0x36}, {0x40, c.low}, {0x40, c.high}})) << c.count;
    }
}

TEST_F(TimerTest, RetraceModeMeasuresThenArmsOneShotsAtEachRetrace) {
    machine_virtual_frame_clocks_set({19886});
    timer_install();
    machine_trace_take();
    timer_start(&counting_callback, 0);
    EXPECT_EQ(timer_state().retrace.load(), 1);
    // The one-shot is set 1024 clocks shorter than the frame: 19886 - 1024 = 18862. The interrupt
    // thus comes shortly before the retrace and waits for it, which leaves room for small
    // differences between frames.
    EXPECT_EQ(timer_state().count.load(), 19886 - 1024);
    Writes w = pit_writes();
    ASSERT_GE(w.size(), 3u);
    const uint16_t load = 19886 - 1024;
    // Measuring the frame also writes to port 43h, so just the last three writes are compared. 30h
    // selects channel 0 in mode 0, which counts down once; 18862 is 49AEh, low byte first.
    EXPECT_EQ(Writes(w.end() - 3, w.end()), (Writes{{0x43, 0x30}, {0x40, load & 0xFF}, {0x40, load >> 8}}));
    EXPECT_EQ(machine_pit0_mode(), 0);
    // Each interrupt waits for the retrace start, re-arms, then runs the callback.
    std::vector<TraceEvent> t;
    machine_trace_take();
    machine_irq0_raise();
    t = machine_trace_take();
    std::vector<std::string> order;
    for (const TraceEvent& e : t) {
        // Bit 3 of port 3DAh is set during the vertical retrace. Seeing it clear first means the
        // wait ended at the start of a retrace and not somewhere inside one.
        if (e.kind == TraceKind::port_in && e.port == 0x3DA) order.push_back((e.value & 8) ? "set" : "clear");
        if (e.kind == TraceKind::port_out && e.port == 0x43) order.push_back("arm");
    }
    // Arming comes right after the retrace start, so the next interrupt is timed from there and an
    // error in one frame doesn't add to the next.
    EXPECT_EQ(order, (std::vector<std::string>{"clear", "set", "arm"}));
    EXPECT_EQ(g_calls, 1);
    // The accumulator grows by the programmed count, 18862, and not by the whole frame.
    EXPECT_EQ(timer_state().accumulator.load(), load);
    // Leaving retrace mode clears the flag.
    timer_start(&counting_callback, 19886);
    EXPECT_EQ(timer_state().retrace.load(), 0);
}

// Each attempt measures two frames and accepts them if they differ by at most 64 clocks, returning
// the first. In the third case 20000 and 20065 are 65 apart, so a new attempt starts; 19000 and
// 18990 agree and give 19000.
TEST_F(TimerTest, MeasureFrameAgreementRule) {
    struct Case {
        std::vector<uint32_t> frames;  // measurements are the 2nd and 4th frame of each attempt
        int32_t expected;
        const char* why;
    };
    const uint32_t x = 5000;  // frames before a measurement starts: not measured
    std::vector<Case> cases = {
        {{x, 20000, x, 20064}, 20000, "64 apart agree"},
        {{x, 20064, x, 20000}, 20064, "-64 apart agree; the first is returned"},
        {{x, 20000, x, 20065, x, 19000, x, 18990}, 19000, "65 apart: measure again"},
        {{x, 20000, x, 19935, x, 18000, x, 18000}, 18000, "-65 apart: measure again"},
    };
    // Never agreeing: 16 attempts, then the 70 Hz fallback.
    std::vector<uint32_t> never;
    for (int i = 0; i < 16; ++i) never.insert(never.end(), {x, 20000, x, 30000});
    // If a further attempt were made it would return 17000, so the expected 17045 shows that
    // measuring stops after 16.
    never.insert(never.end(), {x, 17000, x, 17000});  // a 17th attempt would agree
    cases.push_back({never, 17045, "no agreement in 16 attempts"});
    for (const Case& c : cases) {
        // Reset for each case, so that the new list of frames is read from its beginning and not
        // from where the last case stopped.
        machine_reset(MachineClock::virtual_);
        machine_virtual_frame_clocks_set(c.frames);
        machine_trace_enable(true);
        EXPECT_EQ(timer_measure_frame(), c.expected) << c.why;
    }
}

TEST_F(TimerTest, StopwatchPortSequenceKeepsOtherGateBits) {
    port_out8(0x61, 0x02);  // the speaker bit is on
    machine_trace_take();
    stopwatch_start();
    // Bit 0 of port 61h opens the gate of channel 2. It is added to the 02h already there, since
    // writing 01h alone would switch the speaker off. B4h is channel 2, both bytes, mode 2, and
    // the count 0 stands for 65536.
    EXPECT_EQ(port_writes(machine_trace_take()), (Writes{{0x61, 0x03}, {0x43, 0xB4}, {0x42, 0}, {0x42, 0}}));
    machine_virtual_frame_clocks_set({1234});
    port_in8(0x3DA);
    port_in8(0x3DA);  // one virtual frame passes
    machine_trace_take();
    EXPECT_EQ(stopwatch_read(), 1234);
    std::vector<TraceEvent> t = machine_trace_take();
    EXPECT_EQ(port_writes(t), (Writes{{0x43, 0xB0}}));
    std::vector<uint8_t> reads;
    for (const TraceEvent& e : t)
        if (e.kind == TraceKind::port_in && e.port == 0x42) reads.push_back(e.value);
    // The channel counts down, so after 1234 clocks it stands at 64302, FB2Eh, read low byte
    // first. The elapsed time is 65536 less that.
    uint16_t count = uint16_t(65536 - 1234);
    EXPECT_EQ(reads, (std::vector<uint8_t>{uint8_t(count & 0xFF), uint8_t(count >> 8)}));
    stopwatch_start();
    EXPECT_EQ(stopwatch_read(), 0);  // no time passed: 0, not 65536
}

// The count for a rate, and the 60 Hz count programmed as it is named.
TEST_F(TimerTest, DivisorForARate) {
    struct Case {
        int32_t hz, count;
    };
    // The divisor is rounded to nearest: 50 Hz gives 23863.6, so 23864. At 18 Hz it would be
    // 66288, more than the PIT can hold, so it stays at 65536. Zero and negative rates get the
    // slowest count too, without a division by zero. 2000000 Hz gives 0.6, which still has to be
    // 1.
    const Case cases[] = {
        {60, 19886}, {70, 17045}, {50, 23864}, {1000, 1193}, {19, 62799},
        {18, 65536}, {1, 65536}, {0, 65536}, {-5, 65536}, {1193182, 1}, {2000000, 1},
    };
    for (const Case& c : cases) EXPECT_EQ(timer_divisor(c.hz), c.count) << c.hz << " Hz";
    timer_install();
    timer_start(&counting_callback, TIMER_DIVISOR_60HZ);
    EXPECT_EQ(machine_pit0_count(), 19886u);
}

}  // namespace
