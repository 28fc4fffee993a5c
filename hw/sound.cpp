// Sound: the speaker on PIT channel 2, and the card's voices mixed at interrupt time into its
// auto-initialised DMA buffer.
#include "hw/sound.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "hw/ports.h"
#include "hw/timer.h"
#include "machine/pc.h"

namespace {

constexpr uint8_t GATE_AND_SPEAKER = 0x03;
constexpr uint8_t CHANNEL2_SQUARE_WAVE = 0xB6;  // channel 2, low then high byte, mode 3, binary

constexpr uint16_t PIC_MASK = 0x21;
constexpr uint8_t IRQ7 = 0x80;
constexpr uint8_t IRQ7_VECTOR = 0x0F;

constexpr uint16_t DSP_RESET = 0x226;
constexpr uint16_t DSP_READ = 0x22A;
constexpr uint16_t DSP_WRITE = 0x22C;
constexpr uint16_t DSP_STATUS = 0x22E;  // bit 7: a byte to read; reading it acknowledges the interrupt
constexpr uint8_t DSP_READY = 0xAA;
constexpr int DSP_TRIES = 1000;         // status reads before a DSP that does not answer is taken for none

constexpr uint16_t DMA_MASK = 0x0A;
constexpr uint16_t DMA_MODE = 0x0B;
constexpr uint16_t DMA_FLIP_FLOP = 0x0C;
constexpr uint16_t DMA1_ADDRESS = 0x02;
constexpr uint16_t DMA1_COUNT = 0x03;
constexpr uint16_t DMA1_PAGE = 0x83;
constexpr uint8_t DMA1_MASK_ON = 0x05, DMA1_MASK_OFF = 0x01;
constexpr uint8_t DMA1_AUTO_READ = 0x59;  // single transfers, auto-initialised, memory to device, channel 1

constexpr int32_t BUFFER = 2 * SOUND_HALF;
// Twice the buffer, so that a part of it that does not cross a 64 KB page can be chosen (DMA addresses
// wrap inside their page).
constexpr uint16_t BLOCK_PARAGRAPHS = 2 * BUFFER / 16;

struct Voice {
    const Sound* sound = nullptr;  // null: free
    int32_t position = 0;          // its sample at the start of the half the card fetches next
    int32_t volume = 0;
    int32_t serial = 0;
};

// The module's one state record: the handler shares all of it with the main flow, which changes it only
// with interrupts disabled.
struct SoundState {
    bool running = false;
    uint8_t* buffer = nullptr;     // the card's two halves
    uint16_t selector = 0;         // the DOS block's
    int32_t next_half = 1;         // the half the card fetches next: the one being mixed into
    int32_t serial = 0;
    InterruptHandler previous = nullptr;
    Voice voices[SOUND_VOICES];
    int32_t sum[SOUND_HALF]{};
};
SoundState g_sound;

int32_t handle_of(int slot, int32_t serial) { return serial * SOUND_VOICES + slot; }

Voice* voice_of(SoundVoice handle) {
    if (handle < 0) return nullptr;
    Voice& v = g_sound.voices[handle % SOUND_VOICES];
    return v.sound && handle_of(handle % SOUND_VOICES, v.serial) == handle ? &v : nullptr;
}

// Mixes every voice into the half the card fetches next. Interrupt time, or interrupts disabled.
void mix_next_half() {
    int32_t* sum = g_sound.sum;
    std::fill(sum, sum + SOUND_HALF, 0);
    for (const Voice& v : g_sound.voices) {
        if (!v.sound) continue;
        const int16_t* s = v.sound->samples + v.position;
        const int32_t n = std::min(SOUND_HALF, v.sound->length - v.position);
        for (int32_t i = 0; i < n; ++i) sum[i] += s[i] * v.volume;
    }
    uint8_t* out = g_sound.buffer + g_sound.next_half * SOUND_HALF;
    for (int32_t i = 0; i < SOUND_HALF; ++i) out[i] = static_cast<uint8_t>(std::clamp(sum[i] >> 16, -128, 127) + 128);
}

bool dsp_write(uint8_t value) {
    for (int i = 0; i < DSP_TRIES; ++i) {
        if ((port_in8(DSP_WRITE) & 0x80) == 0) {
            port_out8(DSP_WRITE, value);
            return true;
        }
    }
    return false;
}

// The next byte the DSP gives, or -1 when none comes.
int dsp_read() {
    for (int i = 0; i < DSP_TRIES; ++i)
        if (port_in8(DSP_STATUS) & 0x80) return port_in8(DSP_READ);
    return -1;
}

bool dsp_reset() {
    port_out8(DSP_RESET, 1);
    port_out8(DSP_RESET, 0);
    return dsp_read() == DSP_READY;
}

void dos_memory(uint32_t ax, PcRegisters& regs) {
    regs.eax = ax;
    pc_int86(0x31, regs);
}

void vector_request(uint32_t ax, PcRegisters& regs) {
    regs.eax = ax;
    pc_int86(0x21, regs);
}

bool lock_state() {
    // DPMI 0600h: BX:CX the linear address, SI:DI the size.
    uint32_t linear = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&g_sound));
    uint32_t size = sizeof g_sound;
    PcRegisters regs;
    regs.eax = 0x0600;
    regs.ebx = linear >> 16;
    regs.ecx = linear & 0xFFFF;
    regs.esi = size >> 16;
    regs.edi = size & 0xFFFF;
    pc_int86(0x31, regs);
    return !regs.carry;
}

void free_block() {
    PcRegisters regs;
    regs.edx = g_sound.selector;
    dos_memory(0x0101, regs);
    g_sound.buffer = nullptr;
}

void dma_program(uint32_t physical) {
    port_out8(DMA_MASK, DMA1_MASK_ON);
    port_out8(DMA_FLIP_FLOP, 0);
    port_out8(DMA_MODE, DMA1_AUTO_READ);
    port_out8(DMA1_ADDRESS, static_cast<uint8_t>(physical & 0xFF));
    port_out8(DMA1_ADDRESS, static_cast<uint8_t>((physical >> 8) & 0xFF));
    port_out8(DMA1_COUNT, static_cast<uint8_t>((BUFFER - 1) & 0xFF));
    port_out8(DMA1_COUNT, static_cast<uint8_t>((BUFFER - 1) >> 8));
    port_out8(DMA1_PAGE, static_cast<uint8_t>(physical >> 16));
    port_out8(DMA_MASK, DMA1_MASK_OFF);
}

}  // namespace

int16_t sound_init() {
    if (g_sound.running) return SOUND_VOICES;
    if (!dsp_reset() || !dsp_write(0xE1)) return 0;
    const int major = dsp_read();
    dsp_read();  // the minor version
    if (major < 2) return 0;  // auto-initialised DMA came with version 2

    PcRegisters block;
    block.ebx = BLOCK_PARAGRAPHS;
    dos_memory(0x0100, block);
    if (block.carry || !block.buffer) return -1;
    g_sound.selector = static_cast<uint16_t>(block.edx & 0xFFFF);
    uint32_t physical = (block.eax & 0xFFFF) * 16;
    auto* memory = static_cast<uint8_t*>(block.buffer);
    if ((physical & 0xFFFF) + BUFFER > 0x10000) {
        physical += BUFFER;
        memory += BUFFER;
    }
    if (!lock_state()) {
        free_block();
        return -1;
    }
    g_sound.buffer = memory;
    std::memset(memory, 0x80, BUFFER);
    g_sound.next_half = 1;
    for (Voice& v : g_sound.voices) v = Voice{};

    PcRegisters get;
    vector_request(0x3500 | IRQ7_VECTOR, get);
    g_sound.previous = get.vector;
    PcRegisters set;
    set.vector = &sound_interrupt;
    vector_request(0x2500 | IRQ7_VECTOR, set);
    port_out8(PIC_MASK, static_cast<uint8_t>(port_in8(PIC_MASK) & ~IRQ7));

    dma_program(physical);
    g_sound.running = true;
    dsp_write(0xD1);  // speaker on
    dsp_write(0x40);
    dsp_write(SOUND_TIME_CONSTANT);
    dsp_write(0x48);
    dsp_write((SOUND_HALF - 1) & 0xFF);
    dsp_write((SOUND_HALF - 1) >> 8);
    dsp_write(0x1C);  // auto-initialised output: an interrupt at each half's end
    return SOUND_VOICES;
}

void sound_done() {
    if (!g_sound.running) return;
    // With interrupts disabled, so that no handler is under way while the card and its vector go.
    interrupts_disable();
    dsp_reset();
    dsp_write(0xD3);  // speaker off
    port_out8(DMA_MASK, DMA1_MASK_ON);
    port_out8(PIC_MASK, static_cast<uint8_t>(port_in8(PIC_MASK) | IRQ7));
    PcRegisters set;
    set.vector = g_sound.previous;
    vector_request(0x2500 | IRQ7_VECTOR, set);
    g_sound.running = false;
    for (Voice& v : g_sound.voices) v = Voice{};
    interrupts_enable();
    free_block();
}

void sound_tone(int32_t hz) {
    if (hz <= 0) {
        port_out8(PORT_B, static_cast<uint8_t>(port_in8(PORT_B) & ~GATE_AND_SPEAKER));
        return;
    }
    const int32_t count = timer_divisor(hz);
    port_out8(PIT_COMMAND, CHANNEL2_SQUARE_WAVE);
    port_out8(PIT_CHANNEL2, static_cast<uint8_t>(count & 0xFF));
    port_out8(PIT_CHANNEL2, static_cast<uint8_t>((count >> 8) & 0xFF));  // 65536 goes out as 0
    port_out8(PORT_B, static_cast<uint8_t>(port_in8(PORT_B) | GATE_AND_SPEAKER));
}

Sound* sound_new(const int16_t* frames_data, int32_t frames, int channels, uint32_t rate) {
    if (!frames_data || frames <= 0 || (channels != 1 && channels != 2) || rate == 0 || rate > SOUND_SOURCE_RATE_MAX)
        return nullptr;
    // Output sample i stands for source position i * rate / SOUND_RATE.
    const uint64_t length = (uint64_t(frames) * SOUND_RATE + rate - 1) / rate;
    if (length > uint64_t(SOUND_LENGTH_MAX)) return nullptr;
    auto* sound = static_cast<Sound*>(std::malloc(sizeof(Sound)));
    auto* samples = static_cast<int16_t*>(std::malloc(size_t(length) * sizeof(int16_t)));
    if (!sound || !samples) {
        std::free(sound);
        std::free(samples);
        return nullptr;
    }
    auto mono = [&](int64_t i) -> int32_t {
        if (channels == 1) return frames_data[i];
        return (int32_t(frames_data[2 * i]) + frames_data[2 * i + 1]) / 2;
    };
    for (uint64_t i = 0; i < length; ++i) {
        // 32.32 fixed point: exact for every rate here.
        const uint64_t at = static_cast<uint64_t>((static_cast<unsigned __int128>(i) * rate << 32) / SOUND_RATE);
        const int64_t first = int64_t(at >> 32);
        int64_t value;
        if (rate <= uint32_t(SOUND_RATE)) {
            const int64_t frac = int64_t(at & 0xFFFFFFFFu);
            const int64_t a = mono(first), b = first + 1 < frames ? mono(first + 1) : a;
            value = a + (((b - a) * frac) >> 32);
        } else {
            // Down: the mean of the source samples this one spans.
            const int64_t end = std::min<int64_t>(frames, int64_t((i + 1) * rate / SOUND_RATE));
            int64_t total = 0, n = 0;
            for (int64_t k = first; k < std::max(end, first + 1) && k < frames; ++k, ++n) total += mono(k);
            value = n ? total / n : 0;
        }
        samples[i] = static_cast<int16_t>(value);
    }
    sound->length = static_cast<int32_t>(length);
    sound->samples = samples;
    return sound;
}

void sound_free(Sound* sound) {
    if (!sound) return;
    interrupts_disable();
    bool playing = false;
    for (Voice& v : g_sound.voices) {
        if (v.sound == sound) {
            v = Voice{};
            playing = true;
        }
    }
    if (playing && g_sound.running) mix_next_half();
    interrupts_enable();
    std::free(sound->samples);
    std::free(sound);
}

SoundVoice sound_play(const Sound* sound, int32_t volume) {
    if (!sound || sound->length <= 0) return -1;
    // A port read first, so that an interrupt that is due gets in before the cli, as the processor
    // takes it.
    port_in8(DSP_WRITE);
    interrupts_disable();
    SoundVoice handle = -1;
    if (g_sound.running) {
        for (int slot = 0; slot < SOUND_VOICES; ++slot) {
            Voice& v = g_sound.voices[slot];
            if (v.sound) continue;
            g_sound.serial = g_sound.serial == INT32_MAX / SOUND_VOICES ? 1 : g_sound.serial + 1;
            v = Voice{sound, 0, std::clamp(volume, 0, SOUND_VOLUME_FULL), g_sound.serial};
            handle = handle_of(slot, v.serial);
            mix_next_half();
            break;
        }
    }
    interrupts_enable();
    return handle;
}

void sound_stop(SoundVoice voice) {
    interrupts_disable();
    if (Voice* v = voice_of(voice)) {
        *v = Voice{};
        if (g_sound.running) mix_next_half();
    }
    interrupts_enable();
}

bool sound_playing(SoundVoice voice) {
    interrupts_disable();
    bool playing = voice_of(voice) != nullptr;
    interrupts_enable();
    return playing;
}

void sound_interrupt() {
    port_in8(DSP_STATUS);  // acknowledges the card
    if (g_sound.running) {
        // The card has just fetched the half that was mixed: its samples are the voices' past now, and
        // the half that has just played is the next one to fill.
        for (Voice& v : g_sound.voices) {
            if (!v.sound) continue;
            v.position += SOUND_HALF;
            if (v.position >= v.sound->length) v = Voice{};
        }
        g_sound.next_half ^= 1;
        mix_next_half();
    }
    port_out8(PIC_COMMAND, END_OF_INTERRUPT);
}

void sound_reset() { g_sound = SoundState{}; }
