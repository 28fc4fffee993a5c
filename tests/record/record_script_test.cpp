// The record script's one reader: the page's address, and the same words for the same mistake on a
// command line.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "record/record_script.h"

namespace {

std::vector<std::pair<int32_t, uint8_t>> keys_of(const RecordScript& s) {
    std::vector<std::pair<int32_t, uint8_t>> out;
    for (const RecordScript::KeyPress& k : s.keys) out.emplace_back(k.frame, k.character);
    return out;
}

TEST(RecordQuery, TheAddressGivesStreetkitsRecordScript) {
    RecordQuery q;
    std::string error;
    ASSERT_TRUE(record_query_parse("?record&frames=200&keys=60,90,120,90&mouse=250,190&ticks=3", q, error)) << error;
    EXPECT_TRUE(q.record);
    EXPECT_EQ(q.script.frames, 200);
    EXPECT_EQ(q.script.ticks, 3);
    EXPECT_TRUE(q.script.mouse);
    EXPECT_EQ(q.script.mouse_x, 250);
    EXPECT_EQ(q.script.mouse_y, 190);
    EXPECT_EQ(keys_of(q.script), (std::vector<std::pair<int32_t, uint8_t>>{{60, ' '}, {90, ' '}, {120, ' '}, {90, ' '}}));

    // Escaped as a browser may write it; the keys may come before the frame count they are checked by.
    ASSERT_TRUE(record_query_parse("keys=5%2C7&frames=7&record=", q, error)) << error;
    EXPECT_TRUE(q.record);
    EXPECT_EQ(keys_of(q.script), (std::vector<std::pair<int32_t, uint8_t>>{{5, ' '}, {7, ' '}}));

    // Without "record" the page runs in real time; other parameters are the page's own.
    ASSERT_TRUE(record_query_parse("?lang=en", q, error)) << error;
    EXPECT_FALSE(q.record);
    ASSERT_TRUE(record_query_parse("", q, error)) << error;
    EXPECT_FALSE(q.record);
    EXPECT_EQ(q.script.frames, 1);
    EXPECT_FALSE(q.script.mouse);
}

TEST(RecordQuery, ValuesOutOfRangeAreRefusedNamingTheParameter) {
    const struct {
        const char* query;
        const char* names;
    } cases[] = {
        {"record&frames=0", "frames"},       {"record&frames=-3", "frames"},   {"record&frames=12x", "frames"},
        {"record&ticks=9", "ticks"},         {"record&ticks=0", "ticks"},      {"record&mouse=320,10", "mouse"},
        {"record&mouse=10,200", "mouse"},    {"record&mouse=10", "mouse"},     {"record&mouse=1,2,3", "mouse"},
        {"record&frames=5&keys=6", "keys"},  {"record&keys=0", "keys"},        {"record&keys=1,,2", "keys"},
    };
    for (const auto& c : cases) {
        RecordQuery q;
        std::string error;
        EXPECT_FALSE(record_query_parse(c.query, q, error)) << c.query;
        EXPECT_EQ(error.rfind(c.names, 0), 0u) << c.query << ": " << error;
    }
}

// A command line reads the same options through the same table: its message is the address's with
// the option's dashes.
TEST(RecordOptions, ACommandLineGetsTheAddresssWords) {
    const struct {
        const char* name;
        const char* value;
    } cases[] = {{"frames", "0"}, {"ticks", "9"}, {"keys", "1,,2"}, {"mouse", "320,0"}};
    for (const auto& c : cases) {
        const RecordOption* option = record_option_find(c.name);
        ASSERT_NE(option, nullptr) << c.name;
        RecordScript script;
        std::string line_error;
        EXPECT_FALSE(record_option_set(script, *option, c.value, "--", line_error)) << c.name;
        RecordQuery q;
        std::string address_error;
        EXPECT_FALSE(record_query_parse(std::string("record&") + c.name + "=" + c.value, q, address_error));
        EXPECT_EQ(line_error, "--" + address_error);
    }
    RecordScript late;
    late.frames = 5;
    late.keys = {{3, ' '}, {6, ' '}};
    std::string error;
    EXPECT_FALSE(record_script_check(late, "--", error));
    EXPECT_EQ(error, "--keys: frame 6 is after the last frame recorded (--frames 5)");
}

}  // namespace
