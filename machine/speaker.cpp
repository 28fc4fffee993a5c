// The PC speaker: PIT channel 2's output, heard while port 61h bit 1 is set. Bit 0 gates the channel:
// while it is low the output stays high, and its rise starts a period afresh. In mode 3 the output is a
// square wave, high for the first (count + 1) / 2 clocks of each count; in mode 2 it is low for the last
// clock of each count; between a command and its count, and in the other modes, it stays high.
#include <mutex>

#include "machine/machine_record.h"
#include "machine/units.h"

namespace {

std::mutex g_lock;  // between pit.cpp's lock (held while it tells) and the stream's

SpeakerState& speaker() { return g_machine.speaker; }

AudioLevel level_of(const SpeakerState& s) {
    if (!s.on) return audio_constant(0);
    AudioLevel level = audio_constant(MACHINE_AUDIO_SPEAKER);
    if (!s.gate || !s.counting) return level;
    level.origin = s.phase;
    level.period = s.reload;
    level.off = -MACHINE_AUDIO_SPEAKER;
    if (s.mode == 3) level.high = (s.reload + 1) / 2;
    else if (s.mode == 2 && s.reload >= 2) level.high = s.reload - 1;
    else level = audio_constant(MACHINE_AUDIO_SPEAKER);
    return level;
}

// What the speaker sounded up to now goes into the stream; returns now. Caller holds g_lock.
uint64_t sounded(const SpeakerState& s) {
    uint64_t now = machine_driver().pit_clocks();
    audio_add(AudioSource::speaker, now, level_of(s));
    return now;
}

}  // namespace

void speaker_command(uint8_t mode) {
    std::lock_guard<std::mutex> lock(g_lock);
    SpeakerState& s = speaker();
    sounded(s);
    s.mode = mode;
    s.counting = false;
}

void speaker_count(uint32_t reload) {
    std::lock_guard<std::mutex> lock(g_lock);
    SpeakerState& s = speaker();
    s.phase = sounded(s);
    s.reload = reload;
    s.counting = true;
}

void speaker_port61(uint8_t value) {
    std::lock_guard<std::mutex> lock(g_lock);
    SpeakerState& s = speaker();
    bool gate = value & 1, on = value & 2;
    if (gate == s.gate && on == s.on) return;
    uint64_t now = sounded(s);
    if (gate && !s.gate) s.phase = now;
    s.gate = gate;
    s.on = on;
}

void speaker_advance() {
    std::lock_guard<std::mutex> lock(g_lock);
    sounded(speaker());
}

void speaker_reset() {
    std::lock_guard<std::mutex> lock(g_lock);
    speaker() = SpeakerState{};
}
