// The sprite file: a palette and a numbered collection of Blocks.
//
// Layout (numbers of two bytes, little-endian):
//   offset  size  field
//   0       2     version, unsigned; written as 4
//   2       13    signature " Sprite File " (letters compared without regard to case)
//   15      768   palette, 256 entries of red, green, blue
//   783     2     H, the highest sprite number in the file, signed
//   785     ...   one slot record per sprite number from S to H; S is 1 for versions 3 and
//                 below, 0 from version 4 on
//
// Slot record:
//   2       presence: 1 when a sprite follows; any other value is an empty slot
//   2       width w, unsigned  (present sprites only)
//   2       height h, unsigned
//   w*h     pixels, row by row from the top
//
// The width, height and pixels are a Block's own layout, so a Block moves in one read or write.
#include "assets/sprite_file.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>

#include "assets/library.h"

namespace {

constexpr char SIGNATURE[] = " Sprite File ";
constexpr size_t SIGNATURE_SIZE = 13;
constexpr uint16_t FILE_VERSION = 4;
constexpr int MAX_SIDE = 32767;
// A Block is written as it lies in memory, so its size fields must already be little-endian.
static_assert(std::endian::native == std::endian::little);

struct SpriteFileState {
    SpriteLoadStatus last_load;
};
SpriteFileState g_sprites;

char lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c + 32) : c; }

bool read_u16(FILE* f, uint16_t& value) {
    uint8_t b[2];
    if (std::fread(b, 1, 2, f) != 2)
        return false;
    value = static_cast<uint16_t>(b[0] | b[1] << 8);
    return true;
}

void write_u16(FILE* f, uint16_t value) {
    const uint8_t b[2] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
    std::fwrite(b, 1, 2, f);
}

// The last slot number of the span that a range may touch: last, but never past the span's end.
int clamp_last(SpriteSet sprites, int last) {
    return std::min<int>(last, static_cast<int>(sprites.size()) - 1);
}

// Reads the records of sprites S..H. Returns the status at which reading stopped.
SpriteLoadStatus read_records(FILE* f, SpriteSet sprites, int first, int last, int s, int h) {
    long remaining = asset_remaining(f);
    for (int i = s; i <= h; ++i) {
        uint16_t presence;
        if (!read_u16(f, presence))
            return SpriteLoadStatus::TRUNCATED;
        remaining -= 2;
        if (presence != 1)
            continue;
        uint8_t size[4];
        if (std::fread(size, 1, 4, f) != 4)
            return SpriteLoadStatus::TRUNCATED;
        remaining -= 4;
        const int w = size[0] | size[1] << 8;
        const int ht = size[2] | size[3] << 8;
        if (w > MAX_SIDE || ht > MAX_SIDE)
            return SpriteLoadStatus::BAD_SIZE;
        const long pixels = static_cast<long>(w) * ht;
        // Never allocate or skip more than the rest of the file can hold.
        if (remaining >= 0 && pixels > remaining)
            return SpriteLoadStatus::TRUNCATED;
        if (i >= first && i <= last) {
            Block* b = block_new(static_cast<int16_t>(w), static_cast<int16_t>(ht));
            if (!b)
                return SpriteLoadStatus::OUT_OF_MEMORY;
            if (std::fread(block_pixels(b), 1, static_cast<size_t>(pixels), f) != static_cast<size_t>(pixels)) {
                block_free(b);
                return SpriteLoadStatus::TRUNCATED;
            }
            sprites[static_cast<size_t>(i)] = b;
        } else if (pixels && std::fseek(f, pixels, SEEK_CUR) != 0) {
            return SpriteLoadStatus::TRUNCATED;
        }
        remaining -= pixels;
    }
    return SpriteLoadStatus::OK;
}

}  // namespace

SpriteLoadStatus sprites_load_status() { return g_sprites.last_load; }

int sprites_load(Palette& palette, const char* name, SpriteSet sprites, uint16_t first, int16_t last) {
    FILE* f = asset_open(name);
    if (!f) {
        g_sprites.last_load = SpriteLoadStatus::CANNOT_OPEN;
        return -1;
    }
    uint16_t version = 0;
    char signature[SIGNATURE_SIZE];
    const bool have_version = read_u16(f, version);
    const size_t got = have_version ? std::fread(signature, 1, SIGNATURE_SIZE, f) : 0;
    bool matches = have_version;
    for (size_t i = 0; i < got && matches; ++i)
        matches = lower(signature[i]) == lower(SIGNATURE[i]);
    if (!matches || got < SIGNATURE_SIZE) {
        // A file that stops inside a matching signature is a damaged sprite file, not another kind.
        g_sprites.last_load = (matches && got > 0) ? SpriteLoadStatus::TRUNCATED : SpriteLoadStatus::NOT_SPRITE_FILE;
        asset_close(f);
        return 0;
    }
    // The palette and H are taken only when both are whole; otherwise nothing changes.
    Palette read_palette;
    uint16_t h_word = 0;
    if (std::fread(read_palette.bytes, 1, sizeof read_palette.bytes, f) != sizeof read_palette.bytes ||
        !read_u16(f, h_word)) {
        g_sprites.last_load = SpriteLoadStatus::TRUNCATED;
        asset_close(f);
        return 0;
    }
    palette = read_palette;
    const int h = static_cast<int16_t>(h_word);
    const int s = version <= 3 ? 1 : 0;

    // The range is emptied without releasing: the caller frees what it held beforehand.
    const int top = clamp_last(sprites, last);
    for (int i = first; i <= top; ++i)
        sprites[static_cast<size_t>(i)] = nullptr;

    g_sprites.last_load = read_records(f, sprites, first, top, s, h);
    asset_close(f);
    return 0;
}

int sprites_save(const Palette& palette, const char* name, SpriteSet sprites, uint16_t first, int16_t last) {
    FILE* f = std::fopen(name, "wb");
    if (!f)
        return -1;
    // A write that fails (a full disk) is reported like a file that cannot be created, so that a
    // caller never takes an incomplete file for a saved one.
    write_u16(f, FILE_VERSION);
    std::fwrite(SIGNATURE, 1, SIGNATURE_SIZE, f);
    std::fwrite(palette.bytes, 1, sizeof palette.bytes, f);

    const int top = clamp_last(sprites, last);
    int h = 0;
    for (int i = top; i >= 0; --i)
        if (sprites[static_cast<size_t>(i)]) {
            h = i;
            break;
        }
    write_u16(f, static_cast<uint16_t>(h));
    for (int i = 0; i < first; ++i)
        write_u16(f, 0);
    for (int i = first; i <= h; ++i) {
        // Slot H is at most the last one of the range; numbers past the range (a last below
        // first, or an empty set) are written empty, never read.
        const Block* b = i <= top ? sprites[static_cast<size_t>(i)] : nullptr;
        write_u16(f, b ? 1 : 0);
        if (b)
            std::fwrite(b, 1, 4 + size_t(b->width) * b->height, f);
    }
    const bool failed = std::ferror(f) != 0;
    return (std::fclose(f) != 0 || failed) ? -1 : 0;
}

void sprites_free(SpriteSet sprites, int16_t first, int16_t last) {
    const int top = clamp_last(sprites, last);
    for (int i = std::max<int>(first, 0); i <= top; ++i) {
        block_free(sprites[static_cast<size_t>(i)]);
        sprites[static_cast<size_t>(i)] = nullptr;
    }
}
