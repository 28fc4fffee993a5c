// Every timing constant of the machine and its front ends, each with the reason or measurement behind it.
#pragma once
#include <chrono>
#include <cstdint>

namespace timing {

// The PIT's input clock: 1 193 182 Hz, as on the PC.
constexpr int64_t PIT_HZ = 1193182;

// Virtual clock: a displayed frame lasts one 70 Hz frame of mode 13h, 1 193 182 / 70 = 17045 PIT clocks.
constexpr uint32_t VIRTUAL_FRAME_CLOCKS = 17045;

// Real clock: the vertical blank lasts 8% of the measured refresh period, at most 1400 µs (the blanking
// of the 70 Hz monitor the original drove). Periods outside 2..100 ms are not refresh periods and leave
// it as it was.
constexpr auto VBLANK_MAX = std::chrono::microseconds(1400);
constexpr int VBLANK_PERCENT = 8;
constexpr auto REFRESH_PERIOD_MIN = std::chrono::milliseconds(2);
constexpr auto REFRESH_PERIOD_MAX = std::chrono::milliseconds(100);
// Until two retrace starts have been seen: 60 Hz.
constexpr std::chrono::nanoseconds REFRESH_PERIOD_DEFAULT{1000000000 / 60};

// Real clock: two reads of port 0x3DA on one thread less than this apart are a polling loop, and the
// second one sleeps until the bit changes, so a retrace wait costs no processor time.
constexpr auto RETRACE_POLL_WINDOW = std::chrono::milliseconds(1);
// A sleep for the next retrace start looks again after this long (a front end that stopped presenting).
constexpr auto RETRACE_SLEEP_MAX = std::chrono::milliseconds(50);

// Real clock: a PIT that fell further behind than this (the machine was stopped, or interrupts were held
// off very long) starts afresh from now instead of catching up in a burst.
constexpr auto PIT_CATCH_UP_MAX = std::chrono::milliseconds(250);

// Real clock: waiting is event-driven. The key-waiting test and a polling read of port 0x3DA sleep until
// the machine's next event (events.cpp, machine/units.h): a delivered interrupt, a key or mouse event, a
// retrace start, a reset; each ends the wait at once, on whatever thread it is signalled. So a program
// that polls for keys between 60 Hz timer ticks wakes once a tick, where a fixed 500 us wait woke it
// some 2000 times a second (streettimed: 24 365 voluntary switches in 14 s), and a key reaches it as soon
// as the window has it. The constants below only say when a wait is a polling loop's and when it looks
// again by itself.
//
// The key-waiting test sleeps only inside a polling loop: when this thread's previous test returned less
// than this long ago. A program that tests once a frame (streetsync, after its retrace wait) gets its
// answer at once, as from DOS, and loses none of its frame to the test.
constexpr auto KEY_TEST_POLL_WINDOW = std::chrono::milliseconds(1);
// A program that read port 0x3DA this recently watches the retrace bit: its polling key test also ends at
// the bit's next change (the blanking time's end, the next retrace start), so a loop that tests for keys
// and looks at the bit sees every retrace. One that has not read it for this long (streettimed and
// streetmodes read it only while the timer measures a frame at start-up) is not woken by retraces.
constexpr auto RETRACE_WATCHED = std::chrono::seconds(1);
// Nothing is missed by sleeping longer, as every change a program could see is an event; a wait looks
// again after this long all the same, so that a source that forgot to signal costs latency, not a hang.
constexpr auto KEY_TEST_SLEEP_MAX = std::chrono::milliseconds(100);

// A thread waiting inside the machine takes the timer's and the card's interrupts itself as they come due
// (one wake-up a tick where the PIT thread and then the program woke, two); the PIT thread's alarm then
// stands this much later, so it wakes only if the waiting thread is late or has gone back to the program
// without putting the alarm back (it always does). Short, since the PIT thread is what keeps the
// interrupts near their deadlines on a busy host.
constexpr auto IDLE_TAKE_GRACE = std::chrono::milliseconds(1);

// A read of port 0x3DA that waits for the next retrace start sleeps until that frame's blanking time
// has ended and this fraction of a period more (the front end's frame may start about a millisecond off
// the beat: it waits in whole milliseconds), then reports the bit set once and clear at the next read. So
// a program that waits for the end of one retrace and the start of the next wakes once a frame, not
// twice; its frame reaches the display memory a blanking time later than at once, well before the front
// end takes the picture (at the next frame, or a quarter period after the start under vsync).
constexpr int RETRACE_LATE_DIVISOR = 16;

// interrupts_enable: yields at most this many times while an interrupt raised during the cli is still
// pending, so it gets in before this thread can clear the flag again (a PC takes it at the instruction
// after sti). Bounded, because the raising thread may not be scheduled for a while. Without it a tight
// cli/sti loop kept the timer out on a loaded host (realclock tests).
constexpr int PENDING_INTERRUPT_YIELDS = 256;

// The window under vsync takes its picture this fraction of a refresh period after a retrace start, not
// at once: at once it raced the program the retrace had just released (streetsync copies its frame to the
// display then), and the shown frame lagged by one or by two, by turns (about one present in four
// repeated, then skipped). A quarter period later the hand-over is done, with most of the period left.
constexpr int HANDOVER_SETTLE_DIVISOR = 4;

// The window, while it has nothing to present (minimised, or no new picture), looks this often for the
// program's end and for a signal; its events and a hand-over wake it at once. Four wake-ups a second,
// where starting every frame took sixty.
constexpr auto WINDOW_LOOK = std::chrono::milliseconds(250);
// On its own clock the window presents each picture when it is handed over, at most one a period; one
// that comes this fraction of a period early is presented at once all the same: the hand-overs of a
// program that follows the retrace come a period apart, give or take its wake-up.
constexpr int PRESENT_EARLY_DIVISOR = 8;

// The output stream: a source that lags this many samples (2 s) behind another one (a card whose next
// block waits for a program that holds interrupts off) no longer holds the stream up; its part of the
// oldest samples is given up.
constexpr size_t AUDIO_SLOTS_MAX = 88200;

// The sound card's fastest rate: time constant 234, 1 000 000 / 22 = 45 454 samples a second; larger
// constants play at it. The 8-bit output of the card this machine has goes no faster.
constexpr uint8_t CARD_TIME_CONSTANT_MAX = 234;

// The sound card's block ends that came due while interrupts were held off are taken in order, each with
// its interrupt; once more than this many PIT clocks (250 ms) behind, the card goes on from now instead,
// so that a long cli section does not turn into a burst of interrupts.
constexpr uint64_t CARD_CATCH_UP_MAX = PIT_HZ / 4;

}  // namespace timing
