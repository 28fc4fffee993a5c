// image_load (assets/image_file.h): any PNG from the data folder or the library as a block in the program's palette, by the
// rule of streetkit png2pak --palette; damaged, huge and foreign files refused with their reason.
#include <png.h>
#include <zlib.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "assets/library.h"
#include "assets/library_write.h"
#include "assets/pak_file.h"
#include "assets/sprite_file.h"
#include "assets/image_file.h"
#include "fixtures/run_tool.h"
#include "fixtures/temp_dir.h"
#include "image/png_io.h"

namespace fs = std::filesystem;

namespace {

const char* const kTool = STREET_BINARY_DIR "/bin/streetkit";

using Bytes = std::vector<uint8_t>;

uint8_t widen(int c) { return uint8_t((c * 255 + 31) / 63); }

// 256 different 6-bit colours in no order that a picture's colours would follow.
Palette test_palette() {
    Palette p{};
    for (int i = 0; i < 256; ++i) {
        p.bytes[3 * i] = uint8_t((i * 37) % 64);
        p.bytes[3 * i + 1] = uint8_t((i * 11 + 5) % 64);
        p.bytes[3 * i + 2] = uint8_t(i / 4);
    }
    return p;
}

Bytes file_bytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

void put_file(const fs::path& p, const Bytes& bytes) {
    std::ofstream out(p, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A PNG by libpng's simple writer: format one of PNG_FORMAT_*, samples as the format lays them out.
template <class Sample>
void write_png(const fs::path& p, int w, int h, png_uint_32 format, const std::vector<Sample>& samples) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(w);
    image.height = png_uint_32(h);
    image.format = format;
    ASSERT_NE(png_image_write_to_file(&image, p.c_str(), 0, samples.data(), 0, nullptr), 0) << image.message;
}

std::vector<uint8_t> pixels_of(Block* b) {
    if (!b) return {};
    return std::vector<uint8_t>(block_pixels(b), block_pixels(b) + size_t(block_width(b)) * block_height(b));
}

class ImageLoad : public ::testing::Test {
protected:
    test_support::TempDir tmp{"image-load"};  // entered: the data folder
    const Palette palette = test_palette();

    void TearDown() override { lib_set_path(nullptr); }

    // What streetkit png2pak --palette makes of the PNG, as a picture file loaded back.
    std::vector<uint8_t> png2pak(const std::string& png) {
        std::vector<Block*> none(1, nullptr);
        EXPECT_EQ(sprites_save(palette, "pal.spr", SpriteSet(none), 0, 0), 0);
        const auto r = test_support::run_tool(kTool, tmp.path, {"png2pak", png, "out.pak", "--palette", "pal.spr"});
        EXPECT_EQ(r.status, 0) << r.err;
        Block* b = pak_load("out.pak");
        std::vector<uint8_t> px = pixels_of(b);
        block_free(b);
        return px;
    }
};

// Colours in every layout a PNG has; each picture mixes colours the palette holds exactly with others.
TEST_F(ImageLoad, MapsEveryKindOfPngAsPng2pakWithPaletteDoes) {
    const int w = 23, h = 9;
    std::vector<uint8_t> rgb, rgba, grey;
    std::vector<uint16_t> grey16;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int i = y * w + x;
            const bool exact = i % 3 == 0;
            const uint8_t r = exact ? widen(palette.bytes[3 * (i % 256)]) : uint8_t(x * 11);
            const uint8_t g = exact ? widen(palette.bytes[3 * (i % 256) + 1]) : uint8_t(y * 28);
            const uint8_t b = exact ? widen(palette.bytes[3 * (i % 256) + 2]) : uint8_t(255 - x * 7);
            rgb.insert(rgb.end(), {r, g, b});
            rgba.insert(rgba.end(), {r, g, b, uint8_t(i * 13)});  // alpha ignored, as in a picture file
            grey.push_back(uint8_t(i));
            grey16.push_back(uint16_t(i * 317));
        }
    write_png("rgb.png", w, h, PNG_FORMAT_RGB, rgb);
    write_png("rgba.png", w, h, PNG_FORMAT_RGBA, rgba);
    write_png("grey.png", w, h, PNG_FORMAT_GRAY, grey);
    write_png("grey16.png", w, h, PNG_FORMAT_LINEAR_Y, grey16);
    for (const char* name : {"rgb.png", "rgba.png", "grey.png", "grey16.png"}) {
        Block* b = image_load(name, palette);
        ASSERT_NE(b, nullptr) << name << ": " << image_load_message();
        EXPECT_EQ(image_load_status(), ImageLoadStatus::OK);
        EXPECT_STREQ(image_load_message(), "");
        EXPECT_EQ(block_width(b), w);
        EXPECT_EQ(block_height(b), h);
        EXPECT_EQ(pixels_of(b), png2pak(name)) << name;
        block_free(b);
    }
}

// An indexed picture whose palette holds the program's colours in another order: each pixel becomes
// the entry that shows its colour, not its own index.
TEST_F(ImageLoad, AnIndexedPictureTakesTheProgramsEntriesNotItsOwnIndices) {
    PngPalette shuffled{};
    for (int j = 0; j < 256; ++j) {
        const int k = (j * 7 + 3) % 256;  // the program's entry that PNG entry j shows
        shuffled[size_t(j)] = Rgb8{widen(palette.bytes[3 * k]), widen(palette.bytes[3 * k + 1]),
                                   widen(palette.bytes[3 * k + 2])};
    }
    Bytes px(64 * 4);
    for (size_t i = 0; i < px.size(); ++i) px[i] = uint8_t(i);
    std::string error;
    ASSERT_TRUE(png_write_indexed("shuffled.png", 64, 4, px, shuffled, false, error)) << error;
    Block* b = image_load("shuffled.png", palette);
    ASSERT_NE(b, nullptr) << image_load_message();
    const auto got = pixels_of(b);
    for (size_t i = 0; i < px.size(); ++i) ASSERT_EQ(got[i], (px[i] * 7 + 3) % 256) << "pixel " << i;
    block_free(b);
}

// With a data library set, the name is an entry of the library, as for the other loaders.
TEST_F(ImageLoad, ReadsAnEntryOfTheDataLibraryAsThePlainFile) {
    std::vector<uint8_t> rgb;
    for (int i = 0; i < 40 * 30; ++i) rgb.insert(rgb.end(), {uint8_t(i), uint8_t(i / 40 * 8), uint8_t(i % 40 * 6)});
    write_png("pic.png", 40, 30, PNG_FORMAT_RGB, rgb);
    Block* plain = image_load("pic.png", palette);
    ASSERT_NE(plain, nullptr) << image_load_message();
    const Bytes other = {1, 2, 3};
    const Bytes pic = file_bytes("pic.png");
    const LibraryEntry entries[] = {{"OTHER.DAT", other}, {"PIC.PNG", pic}};
    ASSERT_EQ(lib_write("game.lib", "", entries), LibWriteResult::OK);
    fs::remove("pic.png");
    lib_set_path("game.lib");
    Block* packed = image_load("pic.png", palette);
    ASSERT_NE(packed, nullptr) << image_load_message();
    EXPECT_EQ(pixels_of(packed), pixels_of(plain));
    block_free(plain);
    block_free(packed);
}

// A file of the given bytes at every step of a PNG's damage, and what the loader says of it.
TEST_F(ImageLoad, RefusesWhatIsNotAWholePngOfAllowedSizeWithItsReason) {
    std::vector<uint8_t> rgb(30 * 20 * 3);
    for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = uint8_t(i * 7);
    write_png("good.png", 30, 20, PNG_FORMAT_RGB, rgb);
    const Bytes good = file_bytes("good.png");
    // The IDAT's data: its chunk starts after the signature, IHDR (25) and whatever libpng wrote before.
    const auto idat = std::search(good.begin(), good.end(), std::begin("IDAT"), std::end("IDAT") - 1) - good.begin();
    ASSERT_LT(size_t(idat), good.size());

    // A signature and a sound IHDR that claims the given size; nothing after it.
    auto header = [](uint32_t w, uint32_t h) {
        Bytes b = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
        auto be32 = [&](uint32_t v) { b.insert(b.end(), {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)}); };
        be32(w);
        be32(h);
        b.insert(b.end(), {8, 2, 0, 0, 0});  // RGB, 8 bits
        be32(uint32_t(crc32(0, b.data() + 12, 17)));
        return b;
    };
    Bytes crc_broken = good;
    crc_broken[size_t(idat) + 6] ^= 0x40;
    Bytes pak;
    {
        Block* b = block_new(4, 4);
        ASSERT_EQ(pak_save("pic.pak", b), 0);
        block_free(b);
        pak = file_bytes("pic.pak");
    }

    struct Case {
        const char* what;
        Bytes bytes;
        ImageLoadStatus status;
    } cases[] = {
        {"empty", {}, ImageLoadStatus::NOT_PNG},
        {"text", {'h', 'e', 'l', 'l', 'o', '\n'}, ImageLoadStatus::NOT_PNG},
        {"a picture file", pak, ImageLoadStatus::NOT_PNG},
        {"the signature only", Bytes(good.begin(), good.begin() + 8), ImageLoadStatus::DAMAGED},
        {"cut in its data", Bytes(good.begin(), good.begin() + idat + 20), ImageLoadStatus::DAMAGED},
        {"cut before its end chunk", Bytes(good.begin(), good.end() - 12), ImageLoadStatus::DAMAGED},
        {"a data checksum wrong", crc_broken, ImageLoadStatus::DAMAGED},
        {"wider than a block", header(40000, 10), ImageLoadStatus::TOO_LARGE},
        {"higher than a block", header(10, 32768), ImageLoadStatus::TOO_LARGE},
        {"more pixels than allowed", header(1025, 1024), ImageLoadStatus::TOO_LARGE},
        {"the largest side, too many pixels", header(32767, 32767), ImageLoadStatus::TOO_LARGE},
        {"a large picture in a few bytes", header(1000, 1000), ImageLoadStatus::DAMAGED},
    };
    for (const Case& c : cases) {
        put_file("case.png", c.bytes);
        Block* b = image_load("case.png", palette);
        EXPECT_EQ(b, nullptr) << c.what;
        block_free(b);
        EXPECT_EQ(image_load_status(), c.status) << c.what << ": " << image_load_message();
        EXPECT_NE(std::strstr(image_load_message(), "case.png"), nullptr) << c.what << ": " << image_load_message();
        // The next good load clears what the refusal left.
        Block* ok = image_load("good.png", palette);
        EXPECT_NE(ok, nullptr) << c.what;
        EXPECT_EQ(image_load_status(), ImageLoadStatus::OK);
        block_free(ok);
    }
    EXPECT_EQ(image_load("missing.png", palette), nullptr);
    EXPECT_EQ(image_load_status(), ImageLoadStatus::CANNOT_OPEN);
    EXPECT_NE(std::strstr(image_load_message(), "missing.png"), nullptr) << image_load_message();
}

// The limit is the pixels, not a side: the largest picture loads, in any shape a block holds.
TEST_F(ImageLoad, LoadsPicturesUpToTheLimitInAnyShape) {
    struct Case {
        int w, h;
    } cases[] = {{1024, 1024}, {32767, 32}, {1, 32767}, {1, 1}};
    for (const Case& c : cases) {
        std::vector<uint8_t> grey(size_t(c.w) * size_t(c.h), 0);
        for (size_t i = 0; i < grey.size(); i += 97) grey[i] = 255;
        write_png("big.png", c.w, c.h, PNG_FORMAT_GRAY, grey);
        Block* b = image_load("big.png", palette);
        ASSERT_NE(b, nullptr) << c.w << "x" << c.h << ": " << image_load_message();
        EXPECT_EQ(block_width(b), c.w);
        EXPECT_EQ(block_height(b), c.h);
        block_free(b);
    }
}

}  // namespace
