// The WAV reader. Every size is checked against the format's limits and against what the file still
// holds before anything is allocated, so a damaged or huge file costs no more memory than its sound.
#include "assets/sound_file.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "assets/library.h"

namespace {

// Turns a PCM WAV stream into a Sound, and 16-bit samples back into the bytes of a WAV file.
// Loading walks the chunks in file order, so a valid format chunk must come before the data chunk,
// whose size is then judged by that format. The samples are widened to 16 bits in a temporary
// buffer and handed to sound_new. Each load leaves its outcome in one shared status, which the
// next load replaces; building WAV bytes does not touch it.
struct SoundFileState {
    SoundLoadStatus last_load = SoundLoadStatus::OK;
};
SoundFileState g_sound_file;

constexpr uint16_t FORMAT_PCM = 1;
constexpr uint16_t FORMAT_EXTENSIBLE = 0xFFFE;
constexpr uint32_t FORMAT_READ = 40;  // the extensible format's chunk; anything after it is skipped
// The PCM subformat's identifier, after its first two bytes (the format number).
constexpr uint8_t PCM_GUID_REST[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                       0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
// An even size, so a 16-bit sample never straddles two pieces: one piece holds 4096 samples of 8
// bits or 2048 of 16.
constexpr size_t READ_PIECE = 4096;

uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
// Each byte is widened before its shift, since a top byte of 128 or more would otherwise reach the
// sign bit of an int.
uint32_t le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// Closes the stream but knows nothing of the sample buffer, which the caller must free first.
Sound* fail(FILE* f, SoundLoadStatus status) {
    g_sound_file.last_load = status;
    asset_close(f);
    return nullptr;
}

// Reads the bytes instead of seeking, because a seek past the end of a file can succeed and hide a
// truncated chunk.
bool skip(FILE* f, uint64_t n) {
    uint8_t scratch[READ_PIECE];
    while (n > 0) {
        const size_t piece = n < sizeof scratch ? size_t(n) : sizeof scratch;
        if (std::fread(scratch, 1, piece, f) != piece) return false;
        n -= piece;
    }
    return true;
}

// The align field is the bytes of one frame, that is one sample for each channel: 4 for 16-bit
// stereo.
struct Format {
    int channels = 0;
    int bits = 0;
    uint32_t rate = 0;
    int align = 0;
};

// Reads up to offset 40 of c, so the buffer must be that long even when size is smaller. The
// result is written to out only when every check passes.
SoundLoadStatus check_format(const uint8_t* c, uint32_t size, Format* out) {
    const uint16_t tag = le16(c);
    // The 22 extension bytes fill offsets 18 to 39, with the subformat's number at 24 and the rest
    // of its identifier from 26.
    const bool extensible_pcm = tag == FORMAT_EXTENSIBLE && size >= FORMAT_READ && le16(c + 16) >= 22 &&
                                le16(c + 24) == FORMAT_PCM && std::memcmp(c + 26, PCM_GUID_REST, 14) == 0;
    if (tag != FORMAT_PCM && !extensible_pcm) return SoundLoadStatus::NOT_PCM;
    Format f;
    f.channels = le16(c + 2);
    f.rate = le32(c + 4);
    const uint32_t byte_rate = le32(c + 8);
    f.align = le16(c + 12);
    f.bits = le16(c + 14);
    if (f.channels != 1 && f.channels != 2) return SoundLoadStatus::BAD_CHANNELS;
    if (f.bits != 8 && f.bits != 16) return SoundLoadStatus::BAD_BITS;
    if (f.rate == 0 || f.rate > SOUND_SOURCE_RATE_MAX) return SoundLoadStatus::BAD_RATE;
    // Both fields must agree with the others: 16-bit stereo at 22050 needs an alignment of 2 * 16
    // / 8 = 4 and a byte rate of 88200.
    if (f.align != f.channels * f.bits / 8 || byte_rate != f.rate * uint32_t(f.align))
        return SoundLoadStatus::BAD_ALIGNMENT;
    *out = f;
    return SoundLoadStatus::OK;
}

}  // namespace

Sound* sound_load(const char* name) {
    FILE* f = asset_open(name);
    if (!f) {
        g_sound_file.last_load = SoundLoadStatus::CANNOT_OPEN;
        return nullptr;
    }
    uint8_t head[12];
    const size_t got = std::fread(head, 1, sizeof head, f);
    const bool riff = got >= 4 && std::memcmp(head, "RIFF", 4) == 0;
    // A file of 7 bytes that begins with RIFF counts as truncated; one that begins otherwise is
    // not a WAV file at all.
    if (got < sizeof head) return fail(f, riff ? SoundLoadStatus::TRUNCATED : SoundLoadStatus::NOT_WAVE);
    if (!riff || std::memcmp(head + 8, "WAVE", 4) != 0) return fail(f, SoundLoadStatus::NOT_WAVE);

    Format format;
    bool have_format = false;
    uint32_t data_size = 0;
    // Ends only at a data chunk or a failure; running out of chunks first is reported as
    // truncated.
    for (;;) {
        uint8_t chunk[8];
        if (std::fread(chunk, 1, sizeof chunk, f) != sizeof chunk) return fail(f, SoundLoadStatus::TRUNCATED);
        const uint32_t size = le32(chunk + 4);
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (size < 16) return fail(f, SoundLoadStatus::NO_FORMAT);
            uint8_t c[FORMAT_READ] = {};
            const uint32_t take = size < FORMAT_READ ? size : FORMAT_READ;
            // Chunks of odd size are followed by a padding byte. A size of 41 takes 40 bytes and
            // skips 1 + 1. The sum is 64-bit because 0xFFFFFFFF plus its padding would wrap to 0.
            if (std::fread(c, 1, take, f) != take || !skip(f, uint64_t(size - take) + (size & 1)))
                return fail(f, SoundLoadStatus::TRUNCATED);
            const SoundLoadStatus status = check_format(c, size, &format);
            if (status != SoundLoadStatus::OK) return fail(f, status);
            have_format = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            if (!have_format) return fail(f, SoundLoadStatus::NO_FORMAT);
            data_size = size;
            // Leaves the stream at the first sample byte, where the remaining-bytes check and the
            // sample reads below start.
            break;
        } else if (!skip(f, uint64_t(size) + (size & 1))) {
            return fail(f, SoundLoadStatus::TRUNCATED);
        }
    }

    // The divisor cannot be 0: check_format lets through only alignments of 1, 2 and 4.
    if (data_size % uint32_t(format.align) != 0) return fail(f, SoundLoadStatus::BAD_ALIGNMENT);
    const uint64_t frames = data_size / uint32_t(format.align);
    if (frames == 0) return fail(f, SoundLoadStatus::EMPTY);
    // The length after conversion to SOUND_RATE, rounded up: 3 frames at twice that rate count as
    // 2. 64-bit frames keep the product from wrapping.
    if ((frames * SOUND_RATE + format.rate - 1) / format.rate > uint64_t(SOUND_LENGTH_MAX))
        return fail(f, SoundLoadStatus::TOO_LONG);
    const long remaining = asset_remaining(f);
    // A negative count means the stream cannot tell; the read loop then catches a short file.
    if (remaining >= 0 && uint64_t(remaining) < data_size) return fail(f, SoundLoadStatus::TRUNCATED);

    const size_t values = size_t(frames) * size_t(format.channels);
    auto* pcm = static_cast<int16_t*>(std::malloc(values * sizeof(int16_t)));
    if (!pcm) return fail(f, SoundLoadStatus::OUT_OF_MEMORY);
    const int bytes = format.bits / 8;
    size_t done = 0;
    uint8_t piece[READ_PIECE];
    while (done < values) {
        // Counts samples, not bytes or frames, so a stereo pair needs no special care here.
        const size_t n = std::min(values - done, sizeof piece / size_t(bytes));
        if (std::fread(piece, size_t(bytes), n, f) != n) {
            std::free(pcm);
            return fail(f, SoundLoadStatus::TRUNCATED);
        }
        // 8-bit samples are unsigned around 128, so 0 becomes -32768, 128 becomes 0 and 255
        // becomes 32512. 16-bit samples are already signed and keep their value.
        for (size_t i = 0; i < n; ++i)
            pcm[done + i] = bytes == 1 ? static_cast<int16_t>((int(piece[i]) - 128) * 256)
                                       : static_cast<int16_t>(le16(piece + 2 * i));
        done += n;
    }
    asset_close(f);
    Sound* sound = sound_new(pcm, static_cast<int32_t>(frames), format.channels, format.rate);
    // Freed whether or not a sound was made, so sound_new must not hold on to this buffer.
    std::free(pcm);
    g_sound_file.last_load = sound ? SoundLoadStatus::OK : SoundLoadStatus::OUT_OF_MEMORY;
    return sound;
}

// The samples are interleaved and their count covers all channels. 100 stereo frames are 200
// samples: 400 data bytes after a 44-byte header.
std::vector<uint8_t> sound_wav_bytes(std::span<const int16_t> samples, int channels, uint32_t rate) {
    const uint32_t data = static_cast<uint32_t>(samples.size() * 2);
    const uint32_t align = static_cast<uint32_t>(channels) * 2;
    std::vector<uint8_t> out;
    out.reserve(44 + data);
    // Writes exactly four characters and no terminator, so the tag must have at least four.
    auto text = [&](const char* s) {
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(s[i]));
    };
    auto u16 = [&](uint32_t v) {
        out.push_back(uint8_t(v));
        out.push_back(uint8_t(v >> 8));
    };
    auto u32 = [&](uint32_t v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    };
    text("RIFF");
    // The RIFF size leaves out its own 8 bytes of tag and size, hence 36 and not 44.
    u32(36 + data);
    text("WAVE");
    text("fmt ");
    u32(16);
    u16(FORMAT_PCM);
    u16(static_cast<uint32_t>(channels));
    u32(rate);
    u32(rate * align);
    u16(align);
    u16(16);
    text("data");
    u32(data);
    for (int16_t s : samples) u16(static_cast<uint16_t>(s));
    return out;
}

SoundLoadStatus sound_load_status() { return g_sound_file.last_load; }

const char* sound_load_status_text(SoundLoadStatus status) {
    switch (status) {
    case SoundLoadStatus::OK: return "loaded";
    case SoundLoadStatus::CANNOT_OPEN: return "cannot be opened";
    case SoundLoadStatus::NOT_WAVE: return "not a WAV file";
    case SoundLoadStatus::TRUNCATED: return "truncated";
    case SoundLoadStatus::NO_FORMAT: return "no format chunk before the data";
    case SoundLoadStatus::NOT_PCM: return "not PCM";
    case SoundLoadStatus::BAD_CHANNELS: return "not mono or stereo";
    case SoundLoadStatus::BAD_BITS: return "not 8 or 16 bits a sample";
    case SoundLoadStatus::BAD_RATE: return "rate out of range";
    case SoundLoadStatus::BAD_ALIGNMENT: return "block alignment or byte rate wrong";
    case SoundLoadStatus::EMPTY: return "no samples";
    case SoundLoadStatus::TOO_LONG: return "too long";
    case SoundLoadStatus::OUT_OF_MEMORY: return "out of memory";
    }
    // Reached only by a value that is none of the enumerators.
    return "unknown";
}
