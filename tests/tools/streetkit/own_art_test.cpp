// docs/own-art.md as a user follows it: every command of its sh blocks, in order, on a street and
// runner frames this test draws. With STREET_DOC_PICTURES=DIR set, the pictures the page shows are
// copied there (DIR=docs makes the page's own).
#include <sys/wait.h>

#include <png.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "assets/pak_file.h"
#include "assets/sprite_file.h"
#include "gfx/block.h"
#include "fixtures/temp_dir.h"
#include "image/png_io.h"

namespace fs = std::filesystem;

namespace {

// The commands of the page: the lines of its ```sh blocks.
std::vector<std::string> page_commands() {
    // The path is fixed at compile time, so the page is read from the source tree wherever the
    // test runs. If it cannot be opened, the loop never starts and the empty result fails the
    // command count in the test.
    std::ifstream in(STREET_SOURCE_DIR "/docs/own-art.md");
    std::vector<std::string> out;
    std::string line;
    bool in_block = false;
    while (std::getline(in, line)) {
        if (line.rfind("```", 0) == 0) {
            // A fence line flips the state, but only a line that is exactly "```sh" can turn it
            // on. A block in another language stays off at its opening, and its bare closing fence
            // does not turn it on either.
            in_block = !in_block && line == "```sh";
            continue;
        }
        // One line is one command; a command continued over two lines would come out as two.
        if (in_block && !line.empty()) out.push_back(line);
    }
    return out;
}

// Linear blend from a to b, rounded to nearest. Clamping t lets callers overshoot, as the hill
// does far below its edge, without wrapping the byte: mix(18, 120, 0.5) is 69, and any t above 1
// gives 120.
uint8_t mix(double a, double b, double t) { return uint8_t(std::lround(a + (b - a) * std::clamp(t, 0.0, 1.0))); }

// A street at dusk in true colour: a sky of smooth gradients and a sun, a band of houses with lit
// windows over a hill that wraps at 320 columns, a pavement and a road with a dashed line.
std::vector<uint8_t> my_street() {
    // Three bytes a pixel, row by row from the top, the layout that the comparison with the
    // finished picture later relies on.
    std::vector<uint8_t> rgb(320 * 200 * 3);
    auto put = [&](int x, int y, uint8_t r, uint8_t g, uint8_t b) {
        uint8_t* p = &rgb[size_t(y * 320 + x) * 3];
        p[0] = r;
        p[1] = g;
        p[2] = b;
    };
    const double pi = 3.14159265358979;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) {
            if (y < 120) {
                // The sky has two gradients that meet at t = 0.6 in the colour 120, 80, 150, so
                // there is no visible seam. Later layers overwrite r, g and b in order: sun, hill,
                // house, window.
                const double t = y / 119.0;
                uint8_t r = t < 0.6 ? mix(18, 120, t / 0.6) : mix(120, 250, (t - 0.6) / 0.4);
                uint8_t g = t < 0.6 ? mix(24, 80, t / 0.6) : mix(80, 170, (t - 0.6) / 0.4);
                uint8_t b = t < 0.6 ? mix(70, 150, t / 0.6) : mix(150, 100, (t - 0.6) / 0.4);
                const double sun = std::hypot(x - 240.0, y - 34.0);
                if (sun < 20) {
                    // The sun's rim is softened over 4 pixels: at distance 18 k is 0.5, and from
                    // 16 inwards it is 1. This makes extra in-between colours for the palette to
                    // cope with.
                    const double k = std::clamp((20 - sun) / 4, 0.0, 1.0);
                    r = mix(r, 255, k);
                    g = mix(g, 236, k);
                    b = mix(b, 170, k);
                }
                if (y >= 52) {
                    // The edge swings between 88 and 104 with a period of 160, so 320 columns hold
                    // two whole waves and the right side joins the left.
                    const double hill = 96 + 8 * std::sin(x * 2 * pi / 160);
                    if (y > hill) {
                        const double d = (y - hill) / 30;
                        r = mix(64, 40, d);
                        g = mix(58, 44, d);
                        b = mix(96, 70, d);
                    }
                    const int house = x / 40, in_house = x % 40;
                    // A fixed scatter of roof heights: houses 0 to 7 get the tops 66, 80, 71, 85,
                    // 76, 67, 81 and 72. No random numbers, so the picture is the same on each
                    // run.
                    const int top = 66 + (house * 37) % 23;
                    if (in_house >= 4 && in_house < 34 && y >= top) {
                        const double shade = (in_house - 4) / 30.0;
                        r = mix(120 - house * 6, 70, shade);
                        g = mix(70 + house * 4, 44, shade);
                        b = mix(72, 60 + house * 5, shade);
                        // The bound y > top + 3 keeps y - top - 4 from going negative, so window
                        // rows repeat cleanly: five rows of window, then five of wall.
                        const bool window = (in_house - 8) % 8 < 4 && in_house < 30 && (y - top - 4) % 10 < 5 &&
                                            y > top + 3 && y < 114;
                        // Windows for which the sum divides by 3 keep the wall colour and look
                        // unlit.
                        if (window && (house + x / 8 + y / 10) % 3 != 0) {
                            r = 250;
                            g = mix(200, 230, (y % 10) / 5.0);
                            b = 120;
                        }
                    }
                }
                put(x, y, r, g, b);
            } else if (y < 136) {
                const double t = (y - 120) / 15.0;
                const bool joint = x % 20 == 0 || y == 128;
                put(x, y, joint ? 120 : mix(176, 150, t), joint ? 112 : mix(168, 140, t), joint ? 104 : mix(156, 128, t));
            } else {
                const double t = (y - 136) / 63.0;
                // Dashes of 18 pixels repeat every 32 columns; 320 is ten such steps, so the
                // dashes also wrap without a break.
                const bool line = y >= 165 && y <= 167 && x % 32 < 18;
                put(x, y, line ? 236 : mix(84, 46, t), line ? 232 : mix(84, 48, t), line ? 210 : mix(92, 56, t));
            }
        }
    return rgb;
}

// An RGBA PNG, as editors save them.
bool write_rgba(const std::string& path, int w, int h, const std::vector<uint8_t>& rgba) {
    // libpng's simplified interface needs the structure zeroed and the version set before use.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(w);
    image.height = png_uint_32(h);
    image.format = PNG_FORMAT_RGBA;
    // The row stride 0 means tightly packed rows. The function returns zero on failure, which
    // becomes false here.
    return png_image_write_to_file(&image, path.c_str(), 0, rgba.data(), 0, nullptr) != 0;
}

// Widens a 6-bit component to 8 bits, rounded to nearest: 63 gives 255 and 32 gives 130. The shirt
// search compares for equality, so this must round exactly as spr2png does.
uint8_t widen(int c) { return uint8_t((c * 255 + 31) / 63); }

TEST(OwnArt, EveryCommandOfThePageWorksOnPicturesOfOurOwn) {
    const std::vector<std::string> commands = page_commands();
    // Guards against a page that is missing or whose fences have changed, when the loop below
    // would pass with nothing to run.
    ASSERT_GE(commands.size(), 10u) << "docs/own-art.md lost its commands";
    test_support::TempDir tmp("own-art", false);
    // The current directory is tracked here because each command gets a shell of its own, where a
    // cd would be forgotten at once.
    fs::path here = tmp.path;
    std::string error;
    const std::vector<uint8_t> street = my_street();
    ASSERT_TRUE(png_write_rgb((here / "my-street.png").c_str(), 320, 200, street, error)) << error;

    bool edited = false;
    for (const std::string& command : commands) {
        SCOPED_TRACE(command);
        if (command.rfind("cd ", 0) == 0) {
            here /= command.substr(3);
            ASSERT_TRUE(fs::is_directory(here));
            continue;
        }
        // A new kind of command on the page must fail here, not be skipped unseen.
        ASSERT_EQ(command.rfind("streetkit ", 0), 0u) << "a command the test does not know";
        // The user's editing happens between spr2png and palette: the runner gets a green shirt.
        if (!edited && command.rfind("streetkit palette", 0) == 0) {
            Palette palette{};
            Block* none[1] = {nullptr};
            // The range 1 to 0 is empty, so no slot is filled and only the palette is wanted. The
            // path starts at the temporary root, since an earlier cd may have moved the current
            // directory.
            ASSERT_EQ(sprites_load(palette, (tmp.path / "game/run.spr").c_str(), SpriteSet(none), 1, 0), 0);
            for (int f = 0; f < 60; ++f) {
                char name[32];
                std::snprintf(name, sizeof name, "frames/%03d.png", f);
                RgbaImage frame;
                ASSERT_TRUE(png_read_rgba((tmp.path / name).c_str(), frame, error)) << error;
                for (size_t i = 0; i < frame.rgba.size(); i += 4) {
                    uint8_t* p = &frame.rgba[i];
                    for (int e = 160; e < 176; ++e)  // the shirt's ramp
                        if (p[0] == widen(palette.bytes[3 * e]) && p[1] == widen(palette.bytes[3 * e + 1]) &&
                            p[2] == widen(palette.bytes[3 * e + 2]) && p[3] == 255) {
                            // Swapping red and green turns the shirt green. The break matters:
                            // without it the swapped colour could match a later ramp entry and be
                            // swapped back.
                            std::swap(p[0], p[1]);
                            break;
                        }
                }
                // The frame is overwritten in place as RGBA, so the palette command gets true
                // colour instead of the indexed picture spr2png made.
                ASSERT_TRUE(write_rgba((tmp.path / name).string(), frame.width, frame.height, frame.rgba));
            }
            edited = true;
        }
        // The build's bin directory goes first in PATH, so the page's bare "streetkit" finds the
        // tool just built. Both outputs go to files, to be shown if the command fails.
        const std::string line = "cd '" + here.string() + "' && PATH='" STREET_BINARY_DIR "/bin':\"$PATH\" " +
                                 command + " >out.txt 2>err.txt";
        const int status = std::system(line.c_str());
        std::ifstream err(here / "err.txt"), out(here / "out.txt");
        const std::string said((std::istreambuf_iterator<char>(err)), {});
        const std::string told((std::istreambuf_iterator<char>(out)), {});
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << said << told;
        // Removed after each command so that the captures do not lie among the files the page
        // works with.
        fs::remove(here / "err.txt");
        fs::remove(here / "out.txt");
        if (command.rfind("streetkit trans --check .", 0) == 0) {
            EXPECT_NE(told.find("matches"), std::string::npos) << told;
        }
    }
    // If the page lost its palette command, the shirt would never be edited and the count of green
    // pixels would mean nothing.
    ASSERT_TRUE(edited);

    // The street shows nearly the colours drawn, the runner his green shirt, in the new palette.
    const fs::path game = tmp.path / "game";
    Palette palette{};
    std::vector<Block*> slots(60, nullptr);
    ASSERT_EQ(sprites_load(palette, (game / "run.spr").c_str(), SpriteSet(slots), 0, 59), 0);
    Palette made{};
    Block* none[1] = {nullptr};
    ASSERT_EQ(sprites_load(made, (tmp.path / "mine.spr").c_str(), SpriteSet(none), 1, 0), 0);
    // The sprites in the game directory must carry the same 768 palette bytes as mine.spr, since
    // the street is converted back to colours with them.
    EXPECT_TRUE(std::equal(palette.bytes, palette.bytes + 768, made.bytes));
    Block* pak = pak_load((game / "street.pak").c_str());
    ASSERT_NE(pak, nullptr);
    double error_sum = 0;
    for (int i = 0; i < 64000; ++i) {
        const int e = block_pixels(pak)[i];
        // A 6-bit step is about 4 in 8 bits, so rounding alone can put a channel about 2 off. The
        // sum is of straight-line distances in RGB, averaged over 64000 pixels below.
        const double dr = widen(palette.bytes[3 * e]) - street[size_t(3 * i)];
        const double dg = widen(palette.bytes[3 * e + 1]) - street[size_t(3 * i + 1)];
        const double db = widen(palette.bytes[3 * e + 2]) - street[size_t(3 * i + 2)];
        error_sum += std::sqrt(dr * dr + dg * dg + db * db);
    }
    block_free(pak);
    EXPECT_LT(error_sum / 64000, 4.0);  // a few thousand colours in 254: close, not exact
    int green = 0;
    for (int f = 0; f < 30; ++f) {
        ASSERT_NE(slots[size_t(f)], nullptr);
        // Each frame is read as 64 x 112 indices. Index 0 is skipped as transparent, whatever its
        // palette colour.
        const uint8_t* px = block_pixels(slots[size_t(f)]);
        for (int i = 0; i < 64 * 112; ++i)
            green += px[i] != 0 && widen(palette.bytes[3 * px[i] + 1]) > 200 && widen(palette.bytes[3 * px[i]]) < 90;
    }
    sprites_free(SpriteSet(slots), 0, 59);
    // The count runs over 30 frames together, so the bound asks for more than 100 green pixels a
    // frame on average.
    EXPECT_GT(green, 30 * 100);  // the shirt, in every frame
    EXPECT_TRUE(fs::exists(game / "shot.png"));
    EXPECT_TRUE(fs::exists(game / "run.gif"));

    // Reached only if no ASSERT failed; a failed EXPECT does not stop the copying. copy_file
    // throws if the target directory is missing, which the test framework reports as a failure.
    if (const char* to = std::getenv("STREET_DOC_PICTURES")) {
        fs::copy_file(tmp.path / "my-street.png", fs::path(to) / "own-art-street.png", fs::copy_options::overwrite_existing);
        fs::copy_file(tmp.path / "mine/palette.png", fs::path(to) / "own-art-palette.png",
                      fs::copy_options::overwrite_existing);
        fs::copy_file(game / "shot.png", fs::path(to) / "own-art-shot.png", fs::copy_options::overwrite_existing);
    }
}

}  // namespace
