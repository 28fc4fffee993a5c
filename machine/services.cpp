// The machine's interrupt services: video BIOS (INT 10h), DOS (INT 21h: keyboard, interrupt vectors),
// DPMI (INT 31h: DOS memory, free memory, locking) and the mouse driver (INT 33h), with the answers tests
// may set. The DOS memory blocks are in dos_memory.cpp.
// The keyboard buffer is in keys.cpp, the mouse driver in pointer.cpp.
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "machine/machine_record.h"
#include "machine/units.h"

namespace {

std::mutex g_lock;  // the settings

SettingsState& settings() { return g_machine.settings; }

uint16_t low16(uint32_t r) { return static_cast<uint16_t>(r & 0xFFFF); }
uint8_t high8(uint32_t r) { return static_cast<uint8_t>((r >> 8) & 0xFF); }
uint8_t low8(uint32_t r) { return static_cast<uint8_t>(r & 0xFF); }
void set_low16(uint32_t& r, uint32_t v) { r = (r & 0xFFFF0000u) | (v & 0xFFFF); }
void set_low8(uint32_t& r, uint32_t v) { r = (r & 0xFFFFFF00u) | (v & 0xFF); }
void set_high8(uint32_t& r, uint32_t v) { r = (r & 0xFFFF00FFu) | ((v & 0xFF) << 8); }

// --- INT 10h -----------------------------------------------------------------------------------------
void video_bios(PcRegisters& r) {
    switch (high8(r.eax)) {
    case 0x00:
        ports_set_video_mode(low8(r.eax));
        frames_mode_set();
        break;
    case 0x0F: {
        uint8_t mode = machine_video_mode();
        set_low8(r.eax, mode);
        set_high8(r.eax, mode == 0x13 || mode <= 1 ? 40 : 80);
        set_high8(r.ebx, 0);
        break;
    }
    case 0x1A:
        if (low8(r.eax) == 0x00) {
            std::lock_guard<std::mutex> lock(g_lock);
            set_low8(r.eax, 0x1A);
            set_low8(r.ebx, settings().display_code);
            set_high8(r.ebx, 0);
        }
        break;
    default:
        break;
    }
}

// --- INT 21h -----------------------------------------------------------------------------------------
void dos(PcRegisters& r) {
    switch (high8(r.eax)) {
    case 0x0B:
        set_low8(r.eax, keys_test() ? 0xFF : 0x00);
        break;
    case 0x08:
        set_low8(r.eax, keys_read());
        break;
    case 0x35:  // get vector: only IRQ 0's vector 8, IRQ 1's 9 and IRQ 7's 0Fh exist in this machine
        if (low8(r.eax) == 0x08) r.vector = machine_int8_vector();
        if (low8(r.eax) == 0x09) r.vector = machine_int9_vector();
        if (low8(r.eax) == 0x0F) r.vector = interrupts_int0f();
        break;
    case 0x25:
        if (low8(r.eax) == 0x08) interrupts_int8_set(r.vector);
        if (low8(r.eax) == 0x09) interrupts_int9_set(r.vector);
        if (low8(r.eax) == 0x0F) interrupts_int0f_set(r.vector);
        break;
    default:
        break;
    }
}

// --- INT 31h -----------------------------------------------------------------------------------------
uint32_t largest_free_block() {
    uint64_t avail = 0;
    if (FILE* f = std::fopen("/proc/meminfo", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, f)) {
            unsigned long long kb;
            if (std::sscanf(line, "MemAvailable: %llu kB", &kb) == 1) {
                avail = kb * 1024ull;
                break;
            }
        }
        std::fclose(f);
    }
    for (int resource : {RLIMIT_AS, RLIMIT_DATA}) {
        rlimit lim{};
        if (getrlimit(resource, &lim) == 0 && lim.rlim_cur != RLIM_INFINITY)
            avail = std::min<uint64_t>(avail, lim.rlim_cur);
    }
    return static_cast<uint32_t>(std::min<uint64_t>(avail, 0xFFFFFFFFu));
}

void dpmi(PcRegisters& r) {
    switch (low16(r.eax)) {
    case 0x0100: {
        // Allocate DOS memory: BX paragraphs; AX the real-mode segment, DX the selector (here the same
        // number), `buffer` the block as the program addresses it. On failure AX the DOS error and BX the
        // largest block there is.
        uint16_t segment = 0, error = 0, largest = 0;
        r.carry = !dos_memory_allocate(low16(r.ebx), &segment, &error, &largest);
        if (r.carry) {
            set_low16(r.eax, error);
            set_low16(r.ebx, largest);
            r.buffer = nullptr;
        } else {
            set_low16(r.eax, segment);
            set_low16(r.edx, segment);
            r.buffer = dos_memory_at(segment);
        }
        break;
    }
    case 0x0101: {  // free DOS memory: DX the selector
        uint16_t error = 0;
        r.carry = !dos_memory_free(low16(r.edx), &error);
        if (r.carry) set_low16(r.eax, error);
        break;
    }
    case 0x0102: {  // resize DOS memory: DX the selector, BX paragraphs
        uint16_t error = 0, largest = 0;
        r.carry = !dos_memory_resize(low16(r.edx), low16(r.ebx), &error, &largest);
        if (r.carry) {
            set_low16(r.eax, error);
            set_low16(r.ebx, largest);
        }
        break;
    }
    case 0x0500: {
        // 48 bytes of free-memory information; fields this machine does not know are all ones.
        if (!r.buffer) {
            r.carry = true;
            break;
        }
        uint32_t info[12];
        std::fill(std::begin(info), std::end(info), 0xFFFFFFFFu);
        info[0] = largest_free_block();
        std::memcpy(r.buffer, info, sizeof info);
        r.carry = false;
        break;
    }
    case 0x0600: {
        // Nothing is ever paged out here, so locking only answers (a test may make it fail).
        std::lock_guard<std::mutex> lock(g_lock);
        if (settings().lock_successes < 0) {
            r.carry = false;
        } else if (settings().lock_successes > 0) {
            --settings().lock_successes;
            r.carry = false;
        } else {
            r.carry = true;
            set_low16(r.eax, 0x8013);  // physical memory unavailable
        }
        break;
    }
    default:
        r.carry = true;
        break;
    }
}

}  // namespace

void pc_int86(uint8_t interrupt, PcRegisters& regs) {
    if (auto call = machine_driver().machine_call) call();
    if (trace_on()) {
        TraceEvent e{TraceKind::service};
        e.number = interrupt;
        e.regs = regs;
        trace_record(e);
    }
    switch (interrupt) {
    case 0x10: video_bios(regs); break;
    case 0x21: dos(regs); break;
    case 0x31: dpmi(regs); break;
    case 0x33: pointer_driver(regs); break;
    default: break;
    }
}

void services_reset() {
    std::lock_guard<std::mutex> lock(g_lock);
    settings() = SettingsState{};
}

void machine_display_code_set(uint8_t code) {
    std::lock_guard<std::mutex> lock(g_lock);
    settings().display_code = code;
}

void machine_dpmi_lock_successes_set(int successes) {
    std::lock_guard<std::mutex> lock(g_lock);
    settings().lock_successes = successes;
}
