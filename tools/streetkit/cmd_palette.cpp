// streetkit palette: a palette for a set of pictures, written as a sprite file that holds only the
// palette (no sprites), for png2pak and png2spr --palette.
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "assets/sprite_file.h"
#include "image/colour_map.h"
#include "image/colour_palette.h"
#include "image/png_io.h"
#include "record/record_script.h"
#include "tools/streetkit/commands.h"
#include "tools/streetkit/kit_common.h"

namespace {

constexpr const char* NAME = "palette";
constexpr const char* USAGE = "OUT.spr PNG... [--colours N]";
constexpr const char* HELP =
    "Makes a palette of at most N colours (2 to 256, default 256) for the PNGs together and\n"
    "writes it as a sprite file that holds only the palette, ready for --palette of png2pak and\n"
    "png2spr. Colour 0 is black (transparent in sprites) and colour 15 white (the programs'\n"
    "progress text); the others follow darkest first, entries left over are black. The PNGs\n"
    "may be of any colour type; pixels of alpha below one half do not count. The quantiser is\n"
    "libimagequant, at 6 bits a component as the display shows them. A line tells how near the\n"
    "pictures come to the palette: how many colours are exact and the error of the others.\n"
    "Example: streetkit palette mine.spr street.png frames/*.png --colours 240\n";

PngPalette shown_of(const Palette& palette) { return png_palette_from_dac(palette.bytes); }

int cmd_palette(int argc, char** argv) {
    KitArgs args;
    if (const std::optional<int> done = kit_args_take(NAME, USAGE, HELP, argc, argv,
                                                        {"colours"}, {}, args))
        return *done;
    std::string error;
    if (args.positional.size() < 2)
        return kit_fail(NAME, "expected an output and at least one PNG (usage: streetkit %s %s)", NAME, USAGE);
    int32_t colours = COLOUR_PALETTE_MAX;
    if (const std::string* v = kit_args_option(args, "colours")) {
        // The one number rule of every option: digits only, no sign or space.
        int n = 0;
        if (!record_parse_int(*v, COLOUR_PALETTE_MIN, COLOUR_PALETTE_MAX, n))
            return kit_fail(NAME, "--colours takes a number from %d to %d, not '%s'", COLOUR_PALETTE_MIN,
                            COLOUR_PALETTE_MAX, v->c_str());
        colours = int32_t(n);
    }
    const std::string& out_path = args.positional[0];

    // One picture at a time, one row at a time: what is held is a row and the colour counts (one entry a
    // distinct colour), however large or many the pictures.
    ColourCounts counts;
    for (size_t i = 1; i < args.positional.size(); ++i) {
        // Read once, a pipe too; the messages name the path as given.
        Input in;
        if (!input_open(in, args.positional[i], error))
            return kit_fail(NAME, "%s", error.c_str());
        if (!png_read_rgba_rows(in.name.c_str(), {}, [&](std::span<const uint8_t> row) { colour_counts_add(counts, row); },
                                error))
            return kit_fail(NAME, "%s", input_said(in, error).c_str());
    }
    Palette palette{};
    int32_t made = 0;
    if (!colour_palette_make(counts, colours, palette, made, error))
        return kit_fail(NAME, "%s", error.c_str());

    // How the pictures come out in it, as png2spr --palette would map them; a colour counts once.
    const ColourMapReport total = colour_map_report_of(counts, shown_of(palette), true);

    Block* none[1] = {nullptr};
    Output out;
    if (!output_begin(out, out_path, OutputOpen::by_name, error))
        return kit_fail(NAME, "%s", error.c_str());
    if (sprites_save(palette, output_name(out).c_str(), SpriteSet(none), 0, 0) != 0)
        return kit_fail(NAME, "cannot write %s", out_path.c_str());
    Palette check{};
    if (kit_output_can_read_back(out) &&
        (!kit_palette_load(output_name(out), check, error) || std::memcmp(check.bytes, palette.bytes, 768) != 0))
        return kit_fail(NAME, "cannot write %s: the written file does not read back", out_path.c_str());
    if (!output_commit(out, error))
        return kit_fail(NAME, "%s", error.c_str());
    std::printf("%s: %d colours; the pictures in it: %s\n", out_path.c_str(), made,
                colour_map_report_text(total).c_str());
    return 0;
}

const CommandRegistration reg{NAME, USAGE, "make a palette for pictures (a sprite file of no sprites)",
                              cmd_palette};

}  // namespace
