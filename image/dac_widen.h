// The DAC's 6-bit intensities as 8-bit colour, the one rule for the window, screenshots and the tools'
// pictures: only the low 6 bits of a value count, as on the DAC itself, and 0..63 map onto 0..255 by
// rounding, (c * 255 + 31) / 63.
#pragma once
#include <cstdint>

constexpr uint8_t dac_widen(uint8_t value) { return static_cast<uint8_t>(((value & 63) * 255 + 31) / 63); }

// The other way: an 8-bit colour to the nearest 6-bit intensity, (c * 63 + 127) / 255.
constexpr uint8_t dac_narrow(uint8_t c) { return static_cast<uint8_t>((c * 63 + 127) / 255); }
