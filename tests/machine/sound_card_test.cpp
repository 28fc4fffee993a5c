// The speaker and the sound card at their ports, with DOS memory and the DMA controller, on the virtual
// clock: what a program that drives them by hand gets, heard in the machine's output stream.
#include <gtest/gtest.h>

#include <cstring>

#include "machine/machine.h"
#include "machine/pc.h"
#include "tests/machine/sound_support.h"
#include "tests/machine/trace_util.h"

using namespace sound_test;

namespace {

// --- the sound card's side of a program ---------------------------------------------------------------
int g_interrupts = 0;
std::vector<uint64_t> g_interrupt_clocks;
bool g_acknowledge = true;

void card_handler() {
    ++g_interrupts;
    g_interrupt_clocks.push_back(g_clocks);
    if (g_acknowledge) port_in8(0x22E);
    port_out8(0x20, 0x20);
}

void dsp(uint8_t byte) { port_out8(0x22C, byte); }

int dsp_answer() {
    if (!(port_in8(0x22E) & 0x80)) return -1;
    return port_in8(0x22A);
}

struct DosBlockOut {
    uint16_t segment = 0;
    uint8_t* memory = nullptr;
};

DosBlockOut dos_allocate(uint16_t paragraphs) {
    PcRegisters r;
    r.eax = 0x0100;
    r.ebx = paragraphs;
    pc_int86(0x31, r);
    EXPECT_FALSE(r.carry);
    return {static_cast<uint16_t>(r.eax), static_cast<uint8_t*>(r.buffer)};
}

void install_handler() {
    PcRegisters set;
    set.eax = 0x250F;
    set.vector = &card_handler;
    pc_int86(0x21, set);
    port_out8(0x21, port_in8(0x21) & 0x7F);
}

// Channel 1 reads `count` bytes from physical `address`, once (single) or over and over (auto-init).
void dma_channel1(uint32_t address, uint32_t count, bool auto_init) {
    port_out8(0x0A, 0x05);
    port_out8(0x0C, 0);
    port_out8(0x0B, auto_init ? 0x59 : 0x49);
    port_out8(0x02, address & 0xFF);
    port_out8(0x02, (address >> 8) & 0xFF);
    port_out8(0x83, (address >> 16) & 0xFF);
    port_out8(0x03, (count - 1) & 0xFF);
    port_out8(0x03, ((count - 1) >> 8) & 0xFF);
    port_out8(0x0A, 0x01);
}

void dsp_reset() {
    port_out8(0x226, 1);
    port_out8(0x226, 0);
}

constexpr uint8_t TC = 211;                               // 1 000 000 / 45 = 22222 Hz
constexpr double CLOCKS_PER_SAMPLE = 45 * PIT_HZ / 1e6;   // 53.69

class SoundCardTest : public ::testing::Test {
protected:
    void SetUp() override {
        reset();
        g_interrupts = 0;
        g_interrupt_clocks.clear();
        g_acknowledge = true;
    }
    void TearDown() override { machine_reset(MachineClock::virtual_); }

    // A card ready to play: reset, speaker on, time constant, handler installed.
    void ready() {
        dsp_reset();
        ASSERT_EQ(dsp_answer(), 0xAA);
        dsp(0xD1);
        dsp(0x40);
        dsp(TC);
        install_handler();
    }
};

TEST_F(SoundCardTest, ResetAndVersionAnswersWithAndWithoutTheCard) {
    for (bool present : {true, false}) {
        reset();
        machine_card_attach(present);
        if (present) {
            EXPECT_EQ(dsp_answer(), -1) << "nothing to read before the reset";
        }
        dsp_reset();
        int answer = dsp_answer();
        dsp(0xE1);
        int major = dsp_answer(), minor = dsp_answer();
        if (present) {
            EXPECT_EQ(answer, 0xAA);
            EXPECT_EQ(major, 2);
            EXPECT_EQ(minor, 1);
            EXPECT_EQ(dsp_answer(), -1);
            EXPECT_EQ(port_in8(0x22C) & 0x80, 0) << "ready for a command";
        } else {
            EXPECT_EQ(answer, 0xFF) << "a floating bus, never AAh";
            EXPECT_EQ(major, 0xFF);
        }
    }
}

TEST_F(SoundCardTest, SpeakerStatusFollowsOnAndOff) {
    dsp_reset();
    dsp_answer();
    for (auto [command, status] : {std::pair{0xD1, 0xFF}, {0xD3, 0x00}, {0xD1, 0xFF}}) {
        dsp(uint8_t(command));
        dsp(0xD8);
        EXPECT_EQ(dsp_answer(), status) << command;
    }
}

// A single-cycle block: its samples last length / rate, and one interrupt comes at its end.
TEST_F(SoundCardTest, SingleCycleTransferPlaysTheBlockAtTheRateWithOneInterruptAtItsEnd) {
    ready();
    DosBlockOut block = dos_allocate(64);
    constexpr int LENGTH = 200;
    // Alternating above and below the middle: a square wave at half the card's rate, then silence held.
    for (int i = 0; i < LENGTH; ++i) block.memory[i] = i == LENGTH - 1 ? 0x80 : (i % 2 ? 0x60 : 0xA0);
    step(1000);
    const double start = double(g_clocks);
    dma_channel1(uint32_t(block.segment) * 16, LENGTH, false);
    dsp(0x14);
    dsp((LENGTH - 1) & 0xFF);
    dsp((LENGTH - 1) >> 8);
    run(20000, 27);
    std::vector<int16_t> s = take();

    ASSERT_EQ(g_interrupts, 1);
    const double end = double(start) + (LENGTH)*CLOCKS_PER_SAMPLE;
    EXPECT_NEAR(double(g_interrupt_clocks[0]), end, 27.0 + 1) << "at the block's end, to a step";
    EXPECT_EQ(machine_card_interrupts(), 1u);

    size_t on = first_nonzero(s), off = last_nonzero(s);
    EXPECT_NEAR(double(on), start * 44100.0 / PIT_HZ, 1.0);
    EXPECT_NEAR(double(off), (start + (LENGTH - 1) * CLOCKS_PER_SAMPLE) * 44100.0 / PIT_HZ, 1.5);
    EXPECT_NEAR(frequency(s, on, off), 22222.2 / 2, 22222.2 / 2 * 0.001);
    for (size_t i = off + 1; i < s.size(); ++i) ASSERT_EQ(s[i], 0) << "the last sample, the middle, is held";
}

// Auto-initialised output: the buffer over and over, an interrupt at each block's end; DAh ends it after
// the block under way.
TEST_F(SoundCardTest, AutoInitTransferInterruptsAtEveryBlockEndUntilEnded) {
    ready();
    DosBlockOut block = dos_allocate(64);
    constexpr int BLOCK = 100;
    for (int i = 0; i < 2 * BLOCK; ++i) block.memory[i] = i < BLOCK ? 0xC0 : 0x40;
    dma_channel1(uint32_t(block.segment) * 16, 2 * BLOCK, true);
    dsp(0x48);
    dsp((BLOCK - 1) & 0xFF);
    dsp((BLOCK - 1) >> 8);
    const double start = double(g_clocks);
    dsp(0x1C);
    run(uint64_t(9.5 * BLOCK * CLOCKS_PER_SAMPLE), 20);
    ASSERT_EQ(g_interrupts, 9);
    for (int k = 0; k < 9; ++k)
        EXPECT_NEAR(double(g_interrupt_clocks[k]), start + (k + 1) * BLOCK * CLOCKS_PER_SAMPLE, 21.0) << k;
    dsp(0xDA);
    run(uint64_t(5 * BLOCK * CLOCKS_PER_SAMPLE), 20);
    EXPECT_EQ(g_interrupts, 10) << "the block under way ends with its interrupt, then no more";

    // The halves alternate in the stream: +64 and -64 (times 128) for a block each.
    std::vector<int16_t> s = take();
    for (int k = 0; k < 10; ++k) {
        size_t middle = sample_at(uint64_t(start + (k + 0.5) * BLOCK * CLOCKS_PER_SAMPLE));
        EXPECT_EQ(s.at(middle), k % 2 ? -8192 : 8192) << k;
    }
}

TEST_F(SoundCardTest, PauseHoldsTheTransferAndContinueGoesOnWhereItWas) {
    ready();
    DosBlockOut block = dos_allocate(64);
    constexpr int LENGTH = 100;
    std::memset(block.memory, 0xC0, LENGTH);
    dma_channel1(uint32_t(block.segment) * 16, LENGTH, false);
    const double start = double(g_clocks);
    dsp(0x14);
    dsp(LENGTH - 1);
    dsp(0);
    run(2000, 20);
    dsp(0xD0);
    run(10000, 20);
    EXPECT_EQ(g_interrupts, 0) << "paused";
    dsp(0xD4);
    run(10000, 20);
    ASSERT_EQ(g_interrupts, 1);
    EXPECT_NEAR(double(g_interrupt_clocks[0]), start + 10000 + LENGTH * CLOCKS_PER_SAMPLE, 41.0);
}

// A wrongly programmed card gives silence or a stopped transfer, and the machine reads nothing outside
// the DOS block.
TEST_F(SoundCardTest, WrongProgrammingGivesSilenceOrAStoppedTransfer) {
    struct Case {
        const char* what;
        int dma_offset;       // from the block's start
        int dma_count;
        bool dma_masked;
        uint8_t dma_mode;
        int interrupts;       // expected
        bool sound;           // any sound in the stream
    };
    constexpr int LENGTH = 100;
    const Case cases[] = {
        {"as it should be", 0, LENGTH, false, 0x49, 1, true},
        {"DMA address beyond the block", 4096, LENGTH, false, 0x49, 1, false},
        {"DMA address below any block", -0x10000, LENGTH, false, 0x49, 1, false},
        {"channel masked", 0, LENGTH, true, 0x49, 0, false},
        {"DMA count shorter than the block", 0, LENGTH / 2, false, 0x49, 0, true},
        {"DMA writing to memory", 0, LENGTH, false, 0x45, 0, false},
    };
    for (const Case& c : cases) {
        reset();
        g_interrupts = 0;
        g_interrupt_clocks.clear();
        ready();
        DosBlockOut block = dos_allocate(64);  // 1 KB
        std::memset(block.memory, 0xC0, 1024);
        const uint32_t address = uint32_t(int(block.segment) * 16 + c.dma_offset);
        dma_channel1(address, uint32_t(c.dma_count), false);
        port_out8(0x0B, c.dma_mode);
        if (c.dma_masked) port_out8(0x0A, 0x05);
        dsp(0x14);
        dsp(LENGTH - 1);
        dsp(0);
        run(20000, 50);
        std::vector<int16_t> s = take();
        EXPECT_EQ(g_interrupts, c.interrupts) << c.what;
        EXPECT_EQ(first_nonzero(s) < s.size(), c.sound) << c.what;
        // The card is still there and answers.
        dsp_reset();
        EXPECT_EQ(dsp_answer(), 0xAA) << c.what;
    }
}

// An interrupt that is never acknowledged is not raised again; the auto-initialised transfer goes on.
TEST_F(SoundCardTest, UnacknowledgedInterruptIsRaisedOnce) {
    ready();
    g_acknowledge = false;
    DosBlockOut block = dos_allocate(64);
    std::memset(block.memory, 0xC0, 200);
    dma_channel1(uint32_t(block.segment) * 16, 200, true);
    dsp(0x48);
    dsp(99);
    dsp(0);
    dsp(0x1C);
    run(uint64_t(10 * 100 * CLOCKS_PER_SAMPLE), 50);
    EXPECT_EQ(g_interrupts, 1);
    std::vector<int16_t> s = take();
    EXPECT_EQ(s.at(s.size() - 10), 8192) << "still playing";
    port_in8(0x22E);  // acknowledged at last: the next block's end interrupts again
    run(uint64_t(150 * CLOCKS_PER_SAMPLE), 50);
    EXPECT_EQ(g_interrupts, 2);
}

// A byte written while a command waits for its parameters is a parameter: here the speaker-on command
// becomes the length's low byte of a single-cycle transfer.
TEST_F(SoundCardTest, CommandInsideAnotherIsItsParameter) {
    ready();
    DosBlockOut block = dos_allocate(64);
    std::memset(block.memory, 0xC0, 1024);
    dma_channel1(uint32_t(block.segment) * 16, 1024, false);
    const double start = double(g_clocks);
    dsp(0x14);
    dsp(0xD1);
    dsp(0x00);  // length D2h
    run(20000, 20);
    ASSERT_EQ(g_interrupts, 1);
    EXPECT_NEAR(double(g_interrupt_clocks[0]), start + 0xD2 * CLOCKS_PER_SAMPLE, 21.0);
}

TEST_F(SoundCardTest, InterruptsHeldOffArriveAtTheSti) {
    ready();
    DosBlockOut block = dos_allocate(64);
    std::memset(block.memory, 0xC0, 100);
    dma_channel1(uint32_t(block.segment) * 16, 100, false);
    dsp(0x14);
    dsp(99);
    dsp(0);
    interrupts_disable();
    run(20000, 100);
    EXPECT_EQ(g_interrupts, 0);
    interrupts_enable();
    EXPECT_EQ(g_interrupts, 1);
}

TEST_F(SoundCardTest, MaskedIrq7IsNotDelivered) {
    ready();
    port_out8(0x21, port_in8(0x21) | 0x80);
    DosBlockOut block = dos_allocate(64);
    std::memset(block.memory, 0xC0, 100);
    dma_channel1(uint32_t(block.segment) * 16, 100, false);
    dsp(0x14);
    dsp(99);
    dsp(0);
    run(20000, 100);
    EXPECT_EQ(g_interrupts, 0);
    EXPECT_EQ(machine_card_interrupts(), 1u) << "the card raised it";
}

TEST_F(SoundCardTest, DirectOutputSetsTheLevelAtOnce) {
    dsp_reset();
    dsp_answer();
    dsp(0xD1);
    step(10000);
    dsp(0x10);
    dsp(0xE0);
    step(10000);
    dsp(0x10);
    dsp(0x80);
    step(10000);
    std::vector<int16_t> s = take();
    EXPECT_EQ(s.at(sample_at(5000)), 0);
    EXPECT_EQ(s.at(sample_at(15000)), (0xE0 - 128) * 128);
    EXPECT_EQ(s.at(sample_at(25000)), 0);
}

// --- DOS memory -----------------------------------------------------------------------------------------
TEST_F(SoundCardTest, DosMemoryBlocksAreHandedOutFreedAndRefused) {
    PcRegisters a;
    a.eax = 0x0100;
    a.ebx = 0x100;  // 4 KB
    pc_int86(0x31, a);
    ASSERT_FALSE(a.carry);
    const uint16_t first = uint16_t(a.eax);
    EXPECT_EQ(uint16_t(a.edx), first);
    EXPECT_NE(a.buffer, nullptr);

    PcRegisters huge;
    huge.eax = 0x0100;
    huge.ebx = 0xFFFF;
    pc_int86(0x31, huge);
    EXPECT_TRUE(huge.carry);
    EXPECT_EQ(uint16_t(huge.eax), 8);
    EXPECT_EQ(uint16_t(huge.ebx), 0xA000 - 0x1000 - 0x100) << "the largest block there is";

    PcRegisters b;
    b.eax = 0x0100;
    b.ebx = 0x10;
    pc_int86(0x31, b);
    ASSERT_FALSE(b.carry);
    EXPECT_EQ(uint16_t(b.eax), first + 0x100) << "after the first";
    EXPECT_EQ(static_cast<uint8_t*>(b.buffer) - static_cast<uint8_t*>(a.buffer), 0x1000);

    PcRegisters grow;
    grow.eax = 0x0102;
    grow.edx = first;
    grow.ebx = 0x101;  // would run into the second
    pc_int86(0x31, grow);
    EXPECT_TRUE(grow.carry);
    EXPECT_EQ(uint16_t(grow.eax), 8);

    PcRegisters f;
    f.eax = 0x0101;
    f.edx = first;
    pc_int86(0x31, f);
    EXPECT_FALSE(f.carry);
    pc_int86(0x31, f);
    EXPECT_TRUE(f.carry) << "freed already";
    EXPECT_EQ(uint16_t(f.eax), 9);

    PcRegisters again;
    again.eax = 0x0100;
    again.ebx = 0x80;
    pc_int86(0x31, again);
    EXPECT_EQ(uint16_t(again.eax), first) << "the freed room is used again";
}

// --- the speaker ----------------------------------------------------------------------------------------
void speaker_program(uint32_t count, uint8_t port61) {
    port_out8(0x43, 0xB6);
    port_out8(0x42, count & 0xFF);
    port_out8(0x42, (count >> 8) & 0xFF);
    port_out8(0x61, port61);
}

TEST_F(SoundCardTest, SpeakerSoundsChannel2sSquareWaveWhileGatedAndOn) {
    struct Case {
        uint32_t count;
        uint8_t port61;
        bool sound;
    };
    for (Case c : {Case{2711, 3, true}, Case{1193, 3, true}, Case{11932, 3, true}, Case{397, 3, true},
                   Case{2711, 1, false}, Case{2711, 0, false}}) {
        reset();
        step(1000);
        speaker_program(c.count, c.port61);
        step(uint32_t(PIT_HZ / 2));
        std::vector<int16_t> s = take();
        const size_t from = sample_at(1000) + 2, to = s.size();
        if (!c.sound) {
            EXPECT_EQ(first_nonzero(s), s.size()) << c.count << " " << int(c.port61);
            continue;
        }
        const double expected = PIT_HZ / c.count;
        EXPECT_NEAR(frequency(s, from, to), expected, expected * 0.001) << c.count;
        EXPECT_EQ(first_nonzero(s), sample_at(1000)) << "from the write on";
        int peak = 0;
        for (size_t i = from; i < to; ++i) peak = std::max(peak, int(s[i]));
        EXPECT_EQ(peak, MACHINE_AUDIO_SPEAKER) << c.count;
    }
}

TEST_F(SoundCardTest, SpeakerGateLowHoldsTheOutputHigh) {
    speaker_program(2711, 3);
    step(20000);
    port_out8(0x61, 2);  // speaker on, gate off: channel 2's output stays high
    step(20000);
    port_out8(0x61, 0);
    step(20000);
    std::vector<int16_t> s = take();
    for (size_t i = sample_at(20000) + 1; i < sample_at(40000); ++i) ASSERT_EQ(s[i], MACHINE_AUDIO_SPEAKER) << i;
    for (size_t i = sample_at(40000) + 1; i < s.size(); ++i) ASSERT_EQ(s[i], 0) << i;
}

TEST_F(SoundCardTest, SpeakerAndCardAddUp) {
    dsp_reset();
    dsp_answer();
    dsp(0xD1);
    dsp(0x10);
    dsp(0xA0);  // +32 * 128
    port_out8(0x61, 2);  // the speaker high
    step(5000);
    std::vector<int16_t> s = take();
    EXPECT_EQ(s.at(sample_at(2500)), 32 * 128 + MACHINE_AUDIO_SPEAKER);
}

// Every sample is the mean of the level over its own clocks, rounded to the nearest (halves away from
// zero): checked against the speaker and the card worked out clock by clock, through square waves of odd
// and even counts in modes 3 and 2, the speaker turned off and on, the gate held low and raised, and
// the card's direct output held under them, with changes that fall inside samples.
TEST_F(SoundCardTest, EverySampleIsTheMeanLevelOfItsClocks) {
    struct Speaker {
        bool on = false, gate = false, counting = false;
        int mode = 0;
        uint64_t reload = 0, phase = 0;
        int32_t card = 0;
        int32_t at(uint64_t t) const {
            int32_t v = card;
            if (!on) return v;
            const int32_t high = MACHINE_AUDIO_SPEAKER, low = -MACHINE_AUDIO_SPEAKER;
            if (!gate || !counting) return v + high;
            const uint64_t k = (t - phase) % reload;
            if (mode == 3) return v + (k < (reload + 1) / 2 ? high : low);
            if (mode == 2 && reload >= 2) return v + (k + 1 < reload ? high : low);
            return v + high;
        }
    } model;
    std::vector<int32_t> levels;  // the model's level at every clock from the reset on
    auto until = [&](uint64_t t) {
        while (g_clocks < t) {
            const uint32_t n = uint32_t(std::min<uint64_t>(t - g_clocks, 997));
            for (uint32_t i = 0; i < n; ++i) levels.push_back(model.at(g_clocks + i));
            step(n);
        }
    };
    auto count = [&](uint8_t command, uint32_t reload) {
        port_out8(0x43, command);
        model.counting = false;
        port_out8(0x42, reload & 0xFF);
        port_out8(0x42, (reload >> 8) & 0xFF);
        model = {model.on, model.gate, true, (command >> 1) & 7, reload, g_clocks, model.card};
    };
    auto port61 = [&](uint8_t value) {
        const bool gate = value & 1;
        if (gate && !model.gate) model.phase = g_clocks;
        model.gate = gate;
        model.on = value & 2;
        port_out8(0x61, value);
    };
    dsp_reset();
    dsp_answer();
    dsp(0xD1);
    until(1013);
    count(0xB6, 2711);  // mode 3, an odd count
    port61(3);
    until(9000);
    count(0xB6, 398);   // even
    until(15011);
    port61(1);          // off
    until(17003);
    port61(3);          // on again, the wave going on where it was
    until(19997);
    port61(2);          // the gate low: held high
    until(23001);
    dsp(0x10);
    dsp(0xC0);          // the card's output held at +64 steps under the speaker
    model.card = 64 * 128;
    until(23007);
    port61(3);          // the gate up again: a new period from here
    until(30011);
    count(0xB4, 1001);  // mode 2: low for the last clock of each count
    until(41000);
    count(0xB4, 7);     // a short one, many periods a sample
    until(45001);
    port61(0);
    until(50000);

    const std::vector<int16_t> s = take();
    const auto start = [](uint64_t n) { return n * 1193182 / MACHINE_AUDIO_RATE; };
    size_t checked = 0;
    for (uint64_t n = 0; start(n + 1) <= levels.size() && n < s.size(); ++n) {
        int64_t sum = 0;
        for (uint64_t t = start(n); t < start(n + 1); ++t) sum += levels[t];
        const int64_t clocks = int64_t(start(n + 1) - start(n));
        const int64_t mean = sum >= 0 ? (2 * sum + clocks) / (2 * clocks) : -((-2 * sum + clocks) / (2 * clocks));
        ASSERT_EQ(s[n], mean) << "sample " << n << " from clock " << start(n);
        ++checked;
    }
    EXPECT_GT(checked, 1800u);
}

// The stream is a function of the machine's clock alone: taken in pieces or at once, the same samples.
TEST_F(SoundCardTest, TheStreamDoesNotDependOnWhenItIsTaken) {
    auto play = [&](bool take_often) {
        reset();
        g_interrupts = 0;
        ready();
        DosBlockOut block = dos_allocate(64);
        for (int i = 0; i < 512; ++i) block.memory[i] = uint8_t(i * 7);
        dma_channel1(uint32_t(block.segment) * 16, 512, true);
        dsp(0x48);
        dsp(127);
        dsp(0);
        dsp(0x1C);
        speaker_program(1000, 3);
        std::vector<int16_t> all;
        for (int i = 0; i < 300; ++i) {
            step(97 + i % 13);
            if (take_often) {
                std::vector<int16_t> piece = take();
                all.insert(all.end(), piece.begin(), piece.end());
            }
        }
        std::vector<int16_t> rest = take();
        all.insert(all.end(), rest.begin(), rest.end());
        return all;
    };
    std::vector<int16_t> often = play(true), once = play(false);
    EXPECT_GT(often.size(), 700u);
    EXPECT_EQ(often, once);
}

}  // namespace
