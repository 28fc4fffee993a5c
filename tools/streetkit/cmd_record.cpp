// streetkit record: runs a program on the headless machine and saves what the display shows.
//
// .raw output:
//   offset  size   field
//   0       64000  display memory, 320 a row
//   64000   768    DAC entries red, green, blue as the DAC holds them (0..63)
// .png output: an indexed 320x200 picture, the DAC widened by rounding.
// .gif output: frames 1..N, each shown for the steps it advanced at 60 steps a second; frames of
// less than 2/100 s give their time to the next (record_pace.h). --scale and --aspect shape it.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "demo/scene.h"
#include "assets/library.h"
#include "host/host_data.h"
#include "host/host_process.h"
#include "tools/streetkit/commands.h"
#include "tools/streetkit/kit_common.h"
#include "record/record_write.h"

namespace {

// Turns one command line into a recording: the options are read and checked first, then the
// process moves to the data folder, and record_write drives the chosen program and writes the
// output. What the user asked of the run collects in a RecordScript, the picture's form in a
// RecordFormat and a GifShape, and the folders in a HostData. The order matters, because refusals
// over arguments come before the folder change, and output paths can be resolved only after it.
// Signals are heeded just around the recording, and a caught one decides the exit status. A static
// registration object at the end hands the command to streetkit.
constexpr const char* NAME = "record";
// Used twice, by the argument parser and by the registration below, so both show the same option
// list.
constexpr const char* USAGE =
    "PROGRAM [--frames N] [--ticks T] [--keys F1,...] [--hold KEY:A-B,...] [--press KEY:F,...]\n"
    "       [--mouse X,Y] [--data DIR] [--library FILE] --out FILE [--scale N] [--aspect]\n"
    "       [--audio FILE.wav]";

// The limits and the program restrictions told here are plain text; the tests in cmd_record and
// the record option code enforce them. A change to one, such as the 1..8 of --scale, has to be
// made in both.
const char* const DESCRIPTION =
    "Runs PROGRAM (streetmodes, streettimed or streetsync) on the headless machine, in the data folder\n"
    "(the current one, or --data DIR) with its run.spr and street.pak (trans.dat is read, or built and\n"
    "written, as at any start), and saves what the display shows.\n"
    "\n"
    "Time is virtual and the run is the same on every machine. Every pass of the frame loop makes one\n"
    "key-waiting test; in streetmodes and streettimed T timer ticks arrive inside it. Frame k is the\n"
    "k-th composed frame copied to the display; in streetsync every pass shows one. Recording stops\n"
    "after frame N: Esc is typed at its key test.\n"
    "\n"
    "options:\n"
    "  --frames N      the frame to capture, N >= 1 (default 1)\n"
    "  --ticks T       timer ticks per key-waiting test, 1..8 (default 2: every pass after the first\n"
    "                  composes a frame of 2 steps); streetmodes and streettimed only\n"
    "  --keys F1,...   streetmodes only: a space (the next drawing mode) at the key test of frame Fi,\n"
    "                  once per time Fi is listed; each Fi in 1..N\n"
    "  --hold KEY:A-B  streetmodes only: KEY held down while frames A to B-1 are drawn (frame B is the\n"
    "                  first drawn with it up again; B-1 <= N); it types what it types at its press\n"
    "                  (a US layout). Keys: a-z, 0-9, up, down, left, right, space, enter, esc, tab,\n"
    "                  backspace, shift, ctrl, alt, rshift, rctrl, ralt, home, end, pageup, pagedown,\n"
    "                  insert, delete, f1-f12. Several as KEY:A-B,KEY:A-B\n"
    "  --press KEY:F   streetmodes only: KEY down for frame F alone (F <= N); several as KEY:F,KEY:F\n"
    "  --mouse X,Y     streetmodes only: a mouse at screen position X,Y (0..319, 0..199); without it\n"
    "                  there is no mouse driver and the showcase reaches to (160,100)\n"
    "  --data DIR      the folder of run.spr, street.pak and trans.dat (default: the current one)\n"
    "  --library FILE  read RUN.SPR and STREET.PAK as entries of this data library (trans.dat stays\n"
    "                  a file in the data folder); its password comes from --password-file FILE (the\n"
    "                  file's first line), else STREETKIT_PASSWORD or STREET_PASSWORD, never from the\n"
    "                  command line\n"
    "  --out FILE      where to save frame N; the extension chooses the format:\n"
    "                  .raw  64000 display bytes, then the 768 DAC bytes (0..63)\n"
    "                  .png  an indexed 320x200 picture, DAC widened by rounding (c*255+31)/63\n"
    "                  .gif  every frame 1..N, each shown for the steps it advanced at 60 a second;\n"
    "                        a frame of less than 2/100 s (many viewers slow those down) gives\n"
    "                        its time to the next, so the whole lasts as long as the steps\n"
    "  --scale N       .gif only: every pixel N x N (nearest), N 1..8 (default 1)\n"
    "  --aspect        .gif only: the 4:3 shape the window shows, rows 6/5 as high\n"
    "                  (320 x 240 at scale 1, 1600 x 1200 at scale 5)\n"
    "  --audio FILE.wav  also save the machine's sound of the whole run: 16-bit mono PCM at 44100 Hz,\n"
    "                  the same bytes on every run (the three programs are silent)\n"
    "\n"
    "Exit status 0 on success; 1 with a message when the arguments are wrong or the program cannot\n"
    "start (missing or damaged assets: the program's own message comes first).";

// The library's password, when no --password-file is given: streetkit's own variable, else the
// programs' one.
constexpr const char* PASSWORD_VARIABLE = "STREETKIT_PASSWORD";
constexpr const char* HOST_PASSWORD_VARIABLE = "STREET_PASSWORD";

// Returns 0 when the recording was written, 128 plus the signal number when a signal was caught,
// and otherwise what kit_fail or the argument parser gives. Each refusal returns at once, so the
// first problem found is the one reported.
int cmd_record(int argc, char** argv) {
    KitArgs args;
    std::vector<std::string_view> valued{"out", "scale", "data", "library", "password-file"};
    // The recording options come from the shared table, so an entry added there is accepted here
    // as an option with a value. The views point at the table's own names and copy nothing.
    for (const RecordOption& option : record_options()) valued.push_back(option.name);
    // A filled result means the command is already settled, and its value is the exit status. This
    // comes before the program name is asked for, so such a call needs no program.
    if (const std::optional<int> done = kit_args_take(NAME, USAGE, DESCRIPTION, argc, argv,
                                                        valued, {"aspect"}, args, true))
        return *done;
    std::string error;

    if (args.positional.size() != 1)
        return kit_fail(NAME, "expected one program: streetmodes, streettimed or streetsync (see --help)");
    const std::string& program = args.positional[0];
    // Stays null only on the path that returns for an unknown name, so record_write always gets a
    // real entry point.
    void (*entry)() = nullptr;
    if (program == "streetmodes") {
        entry = streetmodes;
    } else if (program == "streettimed") {
        entry = streettimed;
    } else if (program == "streetsync") {
        entry = streetsync;
    } else {
        return kit_fail(NAME, "unknown program '%s': streetmodes, streettimed or streetsync", program.c_str());
    }

    RecordScript script;
    // Options are taken in the table's order, not the command line's, so with several bad ones the
    // table decides which is reported.
    for (const RecordOption& option : record_options()) {
        const std::string* v = kit_args_option(args, option.name);
        // An option not given leaves the script's default alone and skips the program tests:
        // streetsync without --ticks passes, while streetsync with --ticks 2 is refused even
        // though 2 is the default.
        if (!v) continue;
        // What a program cannot take: streetsync has no timer, and only streetmodes reads keys and a mouse.
        const std::string_view name = option.name;
        if (name == "ticks" && program == "streetsync") return kit_fail(NAME, "--ticks: %s has no timer", program.c_str());
        if ((name == "keys" || name == "hold" || name == "press") && program != "streetmodes")
            return kit_fail(NAME, "--%s: only streetmodes reads keys", option.name);
        if (name == "mouse" && program != "streetmodes") return kit_fail(NAME, "--mouse: only streetmodes has a mouse");
        if (!record_option_set(script, option, *v, "--", error)) return kit_fail(NAME, "%s", error.c_str());
    }
    // Waits until the loop has filled the whole script, because some limits tie options together:
    // --keys F5 is good with --frames 10 but not with --frames 3, and neither value alone can
    // tell.
    if (!record_script_check(script, "--", error)) return kit_fail(NAME, "%s", error.c_str());
    const std::string* out = kit_args_option(args, "out");
    if (!out || out->empty()) return kit_fail(NAME, "--out FILE is missing (see --help)");
    // Left without a value here; it is read only after record_format_of has accepted the name.
    RecordFormat format;
    if (!record_format_of(*out, format))
        return kit_fail(NAME, "--out %s: the name must end in .raw, .png or .gif", out->c_str());
    GifShape shape;
    shape.aspect = kit_args_flag(args, "aspect");
    // Without --scale, the default held by GifShape stands. Both 0 and 9 fall outside 1..8 and are
    // refused, not clamped.
    if (const std::string* v = kit_args_option(args, "scale"))
        if (!record_parse_int(*v, 1, 8, shape.scale))
            return kit_fail(NAME, "--scale wants a number from 1 to 8, not '%s'", v->c_str());
    // Tests whether --scale was given, not its value, so --scale 1 with a .png is refused too,
    // though it would change nothing.
    if (format != RecordFormat::gif && (shape.aspect || kit_args_option(args, "scale")))
        return kit_fail(NAME, "--scale and --aspect shape a .gif only; --out %s is not one", out->c_str());

    // Paths are the start folder's; the program then runs in the data folder.
    HostData data;
    const std::string library = kit_args_option(args, "library") ? *kit_args_option(args, "library") : "";
    const std::string password_file =
        kit_args_option(args, "password-file") ? *kit_args_option(args, "password-file") : "";
    const std::string data_dir = kit_args_option(args, "data") ? *kit_args_option(args, "data") : "";
    // An absent option and an empty value both end up as an empty string above, so the option is
    // looked up again to tell them apart: no --data means the current folder, an empty --data is
    // an error.
    if (kit_args_option(args, "data") && data_dir.empty()) return kit_fail(NAME, "--data wants a folder");
    if (kit_args_option(args, "library") && library.empty()) return kit_fail(NAME, "--library wants a file");
    if (!password_file.empty() && library.empty()) return kit_fail(NAME, "--password-file needs --library FILE");
    // Picks the name of the variable, not its value. The choice rests on whether the first one
    // exists, so when both are set STREETKIT_PASSWORD wins.
    const char* variable = std::getenv(PASSWORD_VARIABLE) ? PASSWORD_VARIABLE : HOST_PASSWORD_VARIABLE;
    // Past this call relative paths no longer start from the user's folder; data.start_folder
    // keeps that one for the output names below.
    if (!host_data_enter(data_dir, library, password_file, variable, data, error))
        return kit_fail(NAME, "%s", error.c_str());
    RecordWriteOptions options;
    options.shape = shape;
    // Supplies the steps each frame advanced, from which .gif durations follow. At 60 steps a
    // second, a frame of 2 steps lasts about 3.3/100 s and is shown, while one of 1 step lasts
    // about 1.7/100 s and passes its time on.
    options.frame_steps = scene_steps;
    // A signal ends the program through its own shut-down, and the status tells the caller of the kill.
    options.interrupt = [] { return host_signal_caught() != 0; };
    host_signals_install();
    // Resolved only when set, since an empty name means no sound file was asked for, and joining
    // it to the folder would make it look like one.
    if (!script.audio.empty()) script.audio = host_path_from(data.start_folder, script.audio);
    // Paired with the call that passes false after record_write; no return may be put between the
    // two, or signals would stay heeded.
    host_signals_heeded(true);
    const RecordWriteResult result =
        record_write(entry, script, program, host_path_from(data.start_folder, *out), options);
    host_signals_heeded(false);
    // Comes before the status tests so that the library is released on success, failure and signal
    // alike, and after the run because the program reads its assets from it.
    if (!library.empty()) lib_release();
    // Tested before the result, so an interrupted run reports the signal and not a write error. An
    // interrupt from the keyboard, signal 2, gives 130, the status shells use for it.
    if (const int signal = host_signal_caught()) return 128 + signal;
    if (!result.ok) return kit_fail(NAME, "%s", result.error.c_str());
    return 0;
}

// Built during static initialisation, before main runs. Nothing else here refers to cmd_record, so
// this object is what makes the command reachable.
const CommandRegistration registration{NAME, USAGE, "run a program headless and save its display", cmd_record};

}  // namespace
