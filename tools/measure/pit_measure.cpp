// Measures the machine's real-clock PIT by hand: the callback rate and its jitter at a count of 19886,
// and the BIOS clock's rate meanwhile. Usage: pit_measure [seconds] [count]
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "hw/system.h"
#include "hw/timer.h"
#include "machine/machine.h"

namespace {
using Clock = std::chrono::steady_clock;
// At the default count, about 60 callbacks a second, 1048576 stamps last roughly 4.8 hours.
constexpr size_t MAX_STAMPS = 1 << 20;
std::vector<Clock::time_point> g_stamps(MAX_STAMPS);
std::atomic<size_t> g_count{0};

// Runs as the timer callback. The separate load and store suffice only while a single callback at
// a time writes g_count. The release store comes after the stamp is written, so main's acquire
// load sees every stamp below the count it reads.
void stamp() {
    size_t i = g_count.load(std::memory_order_relaxed);
    if (i < MAX_STAMPS) g_stamps[i] = Clock::now();
    g_count.store(i + 1, std::memory_order_release);
}
}  // namespace

int main(int argc, char** argv) {
    double seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
    int count = argc > 2 ? std::atoi(argv[2]) : 19886;
    machine_reset(MachineClock::real);
    hw_reset();
    timer_install();
    timer_start(&stamp, count);
    Clock::time_point start = Clock::now();
    uint64_t bios_start = machine_bios_ticks();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    uint64_t bios_end = machine_bios_ticks();
    Clock::time_point end = Clock::now();
    timer_stop();
    timer_remove();
    machine_reset(MachineClock::virtual_);

    // g_count keeps rising once the buffer is full, so it is clamped to the stamps actually
    // stored.
    size_t n = std::min(g_count.load(std::memory_order_acquire), MAX_STAMPS);
    if (n < 3) {
        std::printf("too few callbacks: %zu\n", n);
        return 1;
    }
    double span = std::chrono::duration<double>(g_stamps[n - 1] - g_stamps[0]).count();
    // n stamps enclose n - 1 intervals: 601 stamps spanning 10 s make 60 Hz.
    double rate = (n - 1) / span;
    // For 19886 this gives 60.0011 Hz, a period of about 16.666 ms.
    double expected = 1193182.0 / count;
    double period = 1.0 / expected, sum = 0, sum2 = 0, lo = 1e9, hi = 0, worst = 0;
    for (size_t i = 1; i < n; ++i) {
        double d = std::chrono::duration<double>(g_stamps[i] - g_stamps[i - 1]).count();
        sum += d, sum2 += d * d, lo = std::min(lo, d), hi = std::max(hi, d);
        // Lateness against the ideal grid that starts at the first callback.
        double ideal = std::chrono::duration<double>(g_stamps[i] - g_stamps[0]).count() - i * period;
        // Offsets accumulate: intervals each 1 us too long look steady, yet stand 600 us off the
        // grid after 600 of them.
        worst = std::max(worst, std::fabs(ideal));
    }
    // Rounding can push the variance of near-equal intervals just below zero, which would make
    // sqrt return NaN.
    double mean = sum / (n - 1), sd = std::sqrt(std::max(0.0, sum2 / (n - 1) - mean * mean));
    double wall = std::chrono::duration<double>(end - start).count();
    std::printf("count %d: %zu callbacks over %.3f s: %.4f Hz (expected %.4f Hz, error %+.4f%%)\n", count, n, span,
                rate, expected, 100.0 * (rate - expected) / expected);
    std::printf("interval: mean %.1f us, sd %.1f us, min %.1f us, max %.1f us; worst offset from the grid %.1f us\n",
                mean * 1e6, sd * 1e6, lo * 1e6, hi * 1e6, worst * 1e6);
    // Whole ticks limit the precision: 10 s holds about 182, so one tick more or less moves the
    // rate by 0.1 Hz.
    std::printf("BIOS clock: %llu ticks in %.3f s: %.4f Hz (expected %.4f Hz)\n",
                static_cast<unsigned long long>(bios_end - bios_start), wall, (bios_end - bios_start) / wall,
                1193182.0 / 65536);
    return 0;
}
