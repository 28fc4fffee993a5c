// The window's sound. SDL's audio thread calls back for each buffer the device plays; the callback takes
// what the machine's stream has finished since, keeps it in a FIFO of its own, and plays it a little
// behind, so that the card's blocks (the stream is known to the end of the block fetched) and the
// scheduler's jitter do not make it run dry. Everything the callback touches is the machine's (under the
// machine's own locks) or this record's FIFO, which only the callback uses.
#include "machine/sdl/sdl_audio.h"

#include <dlfcn.h>

#include <algorithm>

#include "machine/frontend.h"

namespace {

constexpr int DEVICE_SAMPLES = 1024;          // a buffer of 23 ms at 44100 Hz
constexpr size_t PRIME = 2 * DEVICE_SAMPLES;  // waiting before playing starts (again): 46 ms
constexpr size_t BEHIND_MAX = 6 * DEVICE_SAMPLES;  // more waiting than this: the oldest are dropped

void fifo_push(SdlAudio& a, const int16_t* s, size_t n) {
    constexpr size_t CAP = SDL_AUDIO_FIFO;
    for (size_t i = 0; i < n; ++i) {
        if (a.fifo_size == CAP) {  // full: the oldest goes
            a.fifo_first = (a.fifo_first + 1) % CAP;
            --a.fifo_size;
        }
        a.fifo[(a.fifo_first + a.fifo_size) % CAP] = s[i];
        ++a.fifo_size;
    }
}

void fifo_drop(SdlAudio& a, size_t n) {
    n = std::min(n, a.fifo_size);
    a.fifo_first = (a.fifo_first + n) % SDL_AUDIO_FIFO;
    a.fifo_size -= n;
}

void callback(void* user, Uint8* stream, int len) {
    SdlAudio& a = *static_cast<SdlAudio*>(user);
    int16_t* out = reinterpret_cast<int16_t*>(stream);
    const size_t want = size_t(len) / sizeof(int16_t);
    int16_t piece[2048];
    while (size_t n = machine_audio_take(piece, std::size(piece))) fifo_push(a, piece, n);
    if (a.fifo_size > want + BEHIND_MAX) fifo_drop(a, a.fifo_size - want - PRIME);
    if (!a.primed && a.fifo_size >= want + PRIME) a.primed = true;
    size_t n = a.primed ? std::min(want, a.fifo_size) : 0;
    uint64_t sounding = 0;
    for (size_t i = 0; i < n; ++i) {
        out[i] = a.fifo[(a.fifo_first + i) % SDL_AUDIO_FIFO];
        sounding += out[i] != 0;
    }
    fifo_drop(a, n);
    std::fill(out + n, out + want, int16_t(0));
    if (n < want) a.primed = false;  // ran dry: wait for enough again
    a.played.fetch_add(want);
    a.sounding.fetch_add(sounding);
}

extern "C" void alsa_silent(const char*, int, const char*, int, const char*, ...) {}

// Without a sound card, ALSA prints lines of its own on stderr as SDL looks for a device; there is no
// device, and nothing to say. SDL loads the library itself: its error handler is set in the same loaded
// library (found, not linked; it stays loaded for SDL to use).
void alsa_quiet() {
    void* alsa = dlopen("libasound.so.2", RTLD_LAZY | RTLD_LOCAL);
    if (!alsa) return;
    using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
    using SetHandler = int (*)(Handler);
    if (auto set = reinterpret_cast<SetHandler>(dlsym(alsa, "snd_lib_error_set_handler"))) set(alsa_silent);
}

}  // namespace

bool sdl_audio_open(SdlAudio& a) {
    alsa_quiet();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    SDL_AudioSpec want{};
    want.freq = MACHINE_AUDIO_RATE;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = DEVICE_SAMPLES;
    want.callback = callback;
    want.userdata = &a;
    SDL_AudioSpec have{};
    // SDL converts to what the device takes.
    a.device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (a.device == 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    const char* driver = SDL_GetCurrentAudioDriver();
    a.driver = driver ? driver : "";
    machine_audio_open(MachineAudio::stream);
    SDL_PauseAudioDevice(a.device, 0);
    return true;
}

void sdl_audio_removed(SdlAudio& a, SDL_AudioDeviceID which) {
    if (a.device == 0 || which != a.device) return;
    SDL_CloseAudioDevice(a.device);
    a.device = 0;
    machine_audio_open(MachineAudio::off);
}

void sdl_audio_close(SdlAudio& a) {
    if (a.device == 0) return;
    SDL_CloseAudioDevice(a.device);
    a.device = 0;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}
