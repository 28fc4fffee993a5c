// sound_load on any bytes: it returns a whole sound or none with a status that says why, never reads or
// writes out of bounds, and keeps to its length bound. A sound it accepts, written as a WAV at the
// mixer's rate and loaded again, gives the same samples.
#include "assets/sound_file.h"
#include "fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string in = fuzz::write("in.wav", data, size);
    Sound* s = sound_load(in.c_str());
    const SoundLoadStatus status = sound_load_status();
    if (!s) {
        fuzz::require(status != SoundLoadStatus::OK, "none returned with status OK");
        return 0;
    }
    fuzz::require(status == SoundLoadStatus::OK, "a sound returned with a failure status");
    fuzz::require(size >= 46, "a sound from fewer bytes than a header and one sample");
    fuzz::require(s->length >= 1 && s->length <= SOUND_LENGTH_MAX, "a length out of bounds");
    int64_t sum = 0;
    for (int32_t i = 0; i < s->length; ++i) sum += s->samples[i];  // every sample readable
    (void)sum;

    const std::vector<uint8_t> bytes = sound_wav_bytes({s->samples, size_t(s->length)}, 1, SOUND_RATE);
    const std::string out = fuzz::write("out.wav", bytes.data(), bytes.size());
    Sound* again = sound_load(out.c_str());
    fuzz::require(again != nullptr, "a written sound does not load");
    fuzz::require(again->length == s->length, "round trip changed the length");
    for (int32_t i = 0; i < s->length; ++i)
        fuzz::require(again->samples[i] == s->samples[i], "round trip changed a sample");
    sound_free(again);
    sound_free(s);
    return 0;
}
