// The output stream: what the speaker and the sound card sound, as one stream of samples. Each source
// adds the integral of its level over the PIT clocks it has sounded since its last addition; a sample is
// the mean level over its clocks, finished once every source has passed its end.
#include <algorithm>
#include <mutex>

#include "machine/machine_record.h"
#include "machine/timing.h"
#include "machine/units.h"

namespace {

std::mutex g_lock;  // a leaf: the sources add with their own lock held

AudioState& audio() { return g_machine.audio; }

// The first PIT clock of sample n, from the stream's origin.
// In 64 bits: n * PIT_HZ overflows only after 10 years of samples.
uint64_t sample_start(uint64_t n) { return n * uint64_t(timing::PIT_HZ) / MACHINE_AUDIO_RATE; }
// The sample that clock t (from the origin) falls in: the largest n with sample_start(n) <= t.
uint64_t sample_of(uint64_t t) { return ((t + 1) * MACHINE_AUDIO_RATE - 1) / uint64_t(timing::PIT_HZ); }

// Clocks of [level.origin, t) during which the level is high.
uint64_t high_clocks(const AudioLevel& level, uint64_t t) {
    if (t <= level.origin) return 0;
    uint64_t d = t - level.origin;
    return d / level.period * level.high + std::min<uint64_t>(d % level.period, level.high);
}

int16_t sample_value(int64_t sum, uint64_t clocks) {
    // Rounded to the nearest, halves away from zero, then clipped.
    if (sum == 0) return 0;  // silence, without the division
    int64_t n = static_cast<int64_t>(clocks);
    int64_t mean = sum >= 0 ? (2 * sum + n) / (2 * n) : -((-2 * sum + n) / (2 * n));
    return static_cast<int16_t>(std::clamp<int64_t>(mean, -32768, 32767));
}

// Moves the slots every source has passed into the finished samples; with `force`, also the oldest ones
// beyond the bound on slots, whatever a lagging source has still to add. Caller holds g_lock.
void finish(AudioState& a) {
    uint64_t passed = *std::min_element(std::begin(a.reached), std::end(a.reached));
    while (!a.slots.empty()) {
        uint64_t end = sample_start(a.first + 1);
        bool complete = end <= passed;
        if (!complete && a.slots.size() <= timing::AUDIO_SLOTS_MAX) break;
        a.finished.push_back(sample_value(a.slots.front(), end - sample_start(a.first)));
        a.slots.pop_front();
        ++a.first;
    }
    if (a.mode == MachineAudio::stream) {
        while (a.finished.size() > MACHINE_AUDIO_BACKLOG) {
            a.finished.pop_front();
            ++a.dropped;
        }
    }
}

}  // namespace

// ====================================================================================================
// units.h

bool audio_open() { return audio().open.load(); }

void audio_add(AudioSource source, uint64_t to, const AudioLevel& level) {
    if (!audio().open.load()) return;
    std::lock_guard<std::mutex> lock(g_lock);
    AudioState& a = audio();
    if (a.mode == MachineAudio::off || to <= a.origin) return;
    const uint64_t end = to - a.origin;
    uint64_t& reached = a.reached[static_cast<int>(source)];
    // Clocks before the oldest kept sample were given up (a source that lagged too far behind).
    const uint64_t from = std::max(reached, sample_start(a.first));
    if (end > from) {
        // Slots for every sample that [from, end) reaches, then each one's share: a sample's clocks
        // begin where the one before ended, so each high count is worked out once. A steady level (the
        // usual: silence, or a card sample held) needs no high count at all, and silence adds nothing.
        const uint64_t last = sample_of(end - 1);
        while (a.first + a.slots.size() <= last) a.slots.push_back(0);
        const bool steady = level.on == level.off;
        if (!steady || level.on != 0) {
            uint64_t x = from;
            uint64_t high_x = steady ? 0 : high_clocks(level, a.origin + x);
            for (uint64_t n = sample_of(from); n <= last; ++n) {
                const uint64_t y = std::min(end, sample_start(n + 1));
                int64_t sum;
                if (steady) {
                    sum = static_cast<int64_t>(level.on) * static_cast<int64_t>(y - x);
                } else {
                    const uint64_t high_y = high_clocks(level, a.origin + y);
                    const int64_t high = static_cast<int64_t>(high_y - high_x);
                    sum = level.on * high + level.off * (static_cast<int64_t>(y - x) - high);
                    high_x = high_y;
                }
                a.slots[static_cast<size_t>(n - a.first)] += sum;
                x = y;
            }
        }
    }
    reached = std::max(reached, end);
    finish(a);
}

void audio_reset() {
    std::lock_guard<std::mutex> lock(g_lock);
    audio() = AudioState{};
}

// ====================================================================================================
// frontend.h

void machine_audio_open(MachineAudio mode) {
    std::lock_guard<std::mutex> lock(g_lock);
    AudioState& a = audio();
    a = AudioState{};
    a.mode = mode;
    a.origin = machine_driver().pit_clocks();
    a.open.store(mode != MachineAudio::off);
}

size_t machine_audio_take(int16_t* out, size_t max) {
    if (!audio().open.load()) return 0;
    speaker_advance();
    card_advance();
    std::lock_guard<std::mutex> lock(g_lock);
    AudioState& a = audio();
    size_t n = std::min(max, a.finished.size());
    std::copy_n(a.finished.begin(), n, out);
    a.finished.erase(a.finished.begin(), a.finished.begin() + static_cast<std::ptrdiff_t>(n));
    return n;
}

uint64_t machine_audio_dropped() {
    std::lock_guard<std::mutex> lock(g_lock);
    return audio().dropped;
}
