// The GIF writer: its LZW stream decodes to the pixels, the file's structure, and the frame clock.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numeric>
#include <random>
#include <unistd.h>
#include <vector>

#include "tests/demo/gif_decode.h"
#include "fixtures/temp_dir.h"
#include "record/record_gif.h"
#include "record/record_pace.h"

namespace {

using gif_decode::lzw_decode;

// Checks the GIF writer at each stage: the compressed stream, the clock that turns steps into
// hundredths of a second, the bytes of a whole file, the pacing of short frames and the scaling of
// pictures. Pictures go through the writer and come back through the separate reader in
// gif_decode, so a mistake in the writer is not repeated by the check. decode does this for a bare
// stream in memory, paced for a file whose frames went through the pacer. The random inputs use
// fixed seeds, so every run sees the same data.
std::vector<uint8_t> decode(const std::vector<uint8_t>& pixels) {
    const std::vector<uint8_t> blocks = gif_lzw_blocks(pixels);
    // A stream without the closing 0 just runs off the end of this walk; lzw_decode then returns
    // false for it.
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
    // Even no pixels must give a complete stream, since lzw_decode wants an end code and a closing
    // 0.
    inputs.push_back({});
    inputs.push_back({42});
    inputs.push_back(std::vector<uint8_t>(64000, 3));          // long runs: long strings
    std::vector<uint8_t> noise(64000);
    for (uint8_t& p : noise) p = uint8_t(rng());
    inputs.push_back(noise);                                   // many clears
    std::vector<uint8_t> ramp(64000);
    // Each row is the row above plus one, modulo 256, so known strings come back at shifted
    // places.
    for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = uint8_t((i % 320) * 3 + i / 320);
    inputs.push_back(ramp);
    std::vector<uint8_t> few(5000);                            // four colours: codes widen to 12 bits
    for (uint8_t& p : few) p = uint8_t(rng() & 3);
    inputs.push_back(few);
    for (const auto& in : inputs) EXPECT_EQ(decode(in), in) << "size " << in.size();
}

TEST(GifClock, CarriesHundredthsSoTheTotalIsRight) {
    // At 60 steps a second two steps last 3.33 hundredths. The running total 3.33, 6.67, 10 is
    // rounded down to 3, 6, 10, which gives the delays 3, 3, 4.
    GifClock two;
    std::vector<uint16_t> got;
    for (int i = 0; i < 6; ++i) got.push_back(two.next_delay(2));
    EXPECT_EQ(got, (std::vector<uint16_t>{3, 3, 4, 3, 3, 4}));

    GifClock one;  // streetsync: one step a frame
    got.clear();
    for (int i = 0; i < 6; ++i) got.push_back(one.next_delay(1));
    EXPECT_EQ(got, (std::vector<uint16_t>{1, 2, 2, 1, 2, 2}));

    GifClock mixed;  // 3 + 2 + 4 steps = 9 steps = 15 cs
    // C++ leaves the order of these three calls open, so only the sum is checked, which is the
    // same in any order.
    const int sum = mixed.next_delay(3) + mixed.next_delay(2) + mixed.next_delay(4);
    EXPECT_EQ(sum, 15);
}

uint16_t le16(const std::vector<uint8_t>& f, size_t at) { return uint16_t(f[at] | f[at + 1] << 8); }

TEST(GifFile, HeaderFramesDelaysAndLocalPalette) {
    const test_support::TempDir dir("gif_test", false);
    const std::string path = dir.at("out.gif");

    uint8_t pal_a[768], pal_b[768];
    // The two palettes differ in every byte, so the second frame cannot be served by the global
    // table and must bring its own.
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
    // The first block follows the 13 header bytes and the 256 global colours of 3 bytes each.
    size_t pos = 13 + 768;
    ASSERT_EQ(file[pos], 0x21);
    ASSERT_EQ(file[pos + 1], 0xFF);
    // The frames begin right after this extension. If the writer changes its length, this step
    // must change too, or all later offsets are wrong.
    pos += 19;

    const std::vector<uint8_t>* frames[] = {&f1, &f2};
    const uint16_t delays[] = {3, 4};
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(k);
        ASSERT_EQ(file[pos], 0x21);
        ASSERT_EQ(file[pos + 1], 0xF9);
        // The delay sits 4 bytes into the 8-byte graphic control block; the image descriptor of 10
        // bytes follows, with its size at 5 and 7 and its flags at 9.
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
            // The top bit announces a local table and the low three bits, 7, give its size as 2 to
            // the power 7 + 1 = 256 colours.
            ASSERT_EQ(flags, 0x87);
            EXPECT_TRUE(std::equal(pal_b, pal_b + 768, file.begin() + long(pos)));
            pos += 768;
        }
        ASSERT_EQ(file[pos++], 8);
        std::vector<uint8_t> pixels;
        // lzw_decode leaves pos just past the closing 0 of the pixel data, which is where the next
        // frame's control block starts.
        ASSERT_TRUE(lzw_decode(file, pos, pixels));
        EXPECT_EQ(pixels, *frames[k]);
    }
    // The trailer must be the very last byte, with nothing written after it.
    ASSERT_LT(pos, file.size());
    EXPECT_EQ(file[pos], 0x3B);
    EXPECT_EQ(pos + 1, file.size());
}

// Frames of 2 x 2 pixels, frame k filled with k, that advanced the given steps; what the GIF holds.
gif_decode::File paced(const std::vector<int32_t>& steps) {
    const test_support::TempDir dir("gif_pace", false);
    const std::string path = dir.at("paced.gif");
    uint8_t palette[768] = {};
    GifWriter gif;
    GifPacer pacer;
    std::string error;
    EXPECT_TRUE(gif_open(gif, path.c_str(), 2, 2, palette, error)) << error;
    for (size_t k = 0; k < steps.size(); ++k) {
        // The fill value is the frame's number from 1 on, so one pixel tells which frame survived.
        // It is a byte, so numbers stay distinct only up to 255 frames.
        const std::vector<uint8_t> pixels(4, uint8_t(k + 1));
        gif_pace_frame(gif, pacer, pixels, palette, steps[k]);
    }
    // This needs the writer still open, so it goes before gif_close: what becomes of a short last
    // frame is only known once no more frames follow.
    gif_pace_finish(gif, pacer);
    EXPECT_TRUE(gif_close(gif, error)) << error;
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    gif_decode::File file;
    EXPECT_TRUE(gif_decode::read(bytes, file));
    return file;
}

TEST(GifPace, ShortFramesGiveTheirTimeToTheNextAndTheLastFrameAlwaysShows) {
    struct Case {
        const char* what;
        std::vector<int32_t> steps;
        std::vector<uint8_t> shown;    // which frames the GIF holds
        std::vector<uint16_t> delays;
    };
    // When the last frame is short, its picture takes the place of the one before: in the
    // ten-frame case frame 9 had 2 hundredths, and frame 10 is shown for 2 + 1 = 3. A lone short
    // frame has no neighbour and is raised from 1 to 2.
    const Case cases[] = {
        {"two steps a frame: all kept", {2, 2, 2, 2, 2, 2}, {1, 2, 3, 4, 5, 6}, {3, 3, 4, 3, 3, 4}},
        // 1, 2, 2, 1, 2, 2, 1, 2, 2, 1 hundredths: a 1 joins the next, the last 1 joins the one before.
        {"one step a frame", {1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, {2, 3, 5, 6, 8, 10}, {3, 2, 3, 2, 3, 3}},
        {"short frames, then a long one", {1, 1, 1, 4}, {2, 3, 4}, {3, 2, 6}},
        {"a frame of no steps", {2, 0, 2}, {1, 3}, {3, 3}},
        {"one short frame alone", {1}, {1}, {2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const gif_decode::File file = paced(c.steps);
        std::vector<uint8_t> shown;
        std::vector<uint16_t> delays;
        for (const auto& f : file.frames) {
            shown.push_back(f.pixels.at(0));
            delays.push_back(f.delay_cs);
        }
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(delays, c.delays);
    }
}

TEST(GifPace, RandomRecordingsKeepTheirTotalTimeWithNoFrameUnderTwoHundredths) {
    std::mt19937 rng(11);
    for (int run = 0; run < 50; ++run) {
        std::vector<int32_t> steps(size_t(1 + rng() % 40));
        for (int32_t& s : steps) s = int32_t(rng() % 4);  // 0..3 steps: 0 to 5 hundredths
        // Two steps last 3 hundredths, so the whole recording is never shorter than the minimum
        // delay. A total of 1 would be raised to 2 and break the sum checked below.
        steps[0] = 2;
        SCOPED_TRACE(run);
        const gif_decode::File file = paced(steps);
        ASSERT_FALSE(file.frames.empty());
        int total_cs = 0, last = 0;
        for (const auto& f : file.frames) {
            EXPECT_GE(f.delay_cs, GIF_MIN_DELAY);
            EXPECT_GT(f.pixels.at(0), last);  // in order, none twice
            last = f.pixels.at(0);
            total_cs += f.delay_cs;
        }
        // The integer division rounds down once, over the whole recording: 7 steps give 700 / 60 =
        // 11. Rounding each frame by itself would lose time.
        EXPECT_EQ(total_cs, std::accumulate(steps.begin(), steps.end(), 0) * 100 / 60);
        // The last number shown equals the frame count, so the final picture is never dropped.
        EXPECT_EQ(last, int(steps.size()));
    }
}

TEST(GifShape, WholePixelsAndTheWindowsFourToThreeShape) {
    std::vector<uint8_t> display(320 * 200);
    // Modulo 256 the first pixels y * 7 are all different for 200 rows, because 7 is odd; the row
    // search below relies on that.
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) display[size_t(y * 320 + x)] = uint8_t(x * 3 + y * 7);
    auto at = [&](int x, int y) { return display[size_t(y * 320 + x)]; };
    struct Case {
        GifShape shape;
        int32_t width, height;
        int32_t x_div, y_num, y_den;  // output (x, y) shows display (x / x_div, y * y_num / y_den)
    };
    // At scale 3 without aspect, output (7, 5) shows display (7 / 3, 5 / 3) = (2, 1). With aspect,
    // rows are stretched by 6/5 more, so scale 5 repeats each row 6 times.
    const Case cases[] = {
        {{1, false}, 320, 200, 1, 1, 1},
        {{3, false}, 960, 600, 3, 1, 3},
        {{5, true}, 1600, 1200, 5, 1, 6},  // as the window's 1600 x 1200 screenshot
        {{2, true}, 640, 480, 0, 0, 0},  // 12/5 rows each: checked below instead
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.shape.scale << (c.shape.aspect ? " aspect" : ""));
        ASSERT_EQ(gif_shape_width(c.shape, 320), c.width);
        ASSERT_EQ(gif_shape_height(c.shape, 200), c.height);
        const std::vector<uint8_t> out = gif_shape_frame(display, 320, 200, c.shape);
        ASSERT_EQ(out.size(), size_t(c.width) * size_t(c.height));
        if (c.shape.scale == 2 && c.shape.aspect) {
            // Every display row appears 2 or 3 times, in order, none left out; columns twice each.
            std::vector<int> rows;
            for (int y = 0; y < c.height; ++y) {
                int row = -1;
                // The search does not assume which rows are repeated a third time; it finds the
                // source row by its first pixel and then checks the full width against it.
                for (int r = 0; r < 200 && row < 0; ++r) {  // display rows differ in their first pixel
                    if (at(0, r) != out[size_t(y * 640)]) continue;
                    row = r;
                    for (int x = 0; x < 640; ++x) ASSERT_EQ(out[size_t(y * 640 + x)], at(x / 2, r)) << x << "," << y;
                }
                ASSERT_GE(row, 0) << y;
                rows.push_back(row);
            }
            for (int r = 0; r < 200; ++r) {
                // 480 rows out of 200 means 80 rows appear three times and 120 twice.
                const auto n = std::count(rows.begin(), rows.end(), r);
                EXPECT_TRUE(n == 2 || n == 3) << r << ": " << n;
            }
            EXPECT_TRUE(std::is_sorted(rows.begin(), rows.end()));
            // This case has divisors of 0, so it must not reach the general comparison below.
            continue;
        }
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
                ASSERT_EQ(out[size_t(y) * size_t(c.width) + size_t(x)], at(x / c.x_div, y * c.y_num / c.y_den))
                    << x << "," << y;
    }
}

}  // namespace
