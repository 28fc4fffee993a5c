// The generated demo assets: what the programs need of them, that they come out the same every time,
// that the moving bands wrap without a seam, and that the palette serves the shadow and mixing tables.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "assets/pak_file.h"
#include "assets/sprite_file.h"
#include "gfx/block.h"
#include "tables/tables.h"
#include "image/png_io.h"
#include "demo/art/assets_gen.h"
#include "fixtures/temp_dir.h"

namespace {

namespace fs = std::filesystem;

class AssetsDir : public ::testing::Test {
protected:
    std::string path(const std::string& name) const { return tmp_.at(name); }
    test_support::TempDir tmp_{"streetkit_assets", false};
    const fs::path& dir_ = tmp_.path;
};

std::vector<uint8_t> bytes_of(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

void write_bytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Sum of absolute RGB differences of two palette entries.
int colour_distance(const Palette& p, uint8_t a, uint8_t b) {
    int d = 0;
    for (int k = 0; k < 3; ++k) d += std::abs(int(p.bytes[3 * a + k]) - int(p.bytes[3 * b + k]));
    return d;
}

int brightness(const Palette& p, uint8_t c) {
    return 30 * p.bytes[3 * c] + 59 * p.bytes[3 * c + 1] + 11 * p.bytes[3 * c + 2];
}

TEST_F(AssetsDir, FilesLoadWithTheSystemsLoadersAsTheProgramsNeedThem) {
    std::string error;
    ASSERT_TRUE(assets_write(dir_.string(), error)) << error;

    const auto head = bytes_of(path("run.spr"));
    ASSERT_GT(head.size(), 785u);
    EXPECT_EQ(head[0] | head[1] << 8, 4) << "a version 4 sprite file, whose first record is sprite 0";
    EXPECT_EQ(std::string(head.begin() + 2, head.begin() + 15), " Sprite File ");

    Palette palette{};
    std::vector<Block*> slots(200, nullptr);
    ASSERT_EQ(sprites_load(palette, path("run.spr").c_str(), SpriteSet(slots), 0, 199), 0);
    ASSERT_EQ(sprites_load_status(), SpriteLoadStatus::OK);
    for (int i = 0; i < 200; ++i) {
        if (i < RUNNER_SHADOW_FIRST + RUNNER_FRAMES) {
            ASSERT_NE(slots[size_t(i)], nullptr) << "sprite " << i;
        } else {
            EXPECT_EQ(slots[size_t(i)], nullptr) << "sprite " << i;
        }
    }
    for (int f = 0; f < RUNNER_FRAMES; ++f) {
        EXPECT_EQ(block_width(slots[size_t(f)]), ART_RUNNER_WIDTH);
        EXPECT_EQ(block_height(slots[size_t(f)]), ART_RUNNER_HEIGHT);
        EXPECT_EQ(block_width(slots[size_t(f + 30)]), ART_SHADOW_WIDTH);
        EXPECT_EQ(block_height(slots[size_t(f + 30)]), ART_SHADOW_HEIGHT);
        // What was loaded is what the generator made.
        const ArtPicture body = assets_runner_make(f);
        EXPECT_EQ(std::memcmp(block_pixels(slots[size_t(f)]), body.pixels.data(), body.pixels.size()), 0) << f;
    }
    const Palette made = assets_palette_make();
    EXPECT_EQ(std::memcmp(palette.bytes, made.bytes, 768), 0);
    for (uint8_t v : palette.bytes) EXPECT_LE(v, 63) << "6-bit DAC values only";
    sprites_free(SpriteSet(slots), 0, 199);

    Block* street = pak_load(path("street.pak").c_str());
    ASSERT_NE(street, nullptr) << int(pak_load_status());
    EXPECT_EQ(block_width(street), 320);
    EXPECT_EQ(block_height(street), 200);
    const ArtPicture pic = assets_street_make();
    EXPECT_EQ(std::memcmp(block_pixels(street), pic.pixels.data(), pic.pixels.size()), 0);
    block_free(street);
}

TEST_F(AssetsDir, TwoRunsWriteTheSameBytes) {
    std::string error;
    ASSERT_TRUE(assets_write(path("one"), error)) << error;
    ASSERT_TRUE(assets_write(path("two/nested"), error)) << error;  // directories are created
    for (const char* name : {"run.spr", "street.pak"}) {
        const auto a = bytes_of(path(std::string("one/") + name));
        EXPECT_GT(a.size(), 1000u) << name;
        EXPECT_EQ(a, bytes_of(path(std::string("two/nested/") + name))) << name;
    }
    // No temporaries are left behind.
    for (const auto& entry : fs::directory_iterator(path("one")))
        EXPECT_EQ(entry.path().extension(), entry.path().filename() == "run.spr" ? ".spr" : ".pak") << entry.path();
}

TEST_F(AssetsDir, StaleTranslucencyCacheGoesKeptOnlyBesideTheSamePalette) {
    const std::vector<uint8_t> cache(65536, 7);
    std::string error;

    // A run.spr with another palette: its trans.dat is removed.
    {
        Palette other{};
        other.bytes[5] = 40;
        std::vector<Block*> none(1, nullptr);
        ASSERT_EQ(sprites_save(other, path("run.spr").c_str(), SpriteSet(none), 0, 0), 0);
        write_bytes(path("trans.dat"), cache);
        ASSERT_TRUE(assets_write(dir_.string(), error)) << error;
        EXPECT_FALSE(fs::exists(path("trans.dat")));
    }
    // Our own run.spr already there: the cache was built from this palette and stays.
    write_bytes(path("trans.dat"), cache);
    ASSERT_TRUE(assets_write(dir_.string(), error)) << error;
    EXPECT_EQ(bytes_of(path("trans.dat")), cache);

    // A trans.dat whose palette cannot be known (no run.spr, or a file that is no sprite file) goes.
    for (bool garbage : {false, true}) {
        fs::remove(path("run.spr"));
        if (garbage) write_bytes(path("run.spr"), std::vector<uint8_t>(900, 'x'));
        write_bytes(path("trans.dat"), cache);
        ASSERT_TRUE(assets_write(dir_.string(), error)) << error;
        EXPECT_FALSE(fs::exists(path("trans.dat"))) << (garbage ? "garbage run.spr" : "no run.spr");
    }
}

// A stale cache that cannot be removed stops the run before anything is replaced, so the
// programs never meet the new palette beside the old table.
TEST_F(AssetsDir, StaleCacheThatCannotGoStopsBeforeAnythingIsReplaced) {
    fs::create_directories(path("trans.dat/inside"));  // a directory: remove() refuses it
    write_bytes(path("street.pak"), {9, 9});
    std::string error;
    EXPECT_FALSE(assets_write(dir_.string(), error));
    EXPECT_NE(error.find("trans.dat"), std::string::npos) << error;
    EXPECT_FALSE(fs::exists(path("run.spr")));
    EXPECT_EQ(bytes_of(path("street.pak")), (std::vector<uint8_t>{9, 9}));
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"street.pak", "trans.dat"})) << "no temporaries are left";
}

TEST_F(AssetsDir, UnwritableDirectoryIsAnErrorAndLeavesNoFiles) {
    write_bytes(path("file"), {1, 2, 3});
    std::string error;
    EXPECT_FALSE(assets_write(path("file/sub"), error));
    EXPECT_NE(error.find("cannot create directory"), std::string::npos) << error;
    EXPECT_EQ(bytes_of(path("file")), (std::vector<uint8_t>{1, 2, 3}));
}

// The tool itself, run as the user runs it.
struct ToolRun {
    int status;
    std::string output;
};

ToolRun run_streetkit(const std::string& args) {
    const std::string command = std::string(STREET_BINARY_DIR) + "/bin/streetkit " + args + " 2>&1";
    ToolRun r{-1, {}};
    FILE* p = ::popen(command.c_str(), "r");
    if (!p) return r;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) r.output.append(buffer, n);
    const int status = ::pclose(p);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

// Width and height from a PNG's IHDR chunk.
std::pair<uint32_t, uint32_t> png_size(const std::string& path) {
    const auto b = bytes_of(path);
    if (b.size() < 24) return {0, 0};
    auto be32 = [&b](size_t o) { return uint32_t(b[o]) << 24 | uint32_t(b[o + 1]) << 16 | uint32_t(b[o + 2]) << 8 | b[o + 3]; };
    return {be32(16), be32(20)};
}

TEST_F(AssetsDir, CommandWritesTheFilesAndPicturesAndRefusesBadArguments) {
    if (!fs::exists(std::string(STREET_BINARY_DIR) + "/bin/streetkit")) GTEST_SKIP() << "streetkit is not built";

    const ToolRun help = run_streetkit("assets --help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.output.find("usage: streetkit assets DIR"), std::string::npos) << help.output;
    EXPECT_NE(help.output.find("trans.dat"), std::string::npos) << help.output;

    const ToolRun made = run_streetkit("assets " + path("out") + " --sheet " + path("sheet.png") + " --preview " +
                                   path("preview.png") + " --steps 3 --frames 2 --scale 1");
    ASSERT_EQ(made.status, 0) << made.output;
    std::string error;
    ASSERT_TRUE(assets_write(path("direct"), error)) << error;
    for (const char* name : {"run.spr", "street.pak"})
        EXPECT_EQ(bytes_of(path(std::string("out/") + name)), bytes_of(path(std::string("direct/") + name))) << name;
    EXPECT_EQ(png_size(path("preview.png")), (std::pair<uint32_t, uint32_t>{320, 400}));
    IndexedImage sheet;
    ASSERT_TRUE(png_read_indexed(path("sheet.png").c_str(), sheet, error)) << error;
    EXPECT_EQ(sheet.width % 10, 0);
    EXPECT_GT(sheet.height, 3 * ART_RUNNER_HEIGHT);

    struct Bad {
        const char* args;
        const char* message;
    };
    for (const Bad& b : {Bad{"assets", "expected 1 argument"}, Bad{"assets a b", "expected 1 argument"},
                         Bad{"assets DIR --scale 0", "--scale"}, Bad{"assets DIR --steps x", "--steps"},
                         Bad{"assets DIR --frames 65", "--frames"}, Bad{"assets DIR --colour red", "colour"},
                         Bad{"assets DIR --scale +2", "--scale"}, Bad{"assets DIR --steps +10", "--steps"}}) {
        const std::string args = std::string(b.args);
        const size_t at = args.find("DIR");
        const ToolRun r = run_streetkit(at == std::string::npos ? args : args.substr(0, at) + path("bad") + args.substr(at + 3));
        EXPECT_EQ(r.status, 1) << b.args;
        EXPECT_NE(r.output.find(b.message), std::string::npos) << b.args << ": " << r.output;
        EXPECT_FALSE(fs::exists(path("bad/run.spr"))) << b.args << ": nothing is written on bad arguments";
    }
    write_bytes(path("plain"), {1});
    const ToolRun blocked = run_streetkit("assets " + path("plain"));
    EXPECT_EQ(blocked.status, 1);
    EXPECT_NE(blocked.output.find("cannot create directory"), std::string::npos) << blocked.output;
}

// The integer helpers behind the geometry: the sine over the whole turn and the integer root.
TEST(GeneratorMaths, SineAndRootAreExactEnough) {
    struct Exact {
        int32_t turn;
        int32_t sine;
    };
    for (const Exact e : {Exact{0, 0}, Exact{0x4000, 16384}, Exact{0x8000, 0}, Exact{0xC000, -16384},
                          Exact{0x10000, 0}, Exact{-0x4000, -16384}})
        EXPECT_EQ(assets_sin(e.turn), e.sine) << e.turn;
    int worst = 0;
    for (int32_t t = -70000; t <= 70000; t += 37) {
        const double want = std::sin(double(t) * 2.0 * 3.14159265358979323846 / 65536.0) * 16384.0;
        worst = std::max(worst, int(std::lround(std::fabs(assets_sin(t) - want))));
        EXPECT_EQ(assets_cos(t), assets_sin(t + 0x4000));
    }
    EXPECT_LE(worst, 1);
    for (int64_t r : {int64_t(0), int64_t(1), int64_t(2), int64_t(4095), int64_t(4096), int64_t(3037000498)}) {
        EXPECT_EQ(assets_isqrt(r * r), r);
        if (r > 0) {
            EXPECT_EQ(assets_isqrt(r * r - 1), r - 1);
        }
        EXPECT_EQ(assets_isqrt(r * r + 2 * r), r) << "just below (r + 1)^2";
    }
    EXPECT_EQ(assets_isqrt(-5), 0);
}

TEST(GeneratedPalette, FixedEntriesAndDarkerStepsPerHue) {
    const Palette p = assets_palette_make();
    EXPECT_EQ(p.bytes[0] | p.bytes[1] | p.bytes[2], 0) << "entry 0 is black";
    EXPECT_GE(p.bytes[45] + p.bytes[46] + p.bytes[47], 3 * 60) << "entry 15 is a bright white";
    EXPECT_GE(std::min({p.bytes[45], p.bytes[46], p.bytes[47]}), 60);
    // Within each ramp the steps grow brighter.
    for (int ramp = 0; ramp < 16; ++ramp)
        for (int k = 1; k < 16; ++k)
            EXPECT_GE(brightness(p, uint8_t(ramp * 16 + k)), brightness(p, uint8_t(ramp * 16 + k - 1)))
                << "ramp " << ramp << " step " << k;
}

// Column 319 of every moving row must join column 0 as smoothly as neighbouring columns join within
// the row: the colour step across the wrap is no larger than the largest step inside the row.
TEST(GeneratedStreet, MovingRowsWrapWithoutASeam) {
    const Palette p = assets_palette_make();
    const ArtPicture s = assets_street_make();
    ASSERT_EQ(s.width, 320);
    ASSERT_EQ(s.height, 200);
    for (int y = ART_STREET_MIDDLE_TOP; y < 200; ++y) {
        const uint8_t* row = s.pixels.data() + y * 320;
        int inner = 0;
        for (int x = 0; x + 1 < 320; ++x) inner = std::max(inner, colour_distance(p, row[x], row[x + 1]));
        EXPECT_LE(colour_distance(p, row[319], row[0]), inner) << "row " << y;
    }
    // And the skyline band as a whole: the wrap joins no worse than the band's typical column join.
    long wrap = 0, typical = 0;
    for (int y = ART_STREET_MIDDLE_TOP; y < ART_STREET_GROUND_TOP; ++y) {
        const uint8_t* row = s.pixels.data() + y * 320;
        wrap += colour_distance(p, row[319], row[0]);
        for (int x = 0; x + 1 < 320; ++x) typical += colour_distance(p, row[x], row[x + 1]);
    }
    EXPECT_LE(wrap * 319, typical * 3) << "the skyline's wrap column stands out";
}

// Lower rows move faster, so their features are laid out wider: within one kind of ground, the mean
// length of runs of one colour grows from the upper rows to the lower ones.
TEST(GeneratedStreet, GroundFeaturesWidenWithRowSpeed) {
    const ArtPicture s = assets_street_make();
    auto mean_run = [&s](int y0, int y1) {
        long runs = 0, pixels = 0;
        for (int y = y0; y <= y1; ++y) {
            const uint8_t* row = s.pixels.data() + y * 320;
            for (int x = 0; x < 320; ++x)
                if (row[x] != row[(x + 319) % 320]) ++runs;
            pixels += 320;
        }
        return runs ? double(pixels) / double(runs) : 320.0;
    };
    struct Zone {
        const char* name;
        int upper0, upper1, lower0, lower1;
    };
    for (const Zone& z : {Zone{"far pavement", 120, 122, 124, 126}, Zone{"road", 132, 140, 148, 156},
                          Zone{"near pavement", 183, 187, 195, 199}})
        EXPECT_LT(mean_run(z.upper0, z.upper1), mean_run(z.lower0, z.lower1)) << z.name;
}

TEST(GeneratedRunner, FramesAreWholeFiguresOnTransparentGround) {
    for (int f = 0; f < RUNNER_FRAMES; ++f) {
        const ArtPicture r = assets_runner_make(f);
        ASSERT_EQ(r.width, ART_RUNNER_WIDTH);
        ASSERT_EQ(r.height, ART_RUNNER_HEIGHT);
        auto at = [&r](int x, int y) { return r.pixels[size_t(y * r.width + x)]; };
        // Background is colour 0: the top rows and the corners are empty.
        for (int x = 0; x < r.width; ++x) EXPECT_EQ(at(x, 0), 0) << "frame " << f;
        EXPECT_EQ(at(0, r.height - 1), 0);
        EXPECT_EQ(at(r.width - 1, r.height - 1), 0);
        // One figure: every non-zero pixel is connected to every other (4-neighbourhood).
        std::vector<int> stack;
        std::vector<char> seen(r.pixels.size(), 0);
        size_t filled = 0, reached = 0;
        for (size_t i = 0; i < r.pixels.size(); ++i)
            if (r.pixels[i]) {
                ++filled;
                if (stack.empty() && !reached) {
                    stack.push_back(int(i));
                    seen[i] = 1;
                }
            }
        while (!stack.empty()) {
            const int i = stack.back();
            stack.pop_back();
            ++reached;
            const int x = i % r.width, y = i / r.width;
            const int nx[4] = {x - 1, x + 1, x, x}, ny[4] = {y, y, y - 1, y + 1};
            for (int k = 0; k < 4; ++k) {
                if (nx[k] < 0 || ny[k] < 0 || nx[k] >= r.width || ny[k] >= r.height) continue;
                const int j = ny[k] * r.width + nx[k];
                if (r.pixels[size_t(j)] && !seen[size_t(j)]) {
                    seen[size_t(j)] = 1;
                    stack.push_back(j);
                }
            }
        }
        EXPECT_EQ(reached, filled) << "frame " << f << " falls apart";
        // A figure, not a speck: roughly a runner's size.
        EXPECT_GT(filled, 1200u) << "frame " << f;
        int top = r.height, bottom = -1;
        for (int y = 0; y < r.height; ++y)
            for (int x = 0; x < r.width; ++x)
                if (at(x, y)) {
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
        EXPECT_GE(bottom - top + 1, 95) << "frame " << f;
        // Several shades, so that the mixing with the street shows its shape.
        std::vector<char> used(256, 0);
        for (uint8_t c : r.pixels) used[c] = 1;
        EXPECT_GE(std::count(used.begin(), used.end(), 1), 20) << "frame " << f;
    }
}

TEST(GeneratedRunner, CycleMovesSmoothlyAndLoops) {
    // The number of pixels that change from one frame to the next, including 29 -> 0.
    std::vector<long> changes;
    for (int f = 0; f < RUNNER_FRAMES; ++f) {
        const ArtPicture a = assets_runner_make(f), b = assets_runner_make((f + 1) % RUNNER_FRAMES);
        long n = 0;
        for (size_t i = 0; i < a.pixels.size(); ++i) n += (a.pixels[i] != 0) != (b.pixels[i] != 0);
        changes.push_back(n);
    }
    const long most = *std::max_element(changes.begin(), changes.end());
    const long least = *std::min_element(changes.begin(), changes.end());
    EXPECT_GT(least, 0) << "a frame repeats";
    EXPECT_LE(most, least * 4) << "the motion jumps somewhere in the cycle";
    // The step from frame 29 back to 0 is an ordinary one, not a jump to the start of the cycle.
    std::vector<long> sorted = changes;
    std::sort(sorted.begin(), sorted.end());
    const long median = sorted[sorted.size() / 2];
    EXPECT_LE(changes.back() * 2, median * 3) << "frame 29 -> 0 changes " << changes.back() << " pixels, typical "
                                                << median;
}

TEST(GeneratedRunner, ShadowsLieUnderTheFeet) {
    for (int f = 0; f < RUNNER_FRAMES; ++f) {
        const ArtPicture body = assets_runner_make(f), shadow = assets_shadow_make(f);
        ASSERT_EQ(shadow.width, ART_SHADOW_WIDTH);
        ASSERT_EQ(shadow.height, ART_SHADOW_HEIGHT);
        // The lowest body row (on the screen) reaches the row where the shadow begins, or rides a
        // little above it in the flight between two steps.
        int lowest = -1;
        for (int y = 0; y < body.height; ++y)
            for (int x = 0; x < body.width; ++x)
                if (body.pixels[size_t(y * body.width + x)]) lowest = y;
        const int feet_row = RUNNER_Y + lowest;
        EXPECT_GE(feet_row, RUNNER_SHADOW_Y - 3) << "frame " << f << " floats above its shadow";
        EXPECT_LE(feet_row, RUNNER_SHADOW_Y + 4) << "frame " << f << " sinks into the ground";
        // Under each column of the sole on the ground there is shadow within the first rows.
        int columns = 0, shaded = 0;
        for (int x = 0; x < body.width; ++x) {
            if (!body.pixels[size_t(lowest * body.width + x)]) continue;
            ++columns;
            for (int y = 0; y < 4; ++y)
                if (shadow.pixels[size_t(y * shadow.width + x)]) {
                    ++shaded;
                    break;
                }
        }
        ASSERT_GT(columns, 0);
        EXPECT_EQ(shaded, columns) << "frame " << f << ": the shadow misses the foot on the ground";
        // The shadow is a flat shape on the ground, not the empty sprite and not a filled box.
        const long dark = std::count_if(shadow.pixels.begin(), shadow.pixels.end(), [](uint8_t c) { return c != 0; });
        EXPECT_GT(dark, 60) << "frame " << f;
        EXPECT_LT(dark, long(shadow.pixels.size()) * 3 / 4) << "frame " << f;
    }
}

// The colours where the runner's shadow falls have shadow colours of about half their brightness,
// and the runner's colours mixed with the street find palette entries near the true even mix.
TEST(GeneratedPalette, ServesTheShadowAndMixingTables) {
    const Palette p = assets_palette_make();
    uint8_t shadow[256];
    shadow_table_build(p, shadow);
    std::vector<uint8_t> trans(TRANSLUCENCY_TABLE_SIZE);
    translucency_table_compute(p, trans.data());

    const ArtPicture street = assets_street_make();
    std::vector<char> ground(256, 0), behind(256, 0), body(256, 0);
    for (int y = RUNNER_SHADOW_Y; y < RUNNER_SHADOW_Y + ART_SHADOW_HEIGHT; ++y)
        for (int x = 0; x < 320; ++x) ground[street.pixels[size_t(y * 320 + x)]] = 1;
    for (int y = RUNNER_Y; y < RUNNER_Y + ART_RUNNER_HEIGHT; ++y)
        for (int x = 0; x < 320; ++x) behind[street.pixels[size_t(y * 320 + x)]] = 1;
    for (int f = 0; f < RUNNER_FRAMES; ++f)
        for (uint8_t c : assets_runner_make(f).pixels) body[c] = 1;
    body[0] = 0;

    for (int c = 0; c < 256; ++c) {
        if (!ground[size_t(c)]) continue;
        const int before = brightness(p, uint8_t(c)), after = brightness(p, shadow[c]);
        EXPECT_LE(after * 10, before * 7) << "colour " << c << " hardly darkens";
        EXPECT_GE(after * 10, before * 3) << "colour " << c << " turns almost black";
    }
    long worst = 0, total = 0, pairs = 0;
    for (int a = 0; a < 256; ++a)
        for (int b = 0; b < 256; ++b) {
            if (!behind[size_t(a)] || !body[size_t(b)]) continue;
            const uint8_t m = trans[size_t(a * 256 + b)];
            long d = 0;
            for (int k = 0; k < 3; ++k)
                d += std::abs(int(p.bytes[3 * m + k]) - (p.bytes[3 * a + k] + p.bytes[3 * b + k]) / 2);
            worst = std::max(worst, d);
            total += d;
            ++pairs;
        }
    ASSERT_GT(pairs, 1000);
    EXPECT_LE(total * 2, pairs * 15) << "mixes land far from their colours on average";
    EXPECT_LE(worst, 30) << "some mix finds no colour near it";
}

}  // namespace
