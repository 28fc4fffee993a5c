// The guide's code excerpts are cut from the examples: each C++ and CMake block of
// docs/programming.md must stand word for word, as consecutive lines, in one of the example files, so
// that what the guide shows is what the examples compile (and what their tests run).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::filesystem::path SOURCE = STREET_SOURCE_DIR;

std::vector<std::string> lines_of(const std::filesystem::path& p) {
    std::ifstream in(p);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

struct Excerpt {
    int line;  // in the guide, of the opening fence
    std::vector<std::string> lines;
};

// The blocks fenced as ```cpp or ```cmake.
std::vector<Excerpt> excerpts(const std::vector<std::string>& guide) {
    std::vector<Excerpt> out;
    for (size_t i = 0; i < guide.size(); ++i) {
        if (guide[i] != "```cpp" && guide[i] != "```cmake") continue;
        Excerpt e{int(i + 1), {}};
        for (++i; i < guide.size() && guide[i] != "```"; ++i) e.lines.push_back(guide[i]);
        out.push_back(e);
    }
    return out;
}

bool contains_run(const std::vector<std::string>& file, const std::vector<std::string>& run) {
    if (run.empty() || run.size() > file.size()) return false;
    for (size_t start = 0; start + run.size() <= file.size(); ++start) {
        size_t k = 0;
        while (k < run.size() && file[start + k] == run[k]) ++k;
        if (k == run.size()) return true;
    }
    return false;
}

std::vector<std::vector<std::string>> example_files() {
    std::vector<std::vector<std::string>> files;
    for (const char* name : {"examples/first.cpp", "examples/follow.cpp", "examples/fire.cpp", "examples/picture.cpp", "examples/bricks.cpp",
                             "examples/template/main.cpp", "examples/template/myprog.cpp",
                             "examples/template/myprog_test.cpp", "examples/template/CMakeLists.txt"}) {
        files.push_back(lines_of(SOURCE / name));
        EXPECT_FALSE(files.back().empty()) << name << " is missing or empty";
    }
    return files;
}

TEST(Guide, EveryExcerptStandsInAnExample) {
    const auto guide = lines_of(SOURCE / "docs/programming.md");
    const auto blocks = excerpts(guide);
    ASSERT_FALSE(blocks.empty()) << "docs/programming.md has no code";
    const auto files = example_files();
    for (const Excerpt& e : blocks) {
        bool found = false;
        for (const auto& f : files) found = found || contains_run(f, e.lines);
        std::ostringstream text;
        for (const auto& l : e.lines) text << "\n    | " << l;
        EXPECT_TRUE(found) << "docs/programming.md:" << e.line << ": not in any example:" << text.str();
    }
}

// The checker itself: a run matches only whole, consecutive, identical lines.
TEST(Guide, ARunMatchesOnlyConsecutiveIdenticalLines) {
    const std::vector<std::string> file = {"a", "b", "c", "d"};
    struct Case {
        std::vector<std::string> run;
        bool found;
    } cases[] = {
        {{"b", "c"}, true},  {{"a", "b", "c", "d"}, true}, {{"d"}, true},
        {{"b", "d"}, false}, {{"c", "b"}, false},          {{"b "}, false},
        {{"d", "e"}, false}, {{}, false},                  {{"a", "b", "c", "d", "e"}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(contains_run(file, c.run), c.found) << testing::PrintToString(c.run);
}

}  // namespace
