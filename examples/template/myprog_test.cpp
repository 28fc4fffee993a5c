// Runs myprog headless to frame 5 and compares what the display shows with the recorded frame.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "myprog.h"
#include "record/record_run.h"

TEST(Myprog, Frame5IsTheRecordedOne) {
    std::ifstream file(EXPECTED_FRAME, std::ios::binary);
    ASSERT_TRUE(file) << "record it first: ./myprog --record myprog-frame5.raw --frames 5";
    const std::vector<uint8_t> expected{std::istreambuf_iterator<char>(file), {}};
    ASSERT_EQ(expected.size(), 64000u + 768u);  // display bytes, then the DAC

    RecordScript script;  // what --record takes: --frames 5
    script.frames = 5;
    const RecordResult run = record_run(myprog, script);
    ASSERT_TRUE(run.captured);
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(std::equal(run.display.begin(), run.display.end(), expected.begin()));
    EXPECT_TRUE(std::equal(run.dac.begin(), run.dac.end(), expected.begin() + 64000));
}
