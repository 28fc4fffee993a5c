// streetkit, run as a subprocess on small files in a fresh temporary directory.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <png.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "assets/library_format.h"
#include "assets/pak_file.h"
#include "assets/sprite_file.h"
#include "gfx/block.h"
#include "tables/tables.h"
#include "fixtures/run_tool.h"
#include "fixtures/temp_dir.h"
#include "image/png_io.h"

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// The tests start the built program at this path. The asset and table functions linked into the
// test serve as a second opinion on the files it writes.
const char* const kTool = STREET_BINARY_DIR "/bin/streetkit";

using test_support::Outcome;
using test_support::slurp;

// The whole file as unsigned bytes, so that comparisons and index arithmetic do not meet negative
// chars.
std::vector<uint8_t> bytes_of(const fs::path& p) {
    std::string s = slurp(p);
    return std::vector<uint8_t>(s.begin(), s.end());
}

void write_bytes(const fs::path& p, const std::vector<uint8_t>& bytes) {
    // Opening truncates, so an existing file is replaced whole, and an empty vector leaves a file
    // of 0 bytes.
    std::ofstream out(p, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// One palette index a byte, row by row without padding. The helpers copy all of pixels, so its
// size must equal width times height; a width of 0 with no pixels is allowed.
struct Picture {
    int32_t width;
    int32_t height;
    std::vector<uint8_t> pixels;
};

// An asymmetric picture: no two rows or columns alike, with runs, literals and single pixels.
Picture asymmetric(int32_t w, int32_t h) {
    // Left of the diagonal the value changes at each pixel; from it on, values repeat in threes,
    // and the last column gets 200 more. At width 6, row 0 is 0 0 0 31 31 231 and row 1 is 3 17 17
    // 48 48 248. Sums wrap at 256, so mirrored, shifted or swapped pixels show up in a comparison.
    Picture p{w, h, std::vector<uint8_t>(static_cast<size_t>(w) * h)};
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            p.pixels[static_cast<size_t>(y) * w + x] =
                static_cast<uint8_t>(x < y ? 7 * x + 3 * y : (x / 3) * 31 + y * 17 + (x == w - 1 ? 200 : 0));
    return p;
}

// A 6-bit palette in which every component value 0..63 occurs.
Palette test_palette() {
    Palette p{};
    // The factor 5 shares no divisor with 64, so green runs through all 64 values in another order
    // than red, and blue runs backwards. Entry 1 is 1, 16, 62, so a mix-up of channels is noticed.
    for (int i = 0; i < 256; ++i) {
        p.bytes[3 * i] = static_cast<uint8_t>(i % 64);
        p.bytes[3 * i + 1] = static_cast<uint8_t>((i * 5 + 11) % 64);
        p.bytes[3 * i + 2] = static_cast<uint8_t>(63 - i % 64);
    }
    return p;
}

// An indexed PNG of 1, 2 or 4 bits a pixel, as paint programs save small palettes.
bool write_packed_png(const std::string& path, const Picture& p, int depth) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by jumping back to this point, where the second return cleans up. Any
    // libpng call after this line may end here.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, static_cast<png_uint_32>(p.width), static_cast<png_uint_32>(p.height), depth,
                 PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // The palette is as short as the depth allows: 2, 4 or 16 entries. Entry 1 is 40, 239, 7 at
    // each depth, which the sprite test relies on.
    std::vector<png_color> colours(static_cast<size_t>(1) << depth);
    for (size_t i = 0; i < colours.size(); ++i)
        colours[i] = png_color{static_cast<png_byte>(i * 40), static_cast<png_byte>(255 - i * 16), 7};
    png_set_PLTE(png, info, colours.data(), static_cast<int>(colours.size()));
    png_write_info(png, info);
    png_set_packing(png);  // rows are handed over one index a byte
    std::vector<png_byte> row(static_cast<size_t>(p.width));
    for (int32_t y = 0; y < p.height; ++y) {
        std::copy_n(p.pixels.begin() + static_cast<ptrdiff_t>(y) * p.width, p.width, row.begin());
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Buffered bytes may be written only at the close, so its result counts as part of success.
    return std::fclose(f) == 0;
}

// Shared ground for the tests: a new temporary directory for each test, a way to run the tool in
// it, and helpers that make inputs and read outputs without the tool. Inputs come from the linked
// image and sprite functions, so an error in the tool cannot hide by being made twice.
class StreetkitTest : public ::testing::Test {
protected:
    test_support::TempDir tmp{"streetkit-test", false};
    // A reference into tmp, so tmp must stay declared before it.
    const fs::path& dir = tmp.path;

    std::string at(const std::string& name) const { return tmp.at(name); }

    // Runs streetkit with the arguments; the password variable is unset unless given. With a file size
    // limit, writes past it fail (as on a full disk).
    Outcome run(const std::vector<std::string>& args, std::optional<std::string> password_env = std::nullopt,
                rlim_t file_size_limit = RLIM_INFINITY) {
        // Ignored signals, resource limits and the environment all survive an exec, so when set
        // ahead of it they hold for the tool as well.
        return test_support::run_tool(kTool, dir, args, [&] {
            // By default SIGXFSZ would end the process at the first oversized write. The tests
            // want to see the tool's own error message and exit status instead.
            if (file_size_limit != RLIM_INFINITY) {
                std::signal(SIGXFSZ, SIG_IGN);  // a write past the limit then fails with EFBIG
                rlimit limit{file_size_limit, file_size_limit};
                setrlimit(RLIMIT_FSIZE, &limit);
            }
            // Unsetting matters as much as setting: a password in the developer's own environment
            // would otherwise change the results.
            if (password_env)
                setenv("STREETKIT_PASSWORD", password_env->c_str(), 1);
            else
                unsetenv("STREETKIT_PASSWORD");
        });
    }

    // Every file of the directory, except the captured output.
    std::vector<std::string> listing(const fs::path& d) const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(d))
            names.push_back(e.path().filename().string());
        // Directory iteration has no fixed order, so the names are sorted before tests compare
        // them with a list. Subdirectories appear by name and are not entered.
        std::sort(names.begin(), names.end());
        return names;
    }

    void write_png(const std::string& name, const Picture& p, const PngPalette& palette) {
        std::string error;
        // A failed ASSERT leaves just this helper, not the calling test, which goes on and usually
        // fails again for want of the file.
        ASSERT_TRUE(png_write_indexed(at(name).c_str(), p.width, p.height, p.pixels, palette, false, error)) << error;
    }

    IndexedImage read_png(const std::string& path) {
        IndexedImage image;
        std::string error;
        // EXPECT and not ASSERT, because ASSERT can only be used in functions that return void.
        // After a failure the caller gets whatever the reader left in image.
        EXPECT_TRUE(png_read_indexed(path.c_str(), image, error)) << error;
        return image;
    }

    // Saves slots 0..last of a sprite set made from the pictures (number -> picture).
    void write_sprites(const std::string& name, const Palette& palette, const std::map<int, Picture>& pictures) {
        // The map is sorted, so its last key is the highest sprite number. With no pictures, last
        // is 0 and the file holds one empty slot: in effect a palette alone.
        int last = pictures.empty() ? 0 : pictures.rbegin()->first;
        // Slots left null are numbers without a sprite, which is how the tests make gaps.
        std::vector<Block*> slots(static_cast<size_t>(last) + 1, nullptr);
        for (const auto& [n, p] : pictures) {
            slots[static_cast<size_t>(n)] = block_new(static_cast<int16_t>(p.width), static_cast<int16_t>(p.height));
            ASSERT_NE(slots[static_cast<size_t>(n)], nullptr);
            std::copy(p.pixels.begin(), p.pixels.end(), block_pixels(slots[static_cast<size_t>(n)]));
        }
        ASSERT_EQ(sprites_save(palette, at(name).c_str(), SpriteSet(slots), 0, static_cast<int16_t>(last)), 0);
        // The slots own their blocks until this call; the vector itself would not free them.
        sprites_free(SpriteSet(slots), 0, static_cast<int16_t>(last));
    }
};

PngPalette some_png_palette() {
    PngPalette p{};
    // Full 8-bit colours, with green wrapping at 256: entry 1 is 254, 3, 91. Most do not fit 6
    // bits exactly, so the narrowing to a sprite palette has rounding to do.
    for (int i = 0; i < 256; ++i)
        p[i] = Rgb8{static_cast<uint8_t>(255 - i), static_cast<uint8_t>(i * 3), static_cast<uint8_t>(i ^ 0x5A)};
    return p;
}

std::vector<uint8_t> pixels_of(const Block* b) {
    // A copy, so the result can still be compared after the block is freed.
    const uint8_t* p = block_pixels(b);
    return std::vector<uint8_t>(p, p + static_cast<size_t>(block_width(b)) * block_height(b));
}

// ---------------------------------------------------------------------------------------------

TEST_F(StreetkitTest, PictureRoundTripKeepsEveryIndex) {
    struct Case {
        int32_t w, h;
    };
    // 1600 is the widest picture accepted, as 1601 is refused in another test. The others are the
    // smallest picture, a single row and a single column, where run and row ends are easiest to
    // get wrong.
    for (Case c : {Case{6, 5}, Case{1, 1}, Case{1600, 3}, Case{300, 1}, Case{1, 40}}) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        Picture p = asymmetric(c.w, c.h);
        write_png("in.png", p, some_png_palette());
        Outcome a = run({"png2pak", at("in.png"), at("out.pak")});
        ASSERT_EQ(a.status, 0) << a.err;
        // The system's own loader reads what the tool wrote.
        Block* b = pak_load(at("out.pak").c_str());
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(block_width(b), c.w);
        EXPECT_EQ(block_height(b), c.h);
        // Indices are compared, not colours: a pak holds no palette, so the colours of in.png are
        // lost on the way.
        EXPECT_EQ(pixels_of(b), p.pixels);
        block_free(b);

        // The way back starts from the tool's own pak, which the loader has just shown to be
        // right, so a failure here points at pak2png.
        Outcome back = run({"pak2png", at("out.pak"), at("back.png")});
        ASSERT_EQ(back.status, 0) << back.err;
        IndexedImage image = read_png(at("back.png"));
        EXPECT_EQ(image.width, c.w);
        EXPECT_EQ(image.height, c.h);
        EXPECT_EQ(image.pixels, p.pixels);
    }
}

TEST_F(StreetkitTest, PackedPngsBecomeOneIndexAPixel) {
    for (int depth : {1, 2, 4}) {
        SCOPED_TRACE(depth);
        Picture p = asymmetric(7, 5);  // 7 wide: rows end inside a byte at every depth
        // Indices must fit the depth: at 2 bits, 7 becomes 3.
        for (uint8_t& v : p.pixels)
            v = static_cast<uint8_t>(v % (1 << depth));
        ASSERT_TRUE(write_packed_png(at("packed.png"), p, depth));
        Outcome r = run({"png2pak", at("packed.png"), at("packed.pak")});
        ASSERT_EQ(r.status, 0) << r.err;
        Block* b = pak_load(at("packed.pak").c_str());
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(pixels_of(b), p.pixels);
        block_free(b);

        // png2spr takes the sprite number from the file name, so the same picture needs a name
        // ending in 4. Overwriting is needed from the second depth on.
        fs::copy_file(dir / "packed.png", dir / "sprite-4.png", fs::copy_options::overwrite_existing);
        ASSERT_EQ(run({"png2spr", at("packed.spr"), at("sprite-4.png")}).status, 0);
        Palette loaded{};
        std::vector<Block*> slots(5, nullptr);
        ASSERT_EQ(sprites_load(loaded, at("packed.spr").c_str(), SpriteSet(slots), 0, 4), 0);
        ASSERT_NE(slots[4], nullptr);
        EXPECT_EQ(pixels_of(slots[4]), p.pixels);
        // The 8-bit red 40 becomes (2520 + 127) / 255 = 10 in 6 bits.
        EXPECT_EQ(loaded.bytes[3 * 1], (40 * 63 + 127) / 255);  // entry 1 of the PNG's short palette
        EXPECT_EQ(loaded.bytes[3 * 255], 0);                    // entries it lacks are black
        sprites_free(SpriteSet(slots), 0, 4);
    }
}

TEST_F(StreetkitTest, PakToPngPaletteIsGreyRampOrTheSpriteFilesWidened) {
    Picture p = asymmetric(6, 5);
    Block* b = block_new(6, 5);
    std::copy(p.pixels.begin(), p.pixels.end(), block_pixels(b));
    ASSERT_EQ(pak_save(at("pic.pak").c_str(), b), 0);
    block_free(b);

    // Without --palette, index i is shown as the grey i, i, i.
    ASSERT_EQ(run({"pak2png", at("pic.pak"), at("grey.png")}).status, 0);
    IndexedImage grey = read_png(at("grey.png"));
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(grey.palette[i], (Rgb8{uint8_t(i), uint8_t(i), uint8_t(i)})) << i;

    const Palette palette = test_palette();
    // Only the palette of this file is used, so it is written without sprites.
    write_sprites("pal.spr", palette, {});
    Outcome r = run({"pak2png", "--palette", at("pal.spr"), at("pic.pak"), at("col.png")});
    ASSERT_EQ(r.status, 0) << r.err;
    IndexedImage col = read_png(at("col.png"));
    EXPECT_EQ(col.pixels, p.pixels);
    // Rounded to nearest. The test palette holds each 6-bit value in each channel, so the loop
    // below covers the whole range of the widening.
    auto widen = [](int c) { return static_cast<uint8_t>((c * 255 + 31) / 63); };
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(col.palette[i], (Rgb8{widen(palette.bytes[3 * i]), widen(palette.bytes[3 * i + 1]),
                                        widen(palette.bytes[3 * i + 2])}))
            << i;
    // These two pin the formula in the test itself: (16065 + 31) / 63 is 255 and (8160 + 31) / 63
    // is 130.
    EXPECT_EQ(widen(63), 255);
    EXPECT_EQ(widen(32), 130);
}

TEST_F(StreetkitTest, SpritesRoundTripThroughPngs) {
    const Palette palette = test_palette();
    const std::map<int, Picture> pictures{
        {0, asymmetric(6, 5)}, {2, asymmetric(1, 1)}, {7, asymmetric(17, 4)}, {1234, asymmetric(3, 9)}};
    // The numbers leave gaps, start at 0 and go past three digits, so slot positions cannot be
    // confused with a running count.
    write_sprites("in.spr", palette, pictures);

    Outcome r = run({"spr2png", at("in.spr"), at("pngs")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(listing(dir / "pngs"),
              (std::vector<std::string>{"000.png", "002.png", "007.png", "1234.png", "palette.png"}));
    for (const auto& [n, p] : pictures) {
        char name[32];
        // The padding is a minimum: 7 becomes 007.png, while 1234 keeps its four digits.
        std::snprintf(name, sizeof name, "pngs/%03d.png", n);
        IndexedImage image = read_png(at(name));
        EXPECT_EQ(image.width, p.width) << name;
        EXPECT_EQ(image.height, p.height) << name;
        EXPECT_EQ(image.pixels, p.pixels) << name;
        EXPECT_EQ(image.alpha[0], 0) << name;  // colour 0 is the transparent one
        EXPECT_EQ(image.alpha[1], 255) << name;
    }
    // palette.png shows the 256 entries as a 16 x 16 grid of squares, 16 pixels a side. The
    // samples sit on both sides of a square's edge; at x 77, y 100 the index is 6 * 16 + 4 = 100.
    IndexedImage swatches = read_png(at("pngs/palette.png"));
    ASSERT_EQ(swatches.width, 256);
    ASSERT_EQ(swatches.height, 256);
    for (int y : {0, 15, 16, 100, 255})
        for (int x : {0, 15, 16, 77, 255})
            EXPECT_EQ(swatches.pixels[static_cast<size_t>(y) * 256 + x], (y / 16) * 16 + x / 16) << x << "," << y;

    // palette.png is left out, since its name holds no sprite number.
    Outcome back = run({"png2spr", at("out.spr"), at("pngs/000.png"), at("pngs/002.png"), at("pngs/007.png"),
                    at("pngs/1234.png")});
    ASSERT_EQ(back.status, 0) << back.err;
    Palette loaded{};
    // More slots than the highest number, 1234, so that a sprite written at a wrong higher place
    // is seen as well.
    std::vector<Block*> slots(2000, nullptr);
    ASSERT_EQ(sprites_load(loaded, at("out.spr").c_str(), SpriteSet(slots), 0, 1999), 0);
    // The load status is asked for as well as the return value, so a file that loads with
    // complaints does not pass.
    ASSERT_EQ(sprites_load_status(), SpriteLoadStatus::OK);
    // Every 6-bit value survives widening and narrowing.
    EXPECT_EQ(std::vector<uint8_t>(loaded.bytes, loaded.bytes + 768),
              std::vector<uint8_t>(palette.bytes, palette.bytes + 768));
    for (size_t i = 0; i < slots.size(); ++i) {
        auto it = pictures.find(static_cast<int>(i));
        if (it == pictures.end()) {
            // A number that had no PNG must come back as an empty slot, not as an empty picture.
            EXPECT_EQ(slots[i], nullptr) << i;
            continue;
        }
        ASSERT_NE(slots[i], nullptr) << i;
        EXPECT_EQ(block_width(slots[i]), it->second.width);
        EXPECT_EQ(block_height(slots[i]), it->second.height);
        EXPECT_EQ(pixels_of(slots[i]), it->second.pixels) << i;
    }
    sprites_free(SpriteSet(slots), 0, 1999);
}

TEST_F(StreetkitTest, PngToSpriteTakesNumbersFromNamesAndTheFirstPalette) {
    // The first argument has the higher number, so the test tells "first on the command line"
    // apart from "lowest sprite number".
    PngPalette first = some_png_palette();
    PngPalette other{};  // all black: must not become the file's palette
    write_png("run-12.png", asymmetric(4, 3), first);
    write_png("frame_003.png", asymmetric(2, 7), other);
    Outcome r = run({"png2spr", at("out.spr"), at("run-12.png"), at("frame_003.png")});
    ASSERT_EQ(r.status, 0) << r.err;
    // A second palette that differs is only a warning; the run still ends with status 0.
    EXPECT_THAT(r.err, HasSubstr("palette differs"));
    Palette loaded{};
    std::vector<Block*> slots(20, nullptr);
    ASSERT_EQ(sprites_load(loaded, at("out.spr").c_str(), SpriteSet(slots), 0, 19), 0);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(slots[i] != nullptr, i == 3 || i == 12) << i;
    ASSERT_NE(slots[3], nullptr);
    // The picture whose palette was dropped keeps its indices as they were. They are not matched
    // to the nearest colours of the palette that was kept.
    EXPECT_EQ(pixels_of(slots[3]), asymmetric(2, 7).pixels);
    // The inverse of the widening, rounded to nearest: 130 gives (8190 + 127) / 255 = 32, so a
    // widened 6-bit value returns to itself.
    auto narrow = [](int c) { return static_cast<uint8_t>((c * 63 + 127) / 255); };
    for (int i = 0; i < 256; ++i) {
        ASSERT_EQ(loaded.bytes[3 * i], narrow(first[i].r)) << i;
        ASSERT_EQ(loaded.bytes[3 * i + 1], narrow(first[i].g)) << i;
        ASSERT_EQ(loaded.bytes[3 * i + 2], narrow(first[i].b)) << i;
    }
    sprites_free(SpriteSet(slots), 0, 19);
}

TEST_F(StreetkitTest, SprInfoListsVersionHighestAndEverySprite) {
    // Sprite 5 is 0 pixels wide: a slot that is filled but has nothing to draw, which is not the
    // same as an empty slot.
    write_sprites("in.spr", test_palette(),
                  {{0, asymmetric(6, 5)}, {2, asymmetric(1, 1)}, {5, asymmetric(0, 4)}, {9, asymmetric(3, 8)}});
    Outcome r = run({"spr", "info", at("in.spr")});
    ASSERT_EQ(r.status, 0) << r.err;
    // H is the highest sprite number, 9, and not the count, which is 4.
    EXPECT_EQ(r.out, at("in.spr") +
                         ": version 4, H 9, 4 sprites\n"
                         "sprite 0: 6 x 5\nsprite 2: 1 x 1\nsprite 5: 0 x 4\nsprite 9: 3 x 8\n");
    // A sprite of no pixels has no PNG form: it is left out, and said so.
    Outcome png = run({"spr2png", at("in.spr"), at("pngs")});
    ASSERT_EQ(png.status, 0) << png.err;
    EXPECT_THAT(png.err, HasSubstr("sprite 5 is 0 x 4"));
    EXPECT_EQ(listing(dir / "pngs"), (std::vector<std::string>{"000.png", "002.png", "009.png", "palette.png"}));

    // Version 3: the first slot record is sprite 1.
    std::vector<uint8_t> v3{3, 0};
    for (char c : std::string(" SPRITE FILE "))
        v3.push_back(static_cast<uint8_t>(c));
    v3.resize(15 + 768, 0);
    // H is 2, the word 0 leaves slot 1 empty, and the word 1 marks slot 2 as filled, followed by
    // width 2, height 1 and two pixels. Words are stored low byte first.
    for (uint8_t b : {2, 0, /*1*/ 0, 0, /*2*/ 1, 0, 2, 0, 1, 0, 5, 6})
        v3.push_back(b);
    write_bytes(dir / "v3.spr", v3);
    Outcome old = run({"spr", "info", at("v3.spr")});
    ASSERT_EQ(old.status, 0) << old.err;
    // Reading the first record as slot 0 would report sprite 1 here instead of sprite 2.
    EXPECT_EQ(old.out, at("v3.spr") + ": version 3, H 2, 1 sprite\nsprite 2: 2 x 1\n");
}

TEST_F(StreetkitTest, ShadowAndTransEqualTheLibraryTables) {
    const Palette palette = test_palette();
    write_sprites("in.spr", palette, {{1, asymmetric(2, 2)}});
    Outcome s = run({"shadow", at("in.spr"), at("shadow.bin")});
    ASSERT_EQ(s.status, 0) << s.err;
    Outcome t = run({"trans", at("in.spr"), at("trans.dat")});
    ASSERT_EQ(t.status, 0) << t.err;
    EXPECT_EQ(t.out, "");  // the progress text went to a scratch surface, not to the terminal

    // The same functions are called here on the palette in memory, so the tool must both read the
    // palette right and write the result unchanged.
    std::vector<uint8_t> shadow(256);
    shadow_table_build(palette, shadow.data());
    EXPECT_EQ(bytes_of(dir / "shadow.bin"), shadow);

    std::vector<uint8_t> trans(TRANSLUCENCY_TABLE_SIZE);
    // Building the table also draws its progress, so it needs a surface to draw on. The display is
    // made the screen again before the block is freed; otherwise the screen would still point at
    // freed memory.
    Block* scratch = block_new(320, 200);
    screen_set(scratch);
    translucency_table_build(palette, trans.data());
    screen_set_display();
    block_free(scratch);
    std::vector<uint8_t> file = bytes_of(dir / "trans.dat");
    // Checked with ASSERT first, so that a short file gives one clear message and not a dump of
    // two long vectors.
    ASSERT_EQ(file.size(), 65536u);
    EXPECT_EQ(file, trans);
    // It is the cache the programs read.
    std::vector<uint8_t> cached(TRANSLUCENCY_TABLE_SIZE);
    // The loader returns 1 for a file it accepts, so the table must have the right form as well as
    // the right bytes.
    ASSERT_EQ(table_file_load(at("trans.dat").c_str(), cached.data(), TRANSLUCENCY_TABLE_SIZE), 1);
    EXPECT_EQ(cached, trans);
}

TEST_F(StreetkitTest, BadInputIsRefusedWithStatusOneAndAReason) {
    std::string error;
    // 4 x 3 pixels of three bytes: a PNG that is valid but not indexed.
    std::vector<uint8_t> rgb(4 * 3 * 3, 200);
    ASSERT_TRUE(png_write_rgb(at("rgb.png").c_str(), 4, 3, rgb, error)) << error;
    // rgb5.png has a number in its name, so png2spr gets past the name check and must refuse the
    // picture for its format.
    fs::copy_file(dir / "rgb.png", dir / "rgb5.png");
    write_png("wide.png", asymmetric(1601, 2), some_png_palette());
    // 007 and 7 are different file names but the same sprite number.
    write_png("007.png", asymmetric(2, 2), some_png_palette());
    write_png("7.png", asymmetric(3, 3), some_png_palette());
    write_png("nonumber.png", asymmetric(2, 2), some_png_palette());
    // 900 bytes are more than the 783 of the sprite file header made by hand in the info test, so
    // it is the content that gives the file away, not its length.
    write_bytes(dir / "junk.bin", std::vector<uint8_t>(900, 'x'));
    write_sprites("ok.spr", test_palette(), {{0, asymmetric(5, 5)}});
    {
        // A picture file whose token stream stops half-way.
        Picture p = asymmetric(40, 10);
        Block* b = block_new(40, 10);
        std::copy(p.pixels.begin(), p.pixels.end(), block_pixels(b));
        ASSERT_EQ(pak_save(at("full.pak").c_str(), b), 0);
        block_free(b);
        std::vector<uint8_t> pak = bytes_of(dir / "full.pak");
        pak.resize(pak.size() / 2);
        write_bytes(dir / "cut.pak", pak);
        std::vector<uint8_t> spr = bytes_of(dir / "ok.spr");
        // The last three bytes belong to the only sprite's data, so header and palette are intact
        // and the damage shows only when the sprite is read.
        spr.resize(spr.size() - 3);
        write_bytes(dir / "cut.spr", spr);
    }
    // Hand-made 2 x 1 pictures: too many pixels, too few, no end token.
    write_bytes(dir / "many.pak", {2, 0, 1, 0, 3, 5, 0, 1});
    // After width and height come a count and a colour, then 0 1 as the end. Two pixels are
    // needed: the file above gives three, this one gives one, and the next has the right two but
    // no end.
    write_bytes(dir / "few.pak", {2, 0, 1, 0, 1, 5, 0, 1});
    write_bytes(dir / "open.pak", {2, 0, 1, 0, 2, 5});
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    // The cases share the output names out and outdir, and both must be absent after each run. An
    // output left by one case would therefore fail the ones after it too.
    const std::vector<Case> cases{
        {{"pak2png", at("many.pak"), at("out")}, "more pixels than its size"},
        {{"pak2png", at("few.pak"), at("out")}, "ends before all pixels"},
        {{"pak2png", at("open.pak"), at("out")}, "data ends before the picture is complete"},
        {{"png2pak", at("rgb.png"), at("out")}, "not an indexed-colour PNG"},
        {{"png2pak", at("wide.png"), at("out")}, "1601 pixels wide"},
        {{"png2pak", at("missing.png"), at("out")}, "missing.png"},
        {{"png2pak", at("junk.bin"), at("out")}, "not a PNG"},
        {{"png2pak", at("007.png")}, "expected 2 arguments"},
        {{"png2pak", "--bogus", at("007.png"), at("out")}, "unknown option '--bogus'"},
        {{"pak2png", at("cut.pak"), at("out")}, "damaged"},
        {{"pak2png", at("missing.pak"), at("out")}, "cannot open"},
        {{"pak2png", at("full.pak"), at("out"), "--palette", at("junk.bin")}, "not a sprite file"},
        {{"pak2png", at("full.pak"), at("out"), "--palette"}, "needs a value"},
        {{"spr2png", at("junk.bin"), at("outdir")}, "not a sprite file"},
        {{"spr2png", at("cut.spr"), at("outdir")}, "damaged"},
        {{"spr2png", at("ok.spr"), at("junk.bin")}, "not a directory"},
        {{"spr", "info", at("junk.bin")}, "not a sprite file"},
        {{"spr", "info", at("cut.spr")}, "damaged"},
        {{"spr", "list", at("ok.spr")}, "expected 'info'"},
        {{"png2spr", at("out"), at("nonumber.png")}, "holds no sprite number"},
        {{"png2spr", at("out"), at("007.png"), at("7.png")}, "are both sprite 7"},
        {{"png2spr", at("out"), at("007.png"), at("rgb.png")}, "holds no sprite number"},
        {{"png2spr", at("out"), at("99999.png")}, "sprite number 99999 is out of range"},
        {{"png2spr", at("out"), at("007.png"), at("rgb5.png")}, "not an indexed-colour PNG"},
        {{"shadow", at("junk.bin"), at("out")}, "not a sprite file"},
        {{"trans", at("missing.spr"), at("out")}, "cannot open"},
        {{"nosuchcommand"}, "unknown command"},
    };
    for (const Case& c : cases) {
        std::string line;
        for (const auto& a : c.args)
            line += a + " ";
        SCOPED_TRACE(line);
        Outcome r = run(c.args);
        // Exactly 1: a crash or another status would not count as a refusal.
        EXPECT_EQ(r.status, 1);
        EXPECT_THAT(r.err, HasSubstr(c.message));
        // Nothing may appear under the output name, not even an empty or half-written file.
        EXPECT_FALSE(fs::exists(dir / "out"));
        EXPECT_FALSE(fs::exists(dir / "outdir"));
    }
}

TEST_F(StreetkitTest, AFailedRunLeavesAnExistingOutputAndNoTemporaryFiles) {
    write_png("ok.png", asymmetric(6, 5), some_png_palette());
    write_png("wide.png", asymmetric(1601, 1), some_png_palette());
    write_bytes(dir / "junk.bin", std::vector<uint8_t>(900, 'x'));
    // Contents that no command would produce, so any write to the file is noticed.
    const std::vector<uint8_t> before{'k', 'e', 'e', 'p'};
    const std::vector<std::vector<std::string>> failing{
        {"png2pak", at("wide.png"), at("keep")},
        {"pak2png", at("junk.bin"), at("keep")},
        {"png2spr", at("keep"), at("ok.png")},  // no number in the name
        {"shadow", at("junk.bin"), at("keep")},
        {"trans", at("junk.bin"), at("keep")},
        {"lib", "pack", at("keep"), at("ok.png"), at("junk.bin"), at("missing")},
        {"lib", "extract", at("junk.bin"), "ok.png", at("keep")},
        {"lib", "pack", at("keep"), "--password", "two words", at("ok.png")},  // refused after the start
    };
    for (const auto& args : failing) {
        SCOPED_TRACE(args[0] + " " + args[1]);
        // Written again for each case, so that one command that spoils the file does not fail
        // those after it. The listing is taken afterwards, so it includes keep.
        write_bytes(dir / "keep", before);
        const std::vector<std::string> files = listing(dir);
        EXPECT_EQ(run(args).status, 1);
        EXPECT_EQ(bytes_of(dir / "keep"), before);
        // The same names before and after mean that no temporary file stayed behind under whatever
        // name.
        EXPECT_EQ(listing(dir), files);
    }
    // Writes that fail part-way, as on a full disk: the earlier file stays, no temporary is left.
    write_png("big.png", asymmetric(300, 200), some_png_palette());
    write_sprites("big.spr", test_palette(), {{3, asymmetric(300, 200)}});
    fs::copy_file(dir / "big.png", dir / "sprite5.png");
    // Made without a limit: pak2png needs a sound input, so that its failure comes from writing
    // and not from reading.
    ASSERT_EQ(run({"png2pak", at("big.png"), at("big.pak")}).status, 0);
    const std::vector<std::vector<std::string>> cut_short{
        {"png2pak", at("big.png"), at("keep")},
        {"pak2png", at("big.pak"), at("keep")},
        {"png2spr", at("keep"), at("sprite5.png")},
        {"trans", at("big.spr"), at("keep")},
        {"lib", "pack", at("keep"), at("big.spr")},
        {"spr2png", at("big.spr"), at("keep.d")},
    };
    for (const auto& args : cut_short) {
        SCOPED_TRACE("cut short: " + args[0]);
        write_bytes(dir / "keep", before);
        // From the second case on the directory already exists; create_directory then returns
        // false without an error.
        fs::create_directory(dir / "keep.d");
        const std::vector<std::string> files = listing(dir);
        // The limit holds for each file by itself, and reading is not affected, so the large
        // inputs still open normally.
        Outcome r = run(args, std::nullopt, 4000);
        EXPECT_EQ(r.status, 1);
        EXPECT_THAT(r.err, HasSubstr("write"));
        EXPECT_EQ(bytes_of(dir / "keep"), before);
        EXPECT_EQ(listing(dir), files);
        // The directory was there before the run and must stay, but with nothing in it: a failed
        // spr2png leaves no partial set of pictures.
        EXPECT_EQ(listing(dir / "keep.d"), std::vector<std::string>{});
    }
    // Clears away the large inputs so that the exact listing at the end of the test stays short.
    fs::remove_all(dir / "keep.d");
    for (const char* f : {"big.png", "big.spr", "sprite5.png", "big.pak"})
        fs::remove(dir / f);

    // A successful run replaces it.
    ASSERT_EQ(run({"png2pak", at("ok.png"), at("keep")}).status, 0);
    // The earlier failures prove little if the tool can never replace a file, so one good run must
    // do so.
    EXPECT_NE(bytes_of(dir / "keep"), before);
    EXPECT_EQ(listing(dir), (std::vector<std::string>{"junk.bin", "keep", "ok.png", "wide.png"}));
}

// ---------------------------------------------------------------------------------------------
// Libraries

class StreetkitLibTest : public StreetkitTest {
protected:
    std::vector<Outcome> runs;  // every run, to check that the password never shows

    // Runs "streetkit lib" with the arguments and keeps the outcome for the password check. It
    // returns a copy, so earlier results stay valid when the vector grows.
    Outcome lib(const std::vector<std::string>& args, std::optional<std::string> env = std::nullopt) {
        std::vector<std::string> full{"lib"};
        full.insert(full.end(), args.begin(), args.end());
        runs.push_back(run(full, env));
        return runs.back();
    }

    void SetUp() override {
        StreetkitTest::SetUp();
        // Three shapes of entry: a few mixed bytes including 0 and 255, a long run of one value,
        // and a file of no bytes at all.
        write_bytes(dir / "street.pak", {1, 2, 3, 0, 255, 4});
        write_bytes(dir / "run.spr", std::vector<uint8_t>(1000, 0x41));
        write_bytes(dir / "empty.bin", {});
    }

    // Looks at the runs made so far, so it belongs at the end of a test; runs made with run()
    // directly are not seen. The capitals are searched for too, because passwords are compared in
    // capitals and could leak in that form.
    void expect_password_never_shown(const std::string& password) {
        std::string upper = password;
        for (char& c : upper)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        for (const Outcome& r : runs) {
            EXPECT_THAT(r.out, Not(HasSubstr(password)));
            EXPECT_THAT(r.err, Not(HasSubstr(password)));
            EXPECT_THAT(r.out, Not(HasSubstr(upper)));
            EXPECT_THAT(r.err, Not(HasSubstr(upper)));
        }
    }
};

TEST_F(StreetkitLibTest, PackListExtractWithoutPassword) {
    Outcome p = lib({"pack", at("a.lib"), at("street.pak"), at("run.spr"), at("empty.bin")});
    ASSERT_EQ(p.status, 0) << p.err;
    Outcome l = lib({"list", at("a.lib")});
    ASSERT_EQ(l.status, 0) << l.err;
    // Names are stored in capitals and without their directory, in the order given to pack.
    EXPECT_EQ(l.out, at("a.lib") + ": no password\n"
                     "STREET.PAK            6\n"
                     "RUN.SPR            1000\n"
                     "EMPTY.BIN             0\n");
    for (const char* name : {"street.pak", "run.spr", "empty.bin"}) {
        SCOPED_TRACE(name);
        // The name is asked for in small letters although it is stored in capitals, so the search
        // must ignore case.
        Outcome x = lib({"extract", at("a.lib"), name, at("out")});
        ASSERT_EQ(x.status, 0) << x.out << x.err;
        EXPECT_EQ(bytes_of(dir / "out"), bytes_of(dir / name));
        // Removed so that the next extraction cannot pass on the contents of the one before.
        fs::remove(dir / "out");
    }
    // Any password opens a library without one.
    EXPECT_EQ(lib({"extract", "--password", "whatever", at("a.lib"), "RUN.SPR", at("out")}).status, 0);
    EXPECT_EQ(bytes_of(dir / "out"), bytes_of(dir / "run.spr"));

    Outcome missing = lib({"extract", at("a.lib"), "nope.bin", at("none")});
    EXPECT_EQ(missing.status, 1);
    // extract reports this on standard output, so the text is expected in out and not in err.
    EXPECT_EQ(missing.out, "File not found in library: NOPE.BIN");
    EXPECT_FALSE(fs::exists(dir / "none"));

    Outcome nolib = lib({"extract", at("missing.lib"), "run.spr", at("none")});
    EXPECT_EQ(nolib.status, 1);
    EXPECT_THAT(nolib.out, HasSubstr("Cannot find library file: " + at("missing.lib")));
    EXPECT_FALSE(fs::exists(dir / "none"));
}

TEST_F(StreetkitLibTest, PasswordFromOptionOrVariableAndNeverShown) {
    const std::string pw = "Sesame42";
    // The option may also stand after the library name; here it comes between the library and the
    // files.
    Outcome p = lib({"pack", at("p.lib"), "--password", pw, at("street.pak"), at("run.spr")});
    ASSERT_EQ(p.status, 0) << p.err;
    Outcome l = lib({"list", at("p.lib")});
    ASSERT_EQ(l.status, 0);
    // list works without the password: it shows that one is set and still names the entries.
    EXPECT_THAT(l.out, HasSubstr("password set"));
    EXPECT_THAT(l.out, HasSubstr("RUN.SPR"));

    struct Case {
        std::vector<std::string> options;
        std::optional<std::string> env;
        bool opens;
    };
    // Each case opens the same library. The refused ones include a password that is right but for
    // its last character, and an empty option that must still win over the right variable.
    const std::vector<Case> cases{
        {{"--password", pw}, std::nullopt, true},
        {{"--password=sesame42"}, std::nullopt, true},  // compared in capitals
        {{}, pw, true},                                 // from the variable
        {{"--password", pw}, "wrong", true},            // the option wins
        {{"--password", "wrong"}, pw, false},
        {{"--password="}, pw, false},  // given empty: no password
        {{}, std::nullopt, false},
        {{"--password", "Sesame4"}, std::nullopt, false},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        std::vector<std::string> args{"extract"};
        args.insert(args.end(), cases[i].options.begin(), cases[i].options.end());
        args.insert(args.end(), {at("p.lib"), "street.pak", at("out")});
        Outcome x = lib(args, cases[i].env);
        if (cases[i].opens) {
            ASSERT_EQ(x.status, 0) << x.out << x.err;
            EXPECT_EQ(bytes_of(dir / "out"), bytes_of(dir / "street.pak"));
            // The refused cases check that out does not exist, so a success must not leave it
            // behind.
            fs::remove(dir / "out");
        } else {
            EXPECT_EQ(x.status, 1);
            EXPECT_EQ(x.out, "Incorrect password");
            EXPECT_FALSE(fs::exists(dir / "out"));
        }
    }
    // A missing entry is reported before the password is checked.
    Outcome missing = lib({"extract", "--password", "wrong", at("p.lib"), "other.bin", at("out")});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.out, "File not found in library: OTHER.BIN");

    // Packing with the password from the variable makes the same kind of library.
    ASSERT_EQ(lib({"pack", at("q.lib"), at("run.spr")}, pw).status, 0);
    // Failing without the password proves that the variable was used in packing; succeeding with
    // it proves that the right text was stored.
    EXPECT_EQ(lib({"extract", at("q.lib"), "run.spr", at("out")}).status, 1);
    EXPECT_EQ(lib({"extract", at("q.lib"), "run.spr", at("out")}, pw).status, 0);

    // Refused passwords are not echoed either.
    Outcome longer = lib({"pack", at("r.lib"), "--password", "ThisIsMuchTooLongAPassword", at("run.spr")});
    EXPECT_EQ(longer.status, 1);
    EXPECT_THAT(longer.err, HasSubstr("26 bytes long; a library holds at most 15"));
    // Counted in bytes, as stored: 8 characters outside ASCII are 16 bytes.
    Outcome wide = lib({"pack", at("r.lib"), "--password", "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9", at("run.spr")});
    EXPECT_EQ(wide.status, 1);
    EXPECT_THAT(wide.err, HasSubstr("16 bytes long; a library holds at most 15"));
    Outcome spaced = lib({"pack", at("r.lib"), "--password", "two words", at("run.spr")});
    EXPECT_EQ(spaced.status, 1);
    EXPECT_THAT(spaced.err, HasSubstr("space"));
    EXPECT_FALSE(fs::exists(dir / "r.lib"));
    // The unknown option is named in the error, while its value, which may be a password, must not
    // appear.
    Outcome typo = lib({"pack", at("r.lib"), "--pasword", "Hidden1", at("run.spr")});
    EXPECT_EQ(typo.status, 1);
    EXPECT_THAT(typo.err, HasSubstr("unknown option '--pasword'"));

    expect_password_never_shown(pw);
    expect_password_never_shown("ThisIsMuchTooLongAPassword");
    expect_password_never_shown("two words");
    expect_password_never_shown("Hidden1");
}

// list says "no password" exactly when the reader opens the library without one, also for password
// fields that the writer never makes.
TEST_F(StreetkitLibTest, ListTellsAPasswordAsTheReaderSeesIt) {
    ASSERT_EQ(lib({"pack", at("a.lib"), at("street.pak")}).status, 0);
    const std::vector<uint8_t> original = bytes_of(dir / "a.lib");
    // Bytes 2 to 5 hold the seed, low byte first. The top byte is shifted as unsigned, because
    // shifting it as int could run into the sign bit.
    const int32_t seed = static_cast<int32_t>(original[2] | original[3] << 8 | original[4] << 16 |
                                              static_cast<uint32_t>(original[5]) << 24);
    // The raw field that descrambles to the text.
    auto scrambled = [seed](const std::string& text) {
        // The field is 15 bytes, so text must have at least that many; the callers pad with
        // spaces. Each byte is the character plus the low 8 bits of the next key, wrapping at 256.
        // lib_key_step advances state, so the bytes must be made in order.
        std::vector<uint8_t> raw(15);
        int32_t state = seed;
        for (size_t j = 0; j < 15; ++j)
            raw[j] = static_cast<uint8_t>(static_cast<uint8_t>(text[j]) + (lib_key_step(state) & 0xFF));
        return raw;
    };
    // Strings with zero bytes are built by count, because a literal would end at the first zero.
    // The raw fields skip the scrambling, so what the reader sees depends on the seed.
    const std::vector<std::pair<std::string, std::vector<uint8_t>>> fields{
        {"spaces", scrambled(std::string(15, ' '))},
        {"AB", scrambled("AB" + std::string(13, ' '))},
        {"zeros then space", scrambled(std::string(3, '\0') + std::string(12, ' '))},
        {"zeros then X", scrambled(std::string(2, '\0') + "X" + std::string(12, ' '))},
        {"raw zeros", std::vector<uint8_t>(15, 0)},
        {"raw spaces", std::vector<uint8_t>(15, ' ')},
        {"fifteen letters", scrambled("ABCDEFGHIJKLMNO")},
    };
    int opened = 0;
    for (const auto& [label, field] : fields) {
        SCOPED_TRACE(label);
        std::vector<uint8_t> bytes = original;
        // The password field follows the seed at offset 6 and ends the header: 6 + 15 = 21 bytes.
        // Everything else stays as packed, so only this field can change the outcome.
        std::copy(field.begin(), field.end(), bytes.begin() + 6);
        write_bytes(dir / "b.lib", bytes);
        Outcome l = lib({"list", at("b.lib")});
        ASSERT_EQ(l.status, 0) << l.err;
        Outcome x = lib({"extract", at("b.lib"), "street.pak", at("out")});
        // What extract does decides what list ought to say, so the test needs no expectation of
        // its own for each field.
        const bool opens = x.status == 0;
        opened += opens;
        EXPECT_EQ(l.out.find("no password") != std::string::npos, opens) << l.out << x.out;
        EXPECT_EQ(l.out.find("password set") != std::string::npos, !opens) << l.out << x.out;
        // After a refusal there is nothing to remove; fs::remove then just returns false.
        fs::remove(dir / "out");
    }
    // Without these bounds the test would also pass if the reader opened every field or none, and
    // list would be tested on one answer only.
    EXPECT_GE(opened, 2);  // spaces and zeros-then-space open; AB does not
    EXPECT_LT(opened, static_cast<int>(fields.size()));
}

TEST_F(StreetkitLibTest, PackRefusesNamesTheReaderCannotFind) {
    // The name has 13 bytes, one more than an entry name can hold.
    write_bytes(dir / "thirteen.char", {1});
    write_bytes(dir / "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9", {1});
    fs::create_directory(dir / "sub");
    // In another directory, but the directory is dropped and the name put in capitals, so it
    // clashes with run.spr.
    write_bytes(dir / "sub" / "RUN.SPR", {2});
    struct Case {
        std::vector<std::string> files;
        std::string message;
    };
    // The limit is on bytes, as with passwords. The directory case wants the system's own reason,
    // because opening a directory can succeed and only the read fail.
    const std::vector<Case> cases{
        {{at("thirteen.char")}, "1 to 12 bytes"},
        {{at("\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9")}, "has 14"},  // 7 characters, 14 bytes
        {{at("run.spr"), at("sub/RUN.SPR")}, "two files are named RUN.SPR"},
        {{at("missing.bin")}, "missing.bin"},
        {{at("sub")}, "cannot read " + at("sub") + ": Is a directory"},  // never packed as an empty entry
        {{}, "at least one file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        std::vector<std::string> args{"pack", at("x.lib")};
        args.insert(args.end(), c.files.begin(), c.files.end());
        Outcome r = lib(args);
        EXPECT_EQ(r.status, 1);
        EXPECT_THAT(r.err, HasSubstr(c.message));
        // The cases share one library name, so a library left by a refused pack would also be seen
        // by the cases after it.
        EXPECT_FALSE(fs::exists(dir / "x.lib"));
    }
}

TEST_F(StreetkitLibTest, ListReportsADamagedLibrary) {
    ASSERT_EQ(lib({"pack", at("a.lib"), at("street.pak"), at("run.spr")}).status, 0);
    std::vector<uint8_t> bytes = bytes_of(dir / "a.lib");
    // RUN.SPR was packed last and its data ends the file, so its 1000 bytes shrink to 990 while
    // the entry list stays whole.
    bytes.resize(bytes.size() - 10);  // the last entry's data is cut short
    write_bytes(dir / "cut.lib", bytes);
    Outcome r = lib({"list", at("cut.lib")});
    EXPECT_EQ(r.status, 1);
    // The entries are still listed on standard output; the damage goes to standard error and sets
    // the status.
    EXPECT_THAT(r.out, HasSubstr("STREET.PAK"));
    EXPECT_THAT(r.err, HasSubstr("holds 990 of its 1000 bytes"));

    // 20 bytes is one less than the header needs, the longest file that must be refused for its
    // length.
    write_bytes(dir / "tiny.lib", std::vector<uint8_t>(20, 0));
    Outcome tiny = lib({"list", at("tiny.lib")});
    EXPECT_EQ(tiny.status, 1);
    EXPECT_EQ(tiny.err, "streetkit lib list: " + at("tiny.lib") + ": not a data library (shorter than the 21-byte header)\n");
    EXPECT_EQ(tiny.out, "");
}

TEST_F(StreetkitTest, HelpOfEveryCommand) {
    for (const char* command : {"png2pak", "pak2png", "spr2png", "png2spr", "spr", "shadow", "trans", "lib", "palette"}) {
        SCOPED_TRACE(command);
        // --help after a command needs no files and succeeds, while the same command with missing
        // arguments is an error.
        Outcome r = run({command, "--help"});
        EXPECT_EQ(r.status, 0);
        EXPECT_THAT(r.out, HasSubstr(std::string("usage: streetkit ") + command));
        EXPECT_EQ(r.err, "");
        // Both ways of asking must give the same text, so they cannot drift apart.
        EXPECT_EQ(run({"help", command}).out, r.out);
    }
    Outcome none = run({});
    // With no command the usage goes to standard error with status 1, because nothing was asked
    // for; --help below gives it on standard output with status 0.
    EXPECT_EQ(none.status, 1);
    EXPECT_THAT(none.err, HasSubstr("usage: streetkit COMMAND"));
    Outcome all = run({"--help"});
    EXPECT_EQ(all.status, 0);
    // The list repeats the one at the top of this test, so a new command has to be added in both
    // places.
    for (const char* command : {"png2pak", "pak2png", "spr2png", "png2spr", "spr", "shadow", "trans", "lib", "palette"})
        EXPECT_THAT(all.out, HasSubstr(command));
}

}  // namespace
