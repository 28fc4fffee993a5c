// The headless front end: runs a program's entry routine on the machine with virtual time and scripted
// input, deterministically (same script, same bytes on every run and every host). Library
// `street_headless` (links machine only: the caller knows the layers above it, and runs programs through
// record_run, record/record_run.h).
//
// The schedule:
// - Every pass of a program's frame loop makes one key-waiting test; the machine's work happens there.
//   Pass p is the p-th key-waiting test of the run (from 1).
// - While the timer is installed (the INT 8 vector is not the BIOS clock's), `ticks` timer interrupts are
//   delivered inside each key-waiting test, before it answers, whether or not a character is waiting,
//   through the machine's interrupt path (the installed handler runs and chains to the BIOS clock as
//   usual). Reading a character delivers none. Each wait_retrace is one displayed frame.
// - A pass has copied a frame exactly when the display is the drawing surface at its key-waiting test;
//   the caller answers that (`frame_copied`), as the machine cannot: display memory is plain memory,
//   and which surface the program draws on is the graphics core's state. Frame k is the k-th such pass.
// - Held keys (`holds`) go through the keyboard controller (IRQ 1, make and break codes), so that a
//   program's own INT 9 handler sees them and the machine's fills the buffer with what they type (a US
//   layout, with the script's held Shift, Ctrl and Alt). A hold from frame F to frame L is pressed at
//   the key-waiting test of the pass that copied frame F - 1 and released at that of frame L - 1: the
//   program, which reads its keys after that test, draws frames F..L-1 with the key down. A hold from
//   frame 1 is pressed at the run's first key-waiting test.
// - At the key-waiting test of the pass that copied frame k, in this order: the releases and then the
//   presses of `holds` due for frame k + 1, the characters of `characters` for frame k, then
//   on_frame(k); at frame `frames` the display is captured and Esc is pressed (its 27 goes in behind any
//   characters still waiting; with the buffer full, at the first later pass that has room). Then on_key_test(pass) runs (every pass, frame or not), and the test
//   answers.
// - Safety bound: a program that never copies frame `frames` gets an Esc at pass `max_passes` (default
//   100 * frames + 1000) and at every later pass that finds the keyboard buffer empty. Each Esc is a
//   press of the Esc key; it is released at the next key-waiting test.
// - With `mouse`, a mouse driver is present, and inside the handler-install request it calls the new
//   handler once with BX = 0, CX = 2 * mouse_x, DX = mouse_y. Without it there is no mouse driver.
//
// Each run starts from a clean machine (machine_reset with the virtual clock) and leaves the machine reset
// again afterwards. The layers above the machine are the caller's: it resets them (hw_reset, the drawing
// surface) before and after, so that runs in one process do not see each other.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

// A key held down by the script: `key` as machine_key_press takes it, from frame `first` (the first frame
// drawn with it down, 1 or more) to frame `last` (the first drawn with it up again; 0: to the end).
struct HeadlessHold {
    uint8_t key = 0;
    int first = 1;
    int last = 0;
    bool operator==(const HeadlessHold&) const = default;
};

struct HeadlessScript {
    int frames = 1;                    // N: the frame to capture, then Esc (1 or more)
    int ticks = 2;                     // T: timer interrupts per key-waiting test (1..8)
    std::map<int, std::vector<uint8_t>> characters;  // frame -> characters put in at that frame
    std::vector<HeadlessHold> holds;   // keys held for frames
    bool mouse = false;
    int mouse_x = 0;                   // 0..319
    int mouse_y = 0;                   // 0..199
    int max_passes = 0;                // 0: 100 * frames + 1000
    bool audio = false;                // keep the machine's output stream from the run's start (result.audio)
    // Called at every frame's key-waiting test after the copy: frame number, 64000 display bytes,
    // 768 DAC bytes as the DAC holds them (low 6 bits).
    std::function<void(int frame, const uint8_t* display, const uint8_t* dac)> on_frame;
    // Asked at every key-waiting test, after the timer interrupts: whether this pass copied a frame.
    // Without it no pass does.
    std::function<bool()> frame_copied;
    // Called at every key-waiting test, after the frame work, with the pass number and whether it copied
    // a frame.
    std::function<void(int pass, bool copied)> on_key_test;
    // When given, the timer interrupts of each pass (by its number) in place of `ticks`, brought into 1..8.
    std::function<int(int pass)> ticks_at;
    // Called once the program has ended, before the machine is reset: its state can be read then.
    std::function<void()> on_end;
};

struct HeadlessResult {
    int status = 0;                  // the program's exit status (0 when its entry routine returned)
    bool captured = false;           // frame `frames` was copied and captured
    int passes = 0;                  // key-waiting tests made
    int frames_copied = 0;           // passes that copied a frame
    uint64_t bios_ticks = 0;         // runs of the BIOS clock handler during the run
    std::vector<uint8_t> display;    // the capture: 64000 bytes (empty when not captured)
    std::vector<uint8_t> dac;        // the capture: 768 bytes (empty when not captured)
    // With script.audio: the output stream (frontend.h) from the run's start to its end, taken at every
    // key-waiting test and once more when the program has ended.
    std::vector<int16_t> audio;
};

// Runs entry on the calling thread under the script and returns when it ends. Values of the script out of
// range are brought into range (ticks to 1..8, frames to at least 1, the mouse position to the screen).
HeadlessResult headless_run(void (*entry)(), const HeadlessScript& script);
