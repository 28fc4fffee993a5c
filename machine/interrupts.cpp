// The interrupt flag (cli / sti as a lock), IRQ 0 through the INT 8 vector, the BIOS clock handler behind
// it, IRQ 1's and IRQ 7's vectors (the keyboard controller and the sound card deliver them), and the
// interrupt controller's end-of-interrupt and mask.
#include <atomic>
#include <mutex>
#include <thread>

#include "machine/machine_record.h"
#include "machine/units.h"
#include "machine/timing.h"

namespace {

// The flag. Not in the record: a thread may hold it across a reset.
struct InterruptFlag {
    std::mutex lock;
    // Interrupts raised while another thread held the flag, not yet taken. A PC takes a pending interrupt
    // at the instruction after sti; a mutex gives no such promise, so a program that clears and sets the
    // flag in a tight loop could keep the timer out for as long as the scheduler likes.
    std::atomic<int> pending{0};
};
InterruptFlag g_flag;
thread_local int t_depth = 0;
thread_local bool t_in_handler = false;

BiosState& bios() { return g_machine.bios; }

}  // namespace

void bios_clock_handler() {
    bios().bios_ticks.add(1);
    if (trace_on()) trace_record(TraceEvent{TraceKind::bios_tick});
    port_out8(0x20, 0x20);
}

// ====================================================================================================
// pc.h

void interrupts_disable() {
    if (t_depth++ == 0) g_flag.lock.lock();
}

void interrupts_enable() {
    if (t_depth == 0) return;  // sti with interrupts enabled changes nothing
    if (--t_depth == 0) {
        g_flag.lock.unlock();
        pointer_pending_deliver();  // a request that came in meanwhile is taken now
        controller_pending_deliver();
        // Lets a pending interrupt in before this thread can clear the flag again. Bounded: the
        // raising thread may not be scheduled at all for a while.
        if (!t_in_handler) {
            for (int spin = 0; spin < timing::PENDING_INTERRUPT_YIELDS && g_flag.pending.load() != 0; ++spin)
                std::this_thread::yield();
            if (auto call = machine_driver().machine_call) call();
        }
    }
}

// ====================================================================================================
// units.h

InterruptContext::InterruptContext() : saved_(t_in_handler) {
    if (t_depth == 0) {
        g_flag.pending.fetch_add(1);
        interrupts_disable();
        g_flag.pending.fetch_sub(1);
    } else {
        interrupts_disable();
    }
    t_in_handler = true;
}
InterruptContext::~InterruptContext() {
    t_in_handler = saved_;
    interrupts_enable();
}

bool interrupts_in_handler() { return t_in_handler; }

bool interrupts_try_disable() {
    if (t_depth > 0) {
        ++t_depth;
        return true;
    }
    if (!g_flag.lock.try_lock()) return false;
    t_depth = 1;
    return true;
}

void interrupts_program_ended() {
    if (t_depth > 0) {
        t_depth = 0;
        g_flag.lock.unlock();
    }
}

void interrupts_eoi() {
    bios().eoi.add(1);
    if (trace_on()) trace_record(TraceEvent{TraceKind::eoi});
}

void interrupts_int8_set(InterruptHandler handler) { bios().int8.store(handler); }
void interrupts_int9_set(InterruptHandler handler) { bios().int9.store(handler); }
InterruptHandler interrupts_int9() { return bios().int9.load(); }
void interrupts_int0f_set(InterruptHandler handler) { bios().int0f.store(handler); }
InterruptHandler interrupts_int0f() { return bios().int0f.load(); }
void interrupts_mask_set(uint8_t mask) { bios().mask.store(mask); }
uint8_t interrupts_mask() { return bios().mask.load(); }

void interrupts_reset() { bios() = BiosState{}; }

// ====================================================================================================
// clock.h

void machine_irq0_deliver() {
    {
        InterruptContext context;  // also when a handler leaves by an exception (a program's exit)
        bios().irq0_delivered.add(1);
        if (trace_on()) {
            TraceEvent e{TraceKind::interrupt};
            e.number = 8;
            trace_record(e);
        }
        InterruptHandler handler = bios().int8.load();
        if (handler) handler();
    }
    events_signal(MachineEvent::interrupt);  // what the handler changed, the program may be waiting for
}

bool machine_interrupts_held() { return t_depth > 0; }

// ====================================================================================================
// machine.h

uint64_t machine_bios_ticks() { return bios().bios_ticks.load(); }
uint64_t machine_eoi_count() { return bios().eoi.load(); }
uint64_t machine_interrupts_delivered() { return bios().irq0_delivered.load(); }
InterruptHandler machine_int8_vector() { return bios().int8.load(); }
InterruptHandler machine_bios_clock_handler() { return &bios_clock_handler; }
InterruptHandler machine_int9_vector() { return bios().int9.load(); }
InterruptHandler machine_bios_keyboard_handler() { return &bios_keyboard_handler; }
bool machine_timer_hooked() { return bios().int8.load() != &bios_clock_handler; }
void machine_irq0_raise() { machine_irq0_deliver(); }

// pc_exit needs to know whether it runs inside a handler or a cli section on a machine thread.
bool interrupts_exit_in_machine_thread() { return t_depth > 0 || t_in_handler; }
