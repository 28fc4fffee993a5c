// The host's command line.
#include "host/host_options.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string_view>
#include <vector>

#include "record/record_write.h"

namespace {

// Turns argv into a HostOptions through one table, OPTIONS, which drives both the parsing and the
// option list in the help text. Each name is looked up there first and then among the record
// script's options, and its value is stored at once. Checks that depend on several options wait
// until the last argument has been read, so options may come in any order. The first failure ends
// the parse with one message, and what was stored before it stays in the result.
enum class Opt {
    help, version, data, library, password_file, password, fullscreen, window, scale, renderer, no_sound,
    record
};

// A null `value` makes the parser refuse "--name=..." and leave the next argument alone. A null
// `help` keeps the entry out of host_help although the parser still finds it.
struct OptionEntry {
    Opt id;
    const char* name;        // without the dashes
    const char* value;       // the value's name in the help; null: a flag
    const char* help;
};

// The order here is the order of the help text, and an entry's position is its index in `given`.
// It need not follow the order of Opt, because entries are found by name or by id.
constexpr OptionEntry OPTIONS[] = {
    {Opt::help, "help", nullptr, "show this text and end"},
    {Opt::version, "version", nullptr, "show the version and end"},
    {Opt::data, "data", "DIR", "the folder of the program's files (default: the current folder)"},
    {Opt::library, "library", "FILE", "read the program's pictures and sprites from this data library"},
    {Opt::password_file, "password-file", "FILE",
     "the library's password: this file's first line (else STREET_PASSWORD)"},
    {Opt::fullscreen, "fullscreen", nullptr, "start in full screen (Alt+Enter or F11 toggles it)"},
    {Opt::window, "window", "WxH", "the window's size at the start, e.g. 1280x960"},
    {Opt::scale, "scale", "fit|integer",
     "fit: the largest 4:3 picture (default); integer: whole window pixels per pixel"},
    {Opt::renderer, "renderer", "auto|gl|software", "how the window draws (default auto)"},
    {Opt::no_sound, "no-sound", nullptr, "play no sound (without an audio device there is none anyway)"},
    {Opt::record, "record", "FILE", "run headless and save FILE (.png, .gif or .raw) instead of a window"},
    // Then the record script's options (record/record_script.h), each "with --record".
    // Refused with its own message: a password on the command line can be read by every user.
    {Opt::password, "password", "P", nullptr},
};

// Only the whole name matches, so no abbreviations. The result points into OPTIONS, which lets the
// caller subtract the array's start to get the index.
const OptionEntry* option_find(std::string_view name) {
    for (const OptionEntry& o : OPTIONS)
        if (name == o.name) return &o;
    return nullptr;
}

// "A<sep>B" as two integers in their ranges.
bool parse_pair(std::string_view text, char sep, int lo_a, int hi_a, int lo_b, int hi_b, int& a, int& b) {
    // The first separator splits the text: "1280x960" gives 1280 and 960, while "1280x960x2" hands
    // "960x2" to the second number's parse.
    const size_t at = text.find(sep);
    if (at == std::string_view::npos) return false;
    return record_parse_int(text.substr(0, at), lo_a, hi_a, a) && record_parse_int(text.substr(at + 1), lo_b, hi_b, b);
}

std::string dashed(const OptionEntry& o) { return std::string("--") + o.name; }

}  // namespace

bool host_options_parse(int argc, char** argv, HostOptions& o, std::string& error) {
    // Indexed by position in OPTIONS, as `record_given` is by position in record_options(). The
    // checks after the loop need to know what was typed, which the stored values can't tell from
    // the defaults.
    bool given[std::size(OPTIONS)] = {};
    bool window_given = false;
    std::vector<bool> record_given(record_options().size());  // the script's options given
    for (int i = 1; i < argc; ++i) {
        std::string_view a = argv[i];
        // The one short form, rewritten so that it takes the same path as the long one.
        if (a == "-h") a = "--help";
        // The size test also refuses a bare "--", which names nothing. "-x" is reported as an
        // unknown option, "file" and a lone "-" as unexpected arguments.
        if (a.size() < 3 || a.substr(0, 2) != "--") {
            error = a.size() > 1 && a[0] == '-' ? "unknown option '" + std::string(a) + "'"
                                                : "unexpected argument '" + std::string(a) + "' (options only)";
            return false;
        }
        std::string_view name = a.substr(2);
        std::string_view value;
        bool has_value = false;
        // Only the first '=' splits, so "--data=a=b" gives the value "a=b". "--data=" counts as
        // having a value, an empty one, and so doesn't consume the next argument.
        if (size_t eq = name.find('='); eq != std::string_view::npos) {
            value = name.substr(eq + 1);
            name = name.substr(0, eq);
            has_value = true;
        }
        const OptionEntry* entry = option_find(name);
        // The script's options are searched only when the host's table has no such name, so the
        // host's entry wins if both have one.
        if (const RecordOption* r = entry ? nullptr : record_option_find(name)) {
            if (!has_value) {
                if (i + 1 >= argc) {
                    error = std::string("--") + r->name + " needs a value: " + r->value;
                    return false;
                }
                // The next argument is taken as the value whatever it looks like, even with
                // leading dashes, and the increment keeps the loop from reading it as an option.
                value = argv[++i];
            }
            // The subtraction is an index only because `r` points into the array that
            // record_options() returns.
            record_given[size_t(r - record_options().data())] = true;
            if (!record_option_set(o.record, *r, value, "--", error)) return false;
            continue;
        }
        if (!entry) {
            error = "unknown option '--" + std::string(name) + "'";
            return false;
        }
        // Tested before any value is looked at, so "--password", "--password=P" and "--password P"
        // all end in this message, and P is never repeated in it.
        if (entry->id == Opt::password) {
            error = "--password: a password is never taken from the command line; set STREET_PASSWORD or "
                    "give --password-file FILE";
            return false;
        }
        if (!entry->value) {
            if (has_value) {
                error = dashed(*entry) + " takes no value";
                return false;
            }
        } else if (!has_value) {
            if (i + 1 >= argc) {
                error = dashed(*entry) + " needs a value: " + entry->value;
                return false;
            }
            value = argv[++i];
        }
        // A repeated option sets the same flag again, and its later value replaces the earlier
        // one.
        given[entry - OPTIONS] = true;
        const std::string v(value);
        // Returns false so that a case can report and leave in one statement.
        auto bad = [&](const char* want) {
            error = dashed(*entry) + " wants " + want + ", not '" + v + "'";
            return false;
        };
        switch (entry->id) {
        // Success at once: "--help --bogus" shows the help, while "--bogus --help" fails on the
        // first argument. The checks after the loop are skipped too.
        case Opt::help: o.help = true; return true;
        case Opt::version: o.version = true; return true;
        case Opt::data:
            if (v.empty()) return bad("a folder");
            o.data_dir = v;
            break;
        case Opt::library:
            if (v.empty()) return bad("a library file");
            o.library = v;
            break;
        case Opt::password_file:
            if (v.empty()) {
                error = "--password-file wants a file";
                return false;
            }
            o.password_file = v;
            break;
        case Opt::fullscreen: o.window.fullscreen = true; break;
        case Opt::no_sound: o.window.sound = false; break;
        case Opt::window:
            if (!parse_pair(v, 'x', 1, HOST_MAX_WINDOW_SIDE, 1, HOST_MAX_WINDOW_SIDE, o.window.window_w,
                            o.window.window_h))
                return bad(("WxH, each side a whole number up to " + std::to_string(HOST_MAX_WINDOW_SIDE)).c_str());
            // Only the range is checked so far. The smallest size depends on the scale, and
            // --scale may still follow.
            window_given = true;
            break;
        case Opt::scale:
            if (v == "fit") o.window.scale = SdlScale::fit;
            else if (v == "integer") o.window.scale = SdlScale::integer;
            else return bad("fit or integer");
            break;
        case Opt::renderer:
            if (v == "auto") o.window.renderer = SdlRenderer::auto_;
            else if (v == "gl") o.window.renderer = SdlRenderer::gl;
            else if (v == "software") o.window.renderer = SdlRenderer::software;
            else return bad("auto, gl or software");
            break;
        case Opt::record:
            // The format itself is dropped; the test only makes sure that the name has one before
            // anything runs.
            if (RecordFormat format; !record_format_of(v, format))
                return bad("a file name ending in .png, .gif or .raw");
            o.record_out = v;
            break;
        case Opt::password: break;  // refused above; listed so that the switch names every option
        }
    }

    // Each Opt passed here needs an entry in OPTIONS. Without one the search gives the array's
    // end, which the callers would use as an entry.
    auto entry_of = [](Opt id) {
        return std::find_if(std::begin(OPTIONS), std::end(OPTIONS), [&](const OptionEntry& x) { return x.id == id; });
    };
    auto was = [&](Opt id) { return given[entry_of(id) - OPTIONS]; };
    // What belongs to one way of running is refused with the other, rather than silently ignored.
    if (o.record_out.empty()) {
        for (size_t k = 0; k < record_given.size(); ++k)
            if (record_given[k]) {
                error = std::string("--") + record_options()[k].name + " needs --record FILE";
                return false;
            }
    } else {
        // Goes by what was typed, not by the value: "--scale fit" is refused here although fit is
        // the default.
        for (Opt id : {Opt::fullscreen, Opt::window, Opt::scale, Opt::renderer, Opt::no_sound})
            if (was(id)) {
                error = dashed(*entry_of(id)) + ": a recording has no window (not with --record)";
                return false;
            }
        if (!record_script_check(o.record, "--", error)) return false;
    }
    // Only the option is refused without a library; a password in the environment raises no error
    // here.
    if (!o.password_file.empty() && o.library.empty()) {
        error = "--password-file needs --library FILE";
        return false;
    }
    // The default size is not checked, only one the user gave, and now against the final scale.
    if (window_given) {
        int min_w = 0, min_h = 0;
        window_min_size(o.window.scale, &min_w, &min_h);
        if (o.window.window_w < min_w || o.window.window_h < min_h) {
            error = "--window " + std::to_string(o.window.window_w) + "x" + std::to_string(o.window.window_h) +
                    ": the window is at least " + std::to_string(min_w) + "x" + std::to_string(min_h) +
                    (o.window.scale == SdlScale::integer ? " with --scale integer" : "");
            return false;
        }
    }
    return true;
}

// Written by hand, unlike the list in host_help: a new entry in OPTIONS does not appear here by
// itself.
std::string host_usage(const std::string& name) {
    return "usage: " + name +
           " [--data DIR] [--library FILE [--password-file FILE]] [--fullscreen] [--window WxH]\n"
           "       [--scale fit|integer] [--renderer auto|gl|software] [--no-sound] | --record FILE [--frames N] ...\n"
           "'" + name + " --help' lists the options.\n";
}

std::string host_help(const std::string& name) {
    std::string text = "usage: " + name + " [OPTIONS]\n\noptions:\n";
    auto line = [&](const char* option, const char* value, const std::string& help) {
        // Help starts at column 26. "  --data DIR" has 12 characters and gets 14 spaces; "
        // --renderer auto|gl|software" has 29, so its help moves to the next line, indented by 26.
        std::string head = std::string("  --") + option + (value ? std::string(" ") + value : "");
        if (head.size() < 26) head.append(26 - head.size(), ' ');
        else head += "\n" + std::string(26, ' ');
        text += head + help + "\n";
    };
    for (const OptionEntry& o : OPTIONS) {
        if (!o.help) continue;
        line(o.name, o.value, o.help);
        // The script's options come right after --record, which they depend on.
        if (o.id == Opt::record)
            for (const RecordOption& r : record_options()) line(r.name, r.value, std::string("with --record: ") + r.help);
    }
    text +=
        "\n"
        "The program's files are read from the data folder; with --library, its pictures and sprites\n"
        "come from the library, and trans.dat stays a file in the data folder. The library's password is\n"
        "never taken from the command line.\n"
        "\n"
        "Window keys: Alt+Enter or F11 toggles full screen; F12 saves a screenshot (two PNG files) in\n"
        "the folder the program was started from.\n"
        "\n"
        "Exit status: the program's own; 2 for a bad option; 1 when it cannot start or the display is\n"
        "lost; 128+N after signal N (SIGINT, SIGTERM, SIGHUP end it through its own shut-down).\n";
    return text;
}
