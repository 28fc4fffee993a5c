// The record script's options: one table for every reader.
#include "record/record_script.h"

#include <cctype>
#include <cstdlib>
#include <iterator>

#include "machine/keymap.h"

namespace {

// Cuts at each separator and keeps empty parts: "1,,2" gives three parts and an empty text gives
// one empty part. Callers therefore get at least one part and decide themselves what an empty one
// means. The parts are views into text, which must outlive them.
std::vector<std::string_view> split(std::string_view text, char sep) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    for (;;) {
        const size_t at = text.find(sep, start);
        parts.push_back(text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
        if (at == std::string_view::npos) return parts;
        start = at + 1;
    }
}

// Bounds every frame number, so that frame + 1 cannot overflow. It has seven digits, within the
// nine that record_parse_int accepts. The message in set_frames spells the number out and has to
// change with it.
constexpr int32_t MAX_FRAMES = 1000000;

bool set_frames(RecordScript& s, std::string_view v, std::string& why) {
    // The parser stores a value only on success, so a refused one leaves the earlier frames in
    // place.
    if (record_parse_int(v, 1, MAX_FRAMES, s.frames)) return true;
    why = "wants a whole number from 1 to 1000000";
    return false;
}

bool set_ticks(RecordScript& s, std::string_view v, std::string& why) {
    if (record_parse_int(v, 1, 8, s.ticks)) return true;
    why = "wants a number from 1 to 8";
    return false;
}

// A space at each listed frame; given again, the list replaces the earlier one.
bool set_keys(RecordScript& s, std::string_view v, std::string& why) {
    // Collected apart from the script, so that a bad entry in the middle leaves the earlier list
    // whole.
    std::vector<RecordScript::KeyPress> keys;
    for (std::string_view part : split(v, ',')) {
        int32_t frame = 0;
        if (!record_parse_int(part, 1, MAX_FRAMES, frame)) {
            why = "wants frame numbers F1,F2,... of at least 1";
            return false;
        }
        keys.push_back({frame, ' '});
    }
    s.keys = std::move(keys);
    return true;
}

// KEY:REST, the key by its name. false with the reason.
bool key_of(std::string_view part, uint8_t& key, std::string_view& rest, std::string& why) {
    // Without a colon the whole part is taken as the name; the lookup result is then unused, as
    // the syntax check below refuses the part first.
    const size_t colon = part.find(':');
    const std::string name(part.substr(0, colon));
    key = key_code_of_name(name.c_str());
    if (colon == std::string_view::npos || name.empty()) {
        why = "wants KEY:FRAMES, the key by its name";
        return false;
    }
    // A code of 0 stands for an unknown name, so no key can be given that code.
    if (!key) {
        why = "knows no key '" + name + "' (keys: " + key_names_help() + ")";
        return false;
    }
    rest = part.substr(colon + 1);
    return true;
}

// KEY:A-B,...: the key down from frame A to frame B (the first drawn with it up); given again, the
// list replaces the earlier one.
bool set_hold(RecordScript& s, std::string_view v, std::string& why) {
    std::vector<RecordScript::KeyHold> holds;
    for (std::string_view part : split(v, ',')) {
        uint8_t key = 0;
        std::string_view range;
        if (!key_of(part, key, range, why)) return false;
        // Splits at the first dash. In "10-20-30" the second half is "20-30", which the number
        // parser refuses because of its dash.
        const size_t dash = range.find('-');
        int32_t first = 0, last = 0;
        // B may be one above MAX_FRAMES, since a key held through the last possible frame comes up
        // in the frame after it.
        if (dash == std::string_view::npos || !record_parse_int(range.substr(0, dash), 1, MAX_FRAMES, first) ||
            !record_parse_int(range.substr(dash + 1), 1, MAX_FRAMES + 1, last)) {
            why = "wants KEY:A-B, frames A >= 1 and B (the first frame drawn with the key up again)";
            return false;
        }
        // Equal ends are refused too: 10-10 would hold the key for no frame at all.
        if (last <= first) {
            why = "ends a range before it starts (B, the first frame drawn with the key up, comes after A)";
            return false;
        }
        holds.push_back({key, first, last});
    }
    s.holds = std::move(holds);
    return true;
}

// KEY:F,...: the key down for frame F alone.
bool set_press(RecordScript& s, std::string_view v, std::string& why) {
    std::vector<RecordScript::KeyHold> presses;
    for (std::string_view part : split(v, ',')) {
        uint8_t key = 0;
        std::string_view frame_text;
        if (!key_of(part, key, frame_text, why)) return false;
        int32_t frame = 0;
        if (!record_parse_int(frame_text, 1, MAX_FRAMES, frame)) {
            why = "wants KEY:F, a frame F of at least 1";
            return false;
        }
        // Stored as a hold of one frame, so that both lists run through the same code: left:12
        // becomes first 12, last 13.
        presses.push_back({key, frame, frame + 1});
    }
    s.presses = std::move(presses);
    return true;
}

bool set_mouse(RecordScript& s, std::string_view v, std::string& why) {
    const std::vector<std::string_view> xy = split(v, ',');
    // The count is tested first, so xy[0] and xy[1] exist when they are read; "250" and "1,2,3"
    // are both refused.
    if (xy.size() == 2 && record_parse_int(xy[0], 0, 319, s.mouse_x) && record_parse_int(xy[1], 0, 199, s.mouse_y)) {
        s.mouse = true;
        return true;
    }
    why = "wants X,Y on the screen (X 0..319, Y 0..199)";
    return false;
}

bool set_audio(RecordScript& s, std::string_view v, std::string& why) {
    // Only the name is judged here; no file is opened. A name that is set also makes record_run
    // ask for the machine's sound.
    if (record_audio_name(v)) {
        s.audio = std::string(v);
        return true;
    }
    why = "wants a file name ending in .wav";
    return false;
}

// The one list behind lookup, setting and help. The ranges and defaults in the help texts are
// written by hand and must agree with the setters and with RecordScript's initial values.
constexpr RecordOption OPTIONS[] = {
    {"frames", "N", "the frame to save, N >= 1 (default 1)", set_frames},
    {"ticks", "T", "timer ticks per key-waiting test, 1..8 (default 2)", set_ticks},
    {"keys", "F1,F2,...", "a space typed at each listed frame", set_keys},
    {"hold", "KEY:A-B,...", "KEY down for frames A to B-1 (right:10-40)", set_hold},
    {"press", "KEY:F,...", "KEY down for frame F alone (left:12)", set_press},
    {"mouse", "X,Y", "a mouse at X,Y (0..319, 0..199)", set_mouse},
    {"audio", "FILE.wav", "also save the machine's sound (16-bit mono WAV, 44100 Hz)", set_audio},
};

// Percent-escapes and '+' as a browser writes them into an address.
std::string unescape(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            out += ' ';
        } else if (text[i] == '%' && i + 2 < text.size()) {
            // strtol needs a terminated string, hence the copy of the two digits: "%2C" gives a
            // comma. The result is not scanned again, so "%2B" gives a plus sign and not a space.
            out += static_cast<char>(std::strtol(std::string(text.substr(i + 1, 2)).c_str(), nullptr, 16));
            i += 2;
        } else {
            // A '%' with fewer than two characters after it also lands here and is kept as it is.
            out += text[i];
        }
    }
    return out;
}

}  // namespace

// The table is static, so the span and the pointers from record_option_find stay valid for the
// whole run.
std::span<const RecordOption> record_options() { return OPTIONS; }

const RecordOption* record_option_find(std::string_view name) {
    for (const RecordOption& o : OPTIONS)
        if (name == o.name) return &o;
    return nullptr;
}

bool record_option_set(RecordScript& script, const RecordOption& option, std::string_view value, const char* prefix,
                       std::string& error) {
    std::string why;
    if (option.set(script, value, why)) return true;
    // With prefix "--" and the value 0 this reads: --frames wants a whole number from 1 to
    // 1000000, not '0'.
    error = std::string(prefix) + option.name + " " + why + ", not '" + std::string(value) + "'";
    return false;
}

// Runs after all options are read, because they come in any order: keys=60 may stand before
// frames=200, while frames still has its default of 1.
bool record_script_check(const RecordScript& script, const char* prefix, std::string& error) {
    for (const RecordScript::KeyPress& k : script.keys)
        if (k.frame > script.frames) {
            error = std::string(prefix) + "keys: frame " + std::to_string(k.frame) +
                    " is after the last frame recorded (" + prefix + "frames " + std::to_string(script.frames) + ")";
            return false;
        }
    for (const auto* list : {&script.holds, &script.presses})
        for (const RecordScript::KeyHold& h : *list)
            // Down for frames first..last-1: those must be recorded.
            if (h.last - 1 > script.frames) {
                // Both lists hold the same type, so the address of the list tells which option to
                // name. The frame reported is last - 1: right:10-40 with 38 frames complains about
                // frame 39, and with 39 frames it passes.
                const bool hold = list == &script.holds;
                error = std::string(prefix) + (hold ? "hold" : "press") + ": frame " + std::to_string(h.last - 1) +
                        " is after the last frame recorded (" + prefix + "frames " + std::to_string(script.frames) + ")";
                return false;
            }
    return true;
}

bool record_audio_name(std::string_view name) {
    static constexpr std::string_view SUFFIX = ".wav";
    // Equal length is refused as well, since ".wav" alone has nothing before the suffix.
    if (name.size() <= SUFFIX.size()) return false;
    for (size_t i = 0; i < SUFFIX.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(name[name.size() - SUFFIX.size() + i])) != SUFFIX[i]) return false;
    return true;
}

bool record_parse_int(std::string_view text, int lo, int hi, int& value) {
    // At most nine digits keeps v at or below 999999999, which fits even a 32-bit long. Leading
    // zeros count towards the nine.
    if (text.empty() || text.size() > 9) return false;
    long v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    if (v < lo || v > hi) return false;
    // Written only after every test has passed, so callers keep their old value on failure.
    value = int(v);
    return true;
}

bool record_query_parse(const std::string& query, RecordQuery& out, std::string& error) {
    // Starts from the defaults, so nothing of an earlier query remains. After a failure, out may
    // hold the options read before the mistake.
    out = RecordQuery{};
    std::string_view q = query;
    if (!q.empty() && q[0] == '?') q.remove_prefix(1);
    std::string first_option;  // the first of the script's, for the refusal without "record"
    for (std::string_view pair : split(q, '&')) {
        if (pair.empty()) continue;
        // Only the first '=' separates, so a value may contain others. Splitting comes before
        // unescaping, so an escaped '&' or '=' stays part of its name or value.
        const size_t eq = pair.find('=');
        const std::string name = unescape(pair.substr(0, eq));
        const std::string value = eq == std::string_view::npos ? std::string() : unescape(pair.substr(eq + 1));
        if (name == "record") {
            // Its presence is enough; a value given with it is not looked at.
            out.record = true;
        } else if (const RecordOption* o = record_option_find(name)) {
            // Remembered instead of refused at once, because "record" may still follow later in
            // the address.
            if (first_option.empty()) first_option = name;
            if (!record_option_set(out.script, *o, value, "", error)) return false;
        }
    }
    // As on the command line: what belongs to a recording is refused without one, not ignored.
    if (!out.record && !first_option.empty()) {
        error = first_option + " needs record (without it the page runs in real time)";
        return false;
    }
    // Without "record" the script still has its defaults here, with empty key lists, and passes.
    return record_script_check(out.script, "", error);
}
