// The record script's one reader: the page's address, and the same words for the same mistake on a
// command line.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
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
        {"record&hold=rigth:1-2", "hold"},   {"record&hold=right", "hold"},    {"record&hold=right:5", "hold"},
        {"record&hold=right:5-5", "hold"},   {"record&hold=right:6-5", "hold"}, {"record&hold=right:0-5", "hold"},
        {"record&hold=:1-2", "hold"},        {"record&hold=right:1-2,", "hold"}, {"record&hold=right:-2", "hold"},
        {"record&frames=5&hold=up:1-7", "hold"}, {"record&press=left", "press"}, {"record&press=f13:1", "press"},
        {"record&press=left:0", "press"},    {"record&frames=5&press=left:6", "press"},
        // What belongs to a recording, without one, as the command line refuses it.
        {"frames=30", "frames needs record"}, {"ticks=3", "ticks needs record"}, {"keys=1", "keys needs record"},
        {"mouse=1,2", "mouse needs record"},  {"lang=en&keys=1&frames=2", "keys needs record"},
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
    } cases[] = {{"frames", "0"},        {"ticks", "9"},        {"keys", "1,,2"}, {"mouse", "320,0"},
                 {"hold", "rigth:1-2"}, {"hold", "right:3-2"}, {"press", "x"}};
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
    late.keys.clear();
    late.holds = {{0x4D, 2, 7}};
    EXPECT_FALSE(record_script_check(late, "--", error));
    EXPECT_EQ(error, "--hold: frame 6 is after the last frame recorded (--frames 5)");
    late.holds = {{0x4D, 2, 6}};  // down for frames 2..5, the last one recorded: fine
    EXPECT_TRUE(record_script_check(late, "--", error)) << error;
}

// --hold and --press name their keys and frames; a hold's frames end at B - 1, a press's at F.
TEST(RecordQuery, HeldKeysAreReadByNameWithTheirFrames) {
    using Hold = std::tuple<uint8_t, int32_t, int32_t>;
    auto holds_of = [](const std::vector<RecordScript::KeyHold>& list) {
        std::vector<Hold> out;
        for (const RecordScript::KeyHold& h : list) out.emplace_back(h.key, h.first, h.last);
        return out;
    };
    struct Case {
        const char* query;
        std::vector<Hold> holds, presses;
    };
    const Case cases[] = {
        {"record&frames=40&hold=right:10-40", {{0xCD, 10, 40}}, {}},
        {"record&frames=40&hold=RIGHT:1-41,a:2-3", {{0xCD, 1, 41}, {0x1E, 2, 3}}, {}},
        {"record&frames=12&press=left:12", {}, {{0xCB, 12, 13}}},
        {"record&frames=9&press=space:1,esc:9,F12:3,shift:2,0:4", {},
         {{0x39, 1, 2}, {0x01, 9, 10}, {0x58, 3, 4}, {0x2A, 2, 3}, {0x0B, 4, 5}}},
        // Given again, a list replaces the earlier one; --hold and --press are lists of their own.
        {"record&frames=9&hold=up:1-2&press=down:3&hold=enter:4-5", {{0x1C, 4, 5}}, {{0xD0, 3, 4}}},
        {"record&frames=9&hold=ctrl:1-9%2Cz:2-3", {{0x1D, 1, 9}, {0x2C, 2, 3}}, {}},
    };
    for (const Case& c : cases) {
        RecordQuery q;
        std::string error;
        ASSERT_TRUE(record_query_parse(c.query, q, error)) << c.query << ": " << error;
        EXPECT_EQ(holds_of(q.script.holds), c.holds) << c.query;
        EXPECT_EQ(holds_of(q.script.presses), c.presses) << c.query;
    }
}

}  // namespace
