// The periodic timer on PIT channel 0 and IRQ 0, and the channel-2 stopwatch.
#pragma once
#include <cstdint>

using TimerCallback = void (*)();

void timer_install();
void timer_start(TimerCallback callback, int32_t count);  // count 1..65536, 0 = retrace-synchronised
void timer_stop();
void timer_remove();
void timer_program(int32_t count);
void timer_interrupt();          // the IRQ 0 handler
void timer_idle_callback();      // does nothing
int32_t timer_measure_frame();   // PIT clocks from one retrace start to the next
void stopwatch_start();
int32_t stopwatch_read();
