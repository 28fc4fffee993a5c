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
#include "image/png_io.h"

namespace fs = std::filesystem;
using namespace demo_fixture;

namespace {

// The outcome of one run. A status of -1 lies outside the 0 to 255 a process can exit with, so a
// run that did not end normally matches no expected status.
struct Result {
    int status = -1;
    std::string out, err;
};

// Runs streetkit in the current directory.
Result streetkit(const std::string& args) {
    // The path is quoted so that it reaches the shell as one word; args is left bare because the
    // shell has to split it. Both captures land in the current folder, so they follow a test that
    // changes folder.
    const std::string cmd = std::string("'") + STREETKIT_PATH + "' " + args + " >stdout.txt 2>stderr.txt";
    const int raw = std::system(cmd.c_str());
    Result r;
    // system() returns a wait status, not an exit code: it must be tested with WIFEXITED before
    // the code is taken out of it.
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    const std::vector<uint8_t> o = read_file("stdout.txt"), e = read_file("stderr.txt");
    r.out.assign(o.begin(), o.end());
    r.err.assign(e.begin(), e.end());
    // The captures go once they are read, so that a test finds only what streetkit itself left
    // behind.
    fs::remove("stdout.txt");
    fs::remove("stderr.txt");
    return r;
}

// Gives each test its own folder, named after the test, with the data files written by
// write_all(). The tests use relative names throughout and depend on starting in that folder. A
// failed ASSERT in SetUp makes GoogleTest skip the test body, so no test runs on incomplete data.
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

// Each row holds one command line and a part of the message it must give. Most rows carry a valid
// --out, so that the argument under test is the only reason to refuse. The limits are probed just
// outside: frames count from 1, so key frame 0 is refused, as is key frame 3 of a 2-frame
// recording; mouse positions end at 319,199.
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
        {"streettimed --scale 0 --out a.gif", "--scale wants a number from 1 to 8"},
        {"streettimed --scale 9 --out a.gif", "--scale"},
        {"streettimed --scale 2 --out a.raw", "shape a .gif only"},
        {"streettimed --aspect --out a.png", "shape a .gif only"},
        {"streettimed --aspect=1 --out a.gif", "takes no value"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const Result r = streetkit(std::string("record ") + c.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        // The first newline must also be the last character, which means exactly one line. With an
        // empty text both sides would be npos and agree; the search for c.says above is what rules
        // that out.
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
        // These four names are all the --out names used in the table, so a file created before the
        // refusal would be noticed whichever row made it.
        EXPECT_FALSE(fs::exists("a.raw"));
        EXPECT_FALSE(fs::exists("a.bmp"));
        EXPECT_FALSE(fs::exists("a.gif"));
        EXPECT_FALSE(fs::exists("a.png"));
    }
}

// --scale and --aspect shape the GIF; frames of 1 step (1.67 cs) give their time to the next, the total
// stays that of the steps, and the last frame is the one recorded.
TEST_F(Record, GifsAreScaledShapedAndPacedToAtLeastTwoHundredths) {
    // The PNG holds the last of the same 4 frames at its plain size and serves as the reference
    // for the enlarged GIF frame below.
    ASSERT_EQ(streetkit("record streetsync --frames 4 --out s.png").status, 0);
    IndexedImage png;
    std::string error;
    ASSERT_TRUE(png_read_indexed("s.png", png, error)) << error;
    const Result r = streetkit("record streetsync --frames 4 --scale 5 --aspect --out s.gif");
    ASSERT_EQ(r.status, 0) << r.err;
    gif_decode::File gif;
    ASSERT_TRUE(gif_decode::read(read_file("s.gif"), gif));
    EXPECT_EQ(gif.width, 1600);  // the window's 4:3 picture
    // 200 rows times 5 are 1000, and the aspect correction stretches them by 6/5 to 1200. A source
    // pixel thus becomes 5 columns by 6 rows.
    EXPECT_EQ(gif.height, 1200);
    // 1, 2, 2, 1 hundredths: frame 1 goes into frame 2, frame 4 replaces frame 3 and takes its time.
    ASSERT_EQ(gif.frames.size(), 2u);
    // The hundredths come from the running total cut to whole numbers: 1.67, 3.33, 5, 6.67 give 1,
    // 3, 5, 6, hence steps of 1, 2, 2, 1. Merged in pairs they are 3 and 3.
    EXPECT_EQ(gif.frames[0].delay_cs, 3);
    EXPECT_EQ(gif.frames[1].delay_cs, 3);  // 6 in all: 4 steps are 6.67 cs
    const std::vector<uint8_t>& last = gif.frames[1].pixels;
    // Checked with ASSERT because the loops index up to the last pixel of this size.
    ASSERT_EQ(last.size(), 1600u * 1200u);
    // Undoes the magnification by whole division: pixel (1599, 1199) must be source pixel (319,
    // 199).
    for (int y = 0; y < 1200; ++y)
        for (int x = 0; x < 1600; ++x)
            ASSERT_EQ(last[size_t(y) * 1600 + size_t(x)], png.pixels[size_t(y / 6) * 320 + size_t(x / 5)]) << x << "," << y;

    // Frames of 2 steps are long enough: each is kept, only magnified.
    ASSERT_EQ(streetkit("record streettimed --frames 3 --scale 2 --out t.gif").status, 0);
    gif_decode::File two;
    ASSERT_TRUE(gif_decode::read(read_file("t.gif"), two));
    EXPECT_EQ(two.width, 640);
    EXPECT_EQ(two.height, 400);
    ASSERT_EQ(two.frames.size(), 3u);
    const std::vector<uint8_t> table = trans();
    for (int k = 0; k < 3; ++k) {
        // Totals of 3.33, 6.67 and 10 cut to 3, 6 and 10, so the last frame gets the hundredth the
        // first two left over.
        EXPECT_EQ(two.frames[size_t(k)].delay_cs, k == 2 ? 4 : 3);
        // Two steps pass per frame, so frames 0, 1 and 2 show the scene after 2, 4 and 6 steps.
        const std::vector<uint8_t> w = reference_frame({2 * (k + 1), false}, table.data());
        // A sample is enough here. Both strides are odd, so the points fall on either half of the
        // doubled pixels in both directions.
        for (int y = 0; y < 400; y += 3)
            for (int x = 0; x < 640; x += 7)
                ASSERT_EQ(two.frames[size_t(k)].pixels[size_t(y) * 640 + size_t(x)], w[size_t(y / 2) * 320 + size_t(x / 2)])
                    << k << ": " << x << "," << y;
    }
}

TEST_F(Record, HelpExplainsTheOptions) {
    // Help is a success: status 0 and the text on stdout, unlike the refusals, which go to stderr
    // with status 1.
    const Result r = streetkit("record --help");
    EXPECT_EQ(r.status, 0);
    for (const char* word : {"--frames", "--ticks", "--keys", "--mouse", "--out", ".raw", ".png", ".gif", "--scale", "--aspect"})
        EXPECT_NE(r.out.find(word), std::string::npos) << word;
}

TEST_F(Record, ProgramThatCannotStartFailsWithItsOwnMessage) {
    // The arguments stay valid; only the data is missing, so the failure comes from the program's
    // start and not from the argument check.
    fs::remove("street.pak");
    const Result r = streetkit("record streetsync --out a.png");
    EXPECT_EQ(r.status, 1);
    // rfind with position 0 can match only at the start, so this asks that stderr begins with the
    // message; more text may follow it.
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
    // 320 x 200 pixels followed by 256 colours of 3 bytes. The check also keeps two empty files
    // from passing as equal further down.
    ASSERT_EQ(here.size(), 64000u + 768u);
    ASSERT_EQ(streetkit("lib pack street.lib --password Key run.spr street.pak").status, 0);
    // The library is packed with "Key" while this file holds "key" and a newline. The cases using
    // it expect success, so letter case and the line end must not count.
    write_file("pw", std::vector<uint8_t>{'k', 'e', 'y', '\n'});
    write_file("wrong", std::vector<uint8_t>{'n', 'o', '\n'});
    fs::create_directory("elsewhere");
    // The new folder holds no data files, so a run succeeds only through its options. Relative
    // paths in them start from here, hence the "..".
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
        // An exact comparison: a successful run prints nothing on stdout, and a failed one prints
        // the message without a newline.
        EXPECT_EQ(r.out, c.out);
        if (c.status == 0) {
            EXPECT_TRUE(read_file("a.raw") == here);
            // --data names where to read, not where to write: the output belongs in the current
            // folder.
            EXPECT_FALSE(fs::exists("../a.raw"));
        } else {
            EXPECT_FALSE(fs::exists("a.raw"));
        }
        // Keeps one case's recording from being taken for the next one's. Removing a file that is
        // not there is no error.
        fs::remove("a.raw");
    }
    // Returns to the fixture's folder before tear-down. The checks in the loop are EXPECTs, so a
    // failed one does not skip this line.
    fs::current_path("..");
}

// A signal ends the recorded program through its own shut-down; the status says which, nothing is left.
TEST_F(Record, SignalsEndTheRunWithTheirStatus) {
    for (const char* sig : {"INT", "TERM", "HUP"}) {
        SCOPED_TRACE(sig);
        // timeout sends the signal after one second, and --preserve-status passes on streetkit's
        // status in place of timeout's own 124. The frame count must be large enough for the
        // recording to be still running by then.
        const std::string cmd = std::string("timeout --preserve-status -s ") + sig + " 1 '" + STREETKIT_PATH +
                                "' record streetsync --frames 1000000 --out long.gif >/dev/null 2>&1";
        const int raw = std::system(cmd.c_str());
        ASSERT_TRUE(WIFEXITED(raw));
        // A run ended by signal n reports 128 + n: 130 for INT, 143 for TERM, 129 for HUP.
        const int number = std::string(sig) == "INT" ? 2 : std::string(sig) == "TERM" ? 15 : 1;
        EXPECT_EQ(WEXITSTATUS(raw), 128 + number);
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(".")) names.push_back(e.path().filename().string());
        // directory_iterator gives no fixed order, so the names are sorted before the comparison.
        std::sort(names.begin(), names.end());
        // Just the fixture's data files: neither long.gif nor a partly written file may remain.
        // The three signals share one folder, so leftovers would also upset the next round.
        EXPECT_EQ(names, (std::vector<std::string>{"run.spr", "street.pak", "trans.dat"}));
    }
}

// .raw is the display and the DAC; .png the same picture with the DAC widened; .gif every frame.
TEST_F(Record, RawPngAndGifHoldTheFrames) {
    ASSERT_EQ(streetkit("record streettimed --frames 3 --out f.raw").status, 0);
    const std::vector<uint8_t> raw = read_file("f.raw");
    ASSERT_EQ(raw.size(), 64000u + 768u);
    const std::vector<uint8_t> table = trans();
    // 3 frames of 2 steps each: the file holds the picture after step 6, the last one, not all
    // three.
    const std::vector<uint8_t> want = reference_frame({6, false}, table.data());
    const std::vector<uint8_t> pixels(raw.begin(), raw.begin() + 64000);
    EXPECT_TRUE(pixels == want) << first_difference(pixels, want);
    const Palette pal = palette();
    // The .raw keeps the DAC bytes as they are, without widening.
    for (int i = 0; i < 768; ++i) ASSERT_EQ(raw[64000 + i], pal.bytes[i]) << i;

    ASSERT_EQ(streetkit("record streettimed --frames 3 --out f.png").status, 0);
    IndexedImage png;
    std::string error;
    ASSERT_TRUE(png_read_indexed("f.png", png, error)) << error;
    EXPECT_EQ(png.width, 320);
    EXPECT_EQ(png.height, 200);
    EXPECT_TRUE(png.pixels == pixels);
    for (int i = 0; i < 256; ++i) {
        // Maps 0..63 onto 0..255. Adding 31, half the divisor, rounds to the nearest: 63 gives
        // 16096 / 63 = 255, and 32 gives 8191 / 63 = 130.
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
    // Byte 3 * 5 + 1 = 16 is the green of colour 5, widened by the same formula as in the PNG.
    EXPECT_EQ(gif.frames[2].palette[3 * 5 + 1], uint8_t((pal.bytes[16] * 255 + 31) / 63));
    // A finished recording leaves no .part file beside it.
    EXPECT_FALSE(fs::exists("f.gif.part"));
}

// A key at frame 1 shows mode 1 from frame 2; the mouse sets the showcase's corner.
TEST_F(Record, KeysAndMouseReachStreetmodes) {
    ASSERT_EQ(streetkit("record streetmodes --frames 2 --keys 1 --mouse 200,150 --out m.raw").status, 0);
    const std::vector<uint8_t> raw = read_file("m.raw");
    ASSERT_EQ(raw.size(), 64768u);
    const std::vector<uint8_t> table = trans();
    // 2 frames of 2 steps make 4; then come mode 1, reached by the one key, and the corner given
    // by --mouse.
    const std::vector<uint8_t> want = reference_frame({4, true, 1, 200, 150}, table.data());
    const std::vector<uint8_t> pixels(raw.begin(), raw.begin() + 64000);
    EXPECT_TRUE(pixels == want) << first_difference(pixels, want);

    // A frame listed twice types two spaces; streetmodes reads one a pass, so frame 3 is in mode 2.
    ASSERT_EQ(streetkit("record streetmodes --frames 3 --keys 1,1 --out m2.raw").status, 0);
    const std::vector<uint8_t> raw2 = read_file("m2.raw");
    ASSERT_EQ(raw2.size(), 64768u);
    // Both keys arrive at frame 1: frame 2 shows mode 1 and frame 3 mode 2, after 6 steps. Without
    // --mouse the corner is at 160,100.
    const std::vector<uint8_t> want2 = reference_frame({6, true, 2, 160, 100}, table.data());
    const std::vector<uint8_t> pixels2(raw2.begin(), raw2.begin() + 64000);
    EXPECT_TRUE(pixels2 == want2) << first_difference(pixels2, want2);
}

}  // namespace
