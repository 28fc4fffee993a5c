// The programs on the real clock, as in the window: the PIT on a thread of its own, the program on
// another, frames handed over to this thread. Each must show frames whose still band is the street's
// and end on Esc. Built for ThreadSanitizer too: the tick counter is the one field the timer shares.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "demo/scene.h"
#include "hw/system.h"
#include "machine/frontend.h"
#include "tests/demo/demo_fixture.h"

using namespace demo_fixture;

namespace {

// Rows 0..49 from column `left` on: the still band above the runner (whose body starts at row 50)
// and right of the showcase.
bool top_band_is_street(const MachineFrame& f, int left) {
    for (int y = 0; y < 50; ++y)
        for (int x = left; x < 320; ++x)
            if (f.pixels[y * 320 + x] != street_pixel(x, y)) return false;
    return true;
}

TEST(RealClock, ProgramsShowTheStreetAndEndOnEsc) {
    TempDir dir("realclock");
    ASSERT_TRUE(write_all());
    using Clock = std::chrono::steady_clock;
    struct Case { const char* name; void (*entry)(); int left; };
    // Without a mouse the showcase of streetmodes covers columns 0..160.
    for (const Case& c : {Case{"streettimed", streettimed, 0}, Case{"streetsync", streetsync, 0},
                          Case{"streetmodes", streetmodes, 161}}) {
        SCOPED_TRACE(c.name);
        machine_reset(MachineClock::real);
        hw_reset();
        machine_program_start(c.entry);

        auto frame = std::make_unique<MachineFrame>();
        uint64_t serial = 0;
        int street_frames = 0;
        const auto deadline = Clock::now() + std::chrono::seconds(20);
        while (street_frames < 5 && Clock::now() < deadline && !machine_program_finished()) {
            machine_retrace_begin();  // a displayed frame starts: streetsync's wait returns
            if (machine_frame_wait(serial, 16) && machine_frame_take(frame.get(), serial)) {
                serial = frame->serial;
                if (frame->video_mode == 0x13 && top_band_is_street(*frame, c.left)) ++street_frames;
            }
        }
        EXPECT_EQ(street_frames, 5);

        machine_key_push(27);
        while (!machine_program_finished() && Clock::now() < deadline + std::chrono::seconds(10)) {
            machine_retrace_begin();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_TRUE(machine_program_finished());
        machine_program_join();
        EXPECT_EQ(machine_program_status(), 0);
        EXPECT_EQ(machine_video_mode(), 3);
    }
    machine_reset(MachineClock::virtual_);
    hw_reset();
}

}  // namespace
