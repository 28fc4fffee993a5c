// hw/sound.h on the machine's speaker and card, virtual clock: what sound_init asks of the machine, when
// a played sound is heard, how voices mix, and a program's run headless with its stream kept.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "hw/keyboard.h"
#include "hw/sound.h"
#include "hw/system.h"
#include "hw/video.h"
#include "machine/headless/headless.h"
#include "machine/machine.h"
#include "tests/machine/sound_support.h"
#include "tests/machine/trace_util.h"

using namespace sound_test;

namespace {

// One sample lasts 45 microseconds on the card, about 53.7 PIT clocks. The tests drive the machine
// in PIT clocks, so the card's timing is put in the same unit.
constexpr double CLOCKS_PER_CARD_SAMPLE = 45 * PIT_HZ / 1e6;
constexpr double HALF_CLOCKS = SOUND_HALF * CLOCKS_PER_CARD_SAMPLE;  // 13744 PIT clocks, 11.5 ms
// The same half measured in samples of the recorded stream, the unit first_nonzero and sample_at
// work in. The latency tests use it as the longest allowed wait, plus one sample for rounding to a
// whole index.
constexpr double HALF_SAMPLES = HALF_CLOCKS * MACHINE_AUDIO_RATE / PIT_HZ;

// Lets a test own a Sound by scope. The test body's locals are destroyed before TearDown runs, so
// sound_free comes before the fixture's sound_done.
struct SoundDeleter {
    void operator()(Sound* s) const { sound_free(s); }
};
using SoundPtr = std::unique_ptr<Sound, SoundDeleter>;

// A sound of `length` samples at the mixer's rate, all of one value.
SoundPtr constant_sound(int32_t length, int16_t value) {
    // pcm ends with this function while the tests go on playing the result, so they rely on the
    // Sound having samples of its own.
    std::vector<int16_t> pcm(size_t(length), value);
    return SoundPtr(sound_new(pcm.data(), length, 1, SOUND_RATE));
}

class SoundTest : public ::testing::Test {
protected:
    // Each test starts from a fresh machine and fresh hardware state, since voices, vectors and
    // the stream position would otherwise carry over from the test before.
    void SetUp() override {
        reset();
        hw_reset();
    }
    // The card is shut down while the machine it was set up on is still in place, and only then is
    // the machine reset. This also runs after tests that called sound_done themselves or whose
    // sound_init gave 0 or -1, so sound_done has to accept both.
    void TearDown() override {
        sound_done();
        sound_tone(0);
        machine_reset(MachineClock::virtual_);
        hw_reset();
    }
};

// No card gives 0 voices, which a program can tell apart from the -1 of a set-up that failed.
// Playing is still allowed and answers -1, so callers need no check of their own before
// sound_play.
TEST_F(SoundTest, InitWithoutACardAsksForNothing) {
    machine_card_attach(false);
    machine_trace_enable(true);
    EXPECT_EQ(sound_init(), 0);
    std::vector<TraceEvent> t = machine_trace_take();
    EXPECT_TRUE(services(t, 0x31).empty()) << "no DOS memory, nothing locked";
    EXPECT_TRUE(services(t, 0x21).empty()) << "no vector";
    EXPECT_EQ(sound_play(constant_sound(100, 1000).get(), 256), -1);
}

TEST_F(SoundTest, InitProgramsTheCardAsADosProgramDoes) {
    machine_trace_enable(true);
    ASSERT_EQ(sound_init(), SOUND_VOICES);
    std::vector<TraceEvent> t = machine_trace_take();
    std::vector<PcRegisters> dpmi = services(t, 0x31);
    // Two DPMI requests in this order: 0100h allocates DOS memory, 0600h locks a region. 64
    // paragraphs are 1024 bytes for a buffer of 512. A 64 KB boundary can fall inside at most one
    // of the block's two 512-byte parts, so the other can be used by the DMA controller, which
    // can't cross such a boundary.
    ASSERT_EQ(dpmi.size(), 2u);
    EXPECT_EQ(dpmi[0].eax, 0x0100u);
    EXPECT_EQ(dpmi[0].ebx, 64u) << "twice the buffer, to keep it inside one 64 KB page";
    EXPECT_EQ(dpmi[1].eax, 0x0600u) << "the mixer's state locked";
    std::vector<PcRegisters> vectors = services(t, 0x21);
    ASSERT_EQ(vectors.size(), 2u);
    // DOS 35h reads the old vector before 25h sets the new one, so that sound_done has something
    // to put back. IRQ 7 arrives at interrupt 8 + 7 = 0Fh.
    EXPECT_EQ(vectors[0].eax, 0x350Fu);
    EXPECT_EQ(vectors[1].eax, 0x250Fu);
    EXPECT_EQ(vectors[1].vector, &sound_interrupt);
    EXPECT_EQ(port_in8(0x21) & 0x80, 0) << "IRQ 7 unmasked";

    // The DSP's command bytes after the version: speaker on, time constant, block size, auto-init output.
    std::vector<uint8_t> dsp;
    for (auto [port, value] : port_writes(t))
        if (port == 0x22C) dsp.push_back(value);
    // The two bytes after 48h are the block length less one, low byte first: 00FFh is 255, so 256
    // samples. That is half of the 512-byte buffer, and the card interrupts once for each half,
    // leaving the mixer the other half to fill.
    const std::vector<uint8_t> expected = {0xE1, 0xD1, 0x40, SOUND_TIME_CONSTANT, 0x48, 0xFF, 0x00, 0x1C};
    EXPECT_EQ(dsp, expected);
    // DMA channel 1: auto-initialised reads of the whole buffer.
    std::vector<uint8_t> mode, count;
    // Port 0Bh takes the DMA mode and port 03h the count of channel 1. The count goes out low byte
    // first and is one less than the length: 01FFh is 511, for 512 bytes. It spans both halves,
    // while the DSP's block spans one.
    for (auto [port, value] : port_writes(t)) {
        if (port == 0x0B) mode.push_back(value);
        if (port == 0x03) count.push_back(value);
    }
    EXPECT_EQ(mode, std::vector<uint8_t>{0x59});
    EXPECT_EQ(count, (std::vector<uint8_t>{0xFF, 0x01}));
}

// The lock comes after the allocation, so this failure happens with DOS memory already held.
// sound_init has to undo that step before it returns -1.
TEST_F(SoundTest, InitWhoseLockFailsGivesTheMemoryBack) {
    machine_dpmi_lock_successes_set(0);
    EXPECT_EQ(sound_init(), -1);
    // The whole arena is free again.
    PcRegisters r;
    // Asks for 9000h paragraphs, 576 KB, in one piece. A block of 64 paragraphs still held would
    // leave too little, so a clear carry flag shows that nothing was kept.
    r.eax = 0x0100;
    r.ebx = 0x9000;
    pc_int86(0x31, r);
    EXPECT_FALSE(r.carry);
}

TEST_F(SoundTest, DoneStopsTheCardAndPutsEverythingBack) {
    ASSERT_EQ(sound_init(), SOUND_VOICES);
    SoundPtr s = constant_sound(SOUND_RATE, 8000);
    sound_play(s.get(), 256);
    // About 84 ms pass, enough for several halves, so the card is known to be running when
    // sound_done stops it. The sound lasts a full second and is still playing at that moment.
    run(100000, 500);
    sound_done();
    const uint64_t irqs = machine_card_interrupts();
    run(100000, 500);
    // The interrupt count must stand still over a second stretch as long as the first.
    EXPECT_EQ(machine_card_interrupts(), irqs);
    // Sound uses the card's own interrupt, so the timer vector must still be the BIOS clock's.
    EXPECT_EQ(machine_int8_vector(), machine_bios_clock_handler());
    EXPECT_NE(port_in8(0x21) & 0x80, 0) << "IRQ 7 masked again";
    PcRegisters r;
    r.eax = 0x0100;
    r.ebx = 0x9000;
    pc_int86(0x31, r);
    EXPECT_FALSE(r.carry) << "the buffer was given back";
    std::vector<int16_t> out = take();
    // The stream ends in silence although the voice had most of its second left, so it was
    // sound_done that cut it off.
    EXPECT_EQ(out.at(out.size() - 1), 0);
}

// sound_play is heard at the start of the next half the card fetches: after the call, and at most one
// half later, wherever in a half it comes.
TEST_F(SoundTest, PlayedSoundStartsWithinOneHalf) {
    ASSERT_EQ(sound_init(), SOUND_VOICES);
    SoundPtr s = constant_sound(2000, 16000);
    std::vector<int16_t> all;
    // Each take hands over only what is new since the last one. Joining the pieces keeps an index
    // into `all` equal to a position in the whole stream, which is what sample_at gives.
    auto keep = [&] {
        std::vector<int16_t> piece = take();
        all.insert(all.end(), piece.begin(), piece.end());
    };
    double latest = 0;
    for (int i = 0; i < 12; ++i) {
        // The extra clocks add up from pass to pass: 0, 1301, 3903, 7806, 13010 and so on, with
        // whole halves between. The calls therefore land at places spread over the half instead of
        // at one fixed point.
        run(uint64_t(3 * HALF_CLOCKS + i * 1301), 97);  // a different place in the half each time
        // The clock is read before sound_play, so the wait is counted from the moment of the call.
        const uint64_t at = g_clocks;
        SoundVoice v = sound_play(s.get(), SOUND_VOLUME_FULL);
        ASSERT_GE(v, 0);
        run(uint64_t(2 * HALF_CLOCKS), 97);
        keep();
        // The search starts at the call and not at the beginning of `all`, which also holds the
        // sounds of earlier passes.
        const size_t heard = first_nonzero(all, sample_at(at));
        ASSERT_LT(heard, all.size()) << i;
        const double wait = double(heard) - double(sample_at(at));
        EXPECT_GE(wait, 0.0) << i;
        EXPECT_LE(wait, HALF_SAMPLES + 1) << i;
        latest = std::max(latest, wait);
        // 2000 samples last nearly 8 halves, so this voice would still be heard in the next pass
        // and be taken for the new one. Stopping it and running 3 more halves brings the stream
        // back to silence first.
        sound_stop(v);
        run(uint64_t(3 * HALF_CLOCKS), 97);
        keep();
        EXPECT_EQ(all.back(), 0) << "stopped";
    }
    // Without this the two bounds above could pass with every call just before a fetch, where the
    // wait is short anyway.
    EXPECT_GT(latest, HALF_SAMPLES / 2) << "the places covered most of a half";
}

TEST_F(SoundTest, VoicesMixAndEightAreTheMost) {
    ASSERT_EQ(sound_init(), SOUND_VOICES);
    SoundPtr s = constant_sound(SOUND_RATE, 2048);  // 8 of them: 16384, the card's +64
    std::vector<SoundVoice> voices;
    for (int i = 0; i < SOUND_VOICES; ++i) voices.push_back(sound_play(s.get(), SOUND_VOLUME_FULL));
    for (SoundVoice v : voices) EXPECT_GE(v, 0);
    // A ninth sound is refused with -1. No playing voice is taken over to make room for it.
    EXPECT_EQ(sound_play(s.get(), SOUND_VOLUME_FULL), -1) << "every voice busy";
    run(uint64_t(4 * HALF_CLOCKS), 200);
    std::vector<int16_t> out = take();
    // 16384 / 256 is 64 steps of the card, and one step is 128 in the stream, so 8192.
    EXPECT_EQ(out.back(), 8 * 2048 / 256 * 128) << "the sum, at the card's 8 bits";

    sound_stop(voices[0]);
    sound_stop(voices[1]);
    // No clock has run since sound_stop, so the voice counts as ended at once, not at the next
    // interrupt.
    EXPECT_FALSE(sound_playing(voices[0]));
    EXPECT_TRUE(sound_playing(voices[2]));
    SoundVoice again = sound_play(s.get(), SOUND_VOLUME_FULL / 2);
    EXPECT_GE(again, 0);
    EXPECT_NE(again, voices[0]) << "a new number for a new voice";
    run(uint64_t(3 * HALF_CLOCKS), 200);
    out = take();
    // Six full voices and one at half volume: 12288 + 1024 = 13312, which is 52 card steps, 6656
    // in the stream.
    EXPECT_EQ(out.back(), (6 * 2048 + 1024) / 256 * 128);
    // The new voice may use the place voices[0] had. Since its number differs, a stop with the old
    // number must not reach it.
    sound_stop(voices[0]);  // ended already: nothing changes
    EXPECT_TRUE(sound_playing(again));
}

// Three voices at 30000 sum to 90000, far above the card's top step of 127. Five more at -30000
// bring the sum to -60000, below -128. Both must stay at the limit, because a sum that wrapped
// round would turn a loud sound into noise. The eight voices together use up all there are.
TEST_F(SoundTest, FullVoicesClipAtTheCardsRange) {
    ASSERT_EQ(sound_init(), SOUND_VOICES);
    SoundPtr up = constant_sound(SOUND_RATE, 30000), down = constant_sound(SOUND_RATE, -30000);
    for (int i = 0; i < 3; ++i) sound_play(up.get(), SOUND_VOLUME_FULL);
    run(uint64_t(3 * HALF_CLOCKS), 200);
    EXPECT_EQ(take().back(), 127 * 128);
    for (int i = 0; i < 5; ++i) sound_play(down.get(), SOUND_VOLUME_FULL);
    run(uint64_t(3 * HALF_CLOCKS), 200);
    EXPECT_EQ(take().back(), -128 * 128);
}

TEST_F(SoundTest, SoundEndsAfterItsLengthAndFreeingStopsIt) {
    ASSERT_EQ(sound_init(), SOUND_VOICES);
    SoundPtr short_one = constant_sound(1000, 12000);
    SoundVoice v = sound_play(short_one.get(), SOUND_VOLUME_FULL);
    // 8 halves are 2048 samples, room for the wait of up to one half and the 1000 samples of the
    // sound.
    run(uint64_t(8 * HALF_CLOCKS), 200);
    EXPECT_FALSE(sound_playing(v));
    std::vector<int16_t> out = take();
    const size_t on = first_nonzero(out), off = last_nonzero(out);
    // Both ends are counted, hence the + 1. The length is scaled from the mixer's rate to the
    // stream's, and 3 samples are allowed for rounding at the edges.
    EXPECT_NEAR(double(off - on + 1), 1000.0 * MACHINE_AUDIO_RATE / SOUND_RATE, 3.0);

    // The test frees this one itself while it plays, so the pointer must leave its SoundPtr or it
    // would be freed twice. At one second long it can't end by itself within the 6 halves run
    // here.
    Sound* long_one = constant_sound(SOUND_RATE, 12000).release();
    SoundVoice w = sound_play(long_one, SOUND_VOLUME_FULL);
    run(uint64_t(3 * HALF_CLOCKS), 200);
    sound_free(long_one);
    EXPECT_FALSE(sound_playing(w));
    run(uint64_t(3 * HALF_CLOCKS), 200);
    EXPECT_EQ(take().back(), 0);
}

TEST_F(SoundTest, ToneIsTheSpeakersSquareWaveAtTheNearestCount) {
    for (int32_t hz : {440, 1000, 100, 3000}) {
        reset();
        // A short silence first, so that first_nonzero can show the tone starting at the call and
        // not before.
        step(1000);
        sound_tone(hz);
        step(uint32_t(PIT_HZ / 2));
        sound_tone(0);
        step(10000);
        std::vector<int16_t> out = take();
        // Division rounded to nearest, as a PIT count is a whole number. For 440 Hz it gives 2712,
        // which is really 439.96 Hz, so the stream is compared with that and not with hz.
        const int32_t count = (1193182 + hz / 2) / hz;
        const double expected = PIT_HZ / count;
        EXPECT_NEAR(frequency(out, sample_at(1000) + 2, sample_at(1000 + uint64_t(PIT_HZ / 2))), expected,
                    expected * 0.001)
            << hz;
        EXPECT_EQ(first_nonzero(out), sample_at(1000)) << hz;
        EXPECT_LE(last_nonzero(out), sample_at(1000 + uint64_t(PIT_HZ / 2))) << hz;
    }
}

TEST_F(SoundTest, NewConvertsRatesAndChannels) {
    // A ramp at half the mixer's rate, interpolated: every other sample lies between its neighbours.
    std::vector<int16_t> ramp;
    for (int i = 0; i < 100; ++i) ramp.push_back(int16_t(i * 100));
    // No sound_init here: conversion needs no card. Sample 1 falls halfway between ramp values 0
    // and 100, giving 50, and 100 samples become 200.
    SoundPtr up(sound_new(ramp.data(), 100, 1, SOUND_RATE / 2));
    ASSERT_TRUE(up);
    EXPECT_EQ(up->length, 200);
    EXPECT_EQ(up->samples[0], 0);
    EXPECT_EQ(up->samples[1], 50);
    EXPECT_EQ(up->samples[2], 100);
    // At twice the rate, each sample is the mean of the two it spans.
    SoundPtr down(sound_new(ramp.data(), 100, 1, SOUND_RATE * 2));
    ASSERT_TRUE(down);
    EXPECT_EQ(down->length, 50);
    EXPECT_EQ(down->samples[0], 50);
    // Sample 10 spans ramp values 20 and 21: (2000 + 2100) / 2 = 2050.
    EXPECT_EQ(down->samples[10], 2050);
    // Stereo: the mean of left and right.
    std::vector<int16_t> stereo = {1000, 3000, -2000, 0, 32767, 32767};
    // The length passed is in left-right pairs, so 6 values make 3 samples. The last pair sums to
    // 65534, more than 16 bits hold, and must still come out as 32767.
    SoundPtr mono(sound_new(stereo.data(), 3, 2, SOUND_RATE));
    ASSERT_TRUE(mono);
    EXPECT_EQ(mono->length, 3);
    EXPECT_EQ(std::vector<int16_t>(mono->samples, mono->samples + 3), (std::vector<int16_t>{2000, -1000, 32767}));
    // Out of range.
    EXPECT_EQ(sound_new(ramp.data(), 100, 3, 8000), nullptr);
    EXPECT_EQ(sound_new(ramp.data(), 0, 1, 8000), nullptr);
    EXPECT_EQ(sound_new(ramp.data(), 100, 1, 0), nullptr);
    EXPECT_EQ(sound_new(ramp.data(), 100, 1, SOUND_SOURCE_RATE_MAX + 1), nullptr);
    std::vector<int16_t> minute(size_t(SOUND_LENGTH_MAX) + 1, 0);
    EXPECT_EQ(sound_new(minute.data(), SOUND_LENGTH_MAX + 1, 1, SOUND_RATE), nullptr) << "too long";
}

// --- a program, run headless with its stream kept -----------------------------------------------------
constexpr int TONE_ON = 10, TONE_OFF = 40, PLAY = 50, FRAMES = 70;
constexpr int32_t TONE_HZ = 440;
// The program entry takes no arguments, so the test hands over its sound here. It must be set
// before the run and stay alive until the run ends.
Sound* g_beep = nullptr;

void sound_program() {
    video_enter_graphics();
    if (sound_init() != SOUND_VOICES) system_exit(3);
    for (int frame = 1;; ++frame) {
        // Waiting comes first, so the calls for frame n are made at the nth retrace start. The
        // test relies on this when it looks for the tone at n * 17045 clocks.
        wait_retrace();
        if (frame == TONE_ON) sound_tone(TONE_HZ);
        if (frame == TONE_OFF) sound_tone(0);
        if (frame == PLAY) sound_play(g_beep, SOUND_VOLUME_FULL);
        if (keyboard_waiting()) break;
    }
    sound_done();
    video_set_mode(3);
}

HeadlessResult run_sound_program() {
    HeadlessScript script;
    script.frames = FRAMES;
    script.audio = true;
    int frame = 0;
    // Answers true for the first 70 copied frames and false after that. The counter is local, so
    // each run counts from the start.
    script.frame_copied = [&] { return ++frame <= FRAMES; };
    // Cleared before and after, so a second run begins with the same hardware state as the first.
    // The comparison of the two streams depends on it.
    hw_reset();
    HeadlessResult r = headless_run(&sound_program, script);
    hw_reset();
    return r;
}

TEST_F(SoundTest, ProgramsToneAndSoundStartWhenItAskedInItsRecordedStream) {
    SoundPtr beep = constant_sound(SOUND_RATE / 10, 10000);
    g_beep = beep.get();
    HeadlessResult r = run_sound_program();
    ASSERT_EQ(r.status, 0);
    const std::vector<int16_t>& s = r.audio;
    const uint64_t frame = 17045;  // clocks of a virtual frame
    ASSERT_GT(s.size(), sample_at(FRAMES * frame) - 10);

    // The tone from the frame it was turned on, to the frame it was turned off.
    const size_t on = first_nonzero(s);
    EXPECT_EQ(on, sample_at(TONE_ON * frame));
    const size_t off = sample_at(TONE_OFF * frame);
    const int32_t count = (1193182 + TONE_HZ / 2) / TONE_HZ;
    EXPECT_NEAR(frequency(s, on, off), PIT_HZ / count, PIT_HZ / count * 0.001);
    // The search begins after the tone's end. Ten silent frames lie between the tone and the
    // sound, so the next sample that isn't zero belongs to the sound.
    const size_t pcm = first_nonzero(s, off + 1);
    // The sound from at most one half after its sound_play.
    ASSERT_LT(pcm, s.size());
    const double wait = double(pcm) - double(sample_at(PLAY * frame));
    EXPECT_GE(wait, 0.0);
    EXPECT_LE(wait, HALF_SAMPLES + 1);
    // Ten samples in, the level is steady: 10000 / 256 is 39 in whole steps, times 128 is 4992.
    EXPECT_EQ(s[pcm + 10], 10000 / 256 * 128);

    // The same stream on every run.
    HeadlessResult again = run_sound_program();
    EXPECT_EQ(again.audio, r.audio);
    // beep frees the sound when the test ends, so the global must not keep pointing at it.
    g_beep = nullptr;
}

}  // namespace
