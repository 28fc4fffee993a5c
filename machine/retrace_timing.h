// The retrace bit of a clock that follows displayed frames (the real clock, the browser's): set for the
// blanking time after each frame's start, that time taken from the measured period, and the rule that
// tells a polling loop from a single read. The clocks keep one record each, under their own locks.
#pragma once
#include <algorithm>
#include <chrono>
#include <cstdint>

#include "machine/timing.h"

struct RetraceTiming {
    bool ever = false;
    std::chrono::steady_clock::time_point begin{};
    std::chrono::nanoseconds vblank = timing::VBLANK_MAX;
    std::chrono::nanoseconds period = timing::REFRESH_PERIOD_DEFAULT;  // between the last two starts, when plausible
    uint64_t serial = 0;            // displayed frames begun
    // No front end starts the frames (its window is minimised or hidden): they go on by themselves, one
    // each `period` from `begin`, so a program keeps its beat without anything waking to start them.
    bool free = false;
};

// A free-running beat brought up to `now`: the starts that have passed since `begin` are counted.
inline void retrace_timing_advance(RetraceTiming& r, std::chrono::steady_clock::time_point now) {
    if (!r.free || !r.ever || now < r.begin + r.period) return;
    const auto passed = (now - r.begin) / r.period;
    r.begin += passed * r.period;
    r.serial += static_cast<uint64_t>(passed);
}

// When the next frame is expected to start: a period after the last start (before any: now).
inline std::chrono::steady_clock::time_point retrace_timing_next(const RetraceTiming& r,
                                                                 std::chrono::steady_clock::time_point now) {
    return r.ever ? r.begin + r.period : now;
}

// Whether the bit is set at `now` (a free-running beat is brought up to it first).
inline bool retrace_timing_set(RetraceTiming& r, std::chrono::steady_clock::time_point now) {
    retrace_timing_advance(r, now);
    return r.ever && now < r.begin + r.vblank;
}

// When the present blanking ends.
inline std::chrono::steady_clock::time_point retrace_timing_blank_end(const RetraceTiming& r) {
    return r.begin + r.vblank;
}

// The blanking time of a refresh period.
inline std::chrono::nanoseconds retrace_timing_vblank(std::chrono::nanoseconds period) {
    return std::min<std::chrono::nanoseconds>(period * timing::VBLANK_PERCENT / 100, timing::VBLANK_MAX);
}

// A displayed frame starts at `now`: a plausible period since the last start sets the blanking length.
inline void retrace_timing_begin(RetraceTiming& r, std::chrono::steady_clock::time_point now) {
    if (r.free) {  // back from a beat of its own: the time since its last start is no period
        retrace_timing_advance(r, now);
        r.free = false;
    } else if (r.ever) {
        const auto period = std::chrono::duration_cast<std::chrono::nanoseconds>(now - r.begin);
        if (period > timing::REFRESH_PERIOD_MIN && period < timing::REFRESH_PERIOD_MAX) {
            r.vblank = retrace_timing_vblank(period);
            r.period = period;
        }
    }
    r.ever = true;
    r.begin = now;
    ++r.serial;
}

// The front end starts no frames for a while: from here they go on by themselves, one each `period` (a
// plausible one; else the last measured), from the last start, or from now before any.
inline void retrace_timing_free_run(RetraceTiming& r, std::chrono::steady_clock::time_point now,
                                    std::chrono::nanoseconds period) {
    retrace_timing_advance(r, now);
    if (period >= timing::REFRESH_PERIOD_MIN && period <= timing::REFRESH_PERIOD_MAX) r.period = period;
    if (!r.ever) retrace_timing_begin(r, now);
    r.vblank = retrace_timing_vblank(r.period);
    r.free = true;
}

// A polling loop reads port 0x3DA again and again: a read that finds what the previous read found a
// moment ago waits until the bit changes, so that waiting costs no processor time.
struct RetracePoll {
    bool valid = false;
    bool last = false;
    std::chrono::steady_clock::time_point time{};
};

inline bool retrace_poll_waits(const RetracePoll& p, std::chrono::steady_clock::time_point now, bool state) {
    return p.valid && now - p.time < timing::RETRACE_POLL_WINDOW && state == p.last;
}

inline void retrace_poll_seen(RetracePoll& p, bool state, std::chrono::steady_clock::time_point now) {
    p.valid = true;
    p.last = state;
    p.time = now;
}
