// The digital sound card: its DSP at ports 220h..22Fh, IRQ 7 and 8-bit DMA on channel 1.
//
// Ports: 226h reset (1 then 0: the DSP answers AAh), 22Ah read data, 22Ch command/data write (reads:
// bit 7 clear, ready), 22Eh read status (bit 7: data waiting; reading it acknowledges the interrupt).
// Commands: 10h direct output, 14h single-cycle DMA output (length less one, low byte first), 40h time
// constant (rate 1 000 000 / (256 - constant)), 48h block size for 1Ch (auto-initialised DMA output, an
// interrupt at each block's end until DAh ends it after the block under way), D0h/D4h pause/continue,
// D1h/D3h speaker on/off, D8h speaker status, E1h version. A byte written while a command waits for its
// parameters is one of them, whatever it is; unknown commands are ignored.
//
// A transfer fetches each block from the DMA controller as the block starts (with interrupts disabled,
// so a program writes the buffer in its handler or in a cli section) and plays it at the card's rate by
// the machine's clock. A block the controller cannot give whole (the channel masked, at its terminal
// count, not reading memory) is played as far as it goes and the transfer stops there, with no interrupt.
// Between blocks and after a transfer the output holds the last sample.
#include <mutex>

#include "machine/machine_record.h"
#include "machine/timing.h"
#include "machine/units.h"

namespace {

std::mutex g_lock;  // after the interrupt flag; before the DMA controller's and the stream's

CardState& card() { return g_machine.card; }

constexpr uint64_t NEVER = UINT64_MAX;
constexpr int32_t LEVEL_SCALE = 128;
constexpr size_t OUT_MAX = 64;        // bytes the DSP keeps for port 22Ah; more are lost
constexpr uint8_t VERSION_MAJOR = 2, VERSION_MINOR = 1;
constexpr int DMA_CHANNEL = 1;
constexpr uint8_t IRQ7_MASK = 0x80;

enum class Event { none, quiet, interrupt };

int32_t level_of(const CardState& c, uint8_t sample) {
    return c.speaker ? (int32_t(sample) - 128) * LEVEL_SCALE : 0;
}

uint64_t sample_time(const CardState& c, uint64_t j) {
    return c.origin + static_cast<uint64_t>(static_cast<unsigned __int128>(j - c.base) * c.step / 1000000);
}

bool playing(const CardState& c) { return c.transfer != CardTransfer::none && !c.starting && !c.paused; }

uint64_t block_end(const CardState& c) { return c.block_first + c.block.size(); }

// How far the output is known: to the end of the block fetched while one plays, to the start while the
// first is still to be fetched, else without bound.
uint64_t horizon(const CardState& c) {
    if (c.transfer == CardTransfer::none || c.paused) return NEVER;
    return c.starting ? c.origin : sample_time(c, block_end(c));
}

// The output up to `to` (at most the horizon) into the stream. Caller holds g_lock.
void integrate(CardState& c, uint64_t to) {
    to = std::min(to, horizon(c));
    while (c.integrated < to) {
        if (playing(c) && c.next < block_end(c)) {
            uint64_t t = sample_time(c, c.next);
            if (t <= c.integrated) {
                c.dac = c.block[static_cast<size_t>(c.next - c.block_first)];
                c.level = level_of(c, c.dac);
                ++c.next;
                continue;
            }
            uint64_t stop = std::min(t, to);
            audio_add(AudioSource::card, stop, audio_constant(c.level));
            c.integrated = stop;
        } else {
            audio_add(AudioSource::card, to, audio_constant(c.level));
            c.integrated = to;
        }
    }
}

uint64_t now_integrated(CardState& c) {
    uint64_t now = machine_driver().pit_clocks();
    integrate(c, now);
    return now;
}

void schedule(CardState& c) {
    uint64_t due = NEVER;
    if (c.transfer != CardTransfer::none && !c.paused) due = c.starting ? c.origin : sample_time(c, block_end(c));
    c.due.store(due);
}

void stop(CardState& c) {
    c.transfer = CardTransfer::none;
    c.starting = c.paused = c.last_block = false;
    c.block.clear();
    c.due.store(NEVER);
}

void fetch(CardState& c) {
    c.block.resize(c.length);
    c.block.resize(dma_fetch(DMA_CHANNEL, c.block.data(), c.length));
    c.next = c.block_first;
    if (c.block.empty()) stop(c);
}

// Returns true when the driver must be told of a new deadline.
bool start(CardState& c, CardTransfer kind, uint32_t length) {
    uint64_t now = now_integrated(c);
    c.transfer = kind;
    c.starting = true;
    c.paused = c.last_block = false;
    c.length = length;
    c.step = uint64_t(256 - std::min(c.time_constant, timing::CARD_TIME_CONSTANT_MAX)) * timing::PIT_HZ;
    c.origin = now;
    c.base = c.block_first = c.next = 0;
    c.block.clear();
    schedule(c);
    return true;
}

void answer(CardState& c, uint8_t byte) {
    if (c.out.size() < OUT_MAX) c.out.push_back(byte);
}

// A command with all its parameters. Returns true when the driver must be told of a new deadline.
bool run(CardState& c) {
    const uint8_t* p = c.params;
    switch (c.command) {
    case 0x10:
        now_integrated(c);
        c.dac = p[0];
        c.level = level_of(c, c.dac);
        return false;
    case 0x14: return start(c, CardTransfer::single, (uint32_t(p[0]) | uint32_t(p[1]) << 8) + 1);
    case 0x1C: return start(c, CardTransfer::automatic, uint32_t(c.block_size) + 1);
    case 0x40: c.time_constant = p[0]; return false;
    case 0x48: c.block_size = static_cast<uint16_t>(p[0] | p[1] << 8); return false;
    case 0xD0:
        if (c.transfer == CardTransfer::none || c.paused) return false;
        now_integrated(c);
        c.paused = true;
        c.paused_at = c.integrated;
        schedule(c);
        return false;
    case 0xD4: {
        if (!c.paused) return false;
        uint64_t now = machine_driver().pit_clocks();
        c.origin += now - c.paused_at;
        c.paused = false;
        integrate(c, now);
        schedule(c);
        return true;
    }
    case 0xD1:
    case 0xD3:
        now_integrated(c);
        c.speaker = c.command == 0xD1;
        c.level = level_of(c, c.dac);
        return false;
    case 0xD8: answer(c, c.speaker ? 0xFF : 0x00); return false;
    case 0xDA:
        if (c.transfer == CardTransfer::automatic) c.last_block = true;
        return false;
    case 0xE1:
        answer(c, VERSION_MAJOR);
        answer(c, VERSION_MINOR);
        return false;
    default: return false;
    }
}

int parameters(uint8_t command) {
    switch (command) {
    case 0x10: case 0x40: return 1;
    case 0x14: case 0x48: return 2;
    default: return 0;
    }
}

void dsp_reset(CardState& c) {
    now_integrated(c);
    stop(c);
    CardState fresh;
    fresh.present = c.present;
    fresh.integrated = c.integrated;
    fresh.irqs = c.irqs;
    c = fresh;
    c.level = 0;
    answer(c, 0xAA);
}

// A block's start or end that has come due by `now`. Caller holds the interrupt flag.
Event card_event(uint64_t now) {
    std::lock_guard<std::mutex> lock(g_lock);
    CardState& c = card();
    uint64_t due = c.due.load();
    if (due > now) return Event::none;
    if (now - due > timing::CARD_CATCH_UP_MAX) {
        // Far behind: what was due plays from now instead; the output holds meanwhile.
        integrate(c, due);
        c.origin += now - due;
        due = now;
    }
    if (c.starting) {
        c.starting = false;
        fetch(c);
        schedule(c);
        return Event::quiet;
    }
    integrate(c, due);
    Event event = Event::quiet;
    if (c.block.size() < c.length) {
        stop(c);  // the controller gave out in the middle: the card waits for bytes that never come
        return event;
    }
    if (!c.irq_raised) {
        c.irq_raised = true;
        ++c.irqs;
        event = Event::interrupt;
    }
    if (c.transfer == CardTransfer::single || c.last_block) {
        stop(c);
    } else {
        c.block_first = block_end(c);
        fetch(c);
        schedule(c);
    }
    return event;
}

}  // namespace

// ====================================================================================================
// units.h

void card_write(uint16_t port, uint8_t value) {
    bool wake = false;
    {
        std::lock_guard<std::mutex> lock(g_lock);
        CardState& c = card();
        if (!c.present) return;
        if (port == 0x226) {
            if (value & 1) c.reset_high = true;
            else if (c.reset_high) {
                c.reset_high = false;
                dsp_reset(c);
            }
        } else if (port == 0x22C && !c.reset_high) {
            if (c.wanted > c.have) {
                c.params[c.have++] = value;
            } else {
                c.command = value;
                c.wanted = parameters(value);
                c.have = 0;
            }
            if (c.have == c.wanted) {
                wake = run(c);
                c.wanted = c.have = 0;
            }
        }
    }
    if (wake) machine_driver().pit0_changed();
}

uint8_t card_read(uint16_t port) {
    std::lock_guard<std::mutex> lock(g_lock);
    CardState& c = card();
    if (!c.present) return 0xFF;
    switch (port) {
    case 0x22A:
        if (!c.out.empty()) {
            c.last_out = c.out.front();
            c.out.pop_front();
        }
        return c.last_out;
    case 0x22C: return 0x7F;  // ready for a byte
    case 0x22E:
        c.irq_raised = false;
        return c.out.empty() ? 0x7F : 0xFF;
    default: return 0xFF;
    }
}

void card_advance() {
    std::lock_guard<std::mutex> lock(g_lock);
    now_integrated(card());
}

void card_reset() {
    std::lock_guard<std::mutex> lock(g_lock);
    card() = CardState{};
}

// ====================================================================================================
// clock.h

uint64_t machine_card_deliver_due(uint64_t now) {
    bool delivered = false;
    while (card().due.load() <= now) {
        InterruptContext context;  // the block's fetch and the handler run with interrupts disabled
        if (card_event(now) != Event::interrupt || (interrupts_mask() & IRQ7_MASK)) continue;
        if (trace_on()) {
            TraceEvent e{TraceKind::interrupt};
            e.number = 0x0F;
            trace_record(e);
        }
        if (InterruptHandler handler = interrupts_int0f()) handler();
        delivered = true;
    }
    if (delivered) events_signal(MachineEvent::interrupt);  // what the handler changed, a program may wait for
    return card().due.load();
}

// ====================================================================================================
// machine.h

void machine_card_attach(bool present) {
    std::lock_guard<std::mutex> lock(g_lock);
    card().present = present;
}

uint64_t machine_card_interrupts() {
    std::lock_guard<std::mutex> lock(g_lock);
    return card().irqs;
}
