// Runs one program's entry routine on the headless machine and hands over the frames it shows.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct RecordScript {
    void (*entry)() = nullptr;
    int32_t frames = 1;             // the last frame to capture; Esc follows its copy
    int32_t ticks = 2;              // timer interrupts per key test (1..8)
    struct KeyPress {
        int32_t frame;              // typed at the key test of this frame's pass
        uint8_t character;
    };
    std::vector<KeyPress> keys;     // in the order typed; Esc follows at frame `frames`
    bool mouse = false;             // a driver that reports (mouse_x, mouse_y) on install
    int32_t mouse_x = 160;          // screen pixels, 0..319
    int32_t mouse_y = 100;          // 0..199
    // The animation steps the frame just copied advanced (a GIF shows it for that many 60ths of a
    // second). Null: the time since the previous frame as the machine saw it, one step per timer tick
    // delivered while the timer is installed (taken as 60 a second), else one per pass (one retrace);
    // the first frame counts its own pass only.
    int32_t (*frame_steps)() = nullptr;
};

// One frame as the display shows it after the copy: 64000 pixels, the DAC (low 6 bits) and the
// animation steps that frame advanced.
struct RecordedFrame {
    int32_t number;                 // 1, 2, ...
    int32_t steps;
    const uint8_t* pixels;
    const uint8_t* dac;
};

struct RecordResult {
    int status = 0;                 // the program's exit status
    int32_t frames_shown = 0;       // frames copied before it ended
};

// Runs entry in the current directory. `on_frame` sees frames 1..script.frames in order. `on_pass`,
// when given, is called at every key test (pass 1, 2, ...) before any key is typed there, with whether
// that pass copied a frame; the display memory can be read then.
RecordResult record_run(const RecordScript& script, const std::function<void(const RecordedFrame&)>& on_frame,
                        const std::function<void(int32_t pass, bool copied)>& on_pass = {});
