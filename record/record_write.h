// A recording run into a file: the part of `streetkit record` that a program's own --record shares.
#pragma once
#include <functional>
#include <string>

#include "record/record_pace.h"
#include "record/record_run.h"
#include "record/record_script.h"

enum class RecordFormat { raw, png, gif };

// The format an output name asks for (.raw, .png, .gif, in any case); false for any other name.
[[nodiscard]] bool record_format_of(const std::string& out, RecordFormat& format);

struct RecordWriteResult {
    bool ok = false;
    int status = 0;                  // the program's exit status
    std::string error;               // why not ok: "<program> did not start (status N)", a write error, ...
};

struct RecordWriteOptions {
    GifShape shape;                  // a .gif's frames
    // Asked at every key test; once it returns true an Esc is typed there (and at every later key
    // test), so that the program ends through its own shut-down.
    std::function<bool()> interrupt;
    // The animation steps the frame just copied advanced (a GIF shows it for that many 60ths of a
    // second). Null: the time since the previous frame as the machine saw it, one step per timer tick
    // delivered while the timer is installed (taken as 60 a second), else one per pass (one retrace);
    // the first frame counts its own pass only.
    int32_t (*frame_steps)() = nullptr;
};

// Runs entry under the script on the headless machine (record_run) in the current folder and saves
// frame `frames` (.raw, .png) or frames 1..frames (.gif) to `out`, which appears only when complete;
// with script.audio, the run's sound to that file as well (the caller gives both paths as they are to
// be opened from the current folder).
RecordWriteResult record_write(void (*entry)(), const RecordScript& script, const std::string& program,
                               const std::string& out, const RecordWriteOptions& options = {});
