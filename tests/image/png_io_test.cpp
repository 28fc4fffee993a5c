// The PNG module: indexed round trips, low bit depths, RGB output, and refusals that never crash.
#include <png.h>
#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fixtures/temp_dir.h"
#include "image/png_io.h"

namespace {

namespace fs = std::filesystem;

// Googletest builds a new fixture object for each TEST_F, so tmp_ is constructed again before a
// test body runs and one test's files are not handed to the next through this member. Tests name
// files relative to it through path().
class PngIoTest : public ::testing::Test {
protected:
    std::string path(const char* name) const { return tmp_.at(name); }
    test_support::TempDir tmp_{"png_io_test", false};
};

// Red equals the index, so no two entries are alike and a shifted or reordered palette shows up in
// a comparison. Green runs the other way and blue wraps at 256, so swapped channels show too:
// entry 255 is (255, 0, 249), since 255 * 7 = 1785 and 1785 mod 256 = 249.
PngPalette test_palette() {
    PngPalette p{};
    for (size_t i = 0; i < 256; ++i) p[i] = Rgb8{uint8_t(i), uint8_t(255 - i), uint8_t(i * 7)};
    return p;
}

// A file that cannot be opened gives an empty vector rather than an error, so a caller that relies
// on the contents has to check the size itself.
std::vector<uint8_t> bytes_of(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

void write_bytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A 6x5 picture with no symmetry, using indices across the whole range.
std::vector<uint8_t> asymmetric_pixels() {
    std::vector<uint8_t> px(6 * 5);
    // The product wraps at 256 and the row term shifts each row against the one above: pixel 7 is
    // 259 + 11 = 270, stored as 14. The two assignments below put both ends of the index range in
    // the first row.
    for (size_t i = 0; i < px.size(); ++i) px[i] = uint8_t(i * 37 + (i / 6) * 11);
    px[0] = 0;
    px[5] = 255;
    return px;
}

// Writes an indexed PNG of the given bit depth with libpng directly (our writer only writes 8 bits).
void write_low_depth(const std::string& path, int width, int height, int depth, const std::vector<uint8_t>& indices,
                     int palette_count, bool interlaced = false) {
    FILE* f = std::fopen(path.c_str(), "wb");
    // A fatal assertion in a void helper returns from the helper, not from the test that called
    // it; the test then goes on and fails at its own read.
    ASSERT_NE(f, nullptr);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by jumping back to this point, so it has to be set before the first
    // call that writes.
    if (setjmp(png_jmpbuf(png))) FAIL() << "libpng failed writing the fixture";
    png_init_io(png, f);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), depth, PNG_COLOR_TYPE_PALETTE,
                 interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> plte(static_cast<size_t>(palette_count));
    // Red wraps for large palettes: entry 199 of 200 is (198, 219, 1), because 1990 mod 256 = 198.
    // The low-depth test repeats this formula for its last entry, so the two must change together.
    for (int i = 0; i < palette_count; ++i) plte[size_t(i)] = png_color{uint8_t(10 * i), uint8_t(20 + i), uint8_t(200 - i)};
    png_set_PLTE(png, info, plte.data(), palette_count);
    png_write_info(png, info);
    png_set_packing(png);  // one index a byte in, packed in the file
    // Gives 7 for Adam7 and 1 otherwise. With this handling on, libpng wants the full-width rows
    // again on every pass and picks out the pixels that belong to it, hence the same rows in the
    // loop below.
    const int passes = png_set_interlace_handling(png);
    for (int pass = 0; pass < passes; ++pass)
        for (int y = 0; y < height; ++y) png_write_row(png, indices.data() + size_t(y * width));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Closing flushes what stdio still buffers; the test opens the file by name straight
    // afterwards and would otherwise see it cut short.
    std::fclose(f);
}

TEST_F(PngIoTest, IndexedRoundTripKeepsPixelsPaletteAndTransparency) {
    const auto px = asymmetric_pixels();
    const PngPalette pal = test_palette();
    // Both rounds write the same path, so the second also covers replacing an existing picture.
    // The flag may change the alpha of entry 0 alone; indices and colours must come back the same.
    for (bool transparent : {false, true}) {
        std::string error;
        ASSERT_TRUE(png_write_indexed(path("a.png").c_str(), 6, 5, px, pal, transparent, error)) << error;
        IndexedImage image;
        ASSERT_TRUE(png_read_indexed(path("a.png").c_str(), image, error)) << error;
        EXPECT_EQ(image.width, 6);
        EXPECT_EQ(image.height, 5);
        EXPECT_EQ(image.pixels, px);
        EXPECT_EQ(image.palette, pal);
        EXPECT_EQ(image.palette_count, 256);
        EXPECT_EQ(image.bit_depth, 8);
        EXPECT_EQ(image.alpha[0], transparent ? 0 : 255);
        EXPECT_EQ(image.alpha[1], 255);
        EXPECT_EQ(image.alpha[255], 255);
    }
    EXPECT_FALSE(fs::exists(path("a.png.partial")));
}

// A large flat picture packs to a few bytes per thousand pixels: the reader's size check against the
// file's length must still take it.
TEST_F(PngIoTest, AHighlyCompressedLargePictureIsRead) {
    const int w = 3000, h = 2000;
    std::vector<uint8_t> px(size_t(w) * h, 7);
    // A last pixel that differs makes the comparison depend on the final byte of the final row.
    px.back() = 9;
    std::string error;
    ASSERT_TRUE(png_write_indexed(path("flat.png").c_str(), w, h, px, test_palette(), false, error)) << error;
    // 6,000,000 pixels / 500 sets the limit at 12,000 bytes.
    EXPECT_LT(fs::file_size(path("flat.png")), px.size() / 500) << "the fixture should compress hard";
    IndexedImage image;
    ASSERT_TRUE(png_read_indexed(path("flat.png").c_str(), image, error)) << error;
    EXPECT_EQ(image.width, w);
    EXPECT_EQ(image.pixels, px);
}

TEST_F(PngIoTest, LowBitDepthsAndInterlacedPicturesReadAsOneIndexPerByte) {
    struct Case {
        int depth;
        int colours;
        bool interlaced;
    };
    for (const Case c : {Case{1, 2, false}, Case{2, 4, false}, Case{4, 16, false}, Case{4, 16, true},
                         Case{8, 200, true}}) {
        // 7 columns, so that rows end inside a packed byte; 9 rows, so that every interlace pass has some.
        std::vector<uint8_t> idx(7 * 9);
        // The row term keeps rows from simply continuing the pattern, and the modulo keeps indices
        // inside the palette. With 200 colours the highest index used is 195 (pixel 38: 190 + 5),
        // so the expected count of 200 has to come from the file's palette and not from the
        // pixels.
        for (size_t i = 0; i < idx.size(); ++i) idx[i] = uint8_t((i * 5 + i / 7) % size_t(c.colours));
        write_low_depth(path("low.png"), 7, 9, c.depth, idx, c.colours, c.interlaced);
        IndexedImage image;
        std::string error;
        ASSERT_TRUE(png_read_indexed(path("low.png").c_str(), image, error)) << "depth " << c.depth << ": " << error;
        EXPECT_EQ(image.bit_depth, c.depth);
        EXPECT_EQ(image.width, 7);
        EXPECT_EQ(image.pixels, idx) << "depth " << c.depth;
        EXPECT_EQ(image.palette_count, c.colours);
        EXPECT_EQ(image.palette[size_t(c.colours - 1)], (Rgb8{uint8_t(10 * (c.colours - 1)), uint8_t(19 + c.colours), uint8_t(201 - c.colours)}));
        EXPECT_EQ(image.palette[255], (Rgb8{0, 0, 0})) << "entries past the file's palette are black";
    }
}

TEST_F(PngIoTest, RgbOutputHoldsTheGivenColours) {
    std::vector<uint8_t> rgb(4 * 3 * 3);
    // 9 is odd, so the 36 bytes are all different even after wrapping, and a swapped channel,
    // pixel or row cannot go unnoticed.
    for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = uint8_t(i * 9 + 1);
    std::string error;
    ASSERT_TRUE(png_write_rgb(path("rgb.png").c_str(), 4, 3, rgb, error)) << error;

    // Read back with libpng's simplified API, so the check does not lean on this module's own
    // reader. The version must be set before the begin call.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, path("rgb.png").c_str()));
    EXPECT_EQ(image.width, 4u);
    EXPECT_EQ(image.height, 3u);
    // The format has to be chosen before PNG_IMAGE_SIZE, which works out the buffer from it: 4 * 3
    // * 3 = 36 bytes.
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> back(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, back.data(), 0, nullptr));
    EXPECT_EQ(back, rgb);

    // And it is not mistaken for an indexed picture.
    IndexedImage indexed;
    EXPECT_FALSE(png_read_indexed(path("rgb.png").c_str(), indexed, error));
    EXPECT_NE(error.find("not an indexed-colour PNG"), std::string::npos) << error;
    EXPECT_NE(error.find("RGB"), std::string::npos) << error;
}

TEST_F(PngIoTest, DamagedAndForeignFilesAreRefusedWithAReason) {
    const auto px = asymmetric_pixels();
    std::string error;
    ASSERT_TRUE(png_write_indexed(path("good.png").c_str(), 6, 5, px, test_palette(), false, error)) << error;
    const std::vector<uint8_t> good = bytes_of(path("good.png"));
    // Guards the fixed offsets edited below, the highest being byte 32, and the one counted back
    // from the end.
    ASSERT_GT(good.size(), 60u);

    std::vector<uint8_t> truncated(good.begin(), good.begin() + std::ptrdiff_t(good.size() / 2));
    std::vector<uint8_t> corrupt = good;
    // The closing IEND chunk takes the last 12 bytes and the image data's CRC the 4 before them,
    // so 20 from the end lands on data.
    corrupt[good.size() - 20] ^= 0x5A;  // inside the image data: its CRC no longer holds
    // Just the 8-byte signature: enough to pass as a PNG, so the refusal must be about damage and
    // not about the file type.
    std::vector<uint8_t> header_only(good.begin(), good.begin() + 8);
    // A header that claims a large picture the data cannot fill (its CRC made right again).
    std::vector<uint8_t> too_big = good;
    // Width is at offset 16 and height at 20, both big-endian: 12000 is 46 * 256 + 224, stored as
    // 0, 0, 46, 224.
    for (size_t o : {size_t(16), size_t(20)}) {
        too_big[o] = 0;
        too_big[o + 1] = 0;
        too_big[o + 2] = 12000 >> 8;
        too_big[o + 3] = 12000 & 255;
    }
    // Offset 12 is where the type "IHDR" starts; 4 bytes of type and 13 of data make 17, and the
    // CRC follows at 29, high byte first. With a stale CRC the file could be refused as damaged
    // before its size is considered.
    const uLong crc = crc32(0, too_big.data() + 12, 17);  // chunk type and data
    for (int k = 0; k < 4; ++k) too_big[29 + size_t(k)] = uint8_t(crc >> (24 - 8 * k));

    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* reason;
    };
    const std::vector<Case> cases = {
        {"text.png", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'}, "is not a PNG file"},
        {"empty.png", {}, "is not a PNG file"},
        {"signature.png", header_only, "damaged PNG"},
        {"truncated.png", truncated, "damaged PNG"},
        {"corrupt.png", corrupt, "damaged PNG"},
        {"too_big.png", too_big, "cannot fit in"},
    };
    for (const Case& c : cases) {
        write_bytes(path(c.name), c.bytes);
        IndexedImage image;
        // A value no case would produce, so the zero expected below proves that a failed read
        // resets the image.
        image.width = 99;
        error.clear();
        EXPECT_FALSE(png_read_indexed(path(c.name).c_str(), image, error)) << c.name;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.name << ": " << error;
        EXPECT_TRUE(image.pixels.empty()) << c.name;
        EXPECT_EQ(image.width, 0) << c.name;
    }
    IndexedImage image;
    EXPECT_FALSE(png_read_indexed(path("missing.png").c_str(), image, error));
    EXPECT_NE(error.find("cannot open"), std::string::npos) << error;
}

TEST_F(PngIoTest, BadArgumentsFailWithoutTouchingAnExistingFile) {
    const auto px = asymmetric_pixels();
    std::string error;
    ASSERT_TRUE(png_write_indexed(path("keep.png").c_str(), 6, 5, px, test_palette(), false, error)) << error;
    const std::vector<uint8_t> before = bytes_of(path("keep.png"));

    struct Case {
        int32_t width, height;
        size_t pixel_count;
    };
    // In order: a count that does not match 6 * 4, no width, no height, negative sides whose
    // product is still 30, and a side one past the limit. The last two have matching counts, so
    // checking the product alone would let them through.
    for (const Case c : {Case{6, 4, 30}, Case{0, 5, 0}, Case{6, 0, 0}, Case{-6, -5, 30}, Case{PNG_MAX_SIDE + 1, 1, size_t(PNG_MAX_SIDE + 1)}}) {
        std::vector<uint8_t> data(c.pixel_count, 1);
        EXPECT_FALSE(png_write_indexed(path("keep.png").c_str(), c.width, c.height, data, test_palette(), false, error))
            << c.width << "x" << c.height;
        EXPECT_FALSE(error.empty());
        std::vector<uint8_t> rgb(c.pixel_count * 3, 1);
        EXPECT_FALSE(png_write_rgb(path("keep.png").c_str(), c.width, c.height, rgb, error));
    }
    EXPECT_EQ(bytes_of(path("keep.png")), before);

    // A directory that does not exist: a clear message, no stray temporary.
    EXPECT_FALSE(png_write_indexed(path("no/such/dir.png").c_str(), 6, 5, px, test_palette(), false, error));
    EXPECT_NE(error.find("cannot create"), std::string::npos) << error;
}

TEST(PngPaletteFromDac, WidensByRounding) {
    std::array<uint8_t, 768> dac{};
    const uint8_t values[] = {0, 1, 31, 32, 62, 63, 64, 255};
    // The eight values fill entries 0 and 1 and the red and green of entry 2; the remaining bytes
    // stay zero, which gives entry 2 its blue of 0.
    for (size_t i = 0; i < std::size(values); ++i) dac[i] = values[i];
    const PngPalette p = png_palette_from_dac(dac);
    // (c * 255 + 31) / 63 of the low 6 bits, as the DAC takes them: 64 is 0, 255 is 63.
    EXPECT_EQ(p[0], (Rgb8{0, 4, 125}));
    // 32 gives 8191 / 63 = 130, where plain truncation of 32 * 255 / 63 would give 129.
    EXPECT_EQ(p[1], (Rgb8{130, 251, 255}));
    EXPECT_EQ(p[2], (Rgb8{0, 255, 0}));
}

}  // namespace
