// The WAV reader: the formats it takes, and every kind of damaged or unsupported file refused with the
// status that names it.
#include <gtest/gtest.h>

#include "assets/library_write.h"
#include "assets/sound_file.h"
#include "tests/assets/asset_test_util.h"

namespace {

// Low half first, and put16 puts the low byte first, which gives the little-endian order of WAV
// files: 0x12345678 becomes 78 56 34 12.
void put32(Bytes& b, uint32_t v) {
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}
// Appends exactly four characters and no terminator, so s must have at least four; that is why
// "fmt " carries its space.
void text(Bytes& b, const char* s) { b.insert(b.end(), s, s + 4); }

// The defaults describe a valid file, 16-bit mono PCM at SOUND_RATE. A case lists fields from the
// front up to the one it spoils, as in Fmt{1, 6} for six channels. The two negative defaults have
// their true values worked out in fmt_chunk.
struct Fmt {
    uint16_t tag = 1;
    uint16_t channels = 1;
    uint32_t rate = SOUND_RATE;
    uint16_t bits = 16;
    int align = -1;      // -1: channels * bits / 8
    int64_t byte_rate = -1;  // -1: rate * align
};

Bytes fmt_chunk(const Fmt& f) {
    // Bytes per frame: two channels of 16 bits give 4. With 4 bits the division gives 0.
    const uint16_t align = f.align < 0 ? uint16_t(f.channels * f.bits / 8) : uint16_t(f.align);
    Bytes b;
    text(b, "fmt ");
    // The size counts what follows it: 2 + 2 + 4 + 4 + 2 + 2 = 16 bytes.
    put32(b, 16);
    put16(b, f.tag);
    put16(b, f.channels);
    put32(b, f.rate);
    put32(b, f.byte_rate < 0 ? f.rate * align : uint32_t(f.byte_rate));
    put16(b, align);
    put16(b, f.bits);
    return b;
}

// A size of 0 or more is written in place of the true one, to announce more data than there is. No
// pad byte is added for an odd number of sample bytes.
Bytes data_chunk(const Bytes& samples, int64_t size = -1) {
    Bytes b;
    text(b, "data");
    put32(b, size < 0 ? uint32_t(samples.size()) : uint32_t(size));
    append(b, samples);
    return b;
}

Bytes riff(const Bytes& chunks) {
    Bytes b;
    text(b, "RIFF");
    // The RIFF size leaves out its own eight bytes but counts the four of "WAVE".
    put32(b, uint32_t(4 + chunks.size()));
    text(b, "WAVE");
    append(b, chunks);
    return b;
}

Bytes wav(const Fmt& f, const Bytes& samples) {
    Bytes c = fmt_chunk(f);
    append(c, data_chunk(samples));
    return riff(c);
}

Bytes pcm16(std::initializer_list<int> values) {
    Bytes b;
    // The mask keeps the two's complement bits: -1000 becomes 0xFC18, stored as 18 FC.
    for (int v : values) put16(b, unsigned(v) & 0xFFFF);
    return b;
}

class SoundFileTest : public TempDirTest {
protected:
    // Each call overwrites the same file. The caller frees a Sound it gets with sound_free and
    // reads sound_load_status before loading again.
    Sound* load(const Bytes& bytes) {
        write_bytes(path("s.wav"), bytes);
        return sound_load(path("s.wav").c_str());
    }
};

TEST_F(SoundFileTest, TakesEachPcmFormat) {
    struct Case {
        const char* what;
        Fmt fmt;
        Bytes data;
        std::vector<int16_t> expected;  // at SOUND_RATE
    };
    // 8-bit samples are centred on 0x80 and scaled by 256, so 0x90 gives 16 * 256. Stereo is
    // averaged: 1000 and 3000 give 2000. At half the rate each sample becomes two, the second
    // halfway to the next one, and the last is repeated: 0, 1000 give 0, 500, 1000, 1000.
    const Case cases[] = {
        {"16-bit mono", Fmt{}, pcm16({0, 1000, -1000, 32767}), {0, 1000, -1000, 32767}},
        {"8-bit mono", Fmt{1, 1, SOUND_RATE, 8}, Bytes{0x80, 0xFF, 0x00, 0x90}, {0, 127 * 256, -128 * 256, 16 * 256}},
        {"16-bit stereo", Fmt{1, 2, SOUND_RATE, 16}, pcm16({1000, 3000, -4000, 0}), {2000, -2000}},
        {"8-bit stereo", Fmt{1, 2, SOUND_RATE, 8}, Bytes{0x80, 0xA0, 0x00, 0x00}, {16 * 256, -128 * 256}},
        {"16-bit mono at half the rate", Fmt{1, 1, SOUND_RATE / 2, 16}, pcm16({0, 1000}), {0, 500, 1000, 1000}},
    };
    for (const Case& c : cases) {
        Sound* s = load(wav(c.fmt, c.data));
        ASSERT_NE(s, nullptr) << c.what << ": " << sound_load_status_text(sound_load_status());
        EXPECT_EQ(sound_load_status(), SoundLoadStatus::OK);
        EXPECT_EQ(std::vector<int16_t>(s->samples, s->samples + s->length), c.expected) << c.what;
        sound_free(s);
    }
}

TEST_F(SoundFileTest, SkipsOtherChunksAndTakesTheExtensiblePcmFormat) {
    Bytes chunks;
    text(chunks, "LIST");
    // The size says 3 while four bytes follow. A reader that didn't step over the pad byte would
    // look for the next chunk one byte too early.
    put32(chunks, 3);
    append(chunks, Bytes{1, 2, 3, 0});  // odd size: one pad byte
    append(chunks, fmt_chunk(Fmt{}));
    text(chunks, "junk");
    put32(chunks, 0);
    append(chunks, data_chunk(pcm16({5, 6})));
    Sound* s = load(riff(chunks));
    ASSERT_NE(s, nullptr) << sound_load_status_text(sound_load_status());
    EXPECT_EQ(s->length, 2);
    sound_free(s);

    Bytes ext;
    text(ext, "fmt ");
    // The extensible chunk holds the 16 basic bytes, a length word of 22 and then those 22 bytes:
    // valid bits, channel mask and the 16 bytes of the subformat.
    put32(ext, 40);
    put16(ext, 0xFFFE);
    put16(ext, 1);
    put32(ext, 8000);
    put32(ext, 16000);
    put16(ext, 2);
    put16(ext, 16);
    put16(ext, 22);
    put16(ext, 16);
    put32(ext, 4);
    put16(ext, 1);  // the PCM subformat
    append(ext, Bytes{0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71});
    Bytes float_ext = ext;
    // 8 bytes of chunk head, then 16 + 2 + 2 + 4 = 24 bytes up to the subformat, whose first word
    // tells PCM from floating point. The copy is made before the data chunk is added, so the two
    // files differ in this byte alone.
    float_ext[8 + 24] = 3;  // the floating-point subformat
    append(ext, data_chunk(pcm16({1, 2, 3})));
    append(float_ext, data_chunk(pcm16({1, 2, 3})));
    s = load(riff(ext));
    ASSERT_NE(s, nullptr) << sound_load_status_text(sound_load_status());
    sound_free(s);
    EXPECT_EQ(load(riff(float_ext)), nullptr);
    EXPECT_EQ(sound_load_status(), SoundLoadStatus::NOT_PCM);
}

TEST_F(SoundFileTest, RefusesDamagedAndUnsupportedFilesNamingTheCause) {
    const Bytes good = wav(Fmt{}, pcm16({1, 2, 3, 4}));
    // good has 52 bytes: 12 of RIFF head, 24 of fmt chunk, 8 of data head and 8 of samples. So 10
    // cuts inside "WAVE", 20 falls right behind the fmt chunk's head, and 36 ends the file cleanly
    // between chunks, with no data chunk.
    auto cut = [&](size_t n) { return Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n)); };
    Bytes data_first = riff([&] {
        Bytes c = data_chunk(pcm16({1, 2}));
        append(c, fmt_chunk(Fmt{}));
        return c;
    }());
    Bytes short_fmt = riff([&] {
        Bytes c;
        text(c, "fmt ");
        put32(c, 12);
        append(c, Bytes(12, 0));
        append(c, data_chunk(pcm16({1})));
        return c;
    }());
    Bytes huge_chunk = riff([&] {
        Bytes c;
        text(c, "LIST");
        // Near the top of 32 bits: added to the 20 bytes read so far in 32-bit arithmetic it would
        // wrap round to 4 and seem to lie inside the file.
        put32(c, 0xFFFFFFF0u);
        return c;
    }());
    Bytes data_beyond = riff([&] {
        Bytes c = fmt_chunk(Fmt{});
        append(c, data_chunk(pcm16({1, 2}), 20000));
        return c;
    }());
    Bytes not_wave = good;
    // Bytes 8 to 11 hold the form name, behind the RIFF tag and its size.
    std::copy_n("AVI ", 4, not_wave.begin() + 8);
    struct Case {
        const char* what;
        Bytes bytes;
        SoundLoadStatus status;
    };
    // Most cases spoil one thing, so the status can be tied to it. Three 16-bit values are 6
    // bytes, one and a half stereo frames of 4. At a rate of 1 the 61 samples last 61 seconds,
    // which makes a file of 122 sample bytes too long.
    const Case cases[] = {
        {"empty file", Bytes{}, SoundLoadStatus::NOT_WAVE},
        {"not RIFF", Bytes(64, 'x'), SoundLoadStatus::NOT_WAVE},
        {"RIFF but not WAVE", not_wave, SoundLoadStatus::NOT_WAVE},
        {"header cut", cut(10), SoundLoadStatus::TRUNCATED},
        {"inside fmt", cut(20), SoundLoadStatus::TRUNCATED},
        {"no data chunk", cut(36), SoundLoadStatus::TRUNCATED},
        {"inside the samples", cut(good.size() - 1), SoundLoadStatus::TRUNCATED},
        {"data larger than the file", data_beyond, SoundLoadStatus::TRUNCATED},
        {"a chunk larger than the file", huge_chunk, SoundLoadStatus::TRUNCATED},
        {"data before fmt", data_first, SoundLoadStatus::NO_FORMAT},
        {"fmt too short", short_fmt, SoundLoadStatus::NO_FORMAT},
        {"compressed", wav(Fmt{2}, pcm16({1, 2})), SoundLoadStatus::NOT_PCM},
        {"floating point", wav(Fmt{3, 1, 8000, 32}, Bytes(8, 0)), SoundLoadStatus::NOT_PCM},
        {"no channels", wav(Fmt{1, 0}, pcm16({1})), SoundLoadStatus::BAD_CHANNELS},
        {"six channels", wav(Fmt{1, 6}, pcm16({1, 2, 3, 4, 5, 6})), SoundLoadStatus::BAD_CHANNELS},
        {"24 bits", wav(Fmt{1, 1, 8000, 24}, Bytes(6, 0)), SoundLoadStatus::BAD_BITS},
        {"4 bits", wav(Fmt{1, 1, 8000, 4}, Bytes(6, 0)), SoundLoadStatus::BAD_BITS},
        {"rate 0", wav(Fmt{1, 1, 0}, pcm16({1})), SoundLoadStatus::BAD_RATE},
        {"rate too high", wav(Fmt{1, 1, SOUND_SOURCE_RATE_MAX + 1}, pcm16({1})), SoundLoadStatus::BAD_RATE},
        {"alignment wrong", wav(Fmt{1, 1, 8000, 16, 4}, pcm16({1, 2})), SoundLoadStatus::BAD_ALIGNMENT},
        {"byte rate wrong", wav(Fmt{1, 1, 8000, 16, -1, 1234}, pcm16({1, 2})), SoundLoadStatus::BAD_ALIGNMENT},
        {"half a frame", wav(Fmt{1, 2}, pcm16({1, 2, 3})), SoundLoadStatus::BAD_ALIGNMENT},
        {"no samples", wav(Fmt{}, Bytes{}), SoundLoadStatus::EMPTY},
        {"over a minute", wav(Fmt{1, 1, 1}, Bytes(2 * 61, 0)), SoundLoadStatus::TOO_LONG},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(load(c.bytes), nullptr) << c.what;
        EXPECT_EQ(sound_load_status(), c.status) << c.what << ": " << sound_load_status_text(sound_load_status());
    }
    EXPECT_EQ(sound_load(path("absent.wav").c_str()), nullptr);
    EXPECT_EQ(sound_load_status(), SoundLoadStatus::CANNOT_OPEN);
}

TEST_F(SoundFileTest, LoadsFromTheDataLibrary) {
    const Bytes first = wav(Fmt{}, pcm16({7, 8, 9})), second = wav(Fmt{1, 1, SOUND_RATE, 8}, Bytes{0x81, 0x82});
    const LibraryEntry entries[] = {{"ONE.WAV", first}, {"TWO.WAV", second}};
    ASSERT_EQ(lib_write(path("sounds.dat").c_str(), nullptr, entries), LibWriteResult::OK);
    // From here on a bare name such as ONE.WAV is found in the library, though no file of that
    // name was written on its own.
    lib_set_path(path("sounds.dat").c_str());
    // The second sound has 8 bits, so 0x81 and 0x82 come out as 1 * 256 and 2 * 256. It also shows
    // that reading starts at the entry and not at the library's beginning.
    for (auto [name, expected] : {std::pair{"ONE.WAV", std::vector<int16_t>{7, 8, 9}},
                                  std::pair{"TWO.WAV", std::vector<int16_t>{256, 512}}}) {
        Sound* s = sound_load(name);
        ASSERT_NE(s, nullptr) << name << ": " << sound_load_status_text(sound_load_status());
        EXPECT_EQ(std::vector<int16_t>(s->samples, s->samples + s->length), expected) << name;
        sound_free(s);
    }
}

TEST_F(SoundFileTest, WrittenWavReadsBack) {
    // Includes both ends of the 16-bit range, where a scaling or clipping step on the way would
    // show.
    const std::vector<int16_t> samples = {0, 1, -1, 32767, -32768, 1234};
    Bytes bytes = sound_wav_bytes(samples, 1, SOUND_RATE);
    // 44 is the 12 bytes of RIFF head, 24 of fmt chunk and 8 of data head; each mono sample adds
    // 2.
    EXPECT_EQ(bytes.size(), 44 + 2 * samples.size());
    Sound* s = load(bytes);
    ASSERT_NE(s, nullptr) << sound_load_status_text(sound_load_status());
    EXPECT_EQ(std::vector<int16_t>(s->samples, s->samples + s->length), samples);
    sound_free(s);
}

}  // namespace
