// The run-length compressed picture file.
//
// Layout (numbers of two bytes, unsigned, little-endian):
//   offset  size  field
//   0       2     width in pixels
//   2       2     height in pixels
//   4       ...   token stream, closed by the end token
//
// Tokens, each starting with two bytes A and B:
//   A       B       token    then     pixels
//   1..255  any     run      -        A pixels of colour B
//   0       2..255  literal  B bytes  those bytes, in order
//   0       1       end      -        none; nothing after it is read
//   0       0       empty    -        none (never written; more than PAK_EMPTY_TOKENS_MAX in a row
//                                     are refused as an endless stream)
//
// Pixels go row by row from the top; the decoder keeps no notion of rows, the encoder encodes
// every row by itself.
#include "assets/pak_file.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "assets/library.h"

namespace {

constexpr int MAX_SIDE = 32767;
constexpr int MAX_SAVE_WIDTH = 1600;  // the widest row the format's writer has ever handled

struct PakFileState {
    PakLoadStatus last_load;
};
PakFileState g_pak;

Block* fail(FILE* f, Block* b, PakLoadStatus status) {
    g_pak.last_load = status;
    block_free(b);
    asset_close(f);
    return nullptr;
}

// The longest encoding of a row: a token of two bytes for every pixel.
constexpr int MAX_ROW_BYTES = 2 * MAX_SAVE_WIDTH;

// Encodes one row of w >= 1 pixels into out (room for 2 * w bytes); returns the bytes written.
int encode_row(uint8_t* out, const uint8_t* x, int w) {
    uint8_t* o = out;
    int p = 0;
    int n = 1;  // length of the run under way
    for (;;) {
        if (p < w - 1 && x[p] == x[p + 1]) {
            if (++n == 255) {
                *o++ = 255;
                *o++ = x[p];
                n = 1;
                ++p;  // pixel p+1 was the run's last
            }
        } else if (n > 1) {
            *o++ = static_cast<uint8_t>(n);
            *o++ = x[p];
            n = 1;
        } else {
            // A literal from p; a pixel followed by an equal pair ends it, since the pair makes a run.
            // At the row's second-last pixel there is no pair to look at, so the last pixel joins.
            int q = p;
            while (q - p + 1 < 255 && q < w - 1 && x[q] != x[q + 1] && (q + 2 > w - 1 || x[q + 1] != x[q + 2]))
                ++q;
            const int m = q - p + 1;
            if (m >= 2) {
                *o++ = 0;
                *o++ = static_cast<uint8_t>(m);
                std::memcpy(o, x + p, static_cast<size_t>(m));
                o += m;
                p += m - 1;
            } else {
                *o++ = 1;
                *o++ = x[p];
            }
            n = 1;
        }
        if (p >= w - 1)
            return static_cast<int>(o - out);
        ++p;
    }
}

// The token stream read through a buffer of our own: a byte at a time through stdio costs a lock
// per byte. Only what the tokens ask for is taken from it.
struct TokenReader {
    explicit TokenReader(FILE* file) : f(file) {}
    FILE* f;
    uint8_t buf[4096];
    size_t pos = 0;
    size_t len = 0;

    int byte() {
        if (pos == len) {
            len = std::fread(buf, 1, sizeof buf, f);
            pos = 0;
            if (len == 0)
                return EOF;
        }
        return buf[pos++];
    }
    bool bytes(uint8_t* out, size_t n) {
        const size_t have = std::min(n, len - pos);
        std::memcpy(out, buf + pos, have);
        pos += have;
        return have == n || std::fread(out + have, 1, n - have, f) == n - have;
    }
};

}  // namespace

PakLoadStatus pak_load_status() { return g_pak.last_load; }

Block* pak_load(const char* name) {
    FILE* f = asset_open(name);
    if (!f) {
        g_pak.last_load = PakLoadStatus::CANNOT_OPEN;
        return nullptr;
    }
    uint8_t head[4];
    if (std::fread(head, 1, 4, f) != 4)
        return fail(f, nullptr, PakLoadStatus::TRUNCATED);
    const int w = head[0] | head[1] << 8;
    const int h = head[2] | head[3] << 8;
    if (w > MAX_SIDE || h > MAX_SIDE)
        return fail(f, nullptr, PakLoadStatus::BAD_SIZE);
    const long total = static_cast<long>(w) * h;
    // A two-byte run token gives at most 255 pixels: refuse a size the rest of the file cannot
    // describe before allocating it.
    const long remaining = asset_remaining(f);
    if (remaining >= 0 && total > (remaining / 2) * 255)
        return fail(f, nullptr, PakLoadStatus::TRUNCATED);

    Block* b = block_new(static_cast<int16_t>(w), static_cast<int16_t>(h));
    if (!b)
        return fail(f, nullptr, PakLoadStatus::OUT_OF_MEMORY);
    uint8_t* out = block_pixels(b);
    long done = 0;
    TokenReader in(f);
    long empty_run = 0;
    for (;;) {
        const int a = in.byte();
        const int c = in.byte();
        if (a == EOF || c == EOF)
            return fail(f, b, PakLoadStatus::TRUNCATED);
        if (a == 0 && c == 0) {
            if (++empty_run > PAK_EMPTY_TOKENS_MAX)
                return fail(f, b, PakLoadStatus::ENDLESS);
            continue;
        }
        empty_run = 0;
        if (a > 0) {
            if (a > total - done)
                return fail(f, b, PakLoadStatus::TOO_MANY_PIXELS);
            std::memset(out + done, c, static_cast<size_t>(a));
            done += a;
        } else if (c == 1) {
            break;
        } else if (c >= 2) {
            if (c > total - done)
                return fail(f, b, PakLoadStatus::TOO_MANY_PIXELS);
            if (!in.bytes(out + done, static_cast<size_t>(c)))
                return fail(f, b, PakLoadStatus::TRUNCATED);
            done += c;
        }
        // A = 0, B = 0: an empty token.
    }
    if (done != total)
        return fail(f, b, PakLoadStatus::TOO_FEW_PIXELS);
    asset_close(f);
    g_pak.last_load = PakLoadStatus::OK;
    return b;
}

int pak_save(const char* name, const Block* block) {
    const int w = block_width(block);
    const int h = block_height(block);
    // A row of 0 pixels has no token that can stand for it in the encoder, and wider or higher
    // blocks than these were never part of the format: refuse them and write nothing.
    if (w == 0 || w > MAX_SAVE_WIDTH || h > MAX_SIDE)
        return 1;
    FILE* f = std::fopen(name, "wb");
    if (!f)
        return 1;
    const uint8_t head[4] = {static_cast<uint8_t>(w & 0xFF), static_cast<uint8_t>(w >> 8),
                             static_cast<uint8_t>(h & 0xFF), static_cast<uint8_t>(h >> 8)};
    std::fwrite(head, 1, sizeof head, f);
    const uint8_t* pixels = block_pixels(block);
    uint8_t row[MAX_ROW_BYTES];
    for (int y = 0; y < h; ++y)
        std::fwrite(row, 1, static_cast<size_t>(encode_row(row, pixels + static_cast<long>(y) * w, w)), f);
    const uint8_t end[2] = {0, 1};
    std::fwrite(end, 1, sizeof end, f);
    // A failed write (a full disk) gives 1 as well: the file is not a saved picture.
    const bool failed = std::ferror(f) != 0;
    return (std::fclose(f) != 0 || failed) ? 1 : 0;
}
