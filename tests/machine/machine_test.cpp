// The machine's own registers: the DAC's index/data latch, PIT count loading, the EOI, the trace, the
// BIOS services' answers and the hand-over, on the virtual clock.
#include <gtest/gtest.h>

#include <cstring>
#include <span>
#include <vector>

#include "machine/machine.h"
#include "tests/machine/trace_util.h"

namespace {

class MachineTest : public ::testing::Test {
protected:
    void SetUp() override { machine_reset(MachineClock::virtual_); }
};

TEST_F(MachineTest, DacIndexAdvancesEveryThirdByteAndWraps) {
    port_out8(0x3C8, 255);
    for (uint8_t v : {1, 2, 3, 4, 5, 6}) port_out8(0x3C9, v);  // entry 255, then entry 0
    EXPECT_EQ(machine_dac_entry(255, 0), 1);
    EXPECT_EQ(machine_dac_entry(255, 2), 3);
    EXPECT_EQ(machine_dac_entry(0, 0), 4);
    EXPECT_EQ(machine_dac_entry(0, 2), 6);
    // A new index starts a new triple even after a partial one.
    port_out8(0x3C8, 7);
    port_out8(0x3C9, 0xFF);  // the DAC keeps 6 bits
    port_out8(0x3C8, 9);
    port_out8(0x3C9, 10);
    EXPECT_EQ(machine_dac_entry(7, 0), 63);
    EXPECT_EQ(machine_dac_entry(9, 0), 10);
    port_out8(0x3C7, 255);
    uint8_t back[6];
    for (uint8_t& b : back) b = port_in8(0x3C9);
    EXPECT_EQ(std::vector<uint8_t>(back, back + 6), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6}));
}

TEST_F(MachineTest, PitLoadsOnlyWhenBothBytesArrive) {
    EXPECT_EQ(machine_pit0_count(), 65536u);
    port_out8(0x43, 0x36);
    port_out8(0x40, 0x10);
    EXPECT_EQ(machine_pit0_count(), 65536u);  // half a count loads nothing
    port_out8(0x40, 0x27);
    EXPECT_EQ(machine_pit0_count(), 0x2710u);
    EXPECT_EQ(machine_pit0_mode(), 3);
    port_out8(0x43, 0x30);
    port_out8(0x40, 0);
    port_out8(0x40, 0);
    EXPECT_EQ(machine_pit0_count(), 65536u);  // 0 stands for 65536
    EXPECT_EQ(machine_pit0_mode(), 0);
}

TEST_F(MachineTest, BiosClockHandlerCountsAndSendsEoi) {
    machine_trace_enable(true);
    machine_irq0_raise();
    machine_irq0_raise();
    EXPECT_EQ(machine_bios_ticks(), 2u);
    EXPECT_EQ(machine_eoi_count(), 2u);
    EXPECT_EQ(machine_interrupts_delivered(), 2u);
    std::vector<TraceEvent> t = machine_trace_take();
    ASSERT_EQ(t.size(), 8u);  // per interrupt: delivery, tick, port write, EOI
    EXPECT_EQ(t[0].kind, TraceKind::interrupt);
    EXPECT_EQ(t[0].number, 8);
    EXPECT_EQ(t[1].kind, TraceKind::bios_tick);
    EXPECT_EQ(t[2].kind, TraceKind::port_out);
    EXPECT_EQ(t[2].port, 0x20);
    EXPECT_EQ(t[3].kind, TraceKind::eoi);
    port_out8(0x20, 0x0B);  // not an EOI command
    EXPECT_EQ(machine_eoi_count(), 2u);
}

TEST_F(MachineTest, VectorServicesReadAndReplaceOnlyVectorsEightAndNine) {
    PcRegisters get;
    get.eax = 0x3508;
    pc_int86(0x21, get);
    EXPECT_EQ(get.vector, machine_bios_clock_handler());
    get.eax = 0x3509;
    pc_int86(0x21, get);
    EXPECT_EQ(get.vector, machine_bios_keyboard_handler());
    PcRegisters other;
    other.eax = 0x350A;
    pc_int86(0x21, other);
    EXPECT_EQ(other.vector, nullptr);
    static int calls = 0;
    PcRegisters set;
    set.eax = 0x2508;
    set.vector = [] { ++calls; };
    pc_int86(0x21, set);
    EXPECT_TRUE(machine_timer_hooked());
    machine_irq0_raise();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(machine_bios_ticks(), 0u);
    set.eax = 0x2509;
    set.vector = [] { calls += 10; };
    pc_int86(0x21, set);
    EXPECT_EQ(machine_int9_vector(), set.vector);
    machine_key_press(0x1E, KEY_SOURCE_KEYBOARD, nullptr, 0);
    EXPECT_EQ(calls, 11);
    const InterruptHandler int8 = machine_int8_vector(), int9 = machine_int9_vector();
    set.eax = 0x250A;  // a vector this machine lacks: nothing changes
    set.vector = [] { calls += 100; };
    pc_int86(0x21, set);
    EXPECT_EQ(machine_int8_vector(), int8);
    EXPECT_EQ(machine_int9_vector(), int9);
}

TEST_F(MachineTest, FreeMemoryAnswerFillsTheFirstFieldAndRejectsNoBuffer) {
    uint32_t info[12];
    std::memset(info, 0, sizeof info);
    PcRegisters r;
    r.eax = 0x0500;
    r.buffer = info;
    pc_int86(0x31, r);
    EXPECT_FALSE(r.carry);
    EXPECT_GT(info[0], 0u);
    EXPECT_EQ(info[11], 0xFFFFFFFFu);
    PcRegisters none;
    none.eax = 0x0500;
    pc_int86(0x31, none);
    EXPECT_TRUE(none.carry);
}

TEST_F(MachineTest, MouseDriverAbsentAnswersZeroPresentAnswersFfff) {
    PcRegisters r;
    r.eax = 0;
    pc_int86(0x33, r);
    EXPECT_EQ(r.eax, 0u);
    machine_mouse_attach(true);
    PcRegisters p;
    pc_int86(0x33, p);
    EXPECT_EQ(p.eax & 0xFFFF, 0xFFFFu);
    EXPECT_EQ(p.ebx & 0xFFFF, 3u);
}

TEST_F(MachineTest, HandOverHappensOnceTakenAndCarriesModeAndDac) {
    PcRegisters mode;
    mode.eax = 0x0013;
    pc_int86(0x10, mode);
    pc_display_memory()[5] = 77;
    port_out8(0x3C8, 2);
    port_out8(0x3C9, 40);
    PcRegisters test;
    test.eax = 0x0B00;
    pc_int86(0x21, test);
    static MachineFrame frame;
    ASSERT_TRUE(machine_frame_take(&frame, 0));
    EXPECT_EQ(frame.serial, 1u);
    EXPECT_EQ(frame.pixels[5], 77);
    EXPECT_EQ(frame.dac[6], 40);
    EXPECT_EQ(frame.video_mode, 0x13);
    EXPECT_FALSE(machine_frame_take(&frame, 1));
    // Not taken again and no frame displayed: the next test copies nothing.
    pc_display_memory()[5] = 78;
    pc_int86(0x21, test);
    pc_int86(0x21, test);
    ASSERT_TRUE(machine_frame_take(&frame, 0));
    EXPECT_EQ(frame.serial, 2u);  // the first test after the take
    EXPECT_EQ(frame.pixels[5], 78);
    EXPECT_FALSE(machine_frame_wait(2, 1));
}

// The kept records: one for each hand-over of new pixels (not of the same picture again, nor of a new
// palette alone), oldest first with the characters read by then, taken as many as fit; the oldest
// dropped and counted beyond the limit; none kept before start or after stop.
TEST_F(MachineTest, RecordsKeepTheHandOversOfNewPictures) {
    PcRegisters mode;
    mode.eax = 0x0013;
    pc_int86(0x10, mode);
    PcRegisters test;
    test.eax = 0x0B00;
    static MachineFrame frame;
    FrameRecord got[4];
    uint64_t dropped = 99;
    pc_display_memory()[1] = 1;
    pc_int86(0x21, test);  // before start: not kept
    machine_frame_records_start();
    ASSERT_EQ(machine_frame_records_take(got, &dropped), 0u);
    EXPECT_EQ(dropped, 0u);

    pc_display_memory()[1] = 2;
    pc_int86(0x21, test);  // serial 2: new pixels
    ASSERT_TRUE(machine_frame_take(&frame, 0));
    pc_int86(0x21, test);  // serial 3: the same picture, handed over again after the take
    port_out8(0x3C8, 4);
    port_out8(0x3C9, 30);
    pc_int86(0x21, test);  // serial 4: a new palette alone
    const uint8_t typed = 'a';
    machine_key_press(0, KEY_SOURCE_KEYBOARD, &typed, 1);
    PcRegisters read;
    read.eax = 0x0800;
    pc_int86(0x21, read);
    ASSERT_EQ(read.eax & 0xFF, typed);
    pc_display_memory()[1] = 3;
    pc_int86(0x21, test);  // serial 5: new pixels, drawn after one character was read
    ASSERT_TRUE(machine_frame_take(&frame, 0));
    EXPECT_EQ(frame.serial, 5u);

    ASSERT_EQ(machine_frame_records_take(std::span<FrameRecord>(got, 1), &dropped), 1u);
    EXPECT_EQ(got[0].serial, 2u);
    EXPECT_EQ(got[0].keys_taken, 0u);
    ASSERT_EQ(machine_frame_records_take(got, &dropped), 1u);
    EXPECT_EQ(got[0].serial, 5u);
    EXPECT_EQ(got[0].keys_taken, 1u);
    EXPECT_EQ(machine_frame_records_take(got, &dropped), 0u);

    // Never taken: the newest FRAME_RECORDS_MAX stay.
    const size_t extra = 3;
    for (size_t i = 0; i < FRAME_RECORDS_MAX + extra; ++i) {
        pc_display_memory()[2] = static_cast<uint8_t>(i + 1);
        pc_display_memory()[3] = static_cast<uint8_t>((i + 1) >> 8);
        pc_int86(0x21, test);
    }
    std::vector<FrameRecord> all(FRAME_RECORDS_MAX + extra);
    ASSERT_EQ(machine_frame_records_take(all, &dropped), FRAME_RECORDS_MAX);
    EXPECT_EQ(dropped, extra);
    EXPECT_EQ(all[0].serial, 5u + 1 + extra);
    for (size_t i = 1; i < FRAME_RECORDS_MAX; ++i) {
        EXPECT_EQ(all[i].serial, all[i - 1].serial + 1);
        EXPECT_GE(all[i].time, all[i - 1].time);
    }

    machine_frame_records_stop();
    pc_display_memory()[1] = 4;
    pc_int86(0x21, test);
    EXPECT_EQ(machine_frame_records_take(got, &dropped), 0u);
}

}  // namespace
