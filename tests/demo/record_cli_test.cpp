// streetkit record as a user runs it: arguments, the three output formats, and a program that cannot start.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/demo/demo_fixture.h"
#include "tests/demo/gif_decode.h"
#include "tools/png_io.h"

namespace fs = std::filesystem;
using namespace demo_fixture;

namespace {

struct Result {
    int status = -1;
    std::string out, err;
};

// Runs streetkit in the current directory.
Result streetkit(const std::string& args) {
    const std::string cmd = std::string("'") + STREETKIT_PATH + "' " + args + " >stdout.txt 2>stderr.txt";
    const int raw = std::system(cmd.c_str());
    Result r;
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    const std::vector<uint8_t> o = read_file("stdout.txt"), e = read_file("stderr.txt");
    r.out.assign(o.begin(), o.end());
    r.err.assign(e.begin(), e.end());
    fs::remove("stdout.txt");
    fs::remove("stderr.txt");
    return r;
}

class Record : public ::testing::Test {
protected:
    std::unique_ptr<TempDir> dir_;
    void SetUp() override {
        dir_ = std::make_unique<TempDir>(std::string("cli_") +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
        ASSERT_TRUE(write_all());
    }
    void TearDown() override { dir_.reset(); }
};

TEST_F(Record, WrongArgumentsAreRefusedWithAMessageAndNoFile) {
    struct Case { const char* args; const char* says; };
    const Case cases[] = {
        {"", "expected one program"},
        {"streetwalk --out a.raw", "unknown program 'streetwalk'"},
        {"streettimed streetsync --out a.raw", "expected one program"},
        {"streettimed --frames 0 --out a.raw", "--frames"},
        {"streettimed --frames -3 --out a.raw", "--frames"},
        {"streettimed --frames 2x --out a.raw", "--frames"},
        {"streettimed --ticks 0 --out a.raw", "--ticks"},
        {"streettimed --ticks 9 --out a.raw", "--ticks"},
        {"streetsync --ticks 2 --out a.raw", "--ticks"},
        {"streetmodes --frames 2 --keys 3 --out a.raw", "--keys"},
        {"streetmodes --keys 0 --out a.raw", "--keys"},
        {"streetmodes --keys 1,,1 --out a.raw", "--keys"},
        {"streettimed --keys 1 --out a.raw", "--keys"},
        {"streetsync --mouse 1,1 --out a.raw", "--mouse"},
        {"streetmodes --mouse 320,0 --out a.raw", "--mouse"},
        {"streetmodes --mouse 0,200 --out a.raw", "--mouse"},
        {"streetmodes --mouse 5 --out a.raw", "--mouse"},
        {"streetmodes --mouse -1,5 --out a.raw", "--mouse"},
        {"streettimed", "--out"},
        {"streettimed --out a.bmp", ".raw, .png or .gif"},
        {"streettimed --speed 3 --out a.raw", "speed"},
        {"streettimed --data nowhere --out a.raw", "--data nowhere: No such file or directory"},
        {"streettimed --library none.lib --out a.raw", "--library none.lib: No such file or directory"},
        {"streettimed --password-file pw --out a.raw", "--password-file needs --library"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const Result r = streetkit(std::string("record ") + c.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
        EXPECT_FALSE(fs::exists("a.raw"));
        EXPECT_FALSE(fs::exists("a.bmp"));
    }
}

TEST_F(Record, HelpExplainsTheOptions) {
    const Result r = streetkit("record --help");
    EXPECT_EQ(r.status, 0);
    for (const char* word : {"--frames", "--ticks", "--keys", "--mouse", "--out", ".raw", ".png", ".gif"})
        EXPECT_NE(r.out.find(word), std::string::npos) << word;
}

TEST_F(Record, ProgramThatCannotStartFailsWithItsOwnMessage) {
    fs::remove("street.pak");
    const Result r = streetkit("record streetsync --out a.png");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.rfind("streetsync: street.pak: cannot be opened: not in the data folder (./run makes the files "
                          "in build/run, streetkit assets DIR in any folder; --data DIR names the folder)\n",
                          0),
              0u)
        << r.err;
    EXPECT_FALSE(fs::exists("a.png"));
}

// From another folder with --data, and from a password library with --library: the same bytes as in the
// data folder itself; a wrong password is the library's own message.
TEST_F(Record, DataFolderAndLibraryGiveTheSameFrames) {
    ASSERT_EQ(streetkit("record streetmodes --frames 5 --keys 2 --mouse 200,150 --out here.raw").status, 0);
    const std::vector<uint8_t> here = read_file("here.raw");
    ASSERT_EQ(here.size(), 64000u + 768u);
    ASSERT_EQ(streetkit("lib pack street.lib --password Key run.spr street.pak").status, 0);
    write_file("pw", std::vector<uint8_t>{'k', 'e', 'y', '\n'});
    write_file("wrong", std::vector<uint8_t>{'n', 'o', '\n'});
    fs::create_directory("elsewhere");
    fs::current_path("elsewhere");
    struct Case {
        const char* options;
        int status;
        const char* out;  // on stdout
    } cases[] = {
        {"--data ..", 0, ""},
        {"--data .. --library ../street.lib --password-file ../pw", 0, ""},
        {"--library ../street.lib --password-file ../pw --data ..", 0, ""},
        {"--data .. --library ../street.lib --password-file ../wrong", 1, "Incorrect password"},
        {"--data .. --library ../street.lib", 1, "Incorrect password"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        const Result r =
            streetkit(std::string("record streetmodes --frames 5 --keys 2 --mouse 200,150 --out a.raw ") + c.options);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_EQ(r.out, c.out);
        if (c.status == 0) {
            EXPECT_TRUE(read_file("a.raw") == here);
            EXPECT_FALSE(fs::exists("../a.raw"));
        } else {
            EXPECT_FALSE(fs::exists("a.raw"));
        }
        fs::remove("a.raw");
    }
    fs::current_path("..");
}

// A signal ends the recorded program through its own shut-down; the status says which, nothing is left.
TEST_F(Record, SignalsEndTheRunWithTheirStatus) {
    for (const char* sig : {"INT", "TERM", "HUP"}) {
        SCOPED_TRACE(sig);
        const std::string cmd = std::string("timeout --preserve-status -s ") + sig + " 1 '" + STREETKIT_PATH +
                                "' record streetsync --frames 1000000 --out long.gif >/dev/null 2>&1";
        const int raw = std::system(cmd.c_str());
        ASSERT_TRUE(WIFEXITED(raw));
        const int number = std::string(sig) == "INT" ? 2 : std::string(sig) == "TERM" ? 15 : 1;
        EXPECT_EQ(WEXITSTATUS(raw), 128 + number);
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(".")) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"run.spr", "street.pak", "trans.dat"}));
    }
}

// .raw is the display and the DAC; .png the same picture with the DAC widened; .gif every frame.
TEST_F(Record, RawPngAndGifHoldTheFrames) {
    ASSERT_EQ(streetkit("record streettimed --frames 3 --out f.raw").status, 0);
    const std::vector<uint8_t> raw = read_file("f.raw");
    ASSERT_EQ(raw.size(), 64000u + 768u);
    const std::vector<uint8_t> table = trans();
    const std::vector<uint8_t> want = reference_frame({6, false}, table.data());
    const std::vector<uint8_t> pixels(raw.begin(), raw.begin() + 64000);
    EXPECT_TRUE(pixels == want) << first_difference(pixels, want);
    const Palette pal = palette();
    for (int i = 0; i < 768; ++i) ASSERT_EQ(raw[64000 + i], pal.bytes[i]) << i;

    ASSERT_EQ(streetkit("record streettimed --frames 3 --out f.png").status, 0);
    IndexedImage png;
    std::string error;
    ASSERT_TRUE(png_read_indexed("f.png", png, error)) << error;
    EXPECT_EQ(png.width, 320);
    EXPECT_EQ(png.height, 200);
    EXPECT_TRUE(png.pixels == pixels);
    for (int i = 0; i < 256; ++i) {
        const auto widen = [](uint8_t c) { return uint8_t((c * 255 + 31) / 63); };
        ASSERT_EQ(png.palette[i], (Rgb8{widen(pal.bytes[3 * i]), widen(pal.bytes[3 * i + 1]), widen(pal.bytes[3 * i + 2])}))
            << i;
    }

    ASSERT_EQ(streetkit("record streettimed --frames 3 --out f.gif").status, 0);
    gif_decode::File gif;
    ASSERT_TRUE(gif_decode::read(read_file("f.gif"), gif));
    ASSERT_EQ(gif.frames.size(), 3u);
    EXPECT_EQ(gif.frames[0].delay_cs, 3);  // 2 steps each: 3.33 cs, carried
    EXPECT_EQ(gif.frames[1].delay_cs, 3);
    EXPECT_EQ(gif.frames[2].delay_cs, 4);
    for (int k = 0; k < 3; ++k) {
        const std::vector<uint8_t> w = reference_frame({2 * (k + 1), false}, table.data());
        EXPECT_TRUE(gif.frames[size_t(k)].pixels == w) << k << ": " << first_difference(gif.frames[size_t(k)].pixels, w);
    }
    EXPECT_EQ(gif.frames[2].palette[3 * 5 + 1], uint8_t((pal.bytes[16] * 255 + 31) / 63));
    EXPECT_FALSE(fs::exists("f.gif.part"));
}

// A key at frame 1 shows mode 1 from frame 2; the mouse sets the showcase's corner.
TEST_F(Record, KeysAndMouseReachStreetmodes) {
    ASSERT_EQ(streetkit("record streetmodes --frames 2 --keys 1 --mouse 200,150 --out m.raw").status, 0);
    const std::vector<uint8_t> raw = read_file("m.raw");
    ASSERT_EQ(raw.size(), 64768u);
    const std::vector<uint8_t> table = trans();
    const std::vector<uint8_t> want = reference_frame({4, true, 1, 200, 150}, table.data());
    const std::vector<uint8_t> pixels(raw.begin(), raw.begin() + 64000);
    EXPECT_TRUE(pixels == want) << first_difference(pixels, want);

    // A frame listed twice types two spaces; streetmodes reads one a pass, so frame 3 is in mode 2.
    ASSERT_EQ(streetkit("record streetmodes --frames 3 --keys 1,1 --out m2.raw").status, 0);
    const std::vector<uint8_t> raw2 = read_file("m2.raw");
    ASSERT_EQ(raw2.size(), 64768u);
    const std::vector<uint8_t> want2 = reference_frame({6, true, 2, 160, 100}, table.data());
    const std::vector<uint8_t> pixels2(raw2.begin(), raw2.begin() + 64000);
    EXPECT_TRUE(pixels2 == want2) << first_difference(pixels2, want2);
}

}  // namespace
