// streetkit: the asset, table and recording tools, one subcommand each.
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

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
    for (const auto& [name, c] : command_table())
        std::fprintf(out, "  %-8s %-40s %s\n", name.c_str(), c.usage, c.summary);
    std::fprintf(out, "\n'streetkit COMMAND --help' describes one command.\n");
}

}  // namespace

CommandRegistration::CommandRegistration(const char* name, const char* usage, const char* summary,
                                         CommandFunction run) {
    command_table()[name] = Command{usage, summary, run};
}

int main(int argc, char** argv) {
    if (argc < 2) {
        usage(stderr);
        return 1;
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
