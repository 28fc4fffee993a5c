// Costs of the machine paths that every frame crosses: loading the whole DAC, the key-waiting test
// (with its frame hand-over), one retrace wait, and a timer interrupt through the handler and the BIOS.
#include <benchmark/benchmark.h>

#include "hw/keyboard.h"
#include "hw/system.h"
#include "hw/timer.h"
#include "hw/video.h"
#include "machine/machine.h"

namespace {

void fresh_machine() {
    machine_reset(MachineClock::virtual_);
    hw_reset();
}

void BM_PaletteSetAll(benchmark::State& state) {
    fresh_machine();
    Palette p;
    for (int i = 0; i < 768; ++i) p.bytes[i] = static_cast<uint8_t>(i & 63);
    for (auto _ : state) palette_set(0, 255, p);
    state.SetItemsProcessed(state.iterations() * 769);  // port writes
}
BENCHMARK(BM_PaletteSetAll);

void BM_KeyTestWithHandover(benchmark::State& state) {
    fresh_machine();
    video_enter_graphics();
    MachineFrame* frame = new MachineFrame;
    uint64_t serial = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(keyboard_waiting());
        // The front end takes each frame, so every test copies the display and the DAC.
        if (machine_frame_take(frame, serial)) serial = frame->serial;
    }
    delete frame;
    video_set_mode(3);
}
BENCHMARK(BM_KeyTestWithHandover);

void BM_WaitRetraceVirtual(benchmark::State& state) {
    fresh_machine();
    for (auto _ : state) wait_retrace();
}
BENCHMARK(BM_WaitRetraceVirtual);

void idle() {}

void BM_TimerInterrupt(benchmark::State& state) {
    fresh_machine();
    timer_install();
    timer_start(&idle, 19886);
    for (auto _ : state) machine_irq0_raise();
    timer_stop();
    timer_remove();
}
BENCHMARK(BM_TimerInterrupt);

}  // namespace
