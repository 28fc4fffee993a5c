// A plain GIF reader for the tests, written from the format's rules independently of the writer.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace gif_decode {

// A plain GIF LZW decoder (minimum code size 8) over concatenated sub-blocks, written from the
// format's rules independently of the encoder. Returns false on a malformed stream.
inline bool lzw_decode(const std::vector<uint8_t>& blocks, size_t& pos, std::vector<uint8_t>& out) {
    std::vector<uint8_t> data;
    for (;;) {
        if (pos >= blocks.size()) return false;
        const uint8_t n = blocks[pos++];
        if (n == 0) break;
        if (pos + n > blocks.size()) return false;
        data.insert(data.end(), blocks.begin() + long(pos), blocks.begin() + long(pos + n));
        pos += n;
    }
    std::vector<std::vector<uint8_t>> dict;
    auto reset = [&] {
        dict.assign(258, {});
        for (int i = 0; i < 256; ++i) dict[i] = {uint8_t(i)};
    };
    reset();
    int width = 9;
    size_t bit = 0;
    int prev = -1;
    for (;;) {
        if (bit + size_t(width) > data.size() * 8) return false;  // no end code
        int code = 0;
        for (int k = 0; k < width; ++k, ++bit) code |= ((data[bit / 8] >> (bit % 8)) & 1) << k;
        if (code == 256) {
            reset();
            width = 9;
            prev = -1;
            continue;
        }
        if (code == 257) return true;
        std::vector<uint8_t> entry;
        if (code < int(dict.size())) {
            entry = dict[code];
            if (prev >= 0 && dict.size() < 4096) {
                std::vector<uint8_t> e = dict[prev];
                e.push_back(entry[0]);
                dict.push_back(e);
            }
        } else if (code == int(dict.size()) && prev >= 0) {
            entry = dict[prev];
            entry.push_back(dict[prev][0]);
            dict.push_back(entry);
        } else {
            return false;
        }
        out.insert(out.end(), entry.begin(), entry.end());
        if (int(dict.size()) == (1 << width) && width < 12) ++width;
        prev = code;
    }
}

struct Frame {
    uint16_t delay_cs = 0;
    std::vector<uint8_t> palette;  // the 768 bytes in effect (local or global)
    std::vector<uint8_t> pixels;
};

struct File {
    int width = 0, height = 0;
    std::vector<uint8_t> global_palette;
    std::vector<Frame> frames;
};

// Reads the files our writer makes: a global table of 256, extensions, full-size frames. false when the
// structure is not that.
inline bool read(const std::vector<uint8_t>& f, File& out) {
    auto le16 = [&](size_t at) { return int(f[at] | f[at + 1] << 8); };
    if (f.size() < 13 + 768 || std::string(f.begin(), f.begin() + 6) != "GIF89a" || f[10] != 0xF7) return false;
    out.width = le16(6);
    out.height = le16(8);
    out.global_palette.assign(f.begin() + 13, f.begin() + 13 + 768);
    size_t pos = 13 + 768;
    uint16_t delay = 0;
    while (pos < f.size()) {
        const uint8_t tag = f[pos];
        if (tag == 0x3B) return pos + 1 == f.size();
        if (tag == 0x21) {  // extension: label, then sub-blocks
            if (pos + 2 >= f.size()) return false;
            if (f[pos + 1] == 0xF9) delay = uint16_t(le16(pos + 4));
            pos += 2;
            while (pos < f.size() && f[pos] != 0) pos += f[pos] + 1u;
            ++pos;
            continue;
        }
        if (tag != 0x2C || pos + 10 > f.size()) return false;
        Frame fr;
        fr.delay_cs = delay;
        if (le16(pos + 1) != 0 || le16(pos + 3) != 0 || le16(pos + 5) != out.width || le16(pos + 7) != out.height)
            return false;
        const uint8_t flags = f[pos + 9];
        pos += 10;
        if (flags & 0x80) {
            if (pos + 768 > f.size()) return false;
            fr.palette.assign(f.begin() + long(pos), f.begin() + long(pos + 768));
            pos += 768;
        } else {
            fr.palette = out.global_palette;
        }
        if (pos >= f.size() || f[pos++] != 8) return false;
        if (!lzw_decode(f, pos, fr.pixels)) return false;
        out.frames.push_back(std::move(fr));
    }
    return false;
}

}  // namespace gif_decode
