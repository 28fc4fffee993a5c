// The one entry point: the host's options, then the window or a headless recording.
#include "host/street_run.h"

#include <cstdio>
#include <string>

#include "assets/library.h"
#include "host/host_data.h"
#include "host/host_options.h"
#include "host/host_process.h"
#include "machine/sdl/sdl_frontend.h"
#include "record/record_write.h"

#ifndef STREET_VERSION
// Parses the options, enters the data folder, runs the entry routine as a recording or in a
// window, and reduces the outcome to one exit status. Bad options, help and version return before
// the terminal, the signals or the current folder are touched. Output paths are resolved against
// the start folder, because the current folder may be the data folder by then.
#define STREET_VERSION "0"
#endif

namespace {

constexpr const char* PASSWORD_VARIABLE = "STREET_PASSWORD";

int record(const std::string& program, void (*entry)(), const RecordScript& script, const std::string& out) {
    RecordWriteOptions options;
    // Lets record_write ask whether a signal has come, so that a recording can end early.
    options.interrupt = [] { return host_signal_caught() != 0; };
    const RecordWriteResult result = record_write(entry, script, program, out, options);
    if (result.ok) return 0;
    if (host_signal_caught()) return 0;  // the caller gives the signal's status
    // A program that ended with a status of its own has said why.
    if (result.status != 0) return result.status;
    // Completes a line the program left open, so that the message starts on its own.
    host_terminal_line_end();
    std::fprintf(stderr, "%s: %s\n", program.c_str(), result.error.c_str());
    return 1;
}

}  // namespace

// A native build has no page to sample the counter, so the probe is dropped.
void street_run_probe_set(double (*)()) {}

int street_run(int argc, char** argv, const char* name, void (*entry)()) {
    const std::string program = name && *name ? name : "street";
    HostOptions options;
    std::string error;
    if (!host_options_parse(argc, argv, options, error)) {
        std::fprintf(stderr, "%s: %s\n%s", program.c_str(), error.c_str(), host_usage(program).c_str());
        return 2;
    }
    if (options.help) {
        std::fputs(host_help(program).c_str(), stdout);
        return 0;
    }
    if (options.version) {
        std::printf("%s (street) %s\n", program.c_str(), STREET_VERSION);
        return 0;
    }

    host_terminal_begin();
    host_signals_install();
    HostData data;
    if (!host_data_enter(options.data_dir, options.library, options.password_file, PASSWORD_VARIABLE, data,
                         error)) {
        std::fprintf(stderr, "%s: %s\n", program.c_str(), error.c_str());
        return 1;
    }

    int status = 0;
    // Until this call a signal ends the process at once; from here the first is only noted, as
    // both branches pass on a way to ask for it.
    host_signals_heeded(true);
    if (!options.record_out.empty()) {
        RecordScript script = options.record;
        // An empty name means no sound file and must stay empty.
        if (!script.audio.empty()) script.audio = host_path_from(data.start_folder, script.audio);
        status = record(program, entry, script, host_path_from(data.start_folder, options.record_out));
    } else {
        SdlOptions window = options.window;
        window.shot_folder = data.start_folder;
        window.interrupt = host_signal_caught;
        window.message_begin = host_terminal_line_end;
        status = sdl_frontend_main(program.c_str(), entry, window);
    }
    host_signals_heeded(false);
    // A signal outranks the run's own status: SIGINT, number 2, gives 130 even after a clean end.
    if (const int signal = host_signal_caught()) status = 128 + signal;
    if (!options.library.empty()) lib_release();
    host_terminal_line_end();
    return status;
}
