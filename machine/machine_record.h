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
    Shared<InterruptHandler> int0f{nullptr};  // IRQ 7's vector: nothing there at power-on
    Shared<uint8_t> mask{0xB8};               // port 21h; of its bits only IRQ 7's (bit 7) is heeded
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

// events.cpp: how many events of each kind have been signalled (MachineEvent, machine/units.h). Kept
// across resets: the counts only grow.
constexpr size_t EVENT_KINDS = 4;
struct EventsState {
    uint64_t count[EVENT_KINDS]{};
};

// keys.cpp: the keyboard buffer
struct KeyboardState {
    std::deque<uint8_t> buffer;
    uint64_t wake = 0;  // grows with every key and every reset
    uint64_t taken = 0;  // characters the program has read since reset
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

// speaker.cpp: the PC speaker, as PIT channel 2's output through port 61h sounds it. Told of every change
// by pit.cpp and ports.cpp; what it sounded until then goes into the output stream first.
struct SpeakerState {
    bool gate = false;        // port 61h bit 0: channel 2 counts
    bool on = false;          // port 61h bit 1: the speaker follows channel 2's output
    uint8_t mode = 0;         // channel 2's mode
    uint32_t reload = 65536;
    bool counting = false;    // a count was loaded after the last command
    uint64_t phase = 0;       // PIT clocks: where channel 2's current period began (count loaded, gate up)
};

// dma.cpp: the first DMA controller (channels 0..3; the sound card is on channel 1).
struct DmaChannel {
    uint16_t base_address = 0, base_count = 0;  // as programmed; auto-initialisation reloads them
    uint16_t address = 0, count = 0;            // current: count is the bytes left less one
    uint8_t page = 0;                           // bits 16..23 of the address
    uint8_t mode = 0;                           // port 0Bh's byte for the channel
    bool masked = true;
};
struct DmaState {
    DmaChannel channel[4];
    bool flip_flop = false;  // the next address or count byte is the high one
    uint8_t status = 0;      // bits 0..3: the channel reached its terminal count (cleared by reading)
};

// dos_memory.cpp: the blocks of conventional memory handed out (DPMI 0100h), by segment. The memory
// itself is kept apart, as display memory is: its address stays the same for the process.
struct DosBlock {
    uint16_t segment = 0;
    uint16_t paragraphs = 0;
};
struct DosMemoryState {
    std::vector<DosBlock> blocks;  // in order of segment
};

// sound_card.cpp: the digital sound card (DSP at 220h, IRQ 7, DMA channel 1). Sample j of a transfer
// starts at origin + floor((j - base) * step / 1 000 000) PIT clocks.
enum class CardTransfer : uint8_t { none, single, automatic };
struct CardState {
    bool present = true;
    bool reset_high = false;          // port 226h holds bit 0 set: the DSP is held in reset
    std::deque<uint8_t> out;          // bytes for port 22Ah
    uint8_t last_out = 0xFF;          // what port 22Ah reads with nothing new
    uint8_t command = 0;              // waiting for its parameter bytes
    int wanted = 0, have = 0;
    uint8_t params[2]{};
    uint8_t time_constant = 0;        // command 40h
    uint16_t block_size = 0x7FF;      // command 48h: bytes per auto-initialised block, less one
    bool speaker = false;             // D1h / D3h
    uint8_t dac = 0x80;               // the last sample out, held between transfers
    CardTransfer transfer = CardTransfer::none;
    bool starting = false;            // the first block is still to be fetched (at `origin`)
    bool paused = false;
    uint64_t paused_at = 0;
    bool last_block = false;          // DAh: the auto-initialised transfer ends with this block
    uint32_t length = 0;              // bytes per block
    uint64_t origin = 0, base = 0;
    uint64_t step = 0;                // (256 - time constant) * PIT_HZ
    std::vector<uint8_t> block;       // fetched from DMA at the block's start
    uint64_t block_first = 0;         // sample number of block[0]
    uint64_t next = 0;                // the next sample to start
    uint64_t integrated = 0;          // PIT clocks up to which the output went into the stream
    int32_t level = 0;                // the output's level now
    bool irq_raised = false;          // not yet acknowledged (port 22Eh)
    uint64_t irqs = 0;                // raised since reset
    Shared<uint64_t> due{UINT64_MAX}; // PIT clocks of the next event (block start or end), readable without the lock
};

// audio.cpp: the output stream. Sample n covers PIT clocks [origin + floor(n * PIT_HZ / RATE),
// origin + floor((n + 1) * PIT_HZ / RATE)); each source adds its level's integral over time, and a sample
// is finished once every source has passed its end.
struct AudioState {
    MachineAudio mode = MachineAudio::off;
    Shared<bool> open{false};          // mode != off, readable without the lock
    uint64_t origin = 0;
    uint64_t first = 0;                // the sample of slots[0]
    std::deque<int64_t> slots;         // level x clocks, summed, for samples first, first + 1, ...
    uint64_t reached[2]{};             // per AudioSource (units.h): the clocks up to which it has added
    std::deque<int16_t> finished;      // not yet taken
    uint64_t dropped = 0;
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
    EventsState events;
    KeyboardState keys;
    KeyControllerState controller;
    MouseState mouse;
    SettingsState settings;
    SpeakerState speaker;
    DmaState dma;
    DosMemoryState dos_memory;
    CardState card;
    AudioState audio;
};
extern Machine g_machine;
