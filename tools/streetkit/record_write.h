// A recording run into a file: the part of `streetkit record` that a program's own --record shares.
#pragma once
#include <functional>
#include <string>
#include <string_view>

#include "tools/streetkit/record_pace.h"
#include "tools/streetkit/record_run.h"

enum class RecordFormat { raw, png, gif };

// A number of a record script (frames, ticks, a key's frame, a mouse coordinate): decimal, no sign, no
// trailing text, within [lo, hi]. The same rule for streetkit record and a program's own --record.
[[nodiscard]] bool record_parse_int(std::string_view text, int lo, int hi, int& value);

// The format an output name asks for (.raw, .png, .gif, in any case); false for any other name.
[[nodiscard]] bool record_format_of(const std::string& out, RecordFormat& format);

struct RecordWriteResult {
    bool ok = false;
    int status = 0;                  // the program's exit status
    std::string error;               // why not ok: "<program> did not start (status N)", a write error, ...
};

// Runs the script on the headless machine in the current folder and saves frame `frames` (.raw, .png)
// or frames 1..frames (.gif, in `shape`) to `out`, which appears only when complete. `interrupt`, when given, is
// asked at every key test; once it returns true an Esc is typed there (and at every later key test),
// so that the program ends through its own shut-down.
RecordWriteResult record_write(const RecordScript& script, const std::string& program, const std::string& out,
                               const GifShape& shape = {}, const std::function<bool()>& interrupt = {});
