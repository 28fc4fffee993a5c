// The script of a headless recording, and the one reader of its options: streetkit record's and a
// program's command line (--frames 5) and the page's address (?record&frames=5) read them through the
// same table, so a value means the same and a mistake gets the same message everywhere.
//
// Adding an option: a field in RecordScript, a setter in record_script.cpp and one row in
// RECORD_OPTIONS (name, value syntax, help, setter); a rule between options goes into
// record_script_check. Every reader then takes it, and the program's --help lists it.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct RecordScript {
    int32_t frames = 1;             // the last frame to capture; Esc follows its copy
    int32_t ticks = 2;              // timer interrupts per key test (1..8)
    struct KeyPress {
        int32_t frame;              // typed at the key test of this frame's pass
        uint8_t character;
    };
    std::vector<KeyPress> keys;     // in the order typed; Esc follows at frame `frames`
    struct KeyHold {
        uint8_t key;                // the keyboard controller's code of the key (machine/frontend.h)
        int32_t first;              // the first frame drawn with the key down
        int32_t last;               // the first frame drawn with it up again, after `first`
    };
    std::vector<KeyHold> holds;     // --hold KEY:A-B: down for frames A to B - 1
    std::vector<KeyHold> presses;   // --press KEY:F: down for frame F alone (last = F + 1)
    bool mouse = false;             // a driver that reports (mouse_x, mouse_y) on install
    int32_t mouse_x = 160;          // screen pixels, 0..319
    int32_t mouse_y = 100;          // 0..199
    int32_t max_passes = 0;         // the safety bound (machine/headless/headless.h); 0: its default
    // The machine's sound from the run's start to its end, as a WAV of 16-bit mono at 44100 Hz
    // (machine/frontend.h): a file name ending in .wav (a file beside the recording; the page keeps
    // the bytes instead). Empty: none.
    std::string audio;
};

// One option of the script. `set` reads the value into the script; false with the reason, which
// record_option_set words with the option's name.
struct RecordOption {
    const char* name;               // without dashes: "frames"
    const char* value;              // the value's syntax in help texts: "N"
    const char* help;               // one line for a --help
    bool (*set)(RecordScript& script, std::string_view value, std::string& why);
};
std::span<const RecordOption> record_options();
// The option of that name, or null.
const RecordOption* record_option_find(std::string_view name);

// Reads `value` into the script. false with one line in `error` that names the option as `prefix` +
// its name ("--frames" on a command line, "frames" in an address).
[[nodiscard]] bool record_option_set(RecordScript& script, const RecordOption& option, std::string_view value,
                                     const char* prefix, std::string& error);
// The rules between options, once all are read (a key's frame is within the frames recorded).
[[nodiscard]] bool record_script_check(const RecordScript& script, const char* prefix, std::string& error);

// A name for the sound's WAV: something before ".wav" (in any case).
[[nodiscard]] bool record_audio_name(std::string_view name);

// A number of a record script: decimal, no sign, no trailing text, within [lo, hi].
[[nodiscard]] bool record_parse_int(std::string_view text, int lo, int hi, int& value);

// What a page's address asks: a recording (with "record") under the script, else a run in real time.
//   page.html?record&frames=200&ticks=2&keys=60,90,120&mouse=250,190
struct RecordQuery {
    bool record = false;
    RecordScript script;
};
// Reads the query part of a page address (with or without its leading '?'), percent-escapes and '+'
// as a browser writes them. false with one line in `error`. Parameters other than the script's are
// left alone (the page may carry its own).
[[nodiscard]] bool record_query_parse(const std::string& query, RecordQuery& out, std::string& error);
