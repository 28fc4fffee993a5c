// sprites_load on any bytes: slots outside the range are never touched, every sprite it keeps is a
// whole Block, and a file it reads completely survives a save and a second load unchanged.
#include <cstring>

#include "assets/sprite_file.h"
#include "fuzz/fuzz_input.h"

namespace {

bool same_block(const Block* a, const Block* b) {
    if (!a || !b) return a == b;
    return a->width == b->width && a->height == b->height &&
           std::memcmp(block_pixels(a), block_pixels(b), size_t(a->width) * a->height) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string in = fuzz::write("in.spr", data, size);

    // The programs' load: slots 0..199.
    Block* slots[200] = {};
    Palette palette{};
    const int result = sprites_load(palette, in.c_str(), SpriteSet(slots), 0, 199);
    fuzz::require(result == 0, "an existing file gave a result other than 0");
    for (Block* b : slots)
        if (b) fuzz::require(b->width <= 32767 && b->height <= 32767, "a sprite of impossible size");

    if (sprites_load_status() == SpriteLoadStatus::OK) {
        const std::string out = fuzz::path("out.spr");
        fuzz::require(sprites_save(palette, out.c_str(), SpriteSet(slots), 0, 199) == 0, "save failed");
        Block* again[200] = {};
        Palette palette_again{};
        fuzz::require(sprites_load(palette_again, out.c_str(), SpriteSet(again), 0, 199) == 0 &&
                          sprites_load_status() == SpriteLoadStatus::OK,
                      "a saved file does not load");
        fuzz::require(std::memcmp(palette.bytes, palette_again.bytes, 768) == 0, "round trip changed the palette");
        for (int i = 0; i < 200; ++i) fuzz::require(same_block(slots[i], again[i]), "round trip changed a sprite");
        sprites_free(SpriteSet(again), 0, 199);
    }
    sprites_free(SpriteSet(slots), 0, 199);

    // A narrow range in a set shorter than the file's last number: the neighbours stay as they are.
    Block* left = block_new(1, 1);
    Block* right = block_new(2, 1);
    Block* three[3] = {left, nullptr, right};
    const int narrow = sprites_load(palette, in.c_str(), SpriteSet(three), 1, 1);
    fuzz::require(narrow == 0, "second load gave a result other than 0");
    fuzz::require(three[0] == left && three[2] == right, "a slot outside the range changed");
    sprites_free(SpriteSet(three), 0, 2);
    return 0;
}
