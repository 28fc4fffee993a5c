// The ports: the DAC with its index/data latch, port 61h (channel 2's gate and the speaker), the interrupt
// controller's command and mask ports and the input status register; the PIT's ports passed on to pit.cpp,
// the DMA controller's to dma.cpp, the sound card's to sound_card.cpp, the keyboard controller's port 60h
// to key_controller.cpp. With them the BIOS video mode and display memory.
#include <algorithm>
#include <cstring>
#include <mutex>

#include "machine/machine_record.h"
#include "machine/units.h"

namespace {

std::mutex g_lock;  // the DAC and its latch
alignas(64) uint8_t g_display[64000];

PortsState& ports() { return g_machine.ports; }

// The BIOS default palette of mode 13h, ours: the 16 classic colours, 16 greys, then hues in three
// brightnesses and three saturations, and black at the end.
void default_palette(uint8_t* dac) {
    static const uint8_t cga[16][3] = {
        {0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},  {42, 0, 0},   {42, 0, 42},
        {42, 21, 0},  {42, 42, 42}, {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
        {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};
    std::memset(dac, 0, 768);
    std::memcpy(dac, cga, sizeof cga);
    for (int i = 0; i < 16; ++i) dac[3 * (16 + i)] = dac[3 * (16 + i) + 1] = dac[3 * (16 + i) + 2] = uint8_t(i * 63 / 15);
    // 24 hues around the colour wheel, for 9 (brightness, saturation) pairs: entries 32..247.
    for (int i = 0; i < 216; ++i) {
        int hue = i % 24, band = i / 24;
        int value = 63 - (band / 3) * 21;         // 63, 42, 21
        int low = value * (band % 3) / 4;         // 0, 1/4, 2/4 of the value: less saturated
        int sector = hue / 4, step = hue % 4;     // six sectors of four steps
        int rise = low + (value - low) * step / 4, fall = value - (value - low) * step / 4;
        int r, g, b;
        switch (sector) {
        case 0: r = value; g = rise; b = low; break;
        case 1: r = fall; g = value; b = low; break;
        case 2: r = low; g = value; b = rise; break;
        case 3: r = low; g = fall; b = value; break;
        case 4: r = rise; g = low; b = value; break;
        default: r = value; g = low; b = fall; break;
        }
        uint8_t* e = dac + 3 * (32 + i);
        e[0] = uint8_t(r), e[1] = uint8_t(g), e[2] = uint8_t(b);
    }
}

PortsState ports_power_on() {
    PortsState p;
    default_palette(p.dac);
    return p;
}

}  // namespace

// ====================================================================================================
// pc.h

void port_out8(uint16_t port, uint8_t value) {
    if (auto call = machine_driver().machine_call) call();
    trace_port(TraceKind::port_out, port, value);
    switch (port) {
    case 0x20:
        if (value == 0x20) interrupts_eoi();
        break;
    case 0x21:
        interrupts_mask_set(value);
        break;
    case 0x3C8: {
        std::lock_guard<std::mutex> lock(g_lock);
        ports().dac_write = value;
        ports().dac_write_step = 0;
        break;
    }
    case 0x3C7: {
        std::lock_guard<std::mutex> lock(g_lock);
        ports().dac_read = value;
        ports().dac_read_step = 0;
        break;
    }
    case 0x3C9: {
        // The DAC keeps the low 6 bits; after the third byte it moves to the next entry by itself.
        std::lock_guard<std::mutex> lock(g_lock);
        PortsState& p = ports();
        p.dac[3 * p.dac_write + p.dac_write_step] = value & 0x3F;
        if (++p.dac_write_step == 3) {
            p.dac_write_step = 0;
            ++p.dac_write;
        }
        break;
    }
    case 0x40:
    case 0x42:
    case 0x43:
        pit_write(port, value);
        break;
    case 0x61:
        ports().port61.store(value);
        speaker_port61(value);
        break;
    default:
        if (port <= 0x0F || (port >= 0x81 && port <= 0x87)) dma_write(port, value);
        else if (port >= 0x220 && port <= 0x22F) card_write(port, value);
        break;
    }
}

uint8_t port_in8(uint16_t port) {
    if (auto call = machine_driver().machine_call) call();
    uint8_t value = 0xFF;
    switch (port) {
    case 0x3C9: {
        std::lock_guard<std::mutex> lock(g_lock);
        PortsState& p = ports();
        value = p.dac[3 * p.dac_read + p.dac_read_step];
        if (++p.dac_read_step == 3) {
            p.dac_read_step = 0;
            ++p.dac_read;
        }
        break;
    }
    case 0x3C8: {
        std::lock_guard<std::mutex> lock(g_lock);
        value = ports().dac_write;
        break;
    }
    case 0x3DA: {
        bool frame_started = false;
        value = machine_driver().status_read(&frame_started);
        // A retrace start is where the program thread hands its frame over.
        if ((value & 0x08) && !interrupts_in_handler()) frames_handover(frame_started);
        break;
    }
    case 0x42:
        value = pit_read(port);
        break;
    case 0x60:
        value = controller_port_read();
        break;
    case 0x61:
        value = ports().port61.load();
        break;
    case 0x21:
        value = interrupts_mask();
        break;
    default:
        if (port <= 0x0F || (port >= 0x81 && port <= 0x87)) value = dma_read(port);
        else if (port >= 0x220 && port <= 0x22F) value = card_read(port);
        break;
    }
    trace_port(TraceKind::port_in, port, value);
    return value;
}

uint8_t* pc_display_memory() { return g_display; }

// ====================================================================================================
// units.h

void ports_dac_copy(uint8_t* out) {
    std::lock_guard<std::mutex> lock(g_lock);
    std::memcpy(out, ports().dac, 768);
}

uint8_t ports_gate() { return ports().port61.load(); }

void ports_set_video_mode(uint8_t mode) {
    uint8_t number = mode & 0x7F;
    if (number == 0x13) {
        if ((mode & 0x80) == 0) std::memset(g_display, 0, sizeof g_display);
        std::lock_guard<std::mutex> lock(g_lock);
        default_palette(ports().dac);
        ports().dac_write_step = ports().dac_read_step = 0;
    }
    ports().video_mode.store(number);
}

void ports_reset() {
    {
        std::lock_guard<std::mutex> lock(g_lock);
        ports() = ports_power_on();
    }
    std::memset(g_display, 0, sizeof g_display);
}

// ====================================================================================================
// frontend.h, machine.h

uint8_t machine_video_mode() { return ports().video_mode.load(); }

void machine_dac_copy(uint8_t* out) { ports_dac_copy(out); }

uint8_t machine_dac_entry(int index, int component) {
    std::lock_guard<std::mutex> lock(g_lock);
    return ports().dac[3 * (index & 0xFF) + component % 3];
}
