// The host's command line: what a program's front end takes before the program starts. The entry
// routine itself reads nothing of it.
#pragma once
#include <string>
#include <vector>

#include "machine/sdl/sdl_frontend.h"
#include "record/record_script.h"

struct HostOptions {
    bool help = false;
    bool version = false;
    std::string data_dir;            // empty: the current folder
    std::string library;             // empty: plain files
    std::string password_file;       // empty: STREET_PASSWORD, if set
    SdlOptions window;
    std::string record_out;          // --record FILE; empty: no recording, the program runs in a window
    RecordScript record;             // with --record: the script, as `streetkit record` takes it
};

// Largest window side taken from --window.
constexpr int HOST_MAX_WINDOW_SIDE = 16384;

// Reads argv[1..argc-1] into `options`. false on a bad option or value, with one line in `error` that
// names the option (never the value of --password-file's file, nor any password) and no line end.
[[nodiscard]] bool host_options_parse(int argc, char** argv, HostOptions& options, std::string& error);

// "usage: NAME [OPTIONS]" and a pointer to --help, two lines with their line ends.
std::string host_usage(const std::string& name);
// The --help text: the usage, then one line per option.
std::string host_help(const std::string& name);
