// A small animated-GIF writer (GIF89a) for recordings.
//
//   offset  size  field
//   0       6     "GIF89a"
//   6       2     logical screen width, little-endian
//   8       2     logical screen height
//   10      1     0xF7: global colour table present, 8 bits of colour resolution, 256 entries
//   11      1     background colour index (0)
//   12      1     pixel aspect ratio (0: not given)
//   13      768   global colour table, red, green, blue
//   781     19    application extension "NETSCAPE2.0", loop count 0 (forever)
//   then per frame:
//           8     graphic control extension: 21 F9 04, flags 0x04 (leave in place), delay (2, 1/100 s),
//                 transparent index (unused), 00
//           10    image descriptor: 2C, left, top, width, height (2 each), flags
//                 (0x00, or 0x87 with a local colour table of 256 entries that follows, 768 bytes)
//           1     LZW minimum code size (8)
//           ...   data sub-blocks, closed by a 00 block
//   last    1     trailer 0x3B
#include "record/record_gif.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

void put16(FILE* f, uint32_t v) {
    std::fputc(int(v & 0xFF), f);
    std::fputc(int((v >> 8) & 0xFF), f);
}

// Packs variable-width codes least significant bit first into 255-byte sub-blocks.
struct CodePacker {
    std::vector<uint8_t> out;
    uint8_t block[255];
    int block_len = 0;
    uint32_t bits = 0;
    int bit_count = 0;

    void byte(uint8_t b) {
        block[block_len++] = b;
        if (block_len == 255) flush_block();
    }
    void flush_block() {
        if (!block_len) return;
        out.push_back(uint8_t(block_len));
        out.insert(out.end(), block, block + block_len);
        block_len = 0;
    }
    void code(uint32_t c, int width) {
        bits |= c << bit_count;
        bit_count += width;
        while (bit_count >= 8) {
            byte(uint8_t(bits & 0xFF));
            bits >>= 8;
            bit_count -= 8;
        }
    }
    void finish() {
        if (bit_count > 0) byte(uint8_t(bits & 0xFF));
        bits = 0;
        bit_count = 0;
        flush_block();
        out.push_back(0);
    }
};

// String table of the encoder: (prefix code, next byte) -> code, open addressing.
struct LzwTable {
    static constexpr int SIZE = 8192;  // a power of two above the 4096 codes
    int32_t keys[SIZE];
    int16_t codes[SIZE];
    void clear() { std::memset(keys, 0xFF, sizeof keys); }
    static int slot(int32_t key) { return int((uint32_t(key) * 2654435761u) >> 19) & (SIZE - 1); }
    int find(int32_t key) const {
        for (int i = slot(key);; i = (i + 1) & (SIZE - 1)) {
            if (keys[i] == key) return codes[i];
            if (keys[i] < 0) return -1;
        }
    }
    void add(int32_t key, int code) {
        int i = slot(key);
        while (keys[i] >= 0) i = (i + 1) & (SIZE - 1);
        keys[i] = key;
        codes[i] = int16_t(code);
    }
};

constexpr int MIN_CODE_SIZE = 8;
constexpr int CLEAR_CODE = 1 << MIN_CODE_SIZE;
constexpr int END_CODE = CLEAR_CODE + 1;
constexpr int MAX_CODES = 4096;

}  // namespace

std::vector<uint8_t> gif_lzw_blocks(std::span<const uint8_t> pixels) {
    CodePacker packer;
    auto table = std::make_unique_for_overwrite<LzwTable>();
    table->clear();
    int next_code = END_CODE + 1;
    int width = MIN_CODE_SIZE + 1;
    packer.code(CLEAR_CODE, width);

    if (!pixels.empty()) {
        int prefix = pixels[0];
        for (size_t i = 1; i < pixels.size(); ++i) {
            const uint8_t c = pixels[i];
            const int32_t key = (prefix << 8) | c;
            const int found = table->find(key);
            if (found >= 0) {
                prefix = found;
                continue;
            }
            packer.code(uint32_t(prefix), width);
            if (next_code < MAX_CODES) {
                // The decoder widens its codes once it has made the entry 2^width; it makes each
                // entry one code later than we do, so we widen when next_code passes that value.
                table->add(key, next_code++);
                if (next_code > (1 << width) && width < 12) ++width;
            } else {
                packer.code(CLEAR_CODE, width);
                table->clear();
                next_code = END_CODE + 1;
                width = MIN_CODE_SIZE + 1;
            }
            prefix = c;
        }
        packer.code(uint32_t(prefix), width);
    }
    packer.code(END_CODE, width);
    packer.finish();
    return std::move(packer.out);
}

uint16_t GifClock::next_delay(int32_t frame_steps) {
    const int64_t before = steps * 100 / 60;
    steps += frame_steps;
    const int64_t after = steps * 100 / 60;
    const int64_t d = after - before;
    return uint16_t(d > 65535 ? 65535 : d);
}

bool gif_open(GifWriter& gif, const char* path, int32_t width, int32_t height,
              std::span<const uint8_t, 768> palette, std::string& error) {
    gif.width = width;
    gif.height = height;
    std::memcpy(gif.global_palette, palette.data(), 768);
    if (!output_begin(gif.out, path, OutputOpen::stream, error)) return false;
    FILE* f = gif.out.file;
    std::fwrite("GIF89a", 1, 6, f);
    put16(f, uint32_t(width));
    put16(f, uint32_t(height));
    std::fputc(0xF7, f);
    std::fputc(0, f);
    std::fputc(0, f);
    std::fwrite(gif.global_palette, 1, 768, f);
    static const uint8_t loop[19] = {0x21, 0xFF, 0x0B, 'N', 'E', 'T', 'S', 'C', 'A', 'P',
                                     'E',  '2',  '.',  '0', 0x03, 0x01, 0x00, 0x00, 0x00};
    std::fwrite(loop, 1, sizeof loop, f);
    return true;
}

void gif_frame(GifWriter& gif, std::span<const uint8_t> pixels, std::span<const uint8_t, 768> palette,
               uint16_t delay_cs) {
    FILE* f = gif.out.file;
    if (!f) return;
    const uint8_t control[4] = {0x21, 0xF9, 0x04, 0x04};
    std::fwrite(control, 1, 4, f);
    put16(f, delay_cs);
    std::fputc(0, f);
    std::fputc(0, f);

    const bool local = std::memcmp(palette.data(), gif.global_palette, 768) != 0;
    std::fputc(0x2C, f);
    put16(f, 0);
    put16(f, 0);
    put16(f, uint32_t(gif.width));
    put16(f, uint32_t(gif.height));
    std::fputc(local ? 0x87 : 0x00, f);
    if (local) std::fwrite(palette.data(), 1, 768, f);
    std::fputc(MIN_CODE_SIZE, f);
    const std::vector<uint8_t> data = gif_lzw_blocks(pixels);
    std::fwrite(data.data(), 1, data.size(), f);
}

bool gif_close(GifWriter& gif, std::string& error) {
    if (!gif.out.file) {
        error = "no file open";
        return false;
    }
    std::fputc(0x3B, gif.out.file);
    return output_commit(gif.out, error);
}

void gif_abandon(GifWriter& gif) {
    output_abandon(gif.out);
}
