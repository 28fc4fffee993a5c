// Writing the generated assets with the system's own savers.
//
// The sprite file's head, which is all we read of an existing run.spr (to see whether its palette,
// and so a trans.dat built from it, is still ours):
//
//   offset  size  field
//   0       2     version, little-endian
//   2       13    " Sprite File " (letters in either case)
//   15      768   palette, 256 x (red, green, blue), 6-bit values
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>
#include <vector>

#include "assets/pak_file.h"
#include "assets/sprite_file.h"
#include "files/input.h"
#include "files/output.h"
#include "gfx/block.h"
#include "demo/art/assets_gen.h"

namespace {

// The palette of an existing sprite file; false when there is none or it is not a sprite file (a FIFO
// or device is not waited for).
bool palette_of(const std::string& path, Palette& palette) {
    std::unique_ptr<FILE, int (*)(FILE*)> f(input_open_regular(path.c_str()), std::fclose);
    if (!f) return false;
    uint8_t head[15];
    if (std::fread(head, 1, sizeof head, f.get()) != sizeof head) return false;
    static const char signature[] = " sprite file ";
    for (size_t i = 0; i < 13; ++i)
        if (std::tolower(head[2 + i]) != signature[i]) return false;
    return std::fread(palette.bytes, 1, sizeof palette.bytes, f.get()) == sizeof palette.bytes;
}

}  // namespace

bool assets_write(const std::string& dir, std::string& error) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec || !fs::is_directory(dir, ec)) {
        error = "cannot create directory '" + dir + "'" + (ec ? ": " + ec.message() : "");
        return false;
    }
    const fs::path base(dir);
    const std::string spr = (base / "run.spr").string(), pak = (base / "street.pak").string();
    const std::string trans = (base / "trans.dat").string();

    const Palette palette = assets_palette_make();
    // A trans.dat is kept only when it sits beside a run.spr of this very palette; one whose palette
    // is unknown (no run.spr, or not a sprite file) cannot be shown to match and goes too.
    Palette old{};
    const bool keep_trans = palette_of(spr, old) && std::memcmp(old.bytes, palette.bytes, sizeof old.bytes) == 0;

    std::vector<ArtBlock> owned;
    std::vector<Block*> slots(size_t(RUNNER_SHADOW_FIRST + RUNNER_FRAMES), nullptr);
    for (int32_t f = 0; f < RUNNER_FRAMES; ++f) {
        for (const auto& [slot, pic] : {std::pair{f, assets_runner_make(f)}, std::pair{RUNNER_SHADOW_FIRST + f, assets_shadow_make(f)}}) {
            owned.push_back(art_block_from(pic));
            if (!owned.back()) {
                error = "out of memory";
                return false;
            }
            slots[size_t(slot)] = owned.back().get();
        }
    }
    ArtBlock street = art_block_from(assets_street_make());
    if (!street) {
        error = "out of memory";
        return false;
    }

    // Both files are written under temporary names and renamed together once complete, so a failure
    // leaves the directory as it was.
    Output spr_out, pak_out;
    if (!output_begin(spr_out, spr, OutputOpen::by_name, error) || !output_begin(pak_out, pak, OutputOpen::by_name, error))
        return false;
    if (sprites_save(palette, output_name(spr_out).c_str(), SpriteSet(slots), 0, int16_t(slots.size() - 1)) != 0) {
        error = "cannot write " + spr;
        return false;
    }
    if (pak_save(output_name(pak_out).c_str(), street.get()) != 0) {
        error = "cannot write " + pak;
        return false;
    }
    // The savers report a failed open or write; the files are also read back whole before they
    // replace anything.
    if (!spr_out.direct) {
        uintmax_t expected = 2 + 13 + 768 + 2;
        for (Block* b : slots) expected += 2 + 4 + uintmax_t(b->width) * b->height;
        if (fs::file_size(output_name(spr_out), ec) != expected || ec) {
            error = "could not write all of " + spr;
            return false;
        }
    }
    if (!pak_out.direct) {
        ArtBlock back(pak_load(output_name(pak_out).c_str()));
        if (!back || block_width(back.get()) != block_width(street.get()) ||
            block_height(back.get()) != block_height(street.get()) ||
            std::memcmp(block_pixels(back.get()), block_pixels(street.get()), size_t(ART_STREET_WIDTH * ART_STREET_HEIGHT)) != 0) {
            error = "could not write all of " + pak;
            return false;
        }
    }

    // A stale cache goes first: should that fail, nothing has been replaced yet.
    if (!keep_trans) {
        fs::remove(trans, ec);
        if (ec) {
            error = "cannot remove the stale " + trans + ": " + ec.message();
            return false;
        }
    }
    Output* both[] = {&spr_out, &pak_out};
    return output_commit_all(both, error);
}
