// A program's --record with --audio, and streetkit record's: the WAV appears beside the recording, names
// its format, holds the program's sound where it played it, and is the same bytes on every run.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <vector>

#include <unistd.h>

#include "assets/sound_file.h"
#include "machine/frontend.h"
#include "fixtures/run_tool.h"
#include "fixtures/temp_dir.h"

namespace fs = std::filesystem;

namespace {

constexpr int FRAMES = 60;
constexpr double PIT_HZ = 1193182;
constexpr double FRAME_SAMPLES = 17045 * MACHINE_AUDIO_RATE / PIT_HZ;  // a virtual frame: 630 samples

std::vector<int16_t> samples_of(const std::string& wav) {
    std::vector<int16_t> s((wav.size() - 44) / 2);
    std::memcpy(s.data(), wav.data() + 44, s.size() * 2);
    return s;
}

double frequency(const std::vector<int16_t>& s, size_t from, size_t to) {
    std::vector<double> at;
    for (size_t i = from + 1; i < to; ++i)
        if (s[i - 1] < 0 && s[i] >= 0) at.push_back(double(i - 1) + double(-s[i - 1]) / double(s[i] - s[i - 1]));
    return at.size() < 2 ? 0 : double(at.size() - 1) / (at.back() - at.front()) * MACHINE_AUDIO_RATE;
}

class SoundRecordTest : public ::testing::Test {
protected:
    test_support::TempDir tmp_{"sound_record", false};
    fs::path dir() const { return tmp_.path; }
};

TEST_F(SoundRecordTest, ProgramsAudioIsItsSoundTheSameOnEveryRun) {
    fs::create_directories(dir() / "data");
    std::string first;
    for (int run = 0; run < 2; ++run) {
        // Both names from the start folder, while the program runs in the data folder.
        const test_support::Outcome o =
            test_support::run_tool(SOUND_PROGRAM, dir(), {"--data", (dir() / "data").string(), "--record", "out.raw",
                                                          "--frames", std::to_string(FRAMES), "--audio", "out.wav"},
                                   [&] {
                                       if (chdir(dir().c_str()) != 0) _exit(127);
                                   });
        ASSERT_EQ(o.status, 0) << o.err;
        ASSERT_TRUE(fs::exists(dir() / "out.raw"));
        const std::string wav = test_support::slurp(dir() / "out.wav");
        if (run == 0) first = wav;
        else EXPECT_TRUE(wav == first) << "a second run gave other bytes";
    }
    ASSERT_GT(first.size(), 44u);
    // The header: 16-bit mono PCM at 44100 Hz, its sizes those of the file.
    const std::vector<uint8_t> head(first.begin(), first.begin() + 44);
    const std::vector<uint8_t> expected = sound_wav_bytes({}, 1, MACHINE_AUDIO_RATE);
    EXPECT_TRUE(std::equal(head.begin() + 8, head.begin() + 40, expected.begin() + 8)) << "format";
    const uint32_t data = uint32_t(head[40]) | uint32_t(head[41]) << 8 | uint32_t(head[42]) << 16 |
                          uint32_t(head[43]) << 24;
    EXPECT_EQ(data, first.size() - 44);

    // The program's sound where it played it: silence, a tone of 1193182 / 2712 Hz from frame 5 to 20,
    // the card's sound from frame 25, a tone of 1193182 / 1193 Hz from frame 30.
    const std::vector<int16_t> s = samples_of(first);
    EXPECT_GE(s.size(), size_t((FRAMES - 1) * FRAME_SAMPLES));
    auto at = [](double frame) { return size_t(frame * FRAME_SAMPLES); };
    for (size_t i = 0; i < at(5) - 1; ++i) ASSERT_EQ(s[i], 0) << i;
    EXPECT_NEAR(frequency(s, at(5) + 1, at(20)), PIT_HZ / 2712, PIT_HZ / 2712 * 0.001);
    for (size_t i = at(20) + 1; i < at(25) - 1; ++i) ASSERT_EQ(s[i], 0) << i;
    EXPECT_NEAR(frequency(s, at(30) + 1, at(35)), PIT_HZ / 1193, PIT_HZ / 1193 * 0.001) << "with the card beside it";
    size_t pcm = at(25);
    while (pcm < s.size() && s[pcm] == 0) ++pcm;
    EXPECT_LE(double(pcm - at(25)), double(SOUND_HALF) * MACHINE_AUDIO_RATE / SOUND_RATE + 1) << "within a half";
}

TEST_F(SoundRecordTest, StreetkitRecordsTheSilentProgramsSilence) {
    const test_support::Outcome kit = test_support::run_tool(STREETKIT, dir(), {"assets", dir().string()});
    ASSERT_EQ(kit.status, 0) << kit.err;
    const test_support::Outcome o = test_support::run_tool(
        STREETKIT, dir(),
        {"record", "streetsync", "--data", dir().string(), "--frames", "30", "--out", (dir() / "s.raw").string(),
         "--audio", (dir() / "s.wav").string()});
    ASSERT_EQ(o.status, 0) << o.err;
    const std::vector<int16_t> s = samples_of(test_support::slurp(dir() / "s.wav"));
    EXPECT_GE(s.size(), size_t(29 * FRAME_SAMPLES));
    for (size_t i = 0; i < s.size(); ++i) ASSERT_EQ(s[i], 0) << i;

    const test_support::Outcome bad = test_support::run_tool(
        STREETKIT, dir(), {"record", "streetsync", "--out", (dir() / "t.raw").string(), "--audio", "t.mp3"});
    EXPECT_NE(bad.status, 0);
    EXPECT_NE(bad.err.find("--audio wants a file name ending in .wav"), std::string::npos) << bad.err;
}

}  // namespace
