// The window's sound: SDL's audio device fed from the machine's output stream (machine/frontend.h).
#pragma once
#include <SDL.h>

#include <atomic>
#include <cstdint>
#include <string>

constexpr size_t SDL_AUDIO_FIFO = 16384;  // samples: 0.37 s

// What SDL's audio thread and the window's thread share: the device, and counts for the frame log.
struct SdlAudio {
    SDL_AudioDeviceID device = 0;   // 0: no device, silence
    std::string driver;             // SDL's audio driver, when a device opened
    // The callback's own: samples taken from the machine and not yet played.
    int16_t fifo[SDL_AUDIO_FIFO];
    size_t fifo_first = 0, fifo_size = 0;
    bool primed = false;            // enough is waiting to play without running dry at once
    std::atomic<uint64_t> played{0};    // samples given to the device
    std::atomic<uint64_t> sounding{0};  // of those, the ones not silent
};

// Opens the system's default audio device for the machine's stream and opens the stream; false (and
// no stream, no message) when there is no device. The machine must have been reset just before.
bool sdl_audio_open(SdlAudio& audio);
// A device that went away (SDL_AUDIODEVICEREMOVED): closed; the program goes on in silence.
void sdl_audio_removed(SdlAudio& audio, SDL_AudioDeviceID which);
// Closes the device; its callback has returned when this does.
void sdl_audio_close(SdlAudio& audio);
