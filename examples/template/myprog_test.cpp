// Runs myprog headless to frame 5 and compares what the display shows with the recorded frame.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "gfx/block.h"
#include "hw/system.h"
#include "machine/headless/headless.h"
#include "myprog.h"

TEST(Myprog, Frame5IsTheRecordedOne) {
    std::ifstream file(EXPECTED_FRAME, std::ios::binary);
    ASSERT_TRUE(file) << "record it first: ./myprog --record myprog-frame5.raw --frames 5";
    const std::vector<uint8_t> expected{std::istreambuf_iterator<char>(file), {}};
    ASSERT_EQ(expected.size(), 64000u + 768u);  // display bytes, then the DAC

    HeadlessScript script;
    script.frames = 5;
    // A pass has shown a frame when the display is the drawing surface at its key-waiting test.
    script.frame_copied = [] { return screen_surface().pixels == screen_display_memory(); };
    hw_reset();  // the hardware layer's state, from program start (the machine resets itself)
    const HeadlessResult run = headless_run(myprog, script);
    screen_set_display();
    hw_reset();
    ASSERT_TRUE(run.captured);
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(std::equal(run.display.begin(), run.display.end(), expected.begin()));
    EXPECT_TRUE(std::equal(run.dac.begin(), run.dac.end(), expected.begin() + 64000));
}
