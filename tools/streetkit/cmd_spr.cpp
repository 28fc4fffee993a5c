// streetkit spr info: what a sprite file holds.
//
// The sprite file, as far as this command reads it itself (numbers little-endian):
//   offset  size  field
//   0       2     version, unsigned (the first slot record is sprite 1 up to version 3, else 0)
//   2       13    " Sprite File "
//   15      768   palette
//   783     2     H, the highest sprite number, signed
//   785     ...   slot records, read by the system's loader
#include <unistd.h>

#include <cstdio>
#include <optional>
#include <string>

#include "tools/streetkit/commands.h"
#include "tools/streetkit/kit_common.h"

namespace {

constexpr const char* SPR_USAGE = "info IN.spr";
constexpr const char* SPR_HELP =
    "info: prints the version of a sprite file, H (its highest sprite number) and the number\n"
    "and size of each sprite present, one a line:\n"
    "  run.spr: version 4, H 59, 60 sprites\n"
    "  sprite 0: 24 x 40\n";

int spr_info(const std::string& path) {
    const char* name = "spr info";
    std::string error;
    Palette palette{};
    KitSprites sprites;
    Input in;
    if (!input_open(in, path, error) || !kit_sprites_load(in, palette, sprites, error))
        return kit_fail(name, "%s", error.c_str());
    // The loader has accepted the file, so its 785-byte head is there: that much is read, however
    // large the file.
    uint8_t bytes[785];
    if (pread(in.fd, bytes, sizeof bytes, 0) != ssize_t(sizeof bytes))
        return kit_fail(name, "%s is damaged: it ends inside its head", path.c_str());
    unsigned version = bytes[0] | bytes[1] << 8;
    int highest = static_cast<int16_t>(bytes[783] | bytes[784] << 8);

    int present = 0;
    for (const Block* b : sprites.slots)
        present += b != nullptr;
    std::printf("%s: version %u, H %d, %d sprite%s\n", path.c_str(), version, highest, present,
                present == 1 ? "" : "s");
    for (size_t i = 0; i < sprites.slots.size(); ++i)
        if (const Block* b = sprites.slots[i])
            std::printf("sprite %zu: %u x %u\n", i, block_width(b), block_height(b));
    return 0;
}

int cmd_spr(int argc, char** argv) {
    KitArgs args;
    if (const std::optional<int> done = kit_args_take("spr", SPR_USAGE, SPR_HELP, argc, argv,
                                                        {}, {}, args))
        return *done;
    std::string error;
    if (args.positional.empty() || args.positional[0] != "info")
        return kit_fail("spr", "expected 'info' (usage: streetkit spr %s)", SPR_USAGE);
    if (args.positional.size() != 2)
        return kit_fail("spr info", "expected one sprite file (usage: streetkit spr %s)", SPR_USAGE);
    return spr_info(args.positional[1]);
}

const CommandRegistration reg_spr{"spr", SPR_USAGE, "describe a sprite file", cmd_spr};

}  // namespace
