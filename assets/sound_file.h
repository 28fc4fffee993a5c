// Sounds from WAV files, through the data folder or the data library like every asset.
//
// Taken: a RIFF "WAVE" file whose "fmt " chunk (before its "data" chunk) gives PCM (format 1, or the
// extensible format FFFEh with the PCM subformat), 1 or 2 channels, 8 bits (unsigned) or 16 bits
// (signed, little-endian) a sample, a rate of 1..SOUND_SOURCE_RATE_MAX Hz, and a block alignment and byte
// rate that agree with them. Other chunks are skipped. The sound is converted to the mixer's form
// (hw/sound.h: mono, SOUND_RATE).
#pragma once
#include <cstdint>
#include <span>
#include <vector>

#include "hw/sound.h"

// What the last sound_load found. Every value but OK names why there is no sound.
enum class SoundLoadStatus {
    OK,
    CANNOT_OPEN,
    NOT_WAVE,        // no "RIFF" ... "WAVE" header
    TRUNCATED,       // the file ends inside a chunk, or before its "data" chunk
    NO_FORMAT,       // the "data" chunk comes without a "fmt " chunk before it, or "fmt " is short
    NOT_PCM,         // a compressed or floating-point format
    BAD_CHANNELS,    // not 1 or 2
    BAD_BITS,        // not 8 or 16 bits a sample
    BAD_RATE,        // 0 or above SOUND_SOURCE_RATE_MAX
    BAD_ALIGNMENT,   // block alignment or byte rate disagree with the format, or data not whole frames
    EMPTY,           // a "data" chunk without a frame
    TOO_LONG,        // longer than SOUND_LENGTH_MAX at the mixer's rate
    OUT_OF_MEMORY,
};

// A new sound (free it with sound_free), or null with the cause in sound_load_status().
[[nodiscard]] Sound* sound_load(const char* name);
[[nodiscard]] SoundLoadStatus sound_load_status();
// A WAV file of 16-bit PCM: the 44-byte header (RIFF, "fmt ", "data"), then the samples, `channels`
// interleaved, little-endian. What the recorders write the machine's stream as.
std::vector<uint8_t> sound_wav_bytes(std::span<const int16_t> samples, int channels, uint32_t rate);

// The status in a few words ("not a WAV file", ...), for a program's message.
const char* sound_load_status_text(SoundLoadStatus status);
