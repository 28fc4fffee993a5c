// Sound: the mixer's interrupt handler with every voice busy, and the machine's making of its output
// stream from the card and the speaker. Each reports core_percent: the share of one core that it takes
// to keep up with the sound in real time.
#include <benchmark/benchmark.h>

#include <vector>

#include "hw/sound.h"
#include "hw/system.h"
#include "machine/machine.h"

namespace {

constexpr double HANDLERS_PER_SECOND = double(SOUND_RATE) / SOUND_HALF;

// value / elapsed, inverted: elapsed seconds per `seconds` of sound, as a percentage.
benchmark::Counter core_percent(double seconds_of_sound) {
    return benchmark::Counter(seconds_of_sound / 100.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

struct Sounds {
    std::vector<Sound*> all;
    Sounds() {
        std::vector<int16_t> pcm(size_t(SOUND_RATE) * 30);
        for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = int16_t((i * 2654435761u) >> 17);
        for (int v = 0; v < SOUND_VOICES; ++v) all.push_back(sound_new(pcm.data(), int32_t(pcm.size()), 1, SOUND_RATE));
    }
    ~Sounds() {
        for (Sound* s : all) sound_free(s);
    }
};

void BM_SoundMixerEightVoices(benchmark::State& state) {
    machine_reset(MachineClock::virtual_);
    hw_reset();
    if (sound_init() != SOUND_VOICES) {
        state.SkipWithError("no card");
        return;
    }
    Sounds sounds;
    std::vector<SoundVoice> voices(SOUND_VOICES, -1);
    int64_t halves = 0;
    for (auto _ : state) {
        for (int v = 0; v < SOUND_VOICES; ++v)
            if (!sound_playing(voices[size_t(v)])) voices[size_t(v)] = sound_play(sounds.all[size_t(v)], 200);
        sound_interrupt();  // one half: 256 samples of 8 voices
        ++halves;
    }
    state.counters["core_percent"] = core_percent(double(halves) / HANDLERS_PER_SECOND);
    sound_done();
}
BENCHMARK(BM_SoundMixerEightVoices);

// A second of the machine's stream: the card playing its auto-initialised buffer with the mixer's
// interrupts, the speaker sounding a tone, 70 virtual frames, taken at each.
void BM_MachineStreamSecond(benchmark::State& state) {
    std::vector<int16_t> out(8192);
    for (auto _ : state) {
        state.PauseTiming();
        machine_reset(MachineClock::virtual_);
        machine_audio_open(MachineAudio::stream);
        hw_reset();
        sound_init();
        sound_tone(440);
        state.ResumeTiming();
        for (int frame = 0; frame < 70; ++frame) {
            port_in8(0x3DA);
            port_in8(0x3DA);
            port_in8(0x80);  // the card's interrupts that came due
            benchmark::DoNotOptimize(machine_audio_take(out.data(), out.size()));
        }
        state.PauseTiming();
        sound_done();
        sound_tone(0);
        state.ResumeTiming();
    }
    state.counters["core_percent"] = core_percent(double(state.iterations()));
}
BENCHMARK(BM_MachineStreamSecond);

}  // namespace
