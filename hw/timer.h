// The periodic timer on PIT channel 0 and IRQ 0, and the channel-2 stopwatch.
#pragma once
#include <atomic>
#include <cstdint>

using TimerCallback = void (*)();

// The PIT's input clock: timer_start(callback, count) gives TIMER_CLOCK_HZ / count interrupts a second.
constexpr int32_t TIMER_CLOCK_HZ = 1193182;
// The count for a 60 Hz step: 1193182 / 19886 = 60.0008 interrupts a second (the demo programs' rate).
constexpr int32_t TIMER_DIVISOR_60HZ = 19886;
// The count nearest to hz interrupts a second, kept to the counts timer_start takes (1..65536): rates
// below 19 Hz give 65536, the slowest (18.2 Hz).
constexpr int32_t timer_divisor(int32_t hz) {
    if (hz <= 0) return 65536;
    const int64_t count = (int64_t{TIMER_CLOCK_HZ} + hz / 2) / hz;
    return count < 1 ? 1 : count > 65536 ? 65536 : static_cast<int32_t>(count);
}
static_assert(timer_divisor(60) == TIMER_DIVISOR_60HZ, "the nearest count to 60 Hz");

// The timer's one state record. All of it is shared with the interrupt handler, hence atomic.
struct TimerState {
    std::atomic<void (*)()> previous{nullptr};   // INT 8 handler before timer_install; null: not installed
    std::atomic<int32_t> busy{0};                // 1 while the handler runs its body
    std::atomic<int32_t> accumulator{0};         // PIT clocks not yet passed on to the previous handler
    std::atomic<int32_t> retrace{0};             // 1 in retrace-synchronised mode
    std::atomic<TimerCallback> callback{nullptr};
    std::atomic<int32_t> count{0};               // PIT clocks between interrupts as last programmed
};
const TimerState& timer_state();

void timer_install();
// count 1..65536, 0 = retrace-synchronised; other counts are clamped into 1..65536. A null callback
// runs as timer_idle_callback. Nothing happens before timer_install.
void timer_start(TimerCallback callback, int32_t count);
void timer_stop();
void timer_remove();
void timer_program(int32_t count);
void timer_interrupt();          // the IRQ 0 handler
void timer_idle_callback();      // does nothing
int32_t timer_measure_frame();   // PIT clocks from one retrace start to the next
void stopwatch_start();
int32_t stopwatch_read();        // PIT clocks since stopwatch_start, 0..65535
