// The examples, recorded headless through their own --record: what each is meant to show, and
// the guide's pictures are what they record today.
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fixtures/temp_dir.h"
#include "image/png_io.h"

namespace {

using test_support::TempDir;
const std::filesystem::path SOURCE = STREET_SOURCE_DIR;

struct Frame {
    std::vector<uint8_t> pixels;  // 64000
    std::vector<uint8_t> dac;     // 768, 6-bit values
    uint8_t at(int x, int y) const { return pixels[size_t(y) * 320 + size_t(x)]; }
};

// The demo's assets (run.spr, street.pak, trans.dat) in a folder of the test's own, entered.
struct ExampleData : TempDir {
    ExampleData() : TempDir("examples") {
        const std::string command = std::string(STREETKIT_PATH) + " assets . >/dev/null";
        if (std::system(command.c_str()) != 0) throw std::runtime_error("streetkit assets failed");
    }
};

int run(const std::string& program, const std::string& args) {
    return std::system((program + " " + args + " >/dev/null 2>&1").c_str());
}

Frame record(const std::string& program, const std::string& args) {
    const std::string out = "frame.raw";
    std::filesystem::remove(out);
    EXPECT_EQ(run(program, "--record " + out + " " + args), 0) << program << " " << args;
    std::ifstream in(out, std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    if (bytes.size() != 64000 + 768) {
        ADD_FAILURE() << program << " " << args << ": " << bytes.size() << " bytes recorded";
        return {std::vector<uint8_t>(64000), std::vector<uint8_t>(768)};
    }
    return {{bytes.begin(), bytes.begin() + 64000}, {bytes.begin() + 64000, bytes.end()}};
}

TEST(ExampleFirst, TurnsThePaletteOnceAFrameAndDrawsOnlyOnce) {
    ExampleData data;
    const Frame a = record(FIRST_PATH, "--frames 3"), b = record(FIRST_PATH, "--frames 4");
    EXPECT_EQ(a.pixels, b.pixels);
    // Colours 1..64 move one entry down a frame, the first going round to the end; 0 and 255 stay.
    for (int i = 0; i < 64; ++i)
        for (int c = 0; c < 3; ++c)
            ASSERT_EQ(b.dac[3 * (1 + i) + c], a.dac[3 * (1 + (i + 1) % 64) + c]) << "colour " << 1 + i;
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(b.dac[c], 0);
        EXPECT_EQ(b.dac[3 * 255 + c], 63);
    }
    // The text is white, and inside its black box.
    int white_in_box = 0, white_outside = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x)
            if (a.at(x, y) == 255) (x >= 72 && x <= 247 && y >= 84 && y <= 115 ? white_in_box : white_outside)++;
    EXPECT_GT(white_in_box, 100);
    EXPECT_EQ(white_outside, 0);
}

TEST(ExampleFollow, TheRunnerAndItsShadowAreWhereTheMouseIs) {
    ExampleData data;
    const int left_x = 100, right_x = 220, y = 60;
    const Frame a = record(FOLLOW_PATH, "--frames 9 --mouse " + std::to_string(left_x) + "," + std::to_string(y));
    const Frame b = record(FOLLOW_PATH, "--frames 9 --mouse " + std::to_string(right_x) + "," + std::to_string(y));
    // The runner (64x112, centred on the mouse) and its shadow (up to 24 to either side, 8 lower).
    auto near = [&](int px, int py, int mx) { return px >= mx - 56 && px < mx + 56 && py >= y - 56 && py < y + 64; };
    int left = 0, right = 0, elsewhere = 0;
    for (int py = 0; py < 200; ++py)
        for (int px = 0; px < 320; ++px)
            if (a.at(px, py) != b.at(px, py))
                (near(px, py, left_x) ? left : near(px, py, right_x) ? right : elsewhere)++;
    EXPECT_GT(left, 500);
    EXPECT_GT(right, 500);
    EXPECT_EQ(elsewhere, 0);
}

TEST(ExampleFollow, ReadsItsFilesFromADataLibraryAsFromTheFolder) {
    ExampleData data;
    const Frame plain = record(FOLLOW_PATH, "--frames 5 --mouse 150,90");
    ASSERT_EQ(run(STREETKIT_PATH, "lib pack game.lib run.spr street.pak --password="), 0);
    std::filesystem::rename("run.spr", "run.spr.away");
    std::filesystem::rename("street.pak", "street.pak.away");
    EXPECT_NE(run(FOLLOW_PATH, "--record none.raw --frames 5"), 0) << "ran without its files";
    const Frame packed = record(FOLLOW_PATH, "--frames 5 --mouse 150,90 --library game.lib");
    EXPECT_EQ(plain.pixels, packed.pixels);
    EXPECT_EQ(plain.dac, packed.dac);
}

TEST(ExampleFire, StepsOncePerTimerTick) {
    ExampleData data;
    // Every pass takes the ticks delivered at its key test: frame k has seen k * ticks steps.
    const Frame two = record(FIRE_PATH, "--frames 10 --ticks 2");
    EXPECT_EQ(two.pixels, record(FIRE_PATH, "--frames 20 --ticks 1").pixels);
    EXPECT_EQ(two.pixels, record(FIRE_PATH, "--frames 5 --ticks 4").pixels);
    EXPECT_NE(two.pixels, record(FIRE_PATH, "--frames 11 --ticks 2").pixels);
    // It burns: the bottom quarter (under the text-free part) is mostly hot, the top rows cold.
    int hot = 0, cold_top = 0;
    for (int x = 0; x < 320; ++x) {
        for (int y = 150; y < 200; ++y) hot += two.at(x, y) >= 64;
        for (int y = 20; y < 40; ++y) cold_top += two.at(x, y) == 0;
    }
    EXPECT_GT(hot, 320 * 50 / 2);
    EXPECT_EQ(cold_top, 320 * 20);
}

// picture: the PNG in the data folder, centred, each colour the cube's entry that shows it; without a
// PNG there (or with a damaged one) one line naming the reason, and status 1.
TEST(ExamplePicture, ShowsThePngCentredInItsPaletteOrSaysWhyNot) {
    ExampleData data;
    const int w = 36, h = 18;
    std::vector<uint8_t> rgb;
    auto level = [](int l) { return uint8_t((l * 63 / 5 * 255 + 31) / 63); };  // the cube's 6-bit steps, widened
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int entry = (y * w + x) % 216;
            rgb.insert(rgb.end(), {level(entry / 36), level(entry / 6 % 6), level(entry % 6)});
        }
    std::string error;
    ASSERT_TRUE(png_write_rgb("picture.png", w, h, rgb, error)) << error;
    const Frame f = record(PICTURE_PATH, "--frames 3");
    const int left = (320 - w) / 2, top = (200 - h) / 2;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) {
            const bool inside = x >= left && x < left + w && y >= top && y < top + h;
            const int want = inside ? ((y - top) * w + (x - left)) % 216 : 0;
            ASSERT_EQ(f.at(x, y), want) << x << "," << y;
        }

    struct Case {
        const char* what;
        const char* bytes;  // null: no file
        const char* says;
    } cases[] = {
        {"no picture", nullptr, "cannot open 'picture.png'"},
        {"not a PNG", "GIF89a", "'picture.png' is not a PNG file"},
    };
    for (const Case& c : cases) {
        std::filesystem::remove("picture.png");
        if (c.bytes) std::ofstream("picture.png") << c.bytes;
        const int status = std::system((std::string(PICTURE_PATH) + " --record x.raw 2>err.txt >/dev/null").c_str());
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << c.what;
        std::ifstream in("err.txt");
        const std::string said{std::istreambuf_iterator<char>(in), {}};
        EXPECT_EQ(said, std::string("picture: ") + c.says + "\n") << c.what;
    }
}

// bricks, recorded with held keys: where the paddle is in the last frame, and what else the frame shows.
struct BricksFrame {
    Frame f;
    int paddle() const {  // the paddle's centre, from its row
        int left = -1, right = -1;
        for (int x = 0; x < 240; ++x)
            if (f.at(x, 188) == 4) (left < 0 ? left : right) = x, right = x;
        return (left + right) / 2;
    }
    int ball_top() const {  // the first row with ball colour in the playfield
        for (int y = 0; y < 200; ++y)
            for (int x = 5; x <= 234; ++x)
                if (f.at(x, y) == 5) return y;
        return -1;
    }
    int brick_pixels() const {
        int n = 0;
        for (uint8_t p : f.pixels) n += p >= 10 && p < 16;
        return n;
    }
    bool walls_untouched() const {  // the clip window kept the playfield's drawing off the walls
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 240; ++x)
                if ((x < 5 || x > 234 || y < 5) && f.at(x, y) != 1) return false;
        return true;
    }
};

TEST(ExampleBricks, AHeldKeyMovesThePaddleInEveryFrameItIsDownAndNoOther) {
    ExampleData data;
    // 2 timer ticks a frame, 3 pixels a tick: 6 pixels for each frame the key is down, from 119, the
    // middle, to the walls at 23 and 216.
    struct Case {
        const char* script;
        int paddle;
    } cases[] = {
        {"--frames 1", 119},
        {"--frames 1 --hold right:1-2", 125},  // from the first frame, no pause
        {"--frames 10 --hold right:1-11", 179},
        {"--frames 30 --hold right:1-11", 179},  // up from frame 11: it stays
        {"--frames 30 --hold left:5-15", 59},
        {"--frames 20 --press left:3", 113},
        {"--frames 40 --hold right:1-40", 216},
        {"--frames 40 --hold left:1-40", 23},
        {"--frames 30 --hold right:1-20,left:1-20", 119},  // both: they cancel out
    };
    for (const Case& c : cases) {
        const BricksFrame b{record(BRICKS_PATH, c.script)};
        EXPECT_EQ(b.paddle(), c.paddle) << c.script;
        EXPECT_TRUE(b.walls_untouched()) << c.script;
    }
}

TEST(ExampleBricks, SpaceServesTheBallWhichKnocksOutABrickAndIsLostBelow) {
    ExampleData data;
    const BricksFrame start{record(BRICKS_PATH, "--frames 9")};
    const BricksFrame served{record(BRICKS_PATH, "--frames 12 --press space:10")};
    EXPECT_LT(served.ball_top(), start.ball_top() - 4) << "the ball left the paddle";
    const BricksFrame later{record(BRICKS_PATH, "--frames 44 --press space:10")};
    EXPECT_LT(later.brick_pixels(), start.brick_pixels()) << "no brick was knocked out";
    // The third ball of the panel, the lives left, is a ring once the ball is lost under the paddle.
    auto third_life = [](const BricksFrame& b) { return b.f.at(240 + 16 + 36, 116); };
    EXPECT_EQ(third_life(later), 5);
    const BricksFrame lost{record(BRICKS_PATH, "--frames 90 --press space:10")};
    EXPECT_NE(third_life(lost), 5);
    EXPECT_TRUE(lost.walls_untouched());
}

// The game's sound, kept with --audio: the speaker is silent until the ball meets something; the first
// brick it knocks out (the bottom row) blips at 550 Hz.
TEST(ExampleBricks, BlipsOnTheSpeakerWhenTheBallKnocksOutABrick) {
    ExampleData data;
    struct Blip {
        size_t first = 0, samples = 0;  // where the sound is, in samples at 44100 Hz
        double hz = 0;
    };
    auto blip_of = [](const std::string& args) {
        std::filesystem::remove("sound.wav");
        EXPECT_EQ(run(BRICKS_PATH, "--record f.raw --audio sound.wav " + args), 0) << args;
        std::ifstream in("sound.wav", std::ios::binary);
        const std::vector<uint8_t> wav{std::istreambuf_iterator<char>(in), {}};
        Blip b;
        if (wav.size() < 44) {
            ADD_FAILURE() << args << ": no WAV";
            return b;
        }
        std::vector<int16_t> pcm((wav.size() - 44) / 2);
        for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = int16_t(wav[44 + 2 * i] | wav[45 + 2 * i] << 8);
        size_t last = 0, crossings = 0;
        for (size_t i = 0; i < pcm.size(); ++i)
            if (std::abs(pcm[i]) > 100) {
                if (b.samples == 0) b.first = i;
                last = i;
                ++b.samples;
            }
        for (size_t i = b.first + 1; b.samples && i <= last; ++i) crossings += (pcm[i - 1] < 0) != (pcm[i] < 0);
        if (b.samples) b.hz = double(crossings) / 2.0 / (double(last - b.first + 1) / 44100.0);
        return b;
    };
    EXPECT_EQ(blip_of("--frames 60").samples, 0u) << "sound without a serve";
    EXPECT_EQ(blip_of("--frames 20 --press space:10").samples, 0u) << "sound before the ball met a brick";
    const Blip hit = blip_of("--frames 60 --press space:10");
    ASSERT_GT(hit.samples, 0u) << "no blip for the brick";
    EXPECT_NEAR(hit.hz, 550, 30);
    EXPECT_LT(hit.samples, 44100u / 10) << "the blip goes on";
}

// The guide shows each example as it records today (pixels and palette).
TEST(ExamplePictures, TheGuideShowsWhatTheExamplesRecord) {
    ExampleData data;
    struct Case {
        const char* program;
        const char* args;
        const char* picture;
    } cases[] = {
        {FIRST_PATH, "--frames 10", "docs/programming/first.png"},
        {FOLLOW_PATH, "--frames 20 --mouse 200,90", "docs/programming/follow.png"},
        {FIRE_PATH, "--frames 120", "docs/programming/fire.png"},
        {BRICKS_PATH, "--frames 44 --hold right:1-8,left:30-40 --press space:10", "docs/programming/bricks.png"},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(run(c.program, std::string("--record now.png ") + c.args), 0) << c.program;
        IndexedImage now, shown;
        std::string error;
        ASSERT_TRUE(png_read_indexed("now.png", now, error)) << error;
        ASSERT_TRUE(png_read_indexed((SOURCE / c.picture).c_str(), shown, error)) << c.picture << ": " << error;
        EXPECT_EQ(now.pixels, shown.pixels) << c.picture << " is not what " << c.program << " " << c.args
                                            << " records: record it again";
        EXPECT_EQ(now.palette, shown.palette) << c.picture;
    }
}

}  // namespace
