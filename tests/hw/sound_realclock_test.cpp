// Sound on the real clock: the card's interrupts come from the PIT thread while the program plays and
// stops voices, and another thread takes the stream as a front end's audio callback does. Under
// ThreadSanitizer this is the race check of the three; the waits are bounded, not timed.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "hw/sound.h"
#include "hw/system.h"
#include "machine/machine.h"

namespace {

using namespace std::chrono_literals;

template <class Done>
bool wait_for(Done done, std::chrono::milliseconds bound) {
    const auto end = std::chrono::steady_clock::now() + bound;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

TEST(SoundRealClock, InterruptsMixWhileAnotherThreadTakesTheStream) {
    machine_reset(MachineClock::real);
    hw_reset();
    machine_audio_open(MachineAudio::stream);
    ASSERT_EQ(sound_init(), SOUND_VOICES);

    std::atomic<bool> stop{false};
    std::atomic<int64_t> taken{0}, loud{0};
    std::thread audio([&] {
        std::vector<int16_t> piece(1024);
        while (!stop.load()) {
            size_t n = machine_audio_take(piece.data(), piece.size());
            taken.fetch_add(int64_t(n));
            for (size_t i = 0; i < n; ++i) loud.fetch_add(piece[i] != 0);
            std::this_thread::sleep_for(2ms);
        }
    });

    std::vector<int16_t> pcm(SOUND_RATE / 200, 12000);  // 5 ms: fewer voices at once than there are
    Sound* s = sound_new(pcm.data(), int32_t(pcm.size()), 1, SOUND_RATE);
    ASSERT_NE(s, nullptr);
    const uint64_t before = machine_card_interrupts();
    for (int i = 0; i < 20; ++i) {
        SoundVoice v = sound_play(s, SOUND_VOLUME_FULL);
        EXPECT_GE(v, 0);
        if (i % 3 == 0) sound_stop(v);
        sound_tone(i % 2 ? 500 + 50 * i : 0);
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_TRUE(wait_for([&] { return machine_card_interrupts() >= before + 10; }, 5000ms));
    EXPECT_TRUE(wait_for([&] { return loud.load() > 1000; }, 5000ms)) << taken.load() << " taken";
    sound_free(s);
    sound_tone(0);
    sound_done();
    stop.store(true);
    audio.join();
    machine_reset(MachineClock::virtual_);
    hw_reset();
}

}  // namespace
