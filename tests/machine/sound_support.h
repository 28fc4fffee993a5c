// Helpers for the sound tests: virtual time in small steps, the output stream, and measuring it.
#pragma once
#include <cmath>
#include <cstdint>
#include <vector>

#include "machine/machine.h"

namespace sound_test {

constexpr double PIT_HZ = 1193182.0;
constexpr uint16_t UNUSED_PORT = 0x80;  // a port with nothing behind it: a machine call and no more

inline uint64_t g_clocks = 0;  // virtual PIT clocks since the reset, as the steps have moved them

// The machine on the virtual clock with its output stream kept from now.
inline void reset() {
    machine_reset(MachineClock::virtual_);
    machine_audio_open(MachineAudio::record);
    g_clocks = 0;
}

// Moves virtual time on by `clocks` (one displayed frame of that length), then makes a machine call, at
// which the card's interrupts that came due are delivered.
inline void step(uint32_t clocks) {
    machine_virtual_frame_clocks_set({clocks});
    while (!(port_in8(0x3DA) & 0x08)) {
    }
    g_clocks += clocks;
    port_in8(UNUSED_PORT);
}

// Steps of `each` clocks until `total` clocks have passed.
inline void run(uint64_t total, uint32_t each) {
    for (uint64_t done = 0; done < total; done += each) step(each);
}

inline std::vector<int16_t> take() {
    std::vector<int16_t> out;
    int16_t piece[4096];
    while (size_t n = machine_audio_take(piece, 4096)) out.insert(out.end(), piece, piece + n);
    return out;
}

// The stream's sample index that PIT clock t falls in.
inline size_t sample_at(uint64_t clocks) { return static_cast<size_t>(double(clocks) * MACHINE_AUDIO_RATE / PIT_HZ); }

// Rising zero crossings between samples, placed by linear interpolation.
inline std::vector<double> rising(const std::vector<int16_t>& s, size_t from, size_t to) {
    std::vector<double> at;
    for (size_t i = from + 1; i < to && i < s.size(); ++i)
        if (s[i - 1] < 0 && s[i] >= 0) at.push_back(double(i - 1) + double(-s[i - 1]) / double(s[i] - s[i - 1]));
    return at;
}

// The frequency of a periodic signal from its rising crossings (0 without two of them).
inline double frequency(const std::vector<int16_t>& s, size_t from, size_t to) {
    std::vector<double> at = rising(s, from, to);
    if (at.size() < 2) return 0;
    return double(at.size() - 1) / (at.back() - at.front()) * MACHINE_AUDIO_RATE;
}

inline size_t first_nonzero(const std::vector<int16_t>& s, size_t from = 0) {
    for (size_t i = from; i < s.size(); ++i)
        if (s[i] != 0) return i;
    return s.size();
}

inline size_t last_nonzero(const std::vector<int16_t>& s) {
    for (size_t i = s.size(); i > 0; --i)
        if (s[i - 1] != 0) return i - 1;
    return s.size();
}

}  // namespace sound_test
