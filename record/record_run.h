// The one way to run a program's entry routine headless: the layers above the machine reset around
// the machine's headless run (machine/headless/headless.h), and a pass copies a frame when the display
// is the drawing surface at its key test. streetkit record, a program's --record, the page's recording,
// the tests and the template's test all run programs through it.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "machine/headless/headless.h"
#include "record/record_script.h"

// One frame as the display shows it after the copy: 64000 pixels and the DAC (low 6 bits).
struct RecordedFrame {
    int32_t number;                 // 1, 2, ...
    const uint8_t* pixels;
    const uint8_t* dac;
};

struct RecordHooks {
    // Every frame copied, 1, 2, ... (frames after `frames` too, should the program show any before
    // it reads the Esc).
    std::function<void(const RecordedFrame&)> on_frame;
    // Every key test (pass 1, 2, ...), after the frame's work and its characters, with whether that
    // pass copied a frame; the display memory can be read then, and keys pushed.
    std::function<void(int32_t pass, bool copied)> on_pass;
    // When given, the timer interrupts of each pass (by its number) in place of the script's ticks.
    std::function<int(int32_t pass)> ticks_at;
    // After the program has ended, before the machine is reset: its state can be read then.
    std::function<void()> on_end;
};

// The program's exit status, the key tests made and the frames copied, frame `frames` as captured
// (64000 display bytes, 768 DAC bytes of 6 bits; empty when not reached): the machine's own account.
using RecordResult = HeadlessResult;

// Runs entry in the current folder under the script, on the calling thread.
RecordResult record_run(void (*entry)(), const RecordScript& script, const RecordHooks& hooks = {});
