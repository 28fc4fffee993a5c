// The subcommands of streetkit. Each source file registers its own:
//
//   static const CommandRegistration reg{"assets", "DIR", "write run.spr and street.pak", cmd_assets};
//
// A command takes the arguments after its own name (argv[0] is the subcommand's name),
// prints its own --help, and returns the exit status (0, or 1 with a message on stderr).
#pragma once

using CommandFunction = int (*)(int argc, char** argv);

struct CommandRegistration {
    CommandRegistration(const char* name, const char* usage, const char* summary, CommandFunction run);
};
