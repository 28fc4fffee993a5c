// streetkit shadow / trans: the colour tables of a sprite file's palette, as the programs build them.
//
// Both outputs are the bare tables, with no header:
//
//   shadow   offset 0, 256 bytes     entry c: the colour shown for c under a shadow
//   trans    offset 0, 65536 bytes   entry a*256+b: the mix of a (surface) and b (sprite),
//                                    byte for byte what the programs cache as "trans.dat"
#include <memory>
#include <string>
#include <vector>

#include "gfx/block.h"
#include "tables/tables.h"
#include "tools/streetkit/commands.h"
#include "tools/streetkit/kit_common.h"

namespace {

// The tables commands share their arguments: IN.spr OUT.
int run_table_command(const char* name, const char* usage, const char* help, int argc, char** argv,
                      std::vector<uint8_t> (*build)(const Palette&)) {
    KitArgs args;
    std::string error;
    if (!kit_args_parse(argc, argv, {}, args, error))
        return kit_fail(name, "%s", error.c_str());
    if (args.help)
        return kit_help(name, usage, help);
    if (args.positional.size() != 2)
        return kit_fail(name, "expected 2 arguments (usage: streetkit %s %s)", name, usage);
    Palette palette{};
    if (!kit_palette_load(args.positional[0], palette, error))
        return kit_fail(name, "%s", error.c_str());
    std::vector<uint8_t> table = build(palette);
    if (table.empty())
        return kit_fail(name, "out of memory");
    if (!output_write(args.positional[1], table, error))
        return kit_fail(name, "%s", error.c_str());
    return 0;
}

std::vector<uint8_t> build_shadow(const Palette& palette) {
    std::vector<uint8_t> table(256);
    shadow_table_build(palette, table.data());
    return table;
}

std::vector<uint8_t> build_trans(const Palette& palette) {
    std::vector<uint8_t> table(TRANSLUCENCY_TABLE_SIZE);
    // The build prints its progress on the drawing surface: give it a scratch block, so that
    // nothing here touches a display.
    std::unique_ptr<Block, void (*)(Block*)> scratch(block_new(320, 200), block_free);
    if (!scratch)
        return {};
    screen_set(scratch.get());
    translucency_table_build(palette, table.data());
    screen_set_display();  // the scratch block is released below; it must not stay the surface
    return table;
}

constexpr const char* SHADOW_USAGE = "IN.spr OUT";
constexpr const char* SHADOW_HELP =
    "Builds the shadow table of the sprite file's palette and writes it to OUT:\n"
    "256 bytes, entry c being the colour drawn for c under a shadow.\n";

constexpr const char* TRANS_USAGE = "IN.spr OUT";
constexpr const char* TRANS_HELP =
    "Builds the translucency table of the sprite file's palette and writes it to OUT:\n"
    "65536 bytes, entry a*256+b the mix of surface colour a and sprite colour b.\n"
    "The file is exactly what the programs build and cache as \"trans.dat\".\n";

int cmd_shadow(int argc, char** argv) {
    return run_table_command("shadow", SHADOW_USAGE, SHADOW_HELP, argc, argv, build_shadow);
}

int cmd_trans(int argc, char** argv) {
    return run_table_command("trans", TRANS_USAGE, TRANS_HELP, argc, argv, build_trans);
}

const CommandRegistration reg_shadow{"shadow", SHADOW_USAGE, "write the shadow table (256 bytes)", cmd_shadow};
const CommandRegistration reg_trans{"trans", TRANS_USAGE, "write the translucency table (trans.dat)", cmd_trans};

}  // namespace
