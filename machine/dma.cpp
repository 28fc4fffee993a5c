// The first DMA controller: four 8-bit channels, each with its address and count (two bytes each through
// one port, by the flip-flop), its page register, mode and mask. Only channel 1 has a device behind it,
// the sound card, which fetches its bytes with dma_fetch.
#include <mutex>

#include "machine/machine_record.h"
#include "machine/units.h"

namespace {

std::mutex g_lock;  // after the card's lock, before the DOS memory's

DmaState& dma() { return g_machine.dma; }

constexpr uint8_t MODE_AUTO_INIT = 0x10;
constexpr uint8_t MODE_DECREMENT = 0x20;
constexpr uint8_t TRANSFER_READ = 2;  // mode bits 2..3: memory to device

int page_channel(uint16_t port) {
    switch (port) {
    case 0x87: return 0;
    case 0x83: return 1;
    case 0x81: return 2;
    case 0x82: return 3;
    default: return -1;
    }
}

// Stores one byte of a 16-bit register, low byte first; the flip-flop turns. Caller holds g_lock.
void store_half(DmaState& d, uint16_t& base, uint16_t& current, uint8_t value) {
    if (!d.flip_flop) base = static_cast<uint16_t>((base & 0xFF00) | value);
    else base = static_cast<uint16_t>((base & 0x00FF) | value << 8);
    current = base;
    d.flip_flop = !d.flip_flop;
}

uint8_t read_half(DmaState& d, uint16_t value) {
    uint8_t byte = d.flip_flop ? uint8_t(value >> 8) : uint8_t(value & 0xFF);
    d.flip_flop = !d.flip_flop;
    return byte;
}

}  // namespace

void dma_write(uint16_t port, uint8_t value) {
    std::lock_guard<std::mutex> lock(g_lock);
    DmaState& d = dma();
    if (port <= 0x07) {
        DmaChannel& c = d.channel[port / 2];
        if (port % 2 == 0) store_half(d, c.base_address, c.address, value);
        else store_half(d, c.base_count, c.count, value);
        return;
    }
    if (int channel = page_channel(port); channel >= 0) {
        d.channel[channel].page = value;
        return;
    }
    switch (port) {
    case 0x0A: d.channel[value & 3].masked = (value & 4) != 0; break;
    case 0x0B: d.channel[value & 3].mode = value; break;
    case 0x0C: d.flip_flop = false; break;
    case 0x0D:  // master clear
        d.flip_flop = false;
        d.status = 0;
        for (DmaChannel& c : d.channel) c.masked = true;
        break;
    case 0x0E: for (DmaChannel& c : d.channel) c.masked = false; break;
    case 0x0F: for (int i = 0; i < 4; ++i) d.channel[i].masked = (value >> i) & 1; break;
    default: break;
    }
}

uint8_t dma_read(uint16_t port) {
    std::lock_guard<std::mutex> lock(g_lock);
    DmaState& d = dma();
    if (port <= 0x07) {
        DmaChannel& c = d.channel[port / 2];
        return read_half(d, port % 2 == 0 ? c.address : c.count);
    }
    if (int channel = page_channel(port); channel >= 0) return d.channel[channel].page;
    if (port == 0x08) {
        uint8_t status = d.status;
        d.status = 0;
        return status;
    }
    return 0xFF;
}

size_t dma_fetch(int channel, uint8_t* out, size_t size) {
    std::lock_guard<std::mutex> lock(g_lock);
    DmaState& d = dma();
    DmaChannel& c = d.channel[channel & 3];
    if (((c.mode >> 2) & 3) != TRANSFER_READ) return 0;
    size_t done = 0;
    while (done < size && !c.masked) {
        // A run: the bytes up to the terminal count, the end of the 64 KB page (the address wraps inside
        // it: the page register does not count) or the end of what is asked, whichever comes first.
        bool down = (c.mode & MODE_DECREMENT) != 0;
        size_t run = std::min<size_t>(size - done, size_t(c.count) + 1);
        if (down) run = 1;
        else run = std::min<size_t>(run, 0x10000 - size_t(c.address));
        dos_memory_read(uint32_t(c.page) << 16 | c.address, out + done, run);
        done += run;
        c.address = static_cast<uint16_t>(down ? c.address - 1 : c.address + run);
        uint32_t left = uint32_t(c.count) + 1 - uint32_t(run);  // run <= count + 1
        c.count = static_cast<uint16_t>(left - 1);
        if (left == 0) {
            d.status |= static_cast<uint8_t>(1 << (channel & 3));
            if (c.mode & MODE_AUTO_INIT) {
                c.address = c.base_address;
                c.count = c.base_count;
            } else {
                c.masked = true;  // a single transfer masks its channel at the end
            }
        }
    }
    return done;
}

void dma_reset() {
    std::lock_guard<std::mutex> lock(g_lock);
    dma() = DmaState{};
}
