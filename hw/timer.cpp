// The periodic timer: PIT channel 0 reprogrammed, IRQ 0 hooked, the BIOS clock kept at its own rate by
// passing on every 65536 PIT clocks; and the channel-2 stopwatch.
#include "hw/timer.h"

#include "hw/ports.h"
#include "hw/video.h"
#include "machine/pc.h"

namespace {
TimerState g_timer;

constexpr uint16_t PIT_CHANNEL0 = 0x40;
constexpr uint8_t CHANNEL0_SQUARE_WAVE = 0x36;   // channel 0, low then high byte, mode 3, binary
constexpr uint8_t CHANNEL0_ONE_SHOT = 0x30;      // channel 0, low then high byte, mode 0, binary
constexpr uint8_t CHANNEL2_RATE = 0xB4;          // channel 2, low then high byte, mode 2, binary
constexpr uint8_t CHANNEL2_READ = 0xB0;          // channel 2, low then high byte, mode 0: freezes the count
constexpr int32_t BIOS_COUNT = 65536;
constexpr int32_t RETRACE_LEAD = 1024;           // interrupt this many PIT clocks before the retrace
constexpr int32_t FRAME_FALLBACK = 17045;        // one frame at 70 Hz

bool installed() { return g_timer.previous.load() != nullptr; }

void channel0_write(uint8_t command, int32_t count) {
    port_out8(PIT_COMMAND, command);
    port_out8(PIT_CHANNEL0, static_cast<uint8_t>(count & 0xFF));
    port_out8(PIT_CHANNEL0, static_cast<uint8_t>((count >> 8) & 0xFF));  // 65536 goes out as 0
}

void dos_vector(uint32_t ax, PcRegisters& regs) {
    regs.eax = ax;
    pc_int86(0x21, regs);
}
}  // namespace

const TimerState& timer_state() { return g_timer; }

void timer_idle_callback() {}

void timer_install() {
    if (installed()) return;
    g_timer.callback.store(&timer_idle_callback);
    PcRegisters regs;
    dos_vector(0x3508, regs);
    // Our machine always has a handler on INT 8 (the BIOS clock), so "installed" is never ambiguous.
    g_timer.previous.store(regs.vector);
    PcRegisters set;
    set.vector = &timer_interrupt;
    dos_vector(0x2508, set);
    timer_program(BIOS_COUNT);
}

void timer_start(TimerCallback callback, int32_t count) {
    if (!installed()) return;
    // A null callback would be called at interrupt time: the idle callback is the neutral one.
    g_timer.callback.store(callback ? callback : &timer_idle_callback);
    timer_program(count);
}

void timer_stop() {
    if (!installed()) return;
    g_timer.callback.store(&timer_idle_callback);
    timer_program(BIOS_COUNT);
}

void timer_remove() {
    if (!installed()) return;
    timer_program(BIOS_COUNT);
    PcRegisters set;
    set.vector = g_timer.previous.load();
    // A timer interrupt already under way runs our handler to its end, chaining included: the
    // vector and the handler's chain address change together, with interrupts held off.
    interrupts_disable();
    dos_vector(0x2508, set);
    g_timer.previous.store(nullptr);
    interrupts_enable();
}

void timer_program(int32_t count) {
    if (!installed()) return;
    // Counts outside 0..65536 are clamped into 1..65536: the PIT could take only 16 bits, and the
    // accumulator must add what the PIT really counts, or the BIOS clock would drift.
    if (count < 0) count = 1;
    if (count > BIOS_COUNT) count = BIOS_COUNT;
    uint8_t command = CHANNEL0_SQUARE_WAVE;
    int32_t load = count;
    if (count == 0) {
        // Measured before anything changes: the measurement holds interrupts off by itself, and the
        // handler must not see the retrace flag before the one-shot count it re-arms with is known.
        load = timer_measure_frame() - RETRACE_LEAD;
        if (load < 1) load = 1;
        command = CHANNEL0_ONE_SHOT;
    }
    // The handler re-arms the one-shot on the same ports: the two sequences must not interleave.
    interrupts_disable();
    g_timer.count.store(load);
    g_timer.retrace.store(count == 0 ? 1 : 0);
    channel0_write(command, load);
    interrupts_enable();
}

void timer_interrupt() {
    // Entered with interrupts disabled; never enables them.
    if (g_timer.busy.load() != 0) {
        port_out8(PIC_COMMAND, END_OF_INTERRUPT);
        return;
    }
    g_timer.busy.store(1);
    if (g_timer.retrace.load() != 0) {
        wait_retrace();
        channel0_write(CHANNEL0_ONE_SHOT, g_timer.count.load());
    }
    g_timer.callback.load()();
    int32_t acc = g_timer.accumulator.load() + g_timer.count.load();
    if (acc >= BIOS_COUNT) {
        g_timer.accumulator.store(acc - BIOS_COUNT);
        // The previous handler does its BIOS work and sends the end-of-interrupt itself.
        g_timer.previous.load()();
    } else {
        g_timer.accumulator.store(acc);
        port_out8(PIC_COMMAND, END_OF_INTERRUPT);
    }
    g_timer.busy.store(0);
}

int32_t timer_measure_frame() {
    for (int attempt = 0; attempt < 16; ++attempt) {
        interrupts_disable();
        wait_retrace();
        stopwatch_start();
        wait_retrace();
        int32_t first = stopwatch_read();
        wait_retrace();
        stopwatch_start();
        wait_retrace();
        int32_t second = stopwatch_read();
        interrupts_enable();
        int32_t difference = first - second;
        if (difference >= -64 && difference <= 64) return first;
    }
    return FRAME_FALLBACK;
}

void stopwatch_start() {
    port_out8(PORT_B, static_cast<uint8_t>(port_in8(PORT_B) | 1));  // gate on, speaker bit untouched
    port_out8(PIT_COMMAND, CHANNEL2_RATE);
    port_out8(PIT_CHANNEL2, 0);
    port_out8(PIT_CHANNEL2, 0);
}

int32_t stopwatch_read() {
    port_out8(PIT_COMMAND, CHANNEL2_READ);
    int32_t low = port_in8(PIT_CHANNEL2);
    int32_t high = port_in8(PIT_CHANNEL2);
    // A count of 0 is the 65536 just loaded: no time has passed. Masking keeps the result in 0..65535.
    return (65536 - (high * 256 + low)) & 0xFFFF;
}

void timer_reset() {
    g_timer.previous.store(nullptr);
    g_timer.busy.store(0);
    g_timer.accumulator.store(0);
    g_timer.retrace.store(0);
    g_timer.callback.store(nullptr);
    g_timer.count.store(0);
}
