// What a front end (the SDL2 window, or the headless recorder) sees of the machine.
//
// The machine keeps the PC's state: display memory, the DAC, the retrace bit, the PIT, the interrupt
// controller, the BIOS clock, the mouse driver and the keyboard buffer. The program's entry routine runs on
// a thread of its own ("the program thread") and reaches the machine only through the hardware layer.
// A front end drives the machine from outside through these calls.
#pragma once
#include <cstdint>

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
};
// Copies the newest handed-over frame into *out; returns false when there was none since `after_serial`.
bool machine_frame_take(MachineFrame* out, uint64_t after_serial);
// The same without taking it: for an observer (the window's frame log) that must not change what is
// handed over (a taken copy is replaced at the next key test even by the same picture).
bool machine_frame_peek(MachineFrame* out, uint64_t after_serial);
// Blocks (up to timeout_ms) until a frame newer than after_serial is handed over; false on time-out.
bool machine_frame_wait(uint64_t after_serial, int timeout_ms);

// The current BIOS video mode, as last set.
uint8_t machine_video_mode();

// --- retrace (real clock) ----------------------------------------------------------------------------
// The front end calls this when a displayed frame starts (after its present returned, at vsync);
// port 0x3DA bit 3 is then set for the vertical-blank time and clear until the next call.
void machine_retrace_begin();

// The window is hidden or minimised (true) or shown again. Meanwhile the key-waiting test waits for
// input up to a frame instead of well under a millisecond, and a retrace start ends that wait too.
void machine_window_unseen(bool unseen);

// --- input -------------------------------------------------------------------------------------------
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
