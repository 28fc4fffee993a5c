// The GIF writer: its LZW stream decodes to the pixels, the file's structure, and the frame clock.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <unistd.h>
#include <vector>

#include "tests/demo/gif_decode.h"
#include "tests/support/temp_dir.h"
#include "tools/streetkit/record_gif.h"

namespace {

using gif_decode::lzw_decode;

std::vector<uint8_t> decode(const std::vector<uint8_t>& pixels) {
    const std::vector<uint8_t> blocks = gif_lzw_blocks(pixels);
    for (size_t i = 0; i < blocks.size();) {  // sub-blocks of at most 255 bytes, closed by 0
        EXPECT_LE(blocks[i], 255);
        if (blocks[i] == 0) {
            EXPECT_EQ(i + 1, blocks.size());
            break;
        }
        i += blocks[i] + 1u;
    }
    size_t pos = 0;
    std::vector<uint8_t> out;
    EXPECT_TRUE(lzw_decode(blocks, pos, out));
    return out;
}

TEST(GifLzw, RoundTripsPicturesThatFillTheTableAndClearIt) {
    std::mt19937 rng(7);
    std::vector<std::vector<uint8_t>> inputs;
    inputs.push_back({});
    inputs.push_back({42});
    inputs.push_back(std::vector<uint8_t>(64000, 3));          // long runs: long strings
    std::vector<uint8_t> noise(64000);
    for (uint8_t& p : noise) p = uint8_t(rng());
    inputs.push_back(noise);                                   // many clears
    std::vector<uint8_t> ramp(64000);
    for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = uint8_t((i % 320) * 3 + i / 320);
    inputs.push_back(ramp);
    std::vector<uint8_t> few(5000);                            // four colours: codes widen to 12 bits
    for (uint8_t& p : few) p = uint8_t(rng() & 3);
    inputs.push_back(few);
    for (const auto& in : inputs) EXPECT_EQ(decode(in), in) << "size " << in.size();
}

TEST(GifClock, CarriesHundredthsSoTheTotalIsRight) {
    GifClock two;
    std::vector<uint16_t> got;
    for (int i = 0; i < 6; ++i) got.push_back(two.next_delay(2));
    EXPECT_EQ(got, (std::vector<uint16_t>{3, 3, 4, 3, 3, 4}));

    GifClock one;  // streetsync: one step a frame
    got.clear();
    for (int i = 0; i < 6; ++i) got.push_back(one.next_delay(1));
    EXPECT_EQ(got, (std::vector<uint16_t>{1, 2, 2, 1, 2, 2}));

    GifClock mixed;  // 3 + 2 + 4 steps = 9 steps = 15 cs
    const int sum = mixed.next_delay(3) + mixed.next_delay(2) + mixed.next_delay(4);
    EXPECT_EQ(sum, 15);
}

uint16_t le16(const std::vector<uint8_t>& f, size_t at) { return uint16_t(f[at] | f[at + 1] << 8); }

TEST(GifFile, HeaderFramesDelaysAndLocalPalette) {
    const test_support::TempDir dir("gif_test", false);
    const std::string path = dir.at("out.gif");

    uint8_t pal_a[768], pal_b[768];
    for (int i = 0; i < 768; ++i) {
        pal_a[i] = uint8_t(i);
        pal_b[i] = uint8_t(255 - i % 256);
    }
    std::vector<uint8_t> f1(6 * 4), f2(6 * 4);
    for (size_t i = 0; i < f1.size(); ++i) {
        f1[i] = uint8_t(i);
        f2[i] = uint8_t(i * 7 % 5);
    }
    GifWriter gif;
    std::string error;
    ASSERT_TRUE(gif_open(gif, path.c_str(), 6, 4, pal_a, error)) << error;
    EXPECT_FALSE(std::filesystem::exists(path));  // only complete files carry the name
    gif_frame(gif, f1, pal_a, 3);
    gif_frame(gif, f2, pal_b, 4);
    ASSERT_TRUE(gif_close(gif, error)) << error;

    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), {});
    ASSERT_GT(file.size(), 800u);
    EXPECT_EQ(std::string(file.begin(), file.begin() + 6), "GIF89a");
    EXPECT_EQ(le16(file, 6), 6);
    EXPECT_EQ(le16(file, 8), 4);
    EXPECT_EQ(file[10], 0xF7);
    EXPECT_TRUE(std::equal(pal_a, pal_a + 768, file.begin() + 13));
    size_t pos = 13 + 768;
    ASSERT_EQ(file[pos], 0x21);
    ASSERT_EQ(file[pos + 1], 0xFF);
    pos += 19;

    const std::vector<uint8_t>* frames[] = {&f1, &f2};
    const uint16_t delays[] = {3, 4};
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(k);
        ASSERT_EQ(file[pos], 0x21);
        ASSERT_EQ(file[pos + 1], 0xF9);
        EXPECT_EQ(le16(file, pos + 4), delays[k]);
        pos += 8;
        ASSERT_EQ(file[pos], 0x2C);
        EXPECT_EQ(le16(file, pos + 5), 6);
        EXPECT_EQ(le16(file, pos + 7), 4);
        const uint8_t flags = file[pos + 9];
        pos += 10;
        if (k == 0) {
            EXPECT_EQ(flags, 0x00);  // the global table serves
        } else {
            ASSERT_EQ(flags, 0x87);
            EXPECT_TRUE(std::equal(pal_b, pal_b + 768, file.begin() + long(pos)));
            pos += 768;
        }
        ASSERT_EQ(file[pos++], 8);
        std::vector<uint8_t> pixels;
        ASSERT_TRUE(lzw_decode(file, pos, pixels));
        EXPECT_EQ(pixels, *frames[k]);
    }
    ASSERT_LT(pos, file.size());
    EXPECT_EQ(file[pos], 0x3B);
    EXPECT_EQ(pos + 1, file.size());
}

}  // namespace
