// What a front end (the SDL2 window, or the headless recorder) sees of the machine.
//
// The machine keeps the PC's state: display memory, the DAC, the retrace bit, the PIT, the interrupt
// controller, the BIOS clock, the mouse driver and the keyboard buffer. The program's entry routine runs on
// a thread of its own ("the program thread") and reaches the machine only through the hardware layer.
// A front end drives the machine from outside through these calls.
#pragma once
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>

// How time passes for the PIT and the retrace.
// The two clock drivers that come with the machine; a front end with a clock of its own passes a
// ClockDriver to machine_reset_with (machine/clock.h).
enum class MachineClock {
    real,     // PIT channel 0 fires from a thread of its own; the retrace follows machine_retrace_begin()
    virtual_  // nothing runs on another thread; time passes with the program (see machine/headless/headless.h)
};

// Puts the machine back to its power-on state (text mode 3, nothing installed, empty keyboard,
// no mouse driver) with the given clock. Tests call it between cases.
void machine_reset(MachineClock clock);

// --- display -----------------------------------------------------------------------------------------
// A copy of what the screen shows, handed over by the program thread inside its own per-frame machine
// calls (the key-waiting test, the retrace wait), never half a frame.
struct MachineFrame {
    uint8_t pixels[64000];   // display memory, 320 a row
    uint8_t dac[768];        // DAC entries as the DAC holds them (low 6 bits)
    uint8_t video_mode;      // BIOS mode at the hand-over (0x13 graphics, 3 text)
    uint64_t serial;         // grows by one with every hand-over
    uint64_t keys_taken;     // characters the program had read by the hand-over (the frame log's latency)
};
// Copies the newest handed-over frame into *out; returns false when there was none since `after_serial`.
bool machine_frame_take(MachineFrame* out, uint64_t after_serial);
// Blocks (up to timeout_ms) until a frame newer than after_serial is handed over; false on time-out.
bool machine_frame_wait(uint64_t after_serial, int timeout_ms);
// The hand-overs of new pictures (display memory unlike the hand-over's before), each with its time,
// kept for an observer that looks now and then (the window's frame log) instead of waking at each one.
struct FrameRecord {
    uint64_t serial;
    uint64_t keys_taken;
    std::chrono::steady_clock::time_point time;  // when it was handed over
};
constexpr size_t FRAME_RECORDS_MAX = 1024;  // kept until taken; beyond that the oldest are dropped
// Starts keeping them (none before); stop forgets those not taken.
void machine_frame_records_start();
void machine_frame_records_stop();
// Moves the oldest kept records into `out`, as many as fit; returns how many. *dropped: how many were
// dropped unseen since the last call.
size_t machine_frame_records_take(std::span<FrameRecord> out, uint64_t* dropped);
// Called on the program's thread, holding no machine lock but perhaps the interrupt flag, after each
// hand-over of a picture that differs from the one before it, and after each change of video mode: a
// front end that sleeps until there is something new to show wakes on it (null: none). It must only
// signal, never draw or take the frame itself.
void machine_frame_notify_set(void (*notify)());

// The current BIOS video mode, as last set.
uint8_t machine_video_mode();

// --- retrace (real clock) ----------------------------------------------------------------------------
// The front end calls this when a displayed frame starts (after its present returned, at vsync);
// port 0x3DA bit 3 is then set for the vertical-blank time and clear until the next call.
void machine_retrace_begin();
// The front end starts no frames for a while (its window is minimised or hidden): until the next
// machine_retrace_begin the frames go on by themselves, one each `period` (the front end's own beat: one
// measured between two starts may be a millisecond off), so the program keeps its beat and nothing has to
// wake to start them.
void machine_retrace_free_run(std::chrono::nanoseconds period);

// --- sound -------------------------------------------------------------------------------------------
// The machine's output stream: the PC speaker and the sound card mixed into one stream of 16-bit signed
// mono samples at MACHINE_AUDIO_RATE, computed from the machine's clock alone (so the virtual clock gives
// the same samples on every run and every host).
// Rate conversion: output sample n stands for the PIT clocks [floor(n * 1193182 / 44100),
// floor((n + 1) * 1193182 / 44100)) from the stream's start, and its value is the mean of the level over
// those clocks (each source's level is constant between its own changes, so this is exact in integers),
// rounded to the nearest. Levels: the speaker +-MACHINE_AUDIO_SPEAKER while port 61h bit 1 is set
// (channel 2's output high or low), else 0; the card (sample - 128) * 128 while its speaker is on, else 0.
// The sum is clipped to 16 bits.
constexpr int MACHINE_AUDIO_RATE = 44100;
constexpr int MACHINE_AUDIO_SPEAKER = 8192;
enum class MachineAudio : uint8_t {
    off,     // power-on: nothing is kept
    stream,  // a device that plays it: at most MACHINE_AUDIO_BACKLOG samples wait, older ones are dropped
    record,  // a recording: nothing is dropped
};
constexpr size_t MACHINE_AUDIO_BACKLOG = MACHINE_AUDIO_RATE;
// Starts the stream at the machine's time now (right after machine_reset, before the program starts,
// for a stream from the program's start). machine_reset turns it off again.
void machine_audio_open(MachineAudio mode);
// Brings the stream up to the machine's time now and moves up to `max` finished samples into `out`, the
// oldest first; returns how many. The sound card's part is known only up to the end of the block it has
// fetched, so the stream may stop short of now by up to the time until the card's next interrupt.
size_t machine_audio_take(int16_t* out, size_t max);
// Samples dropped since the stream was opened (MachineAudio::stream only).
uint64_t machine_audio_dropped();

// --- input -------------------------------------------------------------------------------------------
// Each ends a wait of the program's at once (the key-waiting test, a retrace wait): deliver input as it
// comes, not once a frame.
// One character into the keyboard buffer, as the BIOS's own store request does: no key, no IRQ 1.
void machine_key_push(uint8_t character);
// The keyboard: a key goes down or up. `key` is the key's code: its make code (set 1), or for the extended
// keys (sent after 0xE0: the arrows, Home, End, Page Up/Down, Insert, Delete, right Ctrl and Alt, the
// keypad's Enter and /) 0x80 + the code after 0xE0. Each press sends the make code's bytes, each release
// the break code's (code | 0x80), every byte through IRQ 1 and port 60h; the machine's own INT 9
// handler puts `chars` (what the key types on the host's layout, as the shared table gives it: one
// character, or 0 and a scan code) into the buffer when the make code's last byte reaches it.
// A key held by a source and pressed by it again is the typematic repeat: the make code again, with
// its characters. `source` is one of the bits below (the keyboard, or one of 7 gamepads): a key that two
// sources hold goes up when both have let go. Key 0 is a key without a code of its own: its characters
// go into the buffer at once.
enum : unsigned { KEY_SOURCE_KEYBOARD = 1, KEY_SOURCE_PAD = 2 };
constexpr int KEY_SOURCE_PADS = 7;
constexpr unsigned key_source_pad(int slot) { return KEY_SOURCE_PAD << (slot % KEY_SOURCE_PADS); }
void machine_key_press(uint8_t key, unsigned source, const uint8_t* chars, int count);
void machine_key_release(uint8_t key, unsigned source);
// Every key the source holds goes up (a gamepad was unplugged).
void machine_keys_release_source(unsigned source);
// Every key that is down goes up (the window or the page lost the focus).
void machine_keys_release_all();
void machine_mouse_attach(bool present);           // whether a pointing device (and so a driver) exists
// The driver's view: x in 0..639, y in 0..199 (clamped to the window set by the program), buttons low bits.
void machine_mouse_event(int buttons, int x, int y);

// --- the program -------------------------------------------------------------------------------------
// system_exit(status) on the program thread unwinds it (an exception caught here) and makes `status`
// the program's status; called outside a machine-run program it flushes stdout and exits the process.
// Starts entry on a new program thread (real clock) and returns at once.
void machine_program_start(void (*entry)());
// Runs entry on the calling thread (virtual clock) and returns its status.
int machine_program_run(void (*entry)());
// True once the program thread has ended (normally or through system_exit); then its status
// (0 when entry returned). machine_program_join waits for the thread.
bool machine_program_finished();
int machine_program_status();
void machine_program_join();
