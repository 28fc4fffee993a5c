// The keyboard buffer and DOS's keyboard requests (INT 21h 0Bh, 08h).
#include <condition_variable>
#include <mutex>

#include "machine/machine_record.h"
#include "machine/units.h"

namespace {

// DOS keeps 15 characters; ours holds more so that a script's keys are never dropped, but it is bounded:
// a key pushed into a full buffer is lost, as on the PC.
constexpr size_t KEY_BUFFER_SIZE = 256;

std::mutex g_lock;
std::condition_variable g_changed;

KeyboardState& keys() { return g_machine.keys; }

}  // namespace

bool keys_test() {
    const ClockDriver& driver = machine_driver();
    if (driver.key_test_begin) driver.key_test_begin();
    frames_handover(false);
    if (driver.key_test_idle) driver.key_test_idle();
    std::lock_guard<std::mutex> lock(g_lock);
    return !keys().buffer.empty();
}

// An empty buffer's read sleeps until a key comes (or a reset): nothing else can end it, as DOS's read
// returns nothing else.
uint8_t keys_read() {
    std::unique_lock<std::mutex> lock(g_lock);
    if (keys().buffer.empty()) {
        const ClockDriver& driver = machine_driver();
        if (!driver.key_read_waits) return 0;
        uint64_t generation = machine_reset_generation();
        if (driver.key_read_idle) {
            while (keys().buffer.empty() && generation == machine_reset_generation()) {
                lock.unlock();
                driver.key_read_idle();
                lock.lock();
            }
        } else {
            g_changed.wait(lock, [&] { return !keys().buffer.empty() || generation != machine_reset_generation(); });
        }
        if (keys().buffer.empty()) return 0;  // the machine was reset under the waiting program
    }
    uint8_t c = keys().buffer.front();
    keys().buffer.pop_front();
    ++keys().taken;
    return c;
}

void keys_wake() {
    std::lock_guard<std::mutex> lock(g_lock);
    ++keys().wake;
    g_changed.notify_all();
}

uint64_t keys_taken() {
    std::lock_guard<std::mutex> lock(g_lock);
    return keys().taken;
}

void keys_reset() {
    std::lock_guard<std::mutex> lock(g_lock);
    uint64_t wake = keys().wake;
    keys() = KeyboardState{};
    keys().wake = wake + 1;
    g_changed.notify_all();
}

void machine_key_push(uint8_t character) {
    {
        std::lock_guard<std::mutex> lock(g_lock);
        if (keys().buffer.size() < KEY_BUFFER_SIZE) keys().buffer.push_back(character);
        ++keys().wake;
        g_changed.notify_all();
    }
    events_signal(MachineEvent::input);
}

size_t machine_keys_waiting() {
    std::lock_guard<std::mutex> lock(g_lock);
    return keys().buffer.size();
}

bool machine_keys_full() {
    std::lock_guard<std::mutex> lock(g_lock);
    return keys().buffer.size() >= KEY_BUFFER_SIZE;
}
