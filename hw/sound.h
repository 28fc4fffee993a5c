// Sound: the PC speaker and the digital sound card.
//
// The speaker plays one square wave at a time: sound_tone(hz) programs PIT channel 2 in mode 3 with the
// count 1193182 / hz (so the tone is 1193182 / count Hz, rounded from what was asked) and sets port 61h's
// bits 0 (the gate) and 1 (the speaker); sound_tone(0) clears them. It needs no sound_init. Channel 2 is
// also the timer's stopwatch (timer_measure_frame, retrace-synchronised timer_start): a tone stops while
// that measures.
//
// The card (DSP at 220h, IRQ 7, 8-bit DMA channel 1) plays what the mixer puts into a buffer of two
// halves in DOS memory (DPMI's allocate-DOS-memory service), over and over by auto-initialised DMA at
// SOUND_RATE, with an interrupt at the end of each half. The interrupt handler, sound_interrupt, mixes
// the voices into the half that has just played; sound_play also mixes its new voice into the half the
// card fetches next at once, so a sound starts at most one half (SOUND_HALF samples, 11.5 ms) after its
// sound_play. Up to SOUND_VOICES sounds play together; each voice is its sound's samples times its
// volume / 256, and the sum is clipped to the card's 8 bits.
//
// Interrupt time: the handler touches only this module's state record (locked at sound_init, as the
// mouse module locks its own) and the sounds being played, and never allocates. The main flow changes
// the voices with interrupts disabled. A sound that is freed stops first.
//
// Sounds: 16-bit mono samples at SOUND_RATE, made from any PCM (8- or 16-bit, mono or stereo, any rate
// from 1 to SOUND_SOURCE_RATE_MAX Hz) by sound_new; the asset loader sound_load (assets/sound_file.h)
// reads WAV files through the data folder or the data library.
#pragma once
#include <cstdint>

// The card's rate: time constant 211, 1 000 000 / (256 - 211) samples a second.
constexpr uint8_t SOUND_TIME_CONSTANT = 211;
constexpr int32_t SOUND_RATE = 22222;
constexpr int SOUND_VOICES = 8;
// Samples in each half of the card's buffer: 256 at SOUND_RATE, 11.5 ms, the longest wait from
// sound_play to its first sample; the handler runs 87 times a second.
constexpr int32_t SOUND_HALF = 256;
constexpr int32_t SOUND_VOLUME_FULL = 256;
// The longest sound: a minute at SOUND_RATE (2.6 MB).
constexpr int32_t SOUND_LENGTH_MAX = SOUND_RATE * 60;
constexpr uint32_t SOUND_SOURCE_RATE_MAX = 192000;

struct Sound {
    int32_t length;    // samples, 1..SOUND_LENGTH_MAX
    int16_t* samples;  // mono, at SOUND_RATE
};

// A playing voice: from sound_play, or -1 for none. A voice that has ended (or was stopped) is never
// taken for a later one's: each sound_play gives a new number.
using SoundVoice = int32_t;

// 0 when there is no card (or one that cannot play auto-initialised DMA), -1 when its buffer or the
// mixer's lock cannot be had, else SOUND_VOICES: the card plays silence until something is played.
// Calling it again while the card plays changes nothing.
int16_t sound_init();
// Stops the card and every voice, gives the buffer back and puts the IRQ 7 vector back.
void sound_done();

// The speaker: a square wave of 1193182 / round(1193182 / hz) Hz (hz 19..1193182; less is 19), or
// silence for hz <= 0.
void sound_tone(int32_t hz);

// A new sound from `frames` frames of `channels` (1 or 2, left then right) 16-bit samples at `rate` Hz,
// mixed to mono and converted to SOUND_RATE (linear interpolation up, the mean of each sample's span
// down). Null when a value is out of range, the result would be longer than SOUND_LENGTH_MAX or memory
// is short.
[[nodiscard]] Sound* sound_new(const int16_t* frames_data, int32_t frames, int channels, uint32_t rate);
void sound_free(Sound* sound);  // stops its voices first; null does nothing

// Plays the sound from its start at volume 0..SOUND_VOLUME_FULL (clamped); -1 when the card is not
// running, the sound is null or every voice is busy.
SoundVoice sound_play(const Sound* sound, int32_t volume);
void sound_stop(SoundVoice voice);      // an ended or unknown voice does nothing
bool sound_playing(SoundVoice voice);   // its samples are still being mixed

// The IRQ 7 handler (interrupt time): acknowledges the card, mixes the next half, sends the EOI.
void sound_interrupt();
