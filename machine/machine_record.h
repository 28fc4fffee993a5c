// The machine's state: one record, one sub-record per unit. Each sub-record belongs to one file (named at
// it), which alone reads and writes it, under that file's own lock; the other files reach a unit only
// through its functions (machine/units.h). A reset assigns every sub-record its power-on value.
#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <vector>

#include "machine/machine.h"

// An atomic that can be copied, so that records holding one are reset by assignment.
template <class T>
class Shared {
public:
    constexpr Shared(T v = T{}) : value_(v) {}
    Shared(const Shared& other) : value_(other.load()) {}
    Shared& operator=(const Shared& other) {
        value_.store(other.load());
        return *this;
    }
    T load() const { return value_.load(); }
    void store(T v) { value_.store(v); }
    T add(T n) { return value_.fetch_add(n); }

private:
    std::atomic<T> value_;
};

using MachineTime = std::chrono::steady_clock::time_point;

void bios_clock_handler();     // interrupts.cpp: the handler on INT 8 at power-on
void bios_keyboard_handler();  // key_controller.cpp: the handler on INT 9 at power-on

// interrupts.cpp: the INT 8 and INT 9 vectors, the BIOS clock and the interrupt controller's counts. (The
// interrupt flag itself is a lock, not state: a thread may hold it across a reset.)
struct BiosState {
    Shared<InterruptHandler> int8{&bios_clock_handler};
    Shared<InterruptHandler> int9{&bios_keyboard_handler};
    Shared<uint64_t> bios_ticks{0};
    Shared<uint64_t> eoi{0};
    Shared<uint64_t> irq0_delivered{0};
};

// ports.cpp: the DAC with its index/data latch, port 61h, the BIOS video mode. (Display memory is kept
// apart: its address stays the same for the process.)
struct PortsState {
    uint8_t dac[768]{};
    uint8_t dac_write = 0, dac_write_step = 0;
    uint8_t dac_read = 0, dac_read_step = 0;
    Shared<uint8_t> port61{0};
    Shared<uint8_t> video_mode{3};
};

// pit.cpp: PIT channels 0 and 2.
struct Pit0 {
    uint8_t mode = 3;
    bool low_next = true;     // the next data byte is the low byte
    uint8_t low = 0;
    uint32_t count = 65536;   // reload value as last loaded
    bool armed = true;        // counting (false between a command and its count, and after a one-shot)
    MachineTime base{};       // when the count was loaded
    uint64_t fired = 0;       // interrupts since base
};
struct Pit2 {
    uint8_t mode = 0;
    bool low_next = true;
    uint8_t low = 0;
    uint32_t reload = 65536;
    uint64_t loaded = 0;      // the clock driver's time, in PIT clocks, when the count was loaded
    uint16_t latch = 0;
    bool latched = false;
    bool read_low_next = true;
};
struct PitState {
    Pit0 pit0;
    Pit2 pit2;
};

// frames.cpp: the frame hand-over to the front end.
struct FrameState {
    MachineFrame frame{};
    bool taken = true;
    uint64_t frames_at_copy = 0;
    Shared<uint64_t> displayed{0};  // displayed frames since reset, as the clock driver counts them
};

// program.cpp: the program thread's end.
struct ProgramState {
    Shared<bool> finished{false};
    Shared<int> status{0};
};

// trace.cpp
struct TraceState {
    Shared<bool> on{false};
    std::vector<TraceEvent> events;
};

// keys.cpp: the keyboard buffer
struct KeyboardState {
    std::deque<uint8_t> buffer;
    uint64_t wake = 0;  // grows with every key, every timer interrupt and every reset
};

// key_controller.cpp: the keyboard controller. Each byte the keyboard sends raises IRQ 1 and waits in the
// controller until it is delivered; port 60h reads the byte of the last delivery. The last byte of a
// make code carries the characters that the BIOS's handler puts into the buffer for it.
struct ControllerByte {
    uint8_t value = 0;
    std::vector<uint8_t> chars;
};
struct KeyControllerState {
    std::deque<ControllerByte> queue;  // sent, IRQ 1 not yet delivered
    ControllerByte current;            // what port 60h reads
    uint8_t holders[256]{};            // per key code: the sources (KEY_SOURCE_*) that hold it down
    Shared<bool> pending{false};       // the queue is not empty, readable without the lock
    Shared<uint64_t> delivered{0};     // IRQ 1 deliveries since reset
};

// pointer.cpp: the mouse driver (INT 33h) and the pointer behind it.
struct MouseState {
    bool attached = false;
    MouseEventHandler handler = nullptr;
    uint16_t mask = 0;
    int x = 320, y = 100, buttons = 0;
    int min_x = 0, max_x = 639, min_y = 0, max_y = 199;
    int shown = -1;  // the driver's cursor counter: visible at 0
    uint16_t cursor[32]{};
    int hot_x = 0, hot_y = 0;
    int speed_h = 8, speed_v = 16, threshold = 64;
    bool report_on_install = false;
    int report_x = 0, report_y = 0;
    // An event whose handler call waits for the interrupt flag (see machine_mouse_event).
    bool pending = false;
    MouseEventHandler pending_handler = nullptr;
    uint16_t pending_ax = 0, pending_bx = 0, pending_cx = 0, pending_dx = 0;
    Shared<bool> pending_flag{false};  // `pending`, readable without the lock
};

// services.cpp: the answers that tests may set.
struct SettingsState {
    uint8_t display_code = 0x08;  // BL of INT 10h 1A00h
    int lock_successes = -1;      // DPMI 0600h successes left; -1: always
};

struct Machine {
    BiosState bios;
    PortsState ports;
    PitState pit;
    FrameState frames;
    ProgramState program;
    TraceState trace;
    KeyboardState keys;
    KeyControllerState controller;
    MouseState mouse;
    SettingsState settings;
};
extern Machine g_machine;
