// streetkit assets: writes the demo's own generated run.spr and street.pak.
#include <string>

#include "tools/streetkit/assets_gen.h"
#include "tools/streetkit/commands.h"
#include "tools/streetkit/kit_common.h"

namespace {

constexpr const char* USAGE = "DIR";
constexpr const char* HELP =
    "Generates the demo's assets and writes them into DIR (created when missing):\n"
    "  run.spr     the palette, 30 runner frames (sprites 0..29, 56x112) and their\n"
    "              shadows (sprites 30..59, 56x14, drawn from screen row 158 down)\n"
    "  street.pak  the 320x200 street: a still evening sky (rows 0..51), a skyline\n"
    "              that wraps from column 319 to column 0 (rows 52..119) and a ground\n"
    "              plane whose rows are drawn for their own scroll speeds (120..199)\n"
    "The files are made by code alone and are the same, byte for byte, on every run\n"
    "and machine. A trans.dat in DIR is removed unless the run.spr being replaced had\n"
    "the same palette, since the programs would otherwise keep its old colours.\n";

int cmd_assets(int argc, char** argv) {
    KitArgs args;
    std::string error;
    if (!kit_args_parse(argc, argv, {}, args, error)) return kit_fail("assets", "%s", error.c_str());
    if (args.help) return kit_help("assets", USAGE, HELP);
    if (args.positional.size() != 1)
        return kit_fail("assets", "expected 1 argument (usage: streetkit assets %s)", USAGE);
    if (!assets_write(args.positional[0], error)) return kit_fail("assets", "%s", error.c_str());
    return 0;
}

const CommandRegistration reg{"assets", USAGE, "write the generated run.spr and street.pak", cmd_assets};

}  // namespace
