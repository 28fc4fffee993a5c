// streetkit assets: writes the demo's own generated run.spr and street.pak.
#include <optional>
#include <string>

#include "demo/art/assets_gen.h"
#include "demo/art/assets_preview.h"
#include "record/record_script.h"
#include "tools/streetkit/commands.h"
#include "tools/streetkit/kit_common.h"

namespace {

// Generates the demo's sprite and picture files into one directory and, on request, renders PNGs
// to look at. The options are parsed and range-checked before the first write call, so a refused
// number costs no output. The writes then run in a fixed order, assets, sheet, preview, and the
// first failure ends the command with its message; what earlier steps wrote is not undone here.
constexpr const char* USAGE = "DIR [--sheet PNG] [--preview PNG] [--steps N] [--frames K] [--scale S]";
constexpr const char* HELP =
    "Generates the demo's assets and writes them into DIR (created when missing):\n"
    "  run.spr     the palette, 30 runner frames (sprites 0..29, 64x112) and their\n"
    "              shadows (sprites 30..59, 64x12, drawn from screen row 158 down)\n"
    "  street.pak  the 320x200 street: a still evening sky (rows 0..51), a skyline\n"
    "              that wraps from column 319 to column 0 (rows 52..119) and a ground\n"
    "              plane whose rows are drawn for their own scroll speeds (120..199)\n"
    "The files are made by code alone and are the same, byte for byte, on every run\n"
    "and machine. A trans.dat in DIR is removed unless the run.spr being replaced had\n"
    "the same palette, since the programs would otherwise keep its old colours.\n"
    "\n"
    "Pictures to look at, written where given:\n"
    "  --sheet PNG    the 30 runner frames over their shadows, on grey (scale 2)\n"
    "  --preview PNG  the screen as streetsync composes it after N steps (--steps,\n"
    "                 default 10); with --frames K, K screens N steps apart, stacked\n"
    "  --scale S      magnification of both pictures, 1..8\n";

int cmd_assets(int argc, char** argv) {
    KitArgs args;
    if (const std::optional<int> done = kit_args_take("assets", USAGE, HELP, argc, argv,
                                                        {"sheet", "preview", "steps", "frames", "scale"}, {}, args))
        return *done;
    std::string error;
    if (args.positional.size() != 1)
        return kit_fail("assets", "expected 1 argument (usage: streetkit assets %s)", USAGE);
    // Stores the fallback before looking the option up, so an absent option counts as success:
    // without --steps, steps becomes 10. False means that a given value was refused, and out then
    // still holds the fallback.
    auto number = [&args](const char* name, int32_t fallback, int32_t lo, int32_t hi, int32_t& out) {
        out = fallback;
        const std::string* v = kit_args_option(args, name);
        if (!v) return true;
        // The one number rule of every option: digits only, no sign or space.
        int n = 0;
        if (!record_parse_int(*v, lo, hi, n)) return false;
        out = int32_t(n);
        return true;
    };
    // All three are checked even when no picture is asked for, so --scale 9 alone stops the
    // command before the assets are written.
    int32_t steps = 0, frames = 0, scale = 0;
    if (!number("steps", 10, 1, 100000, steps)) return kit_fail("assets", "--steps takes a number 1..100000");
    if (!number("frames", 1, 1, 64, frames)) return kit_fail("assets", "--frames takes a number 1..64");
    if (!number("scale", 2, 1, 8, scale)) return kit_fail("assets", "--scale takes a number 1..8");

    // The message is passed as an argument to "%s", not as the format, because a percent sign in
    // it would otherwise be read as a conversion.
    if (!assets_write(args.positional[0], error)) return kit_fail("assets", "%s", error.c_str());
    if (const std::string* sheet = kit_args_option(args, "sheet"))
        if (!assets_sheet_write(*sheet, scale, error)) return kit_fail("assets", "%s", error.c_str());
    // Steps and frames matter to this picture only; without --preview they are checked and then
    // unused.
    if (const std::string* preview = kit_args_option(args, "preview"))
        if (!assets_preview_write(*preview, steps, frames, scale, error)) return kit_fail("assets", "%s", error.c_str());
    return 0;
}

// The unnamed namespace keeps this name local to the file, so the reg in cmd_palette.cpp does not
// clash with it.
const CommandRegistration reg{"assets", USAGE, "write the generated run.spr and street.pak", cmd_assets};

}  // namespace
