// Conventional memory, the first 640 KB, and the blocks of it that DPMI's allocate-DOS-memory service
// hands out (from segment 1000h up; below lies what DOS and the program's own real-mode part hold). A
// program reaches a block through the address the service gives; a DMA transfer reads it by its physical
// address, and only inside a block.
#include <algorithm>
#include <cstring>
#include <mutex>

#include "machine/machine_record.h"
#include "machine/units.h"

namespace {

constexpr uint32_t LOW_MEMORY = 0xA0000;   // 640 KB
constexpr uint16_t FIRST_SEGMENT = 0x1000;
constexpr uint16_t END_SEGMENT = 0xA000;
constexpr uint16_t NOT_ENOUGH_MEMORY = 8;
constexpr uint16_t NO_SUCH_BLOCK = 9;
constexpr uint8_t SILENCE = 0x80;

std::mutex g_lock;  // the blocks (the memory itself is the program's)
alignas(64) uint8_t g_low[LOW_MEMORY];

std::vector<DosBlock>& blocks() { return g_machine.dos_memory.blocks; }

uint32_t block_end(const DosBlock& b) { return uint32_t(b.segment) + b.paragraphs; }

// The largest gap between blocks, in paragraphs. Caller holds g_lock.
uint16_t largest_gap() {
    uint32_t at = FIRST_SEGMENT, largest = 0;
    for (const DosBlock& b : blocks()) {
        largest = std::max(largest, uint32_t(b.segment) - at);
        at = block_end(b);
    }
    largest = std::max(largest, uint32_t(END_SEGMENT) - at);
    return static_cast<uint16_t>(largest);
}

std::vector<DosBlock>::iterator find(uint16_t segment) {
    return std::find_if(blocks().begin(), blocks().end(), [&](const DosBlock& b) { return b.segment == segment; });
}

}  // namespace

bool dos_memory_allocate(uint16_t paragraphs, uint16_t* segment, uint16_t* error, uint16_t* largest) {
    std::lock_guard<std::mutex> lock(g_lock);
    uint32_t at = FIRST_SEGMENT;
    auto it = blocks().begin();
    for (;; ++it) {
        uint32_t gap_end = it == blocks().end() ? END_SEGMENT : it->segment;
        if (paragraphs > 0 && gap_end - at >= paragraphs) break;
        if (it == blocks().end()) {
            *error = NOT_ENOUGH_MEMORY;
            *largest = largest_gap();
            return false;
        }
        at = block_end(*it);
    }
    blocks().insert(it, DosBlock{static_cast<uint16_t>(at), paragraphs});
    *segment = static_cast<uint16_t>(at);
    return true;
}

bool dos_memory_free(uint16_t segment, uint16_t* error) {
    std::lock_guard<std::mutex> lock(g_lock);
    auto it = find(segment);
    if (it == blocks().end()) {
        *error = NO_SUCH_BLOCK;
        return false;
    }
    blocks().erase(it);
    return true;
}

bool dos_memory_resize(uint16_t segment, uint16_t paragraphs, uint16_t* error, uint16_t* largest) {
    std::lock_guard<std::mutex> lock(g_lock);
    auto it = find(segment);
    if (it == blocks().end()) {
        *error = NO_SUCH_BLOCK;
        return false;
    }
    uint32_t limit = std::next(it) == blocks().end() ? END_SEGMENT : std::next(it)->segment;
    if (paragraphs == 0 || uint32_t(segment) + paragraphs > limit) {
        *error = NOT_ENOUGH_MEMORY;
        *largest = static_cast<uint16_t>(limit - segment);
        return false;
    }
    it->paragraphs = paragraphs;
    return true;
}

uint8_t* dos_memory_at(uint16_t segment) { return g_low + uint32_t(segment) * 16; }

void dos_memory_read(uint32_t address, uint8_t* out, size_t size) {
    std::lock_guard<std::mutex> lock(g_lock);
    while (size > 0) {
        size_t run = 1;
        const DosBlock* inside = nullptr;
        for (const DosBlock& b : blocks()) {
            uint32_t first = uint32_t(b.segment) * 16, end = block_end(b) * 16;
            if (address >= first && address < end) {
                inside = &b;
                run = std::min<size_t>(size, end - address);
                break;
            }
        }
        if (inside) std::memcpy(out, g_low + address, run);
        else out[0] = SILENCE;
        out += run;
        address += static_cast<uint32_t>(run);
        size -= run;
    }
}

void dos_memory_reset() {
    std::lock_guard<std::mutex> lock(g_lock);
    blocks().clear();
    std::memset(g_low, 0, sizeof g_low);
}
