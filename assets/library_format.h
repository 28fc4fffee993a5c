// The data library's file layout and the key generator that scrambles its names and password.
// The reader (library.cpp) and the writer (library_write.cpp) both take everything from here,
// so a library made by one is read by the other.
//
// Header, 21 bytes (little-endian):
//   offset  size  field
//   0       2     format mark, not interpreted by the reader (the writer puts LIB_FORMAT_MARK)
//   2       4     key seed, signed 32-bit
//   6       15    scrambled password, in capitals, padded with spaces
//
// Then the entries, one after the other, up to the end of the file:
//   offset  size  field
//   0       1     name length L, 0..12
//   1       12    scrambled name in the first L bytes; the rest not interpreted (the writer puts 0)
//   13      2     not interpreted (the writer puts 0)
//   15      4     D, the size of the data, unsigned 32-bit
//   19      D     the stored file's bytes, unchanged
//
// Scrambling: character n of a text is stored as (character + key n) mod 256, key n being the n-th
// value of lib_key_step after the state was set to the seed.
#pragma once
#include <cstdint>

inline constexpr int LIB_HEADER_SIZE = 21;
inline constexpr int LIB_ENTRY_HEAD_SIZE = 19;
inline constexpr int LIB_NAME_MAX = 12;
inline constexpr int LIB_PASSWORD_MAX = 15;
inline constexpr uint16_t LIB_FORMAT_MARK = 0x4C01;

// The key generator's five constants. They are part of the format: changing one makes every
// existing library unreadable.
inline constexpr int32_t LIB_KEY_MULTIPLIER = 1664525;
inline constexpr int32_t LIB_KEY_ADDEND = 1013904223;
inline constexpr int32_t LIB_KEY_MODULUS = 2147483647;
inline constexpr float LIB_KEY_DIVISOR = 2147483648.0f;
inline constexpr float LIB_KEY_SCALE = 256.0f;

// One step of the key generator: the product wraps in 32-bit two's complement, the remainder
// truncates toward zero (a negative state keeps a negative remainder), and the key is the state
// scaled in single precision and truncated toward zero. Key values lie in -256..256.
inline int32_t lib_key_step(int32_t& state) {
    const uint32_t wrapped = static_cast<uint32_t>(state) * static_cast<uint32_t>(LIB_KEY_MULTIPLIER) +
                             static_cast<uint32_t>(LIB_KEY_ADDEND);
    state = static_cast<int32_t>(wrapped) % LIB_KEY_MODULUS;
    const float scaled = static_cast<float>(state) / LIB_KEY_DIVISOR * LIB_KEY_SCALE;
    return static_cast<int32_t>(scaled);
}
