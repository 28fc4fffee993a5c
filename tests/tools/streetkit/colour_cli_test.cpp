// streetkit's colour-true import, run as a user runs it: png2pak and png2spr with --palette, the
// palette command, stale translucency tables, and what is not a data library.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <png.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "assets/pak_file.h"
#include "assets/sprite_file.h"
#include "gfx/block.h"
#include "fixtures/run_tool.h"
#include "fixtures/temp_dir.h"
#include "image/png_io.h"

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// Runs the built streetkit program as a separate process in a temporary directory and judges it by
// exit status, standard output, standard error and the files it leaves. Inputs are made without
// the tool: PNGs through libpng or png_write_indexed, palettes as sprite files through
// sprites_save. Results come back through pak_load and sprites_load into plain vectors. Palette
// entries are 6-bit and PNG colours 8-bit, so widen and shown bring them to one scale before any
// comparison. Most of the tests follow one path: write a palette file, write a PNG, run a command,
// then check message and pixels.
const char* const kTool = STREET_BINARY_DIR "/bin/streetkit";

using test_support::Outcome;
using test_support::slurp;

// Scales 0..63 to 0..255. The 31 is half the divisor, so the division rounds to the nearest value:
// 8 gives 2071 / 63 = 32, 10 gives 40, 63 gives 255.
uint8_t widen(int c) { return uint8_t((c * 255 + 31) / 63); }

// A 6-bit palette of 256 different colours, none black but entry 0.
Palette distinct_palette() {
    // Zero-initialised, and the loop starts at 1, so entry 0 stays black.
    Palette p{};
    for (int i = 1; i < 256; ++i) {
        // Red holds i % 64 and green depends on i / 64, so the pair identifies i and no two
        // entries are equal. Green runs through 10, 27, 44 and 61: it stays within 6 bits and is
        // not zero, which keeps these entries from being black. Entry 170 becomes (42, 44, 38).
        p.bytes[3 * i] = uint8_t(i % 64);
        p.bytes[3 * i + 1] = uint8_t(10 + (i / 64) * 17);
        p.bytes[3 * i + 2] = uint8_t((i * 7) % 64);
    }
    return p;
}

// Gives the 8-bit colour in which a PNG shows entry i. Two indices count as the same picture
// content when this colour is equal.
Rgb8 shown(const Palette& p, int i) {
    return Rgb8{widen(p.bytes[3 * i]), widen(p.bytes[3 * i + 1]), widen(p.bytes[3 * i + 2])};
}

// A PNG of any colour type and depth; samples hold the channels of each pixel (values of the depth).
void write_png_samples(const std::string& path, int w, int h, int colour_type, int depth,
                       const std::vector<uint16_t>& samples) {
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports an error by jumping back to this point, so the struct and the file are
    // released here. FAIL returns from this helper alone, not from the test that called it.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        FAIL() << "libpng failed";
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, png_uint_32(w), png_uint_32(h), depth, colour_type, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // The channel count follows from the sample count: 64 x 32 pixels with 8192 samples make 4
    // channels. It must agree with the colour type, because libpng reads each row in the layout
    // the header announces.
    const int channels = int(samples.size()) / (w * h);
    // One byte a sample for depth 8, two for depth 16; the callers use these two depths.
    const int bytes = depth / 8;
    std::vector<png_byte> row(size_t(w * channels * bytes));
    for (int y = 0; y < h; ++y) {
        for (int i = 0; i < w * channels; ++i) {
            const uint16_t v = samples[size_t(y * w * channels + i)];
            if (bytes == 2) {
                // PNG stores 16-bit samples with the high byte first, whatever the byte order of
                // the machine.
                row[size_t(2 * i)] = png_byte(v >> 8);
                row[size_t(2 * i + 1)] = png_byte(v & 0xFF);
            } else {
                row[size_t(i)] = png_byte(v);
            }
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Closing flushes the buffered data, so a write that failed late shows up here and not as a
    // puzzling error from the tool.
    ASSERT_EQ(std::fclose(f), 0);
}

class ColourCli : public ::testing::Test {
protected:
    test_support::TempDir tmp{"colour-cli", false};
    // A reference into tmp, which therefore has to be declared first: members are initialised in
    // order of declaration.
    const fs::path& dir = tmp.path;
    std::string at(const std::string& name) const { return tmp.at(name); }

    Outcome run(const std::vector<std::string>& args) { return test_support::run_tool(kTool, dir, args); }

    void write_palette_file(const std::string& name, const Palette& palette,
                            const std::map<int, std::vector<uint8_t>>& sprites = {}, int w = 0, int h = 0) {
        // The map is sorted by key, so its last element has the highest sprite number and sets the
        // number of slots. Without sprites there is a single null slot, and the file serves to
        // carry the palette.
        const int last = sprites.empty() ? 0 : sprites.rbegin()->first;
        std::vector<Block*> slots(size_t(last) + 1, nullptr);
        for (const auto& [n, px] : sprites) {
            slots[size_t(n)] = block_new(int16_t(w), int16_t(h));
            // The block takes w * h pixels, the same size for each sprite of the call, so px may
            // not hold more than that.
            std::copy(px.begin(), px.end(), block_pixels(slots[size_t(n)]));
        }
        ASSERT_EQ(sprites_save(palette, at(name).c_str(), SpriteSet(slots), 0, int16_t(last)), 0);
        // The vector holds bare pointers; the blocks have to be freed by this call once the file
        // is written.
        sprites_free(SpriteSet(slots), 0, int16_t(last));
    }

    std::vector<uint8_t> pak_pixels(const std::string& name) {
        Block* b = pak_load(at(name).c_str());
        // EXPECT and a return instead of ASSERT, which cannot be used in a function that returns a
        // value. A file that does not load gives an empty vector.
        EXPECT_NE(b, nullptr);
        if (!b) return {};
        // The pixels are copied out before the block is freed, so the caller has nothing to
        // release.
        std::vector<uint8_t> px(block_pixels(b), block_pixels(b) + size_t(block_width(b)) * block_height(b));
        block_free(b);
        return px;
    }

    // The sprites of a file, by number, and its palette.
    std::map<int, std::vector<uint8_t>> sprites_of(const std::string& name, Palette& palette) {
        // Slots 0 to 99 bound the sprite numbers this helper can see. A slot still null after
        // loading gets no map entry, so count() tells whether a sprite exists. The file's palette
        // goes into the reference argument, and some callers want that part alone.
        std::vector<Block*> slots(100, nullptr);
        EXPECT_EQ(sprites_load(palette, at(name).c_str(), SpriteSet(slots), 0, 99), 0);
        std::map<int, std::vector<uint8_t>> out;
        for (size_t i = 0; i < slots.size(); ++i)
            if (slots[i])
                out[int(i)] = std::vector<uint8_t>(block_pixels(slots[i]),
                                                   block_pixels(slots[i]) + size_t(block_width(slots[i])) *
                                                                                block_height(slots[i]));
        sprites_free(SpriteSet(slots), 0, 99);
        return out;
    }
};

// ---------------------------------------------------------------------------------------------

TEST_F(ColourCli, SameColoursInAnotherOrderComeBackPixelForPixel) {
    const Palette palette = distinct_palette();
    write_palette_file("run.spr", palette);
    // The PNG's entry j holds run.spr's colour perm[j]: the same 256 colours, shuffled.
    std::vector<int> perm(256);
    // 113 is odd and so shares no factor with 256, which makes this a permutation: 0 goes to 71, 1
    // to 184, 2 to 41, and no colour is used twice.
    for (int j = 0; j < 256; ++j) perm[size_t(j)] = (j * 113 + 71) % 256;
    PngPalette png_palette{};
    for (int j = 0; j < 256; ++j) png_palette[size_t(j)] = shown(palette, perm[size_t(j)]);
    const int w = 64, h = 32;
    std::vector<uint8_t> pixels(size_t(w * h));
    // 37 is odd, so each run of 256 pixels holds every index once; i / 256 shifts the order from
    // one run to the next.
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i * 37 + i / 256);  // every index
    std::string error;
    ASSERT_TRUE(png_write_indexed(at("shuffled.png").c_str(), w, h, pixels, png_palette, false, error)) << error;

    // Picture: every pixel shows the PNG's colour.
    Outcome r = run({"png2pak", at("shuffled.png"), at("out.pak"), "--palette", at("run.spr")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, at("shuffled.png") + ": all 256 colours exact\n");
    // The mapped indices differ from the PNG's: a pixel with index 0 has to come back as entry 71.
    // That is why the loop compares the colours shown and not the numbers.
    const std::vector<uint8_t> mapped = pak_pixels("out.pak");
    ASSERT_EQ(mapped.size(), pixels.size());
    for (size_t i = 0; i < pixels.size(); ++i)
        ASSERT_EQ(shown(palette, mapped[i]), png_palette[pixels[i]]) << i;
    // Without --palette the indices stay and the colours do not: said in one line, with the remedy.
    Outcome kept = run({"png2pak", at("shuffled.png"), at("kept.pak")});
    ASSERT_EQ(kept.status, 0) << kept.err;
    // Here the raw indices are compared: without the option they pass through unchanged and it is
    // the colours that go wrong. The run still succeeds and just warns.
    EXPECT_EQ(pak_pixels("kept.pak"), pixels);
    EXPECT_EQ(std::count(kept.err.begin(), kept.err.end(), '\n'), 1) << kept.err;
    EXPECT_THAT(kept.err, HasSubstr("--palette " + at("run.spr")));

    // Sprite: the same colours as RGBA, the pixels of colour 0 transparent, so 0 again.
    {
        std::vector<uint16_t> samples;
        for (uint8_t p : pixels) {
            const Rgb8 c = png_palette[p];
            // Exactly one PNG index stands for entry 0: 201, since 201 * 113 + 71 is 89 * 256. Its
            // pixels get alpha 0 and the others 255.
            samples.insert(samples.end(), {c.r, c.g, c.b, uint16_t(perm[p] == 0 ? 0 : 255)});
        }
        write_png_samples(at("frame-7.png"), w, h, PNG_COLOR_TYPE_RGB_ALPHA, 8, samples);
    }
    Outcome s = run({"png2spr", at("out.spr"), at("frame-7.png"), "--palette", at("run.spr")});
    ASSERT_EQ(s.status, 0) << s.err;
    Palette loaded{};
    const auto sprites = sprites_of("out.spr", loaded);
    EXPECT_TRUE(std::equal(loaded.bytes, loaded.bytes + 768, palette.bytes));
    // The sprite's number comes from the file name: frame-7.png becomes sprite 7.
    ASSERT_EQ(sprites.count(7), 1u);
    for (size_t i = 0; i < pixels.size(); ++i) {
        // Transparent pixels are checked by index, because in a sprite it is index 0 itself, not
        // its black, that means transparent.
        if (perm[pixels[i]] == 0)
            ASSERT_EQ(sprites.at(7)[i], 0) << i;
        else
            ASSERT_EQ(shown(palette, sprites.at(7)[i]), png_palette[pixels[i]]) << i;
    }
}

// Entries: 0 black, 1 and 3 the same red (32, 0, 0), 2 green (0, 32, 0), 4 grey (40, 40, 40); the
// rest white. The PNG kinds all hold the same colours.
TEST_F(ColourCli, EveryKindOfPngMapsToTheNearestEntryWithTiesToTheLowest) {
    Palette palette{};
    for (int i = 5; i < 256; ++i) palette.bytes[3 * i] = palette.bytes[3 * i + 1] = palette.bytes[3 * i + 2] = 63;
    palette.bytes[3 * 1] = palette.bytes[3 * 3] = 8;  // widens to 32
    palette.bytes[3 * 2 + 1] = 8;
    palette.bytes[3 * 4] = palette.bytes[3 * 4 + 1] = palette.bytes[3 * 4 + 2] = 10;  // 40
    write_palette_file("small.spr", palette);
    // The distances worked out in the cases below hold only if the entries widen to exactly 32 and
    // 40, so this is made sure of first.
    ASSERT_EQ(shown(palette, 1), (Rgb8{32, 0, 0}));
    ASSERT_EQ(shown(palette, 4), (Rgb8{40, 40, 40}));
    struct Case {
        Rgb8 colour;
        // The expected index in a picture and in a sprite. They differ where 0 would win, since an
        // opaque sprite pixel may not become index 0.
        uint8_t picture, sprite;
    };
    // Distances are sums of squared differences over the three 8-bit channels. For (16, 16, 0),
    // black is 16^2 + 16^2 = 512 away, and so are red and green; the lowest index allowed wins.
    // The last case is 2^2 + 2^2 = 8 from green, near but not exact.
    const std::vector<Case> cases{
        {{32, 0, 0}, 1, 1},        // exact: the lower of the two reds
        {{16, 0, 0}, 0, 1},        // 256 from black and from red: black, except in a sprite
        {{16, 16, 0}, 0, 1},       // 512 from black, red and green alike
        {{0, 0, 0}, 0, 1},         // an opaque black sprite pixel cannot be colour 0: red and green
                                   // are 1024 away, grey 4800
        {{30, 30, 30}, 4, 4},      // 300 from grey
        {{200, 200, 200}, 5, 5},   // the first white
        {{0, 30, 2}, 2, 2},
    };
    std::vector<uint16_t> rgb, rgba, rgb16;
    for (const Case& c : cases) {
        rgb.insert(rgb.end(), {c.colour.r, c.colour.g, c.colour.b});
        rgba.insert(rgba.end(), {c.colour.r, c.colour.g, c.colour.b, 255});
        // Multiplying by 257 repeats the byte in both halves, 32 becoming 0x2020, so the 16-bit
        // file holds the very same colours and has to map alike.
        for (uint8_t v : {c.colour.r, c.colour.g, c.colour.b}) rgb16.push_back(uint16_t(v * 257));
    }
    const int n = int(cases.size());
    struct Kind {
        const char* name;
        int colour_type, depth;
        const std::vector<uint16_t>* samples;
    };
    for (const Kind& k : {Kind{"rgb.png", PNG_COLOR_TYPE_RGB, 8, &rgb}, Kind{"rgba.png", PNG_COLOR_TYPE_RGB_ALPHA, 8, &rgba},
                          Kind{"rgb16.png", PNG_COLOR_TYPE_RGB, 16, &rgb16}}) {
        SCOPED_TRACE(k.name);
        write_png_samples(at(k.name), n, 1, k.colour_type, k.depth, *k.samples);
        Outcome r = run({"png2pak", at(k.name), at("out.pak"), "--palette", at("small.spr")});
        ASSERT_EQ(r.status, 0) << r.err;
        // The two exact ones are (32, 0, 0) and (0, 0, 0). The other five fall between the
        // entries.
        EXPECT_THAT(r.out, HasSubstr("2 of 7 colours exact; the other 5"));
        const std::vector<uint8_t> mapped = pak_pixels("out.pak");
        for (int i = 0; i < n; ++i) EXPECT_EQ(mapped[size_t(i)], cases[size_t(i)].picture) << i;

        // Each kind of PNG goes through the same name, which fixes the sprite number at 2, so the
        // copy of the kind before must be overwritten.
        fs::copy_file(at(k.name), at("sprite-2.png"), fs::copy_options::overwrite_existing);
        Outcome s = run({"png2spr", at("out.spr"), at("sprite-2.png"), "--palette", at("small.spr")});
        ASSERT_EQ(s.status, 0) << s.err;
        Palette loaded{};
        const auto sprites = sprites_of("out.spr", loaded);
        for (int i = 0; i < n; ++i) EXPECT_EQ(sprites.at(2)[size_t(i)], cases[size_t(i)].sprite) << i;
    }
    // Grey, 8 and 16 bits: the greys of the table.
    for (int depth : {8, 16}) {
        SCOPED_TRACE(depth);
        const uint16_t scale = depth == 16 ? 257 : 1;
        write_png_samples(at("grey.png"), 3, 1, PNG_COLOR_TYPE_GRAY, depth,
                          {uint16_t(0 * scale), uint16_t(30 * scale), uint16_t(200 * scale)});
        ASSERT_EQ(run({"png2pak", at("grey.png"), at("grey.pak"), "--palette", at("small.spr")}).status, 0);
        // Grey 0 is black, 30 is nearest to the grey of 40, and 200 is nearest to white, first
        // held by entry 5. A picture may use index 0.
        EXPECT_EQ(pak_pixels("grey.pak"), (std::vector<uint8_t>{0, 4, 5}));
    }
    // Grey with alpha, as a sprite: alpha below one half is colour 0.
    write_png_samples(at("ga-1.png"), 4, 1, PNG_COLOR_TYPE_GRAY_ALPHA, 8, {30, 127, 30, 128, 0, 255, 200, 0});
    ASSERT_EQ(run({"png2spr", at("ga.spr"), at("ga-1.png"), "--palette", at("small.spr")}).status, 0);
    Palette loaded{};
    // The samples are pairs of grey and alpha. (30, 127) is just below one half and becomes 0,
    // (30, 128) just reaches it and maps to 4, the opaque black (0, 255) must avoid 0 and takes 1,
    // and (200, 0) is transparent.
    EXPECT_EQ(sprites_of("ga.spr", loaded).at(1), (std::vector<uint8_t>{0, 4, 1, 0}));
}

TEST_F(ColourCli, DitherNeedsThePaletteAndSpreadsTheError) {
    Palette palette{};
    // Entry 1 is the one white; the other 255 entries are black, and equal blacks resolve to index
    // 0. Counting 0 and 1 therefore counts black and white pixels.
    palette.bytes[3 * 1] = palette.bytes[3 * 1 + 1] = palette.bytes[3 * 1 + 2] = 63;
    write_palette_file("bw.spr", palette);
    std::vector<uint16_t> grey(64 * 64, 64);
    write_png_samples(at("grey.png"), 64, 64, PNG_COLOR_TYPE_GRAY, 8, grey);
    ASSERT_EQ(run({"png2pak", at("grey.png"), at("flat.pak"), "--palette", at("bw.spr")}).status, 0);
    const std::vector<uint8_t> flat = pak_pixels("flat.pak");
    // Grey 64 is 64 steps from black and 191 from white, so plain nearest matching turns the whole
    // picture black.
    EXPECT_EQ(std::count(flat.begin(), flat.end(), 0), 64 * 64);
    ASSERT_EQ(run({"png2pak", at("grey.png"), at("dith.pak"), "--palette", at("bw.spr"), "--dither"}).status, 0);
    const std::vector<uint8_t> dith = pak_pixels("dith.pak");
    const double white = double(std::count(dith.begin(), dith.end(), 1)) / double(dith.size());
    // The share of white should be 64 / 255, about 0.251. The tolerance of 0.02 is about 82 of the
    // 4096 pixels, room for error lost at the borders.
    EXPECT_NEAR(white, 64.0 / 255.0, 0.02);  // a quarter white: the grey on average
}

// The case of an image editor: a frame from spr2png, changed in ImageMagick (which writes its own
// palette order, or RGB), comes back with --palette in the colours it shows in the editor.
TEST_F(ColourCli, AFrameEditedInImageMagickKeepsItsColours) {
    // The shell returns 0 only if it finds the program, so a missing convert stops the test here
    // with a clear message instead of failing later on.
    ASSERT_EQ(std::system("command -v convert >/dev/null 2>&1"), 0)
        << "ImageMagick's convert is missing: tools/setup test installs it";
    ASSERT_EQ(run({"assets", at("game")}).status, 0);
    ASSERT_EQ(run({"spr2png", at("game/run.spr"), at("frames")}).status, 0);
    Palette palette{};
    sprites_of("game/run.spr", palette);
    // Paint a bar in a palette colour of the runner's shirt ramp (entry 170) over frame 5.
    const Rgb8 c = shown(palette, 170);
    char command[512];
    // The channels are bytes, but they are promoted to int in the variable arguments, which is
    // what %d needs. The temporary strings behind c_str() live until the call is over.
    std::snprintf(command, sizeof command,
                  "convert '%s' -fill 'rgb(%d,%d,%d)' -draw 'rectangle 10,20 40,30' '%s' 2>/dev/null",
                  at("frames/005.png").c_str(), c.r, c.g, c.b, at("frames/005.png").c_str());
    ASSERT_EQ(std::system(command), 0);
    RgbaImage edited;
    std::string error;
    // The edited frame is read back as RGBA before the import: these are the colours the editor
    // really wrote, and the reference for the pixel check below.
    ASSERT_TRUE(png_read_rgba(at("frames/005.png").c_str(), edited, error)) << error;
    {
        // The trap: the editor did not keep the file's palette as it was.
        IndexedImage indexed;
        // A PNG that is no longer indexed makes png_read_indexed fail, which also counts as a
        // changed palette. Otherwise two entries are looked at, the painted one and entry 1.
        const bool same_palette = png_read_indexed(at("frames/005.png").c_str(), indexed, error) &&
                                  indexed.palette[170] == c && indexed.palette[1] == shown(palette, 1);
        EXPECT_FALSE(same_palette) << "ImageMagick kept the palette: this case shows nothing";
    }
    std::vector<std::string> args{"png2spr", at("back.spr")};
    // The new sprite file is made from the frames named in this one command, so the 59 untouched
    // frames go in along with the edited one.
    for (int f = 0; f < 60; ++f) {
        char name[32];
        std::snprintf(name, sizeof name, "frames/%03d.png", f);
        args.push_back(at(name));
    }
    // Without --palette the indices stay: the edited frame is named, with the remedy.
    Outcome kept = run(args);
    ASSERT_EQ(kept.status, 0) << kept.err;
    EXPECT_THAT(kept.err, HasSubstr(at("frames/005.png") + ": its palette differs"));
    EXPECT_THAT(kept.err, HasSubstr("--palette"));
    // The option is appended to the same argument list, so the two runs differ in --palette and
    // nothing else.
    args.insert(args.end(), {"--palette", at("game/run.spr")});
    Outcome r = run(args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_THAT(r.out, HasSubstr(at("frames/005.png") + ": all "));
    Palette loaded{};
    const auto sprites = sprites_of("back.spr", loaded);
    ASSERT_EQ(sprites.count(5), 1u);
    const std::vector<uint8_t>& px = sprites.at(5);
    // Four bytes of RGBA for each pixel. Equal sizes here are what lets the loop use one index for
    // both.
    ASSERT_EQ(px.size() * 4, edited.rgba.size());
    for (size_t i = 0; i < px.size(); ++i) {
        const uint8_t* e = &edited.rgba[i * 4];
        // An alpha below 128 counts as transparent, the same border at one half that the tool
        // applies to sprites.
        if (e[3] < 128)
            ASSERT_EQ(px[i], 0) << i;
        else
            ASSERT_EQ(shown(palette, px[i]), (Rgb8{e[0], e[1], e[2]})) << i;
    }
    // The pixel at x 20, y 25 of a frame 64 wide; the bar covers x 10 to 40 and y 20 to 30. The
    // index itself is checked here, not just its colour.
    EXPECT_EQ(px[size_t(25 * 64 + 20)], 170);  // inside the bar
    // The frames nobody edited are as they were.
    Palette original{};
    const auto before = sprites_of("game/run.spr", original);
    // The neighbours of frame 5 and both ends of the range, compared by index and not by colour.
    for (int f : {0, 4, 6, 59}) EXPECT_EQ(sprites.at(f), before.at(f)) << f;
}

TEST_F(ColourCli, PaletteKeepsBlackAndWhiteAndHoldsAFewColoursExactly) {
    // Twenty colours in 6-bit steps, on transparent pixels that must not count.
    std::vector<Rgb8> colours;
    // Red rises by 3 with each step, so the twenty differ from one another. Green stays between 25
    // and 63 and red ends at 57, so neither black nor white is among them.
    for (int i = 0; i < 20; ++i) colours.push_back(Rgb8{widen(3 * i), widen(63 - 2 * i), widen((i * 11) % 64)});
    std::vector<uint16_t> rgba;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 30; ++x) {
            // Columns of three pixels share a colour and each row moves on by one, so over 20 rows
            // each column passes through all twenty colours. The transparent first column thus
            // takes none of them away from the opaque part.
            const Rgb8 c = colours[size_t((x / 3 + y) % 20)];
            rgba.insert(rgba.end(), {c.r, c.g, c.b, uint16_t(x < 3 ? 0 : 255)});
        }
    // Raises the red of the first three pixels in the top row to a value none of the twenty has.
    // Were transparent pixels counted, the summary would speak of 21 colours.
    for (int x = 0; x < 3; ++x) rgba[size_t(x * 4)] = 250;  // transparent: its colour is nobody's
    write_png_samples(at("few.png"), 30, 20, PNG_COLOR_TYPE_RGB_ALPHA, 8, rgba);
    // 22 is the tightest fit, the twenty colours plus black and white; 256 leaves many entries to
    // spare.
    for (int n : {22, 256}) {
        SCOPED_TRACE(n);
        Outcome r = run({"palette", at("few.spr"), at("few.png"), "--colours", std::to_string(n)});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_THAT(r.out, HasSubstr("all 20 colours exact"));
        Palette p{};
        const auto sprites = sprites_of("few.spr", p);
        EXPECT_TRUE(sprites.empty());
        EXPECT_EQ(shown(p, 0), (Rgb8{0, 0, 0}));
        EXPECT_EQ(shown(p, 15), (Rgb8{255, 255, 255}));
        std::set<std::vector<uint8_t>> distinct;
        for (int i = 0; i < 256; ++i) distinct.insert({p.bytes[3 * i], p.bytes[3 * i + 1], p.bytes[3 * i + 2]});
        // The set merges equal entries, so unused ones must repeat a colour that is already there.
        // A filler colour of any other kind would raise the count.
        EXPECT_EQ(distinct.size(), 22u);  // the twenty, black and white; nothing else
    }
    // Many colours into few: the error is told, and 0 and 15 stay.
    std::vector<uint16_t> ramp;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 256; ++x) ramp.insert(ramp.end(), {uint16_t(x), uint16_t(y * 4), uint16_t(255 - x)});
    // The ramp has 256 * 64 = 16384 different colours, far more than 16 entries can hold, so an
    // error is certain.
    write_png_samples(at("ramp.png"), 256, 64, PNG_COLOR_TYPE_RGB, 8, ramp);
    Outcome r = run({"palette", at("ramp.spr"), at("ramp.png"), "--colours", "16"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_THAT(r.out, HasSubstr("mean error"));
    Palette p{};
    sprites_of("ramp.spr", p);
    EXPECT_EQ(shown(p, 0), (Rgb8{0, 0, 0}));
    EXPECT_EQ(shown(p, 15), (Rgb8{255, 255, 255}));
    for (int i = 16; i < 256; ++i) EXPECT_EQ(shown(p, i), (Rgb8{0, 0, 0})) << i;  // 16 colours: 0..15
}

// The summary counts each colour once however many pictures hold it, and names the colours the palette
// holds, not the most that were asked for.
TEST_F(ColourCli, PaletteSummaryCountsEachColourOnceAndTellsWhatWasMade) {
    // Red and blue, one picture.
    std::vector<uint16_t> rgb;
    for (int i = 0; i < 12; ++i) rgb.insert(rgb.end(), {uint16_t(i % 2 ? 255 : 0), 0, uint16_t(i % 2 ? 0 : 255)});
    write_png_samples(at("two.png"), 4, 3, PNG_COLOR_TYPE_RGB, 8, rgb);
    std::vector<uint16_t> green(12 * 3, 0);
    // Starts at 1 and steps by 3, which is the green channel of each pixel.
    for (size_t i = 1; i < green.size(); i += 3) green[i] = 255;
    write_png_samples(at("green.png"), 4, 3, PNG_COLOR_TYPE_RGB, 8, green);
    struct Case {
        std::vector<std::string> pictures;
        const char* colours;  // --colours
        std::string line;
    };
    // The first number counts palette entries, black and white included: red and blue make 4, and
    // green makes it 5. The second counts the colours of the pictures, so naming two.png three
    // times changes nothing.
    const Case cases[] = {
        {{"two.png"}, "256", "4 colours; the pictures in it: all 2 colours exact"},
        {{"two.png", "two.png", "two.png"}, "256", "4 colours; the pictures in it: all 2 colours exact"},
        {{"two.png", "green.png", "two.png"}, "256", "5 colours; the pictures in it: all 3 colours exact"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"palette", at("made.spr")};
        for (const std::string& p : c.pictures) args.push_back(at(p));
        args.insert(args.end(), {"--colours", c.colours});
        SCOPED_TRACE(args.size());
        const Outcome r = run(args);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_THAT(r.out, HasSubstr(at("made.spr") + ": " + c.line)) << r.out;
    }
}

TEST_F(ColourCli, Png2SprRemovesATableOfTheOldPaletteAndTransCheckTellsAStaleOne) {
    // The table is looked for beside the sprite file, so run.spr and trans.dat get a directory of
    // their own.
    fs::create_directory(dir / "game");
    write_palette_file("first.spr", distinct_palette());
    // Eighteen samples of 120: a grey RGB picture of 3 x 2 pixels. Having no palette of its own,
    // it takes the one given with --palette.
    std::vector<uint16_t> rgb(6 * 3, 120);
    write_png_samples(at("sprite-1.png"), 3, 2, PNG_COLOR_TYPE_RGB, 8, rgb);
    ASSERT_EQ(run({"png2spr", at("game/run.spr"), at("sprite-1.png"), "--palette", at("first.spr")}).status, 0);
    ASSERT_EQ(run({"trans", at("game/run.spr"), at("game/trans.dat")}).status, 0);
    Outcome ok = run({"trans", "--check", at("game")});
    EXPECT_EQ(ok.status, 0) << ok.err;
    // The whole output is compared, so a match prints this line and nothing more.
    EXPECT_EQ(ok.out, at("game/trans.dat") + ": matches " + at("game/run.spr") + "\n");

    // The same palette again: the table stays.
    Outcome same = run({"png2spr", at("game/run.spr"), at("sprite-1.png"), "--palette", at("first.spr")});
    ASSERT_EQ(same.status, 0) << same.err;
    EXPECT_TRUE(fs::exists(dir / "game/trans.dat"));
    EXPECT_THAT(same.out, Not(HasSubstr("removed")));

    // Another palette behind the table's back: --check says so.
    Palette other = distinct_palette();
    // Changes the red of a single entry: 77 % 64 is 13, and 13 ^ 0x15 is 24, still a 6-bit value.
    // One differing entry is enough to make the table stale.
    other.bytes[3 * 77] ^= 0x15;
    // Written by the test helper and not by png2spr, so nothing has had the chance to remove the
    // table.
    write_palette_file("game/run.spr", other);
    Outcome stale = run({"trans", "--check", at("game")});
    EXPECT_EQ(stale.status, 1);
    EXPECT_EQ(std::count(stale.err.begin(), stale.err.end(), '\n'), 1) << stale.err;
    EXPECT_THAT(stale.err, HasSubstr("does not match"));

    // png2spr writing another palette over it removes the table and says so.
    write_palette_file("game/run.spr", distinct_palette());
    // The file has its first palette back, so the table fits again. The same file is the source of
    // the palette and the output, which requires the tool to have read it before it is
    // overwritten.
    Outcome changed = run({"png2spr", at("game/run.spr"), at("sprite-1.png"), "--palette", at("game/run.spr")});
    ASSERT_EQ(changed.status, 0) << changed.err;
    EXPECT_TRUE(fs::exists(dir / "game/trans.dat"));  // it was the table of that very palette
    std::string error;
    PngPalette grey{};
    ASSERT_TRUE(png_write_indexed(at("sprite-2.png").c_str(), 2, 2, std::vector<uint8_t>{1, 2, 3, 4}, grey, false,
                                  error));
    // Without --palette the PNG's own palette goes into run.spr, and this is the real change of
    // palette that makes the table go.
    Outcome indexed = run({"png2spr", at("game/run.spr"), at("sprite-2.png")});  // the PNG's all-black palette
    ASSERT_EQ(indexed.status, 0) << indexed.err;
    EXPECT_EQ(indexed.out, "removed " + at("game/trans.dat") + ": it was built from the palette " +
                               at("game/run.spr") + " had before\n");
    EXPECT_FALSE(fs::exists(dir / "game/trans.dat"));
    Outcome none = run({"trans", "--check", at("game")});
    // A directory without a table is no error: nothing stale can be used, so the status stays 0.
    EXPECT_EQ(none.status, 0);
    EXPECT_THAT(none.out, HasSubstr("none"));
}

TEST_F(ColourCli, NewRefusalsAreOneLineWithStatusOneAndTouchNothing) {
    write_palette_file("run.spr", distinct_palette());
    std::string error;
    PngPalette grey{};
    ASSERT_TRUE(png_write_indexed(at("pic-3.png").c_str(), 2, 2, std::vector<uint8_t>{1, 2, 3, 4}, grey, false, error));
    // Alpha 0 and 100 are both below 128, so this picture has pixels but none that counts as
    // opaque.
    write_png_samples(at("clear.png"), 2, 1, PNG_COLOR_TYPE_RGB_ALPHA, 8, {1, 2, 3, 0, 4, 5, 6, 100});
    {
        // The unnamed stream is destroyed at the end of the statement, which closes the file
        // before any command reads it.
        std::ofstream(at("junk.bin")) << std::string(300, 'x');
    }
    // This directory has no run.spr, which is what --check fails to open.
    fs::create_directory(dir / "empty");
    // Each case pairs the arguments with a piece of the expected message. Where a command takes an
    // output path it is the file keep, which exists already, so a refusal that came after opening
    // the output would show as lost contents.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases{
        {{"png2pak", at("pic-3.png"), at("keep"), "--dither"}, "needs --palette"},
        {{"png2pak", at("pic-3.png"), at("keep"), "--dither=yes", "--palette", at("run.spr")}, "takes no value"},
        {{"png2pak", at("pic-3.png"), at("keep"), "--palette", at("junk.bin")}, "not a sprite file"},
        {{"png2pak", at("pic-3.png"), at("keep"), "--palette", at("missing.spr")}, "cannot open"},
        {{"png2pak", at("junk.bin"), at("keep"), "--palette", at("run.spr")}, "not a PNG"},
        {{"png2spr", at("keep"), at("pic-3.png"), "--dither"}, "needs --palette"},
        {{"png2spr", at("keep"), at("pic-3.png"), "--palette", at("junk.bin")}, "not a sprite file"},
        {{"palette", at("keep"), at("pic-3.png"), "--colours", "1"}, "--colours takes a number from 2 to 256"},
        {{"palette", at("keep"), at("pic-3.png"), "--colours", "257"}, "--colours"},
        {{"palette", at("keep"), at("pic-3.png"), "--colours", "12x"}, "--colours"},
        // One number rule for every option: no sign, no space.
        {{"palette", at("keep"), at("pic-3.png"), "--colours", " 5"}, "--colours takes a number from 2 to 256"},
        {{"palette", at("keep"), at("pic-3.png"), "--colours", "+5"}, "--colours takes a number from 2 to 256"},
        {{"palette", at("keep"), at("pic-3.png"), "--colours", "5 "}, "--colours takes a number from 2 to 256"},
        {{"palette", at("keep"), at("clear.png")}, "no opaque pixel"},
        {{"palette", at("keep"), at("junk.bin")}, "not a PNG"},
        {{"palette", at("keep")}, "at least one PNG"},
        {{"trans", "--check", at("empty")}, "cannot open"},
        {{"trans", "--check", at("empty"), at("keep")}, "takes no other arguments"},
        {{"lib", "list", at("run.spr")}, at("run.spr") + ": not a data library ("},
        {{"lib", "list", at("pic-3.png")}, at("pic-3.png") + ": not a data library ("},
        {{"lib", "list", at("junk.bin")}, at("junk.bin") + ": not a data library ("},
    };
    for (const auto& [args, says] : cases) {
        std::string line;
        for (const auto& a : args) line += a + " ";
        SCOPED_TRACE(line);
        {
            // Written anew for each case, so damage done by one command does not make the
            // following cases fail too.
            std::ofstream(at("keep")) << "keep";
        }
        std::vector<std::string> before;
        // The names are listed before and after the run and sorted, because a directory listing
        // has no fixed order. A leftover temporary file or a half-made output shows up as an extra
        // name.
        for (const auto& e : fs::directory_iterator(dir)) before.push_back(e.path().filename().string());
        std::sort(before.begin(), before.end());
        const Outcome r = run(args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_THAT(r.err, HasSubstr(says));
        // The message must end in a newline and contain no other, so exactly one is counted.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        // The list of names cannot reveal an overwritten file, so the contents are checked as
        // well.
        EXPECT_EQ(slurp(dir / "keep"), "keep");
        std::vector<std::string> after;
        for (const auto& e : fs::directory_iterator(dir)) after.push_back(e.path().filename().string());
        std::sort(after.begin(), after.end());
        EXPECT_EQ(after, before);
    }
}

}  // namespace
