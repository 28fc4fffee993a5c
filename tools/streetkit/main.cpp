// streetkit: the asset, table and recording tools, one subcommand each.
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "host/host_process.h"
#include "tools/streetkit/commands.h"

namespace {

struct Command {
    const char* usage;
    const char* summary;
    CommandFunction run;
};

std::map<std::string, Command>& command_table() {
    static std::map<std::string, Command> table;  // filled before main by the registrations
    return table;
}

void usage(FILE* out) {
    std::fprintf(out, "usage: streetkit COMMAND [ARGS...]\n\ncommands:\n");
    // The summaries line up after the longest "name usage" that fits; longer ones get a line of their own.
    constexpr size_t widest = 48;
    size_t column = 0;
    for (const auto& [name, c] : command_table()) {
        size_t n = name.size() + 1 + std::strlen(c.usage);
        if (n <= widest && n > column)
            column = n;
    }
    for (const auto& [name, c] : command_table()) {
        std::string head = name + " " + c.usage;
        if (head.size() <= column)
            std::fprintf(out, "  %-*s  %s\n", static_cast<int>(column), head.c_str(), c.summary);
        else
            std::fprintf(out, "  %s\n  %-*s  %s\n", head.c_str(), static_cast<int>(column), "", c.summary);
    }
    std::fprintf(out, "\n'streetkit COMMAND --help' describes one command.\n");
}

}  // namespace

CommandRegistration::CommandRegistration(const char* name, const char* usage, const char* summary,
                                         CommandFunction run) {
    command_table()[name] = Command{usage, summary, run};
}

int main(int argc, char** argv) {
    // SIGINT, SIGTERM and SIGHUP remove the temporaries of unfinished outputs, then end with 128 + the
    // signal, as the shell reports a kill.
    host_signals_exit_on_signal();
    if (argc < 2) {
        usage(stderr);
        return 1;
    }
    if (!std::strcmp(argv[1], "help") && argc >= 3) {  // "streetkit help png2pak"
        static char help_option[] = "--help";
        char* help_argv[] = {argv[2], help_option, nullptr};
        if (auto it = command_table().find(argv[2]); it != command_table().end())
            return it->second.run(2, help_argv);
    }
    if (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h") || !std::strcmp(argv[1], "help")) {
        usage(stdout);
        return 0;
    }
    auto it = command_table().find(argv[1]);
    if (it == command_table().end()) {
        std::fprintf(stderr, "streetkit: unknown command '%s'\n\n", argv[1]);
        usage(stderr);
        return 1;
    }
    return it->second.run(argc - 1, argv + 1);
}
