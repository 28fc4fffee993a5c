// The mouse module against the machine's driver, and the keyboard through DOS, on the virtual clock.
#include <gtest/gtest.h>

#include "gfx/block.h"
#include "hw/keyboard.h"
#include "hw/mouse.h"
#include "hw/system.h"
#include "hw/video.h"
#include "machine/machine.h"
#include "tests/machine/trace_util.h"

namespace {

// A plain-int copy of the mouse record, so that one EXPECT_EQ compares all three fields and a
// failure prints them through the operator below.
struct Record {
    int buttons, x, y;
    bool operator==(const Record&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Record& r) {
    return os << "{buttons " << r.buttons << ", x " << r.x << ", y " << r.y << "}";
}
// Three separate loads, not one snapshot: the copy is consistent here because the tests raise
// their events on their own thread.
Record record() {
    const MouseState& m = mouse_state();
    return {m.buttons.load(), m.x.load(), m.y.load()};
}

class MouseTest : public ::testing::Test {
protected:
    // Tracing is switched on last, so the tests count only the requests they cause themselves, not
    // those of the set-up.
    void SetUp() override {
        machine_reset(MachineClock::virtual_);
        hw_reset();
        video_enter_graphics();
        machine_trace_enable(true);
    }
    void TearDown() override { mouse_done(); }
};

TEST_F(MouseTest, NoDriverInitReturnsZeroAndCentresRecord) {
    EXPECT_EQ(record(), (Record{0, 0, 0}));  // all zero before init
    EXPECT_EQ(mouse_init(), 0);
    EXPECT_EQ(record(), (Record{0, 160, 100}));
    std::vector<TraceEvent> t = machine_trace_take();
    ASSERT_EQ(services(t, 0x33).size(), 1u);  // the reset only
    EXPECT_TRUE(services(t, 0x31).empty());   // nothing locked
}

// The centre is half the current surface's size, rounded down: 101 / 2 = 50 and 51 / 2 = 25.
TEST_F(MouseTest, CentreFollowsTheDrawingSurface) {
    Block* b = block_new(101, 51);
    screen_set(b);
    EXPECT_EQ(mouse_init(), 0);
    EXPECT_EQ(record(), (Record{0, 50, 25}));
    // The display becomes the surface again before the block is freed; otherwise the screen would
    // still refer to freed memory.
    screen_set_display();
    block_free(b);
}

TEST_F(MouseTest, InitLocksRecordAndHandlerThenInstalls) {
    machine_mouse_attach(true);
    EXPECT_EQ(mouse_init(), 3);
    std::vector<TraceEvent> t = machine_trace_take();
    std::vector<PcRegisters> locks = services(t, 0x31);
    ASSERT_EQ(locks.size(), 2u);
    // DPMI 0600h locks a linear region: BX:CX holds its address and SI:DI its size, each split
    // into high and low halves. Hence the shift and mask below, on the low 32 bits of the host
    // pointer.
    for (const PcRegisters& r : locks) EXPECT_EQ(r.eax, 0x0600u);
    uint32_t linear = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&mouse_state()));
    EXPECT_EQ(locks[0].ebx, linear >> 16);
    EXPECT_EQ(locks[0].ecx, linear & 0xFFFF);
    EXPECT_EQ(locks[0].esi, 0u);
    EXPECT_EQ(locks[0].edi, 6u);
    std::vector<PcRegisters> driver = services(t, 0x33);
    ASSERT_EQ(driver.size(), 2u);
    EXPECT_EQ(driver[0].eax, 0x0000u);
    EXPECT_EQ(driver[1].eax, 0x000Cu);
    EXPECT_EQ(driver[1].ecx, 0x00FFu);
    EXPECT_EQ(driver[1].mouse_handler, &mouse_event_handler);
    // Events now reach the record.
    machine_mouse_event(1, 639, 199);
    // The driver counts x in 640 steps, so x is halved and rounded down (639 / 2 = 319), while y
    // is taken as it is.
    EXPECT_EQ(record(), (Record{1, 319, 199}));
}

TEST_F(MouseTest, FailedLockReturnsMinusOneWithoutHandler) {
    // With 0 the first lock fails, with 1 the second. mouse_init stops at the first failure, so
    // the locks tried number one more than the successes.
    for (int successes : {0, 1}) {
        machine_mouse_attach(true);
        machine_dpmi_lock_successes_set(successes);
        // Empties the trace, so that each round counts only its own requests.
        machine_trace_take();
        EXPECT_EQ(mouse_init(), -1) << successes;
        std::vector<TraceEvent> t = machine_trace_take();
        EXPECT_EQ(services(t, 0x31).size(), static_cast<size_t>(successes + 1));
        EXPECT_EQ(services(t, 0x33).size(), 1u) << "no install request";
        machine_mouse_event(1, 10, 10);
        EXPECT_EQ(record(), (Record{0, 160, 100}));
    }
}

TEST_F(MouseTest, EventHandlerTakesTheDriversRegisters) {
    struct Case {
        uint16_t bx, cx, dx;
        Record expected;
    };
    // Only the low four button bits are kept: 0x15 gives 5 and 0xFFFF gives 15. Odd x values round
    // down, 301 to 150 and 1 to 0.
    for (Case c : {Case{1, 639, 199, {1, 319, 199}}, Case{0, 301, 7, {0, 150, 7}}, Case{0x15, 0, 0, {5, 0, 0}},
                   Case{0xFFFF, 1, 198, {15, 0, 198}}}) {
        mouse_event_handler(0x1, c.bx, c.cx, c.dx);
        EXPECT_EQ(record(), c.expected) << c.bx << "," << c.cx << "," << c.dx;
    }
}

TEST_F(MouseTest, MoveSendsDoubledXAndSetsRecordAtOnce) {
    machine_mouse_attach(true);
    // No event is raised and mouse_init has not run, so the record's new position can only come
    // from mouse_move itself.
    mouse_move(100, 50);
    std::vector<PcRegisters> d = services(machine_trace_take(), 0x33);
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0].eax, 0x0004u);
    EXPECT_EQ(d[0].ecx, 200u);
    EXPECT_EQ(d[0].edx, 50u);
    EXPECT_EQ(record(), (Record{0, 100, 50}));
}

TEST_F(MouseTest, WindowSendsDriverRangesAndClampsReports) {
    machine_mouse_attach(true);
    mouse_init();
    mouse_set_window(0, 0, 319, 199);
    machine_trace_take();
    mouse_set_window(10, 20, 100, 150);
    std::vector<PcRegisters> d = services(machine_trace_take(), 0x33);
    // Two requests, x range then y range, with the minimum in CX and the maximum in DX. Only x is
    // doubled: 10 to 100 becomes 20 to 200.
    ASSERT_EQ(d.size(), 2u);
    EXPECT_EQ(d[0].eax, 0x0007u);
    EXPECT_EQ(d[0].ecx, 20u);
    EXPECT_EQ(d[0].edx, 200u);
    EXPECT_EQ(d[1].eax, 0x0008u);
    EXPECT_EQ(d[1].ecx, 20u);
    EXPECT_EQ(d[1].edx, 150u);
    // The report is clamped to 200, 150 in driver units, which the handler halves to x 100; the
    // next one, at 0, 0, is raised to 20, 20 and gives 10, 20.
    machine_mouse_event(0, 639, 199);
    EXPECT_EQ(record(), (Record{0, 100, 150}));
    machine_mouse_event(2, 0, 0);
    EXPECT_EQ(record(), (Record{2, 10, 20}));
    mouse_set_window(0, 0, 319, 199);
    machine_trace_take();
}

TEST_F(MouseTest, FullScreenWindowIs0To638And0To199) {
    mouse_set_window(0, 0, 319, 199);
    std::vector<PcRegisters> d = services(machine_trace_take(), 0x33);
    ASSERT_EQ(d.size(), 2u);
    EXPECT_EQ(d[0].ecx, 0u);
    // 319 * 2 = 638, which still halves to the last column.
    EXPECT_EQ(d[0].edx, 638u);
    EXPECT_EQ(d[1].ecx, 0u);
    EXPECT_EQ(d[1].edx, 199u);
}

TEST_F(MouseTest, OtherRequestsCarryTheirRegisters) {
    uint16_t masks[32];
    for (int i = 0; i < 32; ++i) masks[i] = static_cast<uint16_t>(i * 0x0101);
    mouse_show();
    mouse_hide();
    mouse_set_cursor(3, 4, masks);
    mouse_set_speed(8, 16);
    mouse_set_threshold(64);
    std::vector<PcRegisters> d = services(machine_trace_take(), 0x33);
    ASSERT_EQ(d.size(), 5u);
    EXPECT_EQ(d[0].eax, 0x0001u);
    EXPECT_EQ(d[1].eax, 0x0002u);
    EXPECT_EQ(d[2].eax, 0x0009u);
    EXPECT_EQ(d[2].ebx, 3u);
    EXPECT_EQ(d[2].ecx, 4u);
    // Compares the pointer, not the contents: the caller's own array must reach the driver.
    EXPECT_EQ(d[2].buffer, masks);
    EXPECT_EQ(d[3].eax, 0x000Fu);
    EXPECT_EQ(d[3].ecx, 8u);
    EXPECT_EQ(d[3].edx, 16u);
    EXPECT_EQ(d[4].eax, 0x0013u);
    EXPECT_EQ(d[4].edx, 64u);
}

TEST_F(MouseTest, DoneCentresAndStopsEvents) {
    machine_mouse_attach(true);
    mouse_init();
    machine_mouse_event(1, 400, 30);
    EXPECT_EQ(record(), (Record{1, 200, 30}));
    EXPECT_EQ(mouse_done(), -1);  // the reset's AX, FFFFh
    EXPECT_EQ(record(), (Record{0, 160, 100}));
    // The driver is still attached, so the unchanged record shows that mouse_done removed the
    // handler.
    machine_mouse_event(3, 10, 10);
    EXPECT_EQ(record(), (Record{0, 160, 100}));
    machine_mouse_attach(false);
    EXPECT_EQ(mouse_done(), 0);
}

TEST_F(MouseTest, WaitReleaseReturnsAtOnceWithoutButtons) {
    mouse_wait_release();
    EXPECT_EQ(record().buttons, 0);
}

class KeyboardTest : public ::testing::Test {
protected:
    void SetUp() override {
        machine_reset(MachineClock::virtual_);
        machine_trace_enable(true);
    }
};

TEST_F(KeyboardTest, WaitingDoesNotConsumeAndReadsComeInOrder) {
    EXPECT_EQ(keyboard_waiting(), 0);
    // A key without a character (Page Down) is 0 then its scan code, between two ordinary ones.
    for (uint8_t c : {uint8_t('a'), uint8_t(0), uint8_t(81), uint8_t(27)}) machine_key_push(c);
    std::vector<uint8_t> read;
    while (keyboard_waiting()) {
        // A second test for the same key, which must still be there. It also puts the first read
        // at index 3 of the trace.
        EXPECT_EQ(keyboard_waiting(), 1);
        read.push_back(keyboard_read());
    }
    EXPECT_EQ(read, (std::vector<uint8_t>{'a', 0, 81, 27}));
    std::vector<PcRegisters> dos = services(machine_trace_take(), 0x21);
    ASSERT_GE(dos.size(), 4u);
    EXPECT_EQ(dos[0].eax, 0x0B00u);
    EXPECT_EQ(dos[1].eax, 0x0B00u);
    EXPECT_EQ(dos[3].eax, 0x0800u);  // test (empty), test, test, read
}

TEST_F(KeyboardTest, FullBufferDropsNewKeysNotOldOnes) {
    // The buffer holds 256 keys, so the last 44 are dropped. Had the oldest gone instead, the
    // first read would give 44, not 0.
    for (int i = 0; i < 300; ++i) machine_key_push(static_cast<uint8_t>(i));
    EXPECT_EQ(machine_keys_waiting(), 256u);
    EXPECT_EQ(keyboard_read(), 0);
    EXPECT_EQ(keyboard_read(), 1);
}

// The 0 returned here is also what a key without a character gives first, so only keyboard_waiting
// can tell the two apart.
TEST_F(KeyboardTest, ReadWithNothingWaitingOnVirtualClockDoesNotHang) {
    EXPECT_EQ(keyboard_read(), 0);
}

}  // namespace
