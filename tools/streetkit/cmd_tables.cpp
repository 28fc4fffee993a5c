// streetkit shadow / trans: the colour tables of a sprite file's palette, as the programs build them.
//
// Both outputs are the bare tables, with no header:
//
//   shadow   offset 0, 256 bytes     entry c: the colour shown for c under a shadow
//   trans    offset 0, 65536 bytes   entry a*256+b: the mix of a (surface) and b (sprite),
//                                    byte for byte what the programs cache as "trans.dat"
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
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
    if (const std::optional<int> done = kit_args_take(name, usage, help, argc, argv,
                                                        {}, {}, args))
        return *done;
    std::string error;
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

constexpr const char* TRANS_USAGE = "IN.spr OUT | --check DIR";
constexpr const char* TRANS_HELP =
    "Builds the translucency table of the sprite file's palette and writes it to OUT:\n"
    "65536 bytes, entry a*256+b the mix of surface colour a and sprite colour b.\n"
    "The file is exactly what the programs build and cache as \"trans.dat\".\n"
    "\n"
    "--check DIR tells whether DIR/trans.dat is the table of DIR/run.spr's palette. The\n"
    "programs use any trans.dat they can open as it is, so one left from another palette\n"
    "gives wrong translucent colours until it is deleted. Status 0 when it matches or is\n"
    "absent (the programs then build it), 1 when it does not match.\n";

int cmd_shadow(int argc, char** argv) {
    return run_table_command("shadow", SHADOW_USAGE, SHADOW_HELP, argc, argv, build_shadow);
}

// trans --check DIR: DIR/trans.dat against the table of DIR/run.spr.
int trans_check(const std::string& dir_given) {
    const char* name = "trans";
    const std::string dir = dir_given.empty() || dir_given.back() == '/' ? dir_given : dir_given + "/";
    const std::string spr = dir + "run.spr", dat = dir + "trans.dat";
    std::string error;
    Palette palette{};
    if (!kit_palette_load(spr, palette, error))
        return kit_fail(name, "%s", error.c_str());
    if (!kit_file_exists(dat)) {
        std::printf("%s: none; the programs build it from %s at their next start\n", dat.c_str(), spr.c_str());
        return 0;
    }
    std::vector<uint8_t> bytes;
    if (!kit_file_read(dat, bytes, error))
        return kit_fail(name, "%s", error.c_str());
    const std::vector<uint8_t> table = build_trans(palette);
    if (table.empty())
        return kit_fail(name, "out of memory");
    if (bytes == table) {
        std::printf("%s: matches %s\n", dat.c_str(), spr.c_str());
        return 0;
    }
    if (bytes.size() != table.size())
        return kit_fail(name, "%s does not match %s: it holds %zu bytes, not %zu; delete it and the programs build it",
                        dat.c_str(), spr.c_str(), bytes.size(), table.size());
    size_t differ = 0;
    for (size_t i = 0; i < table.size(); ++i)
        differ += bytes[i] != table[i];
    return kit_fail(name, "%s does not match %s: %zu of its %zu entries are another palette's; delete it and the "
                    "programs build it",
                    dat.c_str(), spr.c_str(), differ, table.size());
}

int cmd_trans(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view a = argv[i];
        if (a == "--check" || a.substr(0, 8) == "--check=") {
            KitArgs args;
            if (const std::optional<int> done = kit_args_take("trans", TRANS_USAGE, TRANS_HELP, argc, argv,
                                                                {"check"}, {}, args))
                return *done;
            std::string error;
            if (!args.positional.empty())
                return kit_fail("trans", "--check DIR takes no other arguments (usage: streetkit trans %s)",
                                TRANS_USAGE);
            return trans_check(*kit_args_option(args, "check"));
        }
    }
    return run_table_command("trans", TRANS_USAGE, TRANS_HELP, argc, argv, build_trans);
}

const CommandRegistration reg_shadow{"shadow", SHADOW_USAGE, "write the shadow table (256 bytes)", cmd_shadow};
const CommandRegistration reg_trans{"trans", TRANS_USAGE, "write the translucency table (trans.dat)", cmd_trans};

}  // namespace
