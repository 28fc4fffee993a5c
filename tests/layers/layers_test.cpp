// Includes point down the layers: every quoted include of the tree against the table of
// docs/architecture.md ("Who may include whom"), which is this check's only input.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A folder ("hw/") and what it may include besides itself: folders ("gfx/") and single headers
// ("machine/pc.h").
using Layers = std::map<std::string, std::vector<std::string>>;

// The `quoted` words of a table cell.
std::vector<std::string> quoted(const std::string& cell) {
    std::vector<std::string> words;
    for (size_t at = cell.find('`'); at != std::string::npos;) {
        const size_t end = cell.find('`', at + 1);
        if (end == std::string::npos) break;
        words.push_back(cell.substr(at + 1, end - at - 1));
        at = cell.find('`', end + 1);
    }
    return words;
}

// The table's rows: | `folder/` | `a/` `b.h` ... |, after the heading that names it.
Layers layers_read(std::istream& doc, std::string& error) {
    Layers layers;
    std::string line;
    bool in_section = false;
    while (std::getline(doc, line)) {
        if (line.rfind("## ", 0) == 0) in_section = line.find("Who may include whom") != std::string::npos;
        if (!in_section || line.rfind("| `", 0) != 0) continue;
        const size_t second = line.find('|', 1);
        if (second == std::string::npos) continue;
        const std::vector<std::string> head = quoted(line.substr(1, second - 1));
        if (head.size() != 1 || head[0].back() != '/') {
            error = "the row '" + line + "' names no one folder";
            return {};
        }
        layers[head[0]] = quoted(line.substr(second + 1));
    }
    if (layers.empty()) error = "no table under a heading \"Who may include whom\"";
    return layers;
}

// The folder of the table that holds `path`: the longest one that begins it ("machine/sdl/" before
// "machine/"); empty when none does.
std::string layer_of(const Layers& layers, const std::string& path) {
    std::string best;
    for (const auto& [folder, allowed] : layers)
        if (path.rfind(folder, 0) == 0 && folder.size() > best.size()) best = folder;
    return best;
}

// What a line includes in quotes ("hw/video.h" of `#  include "hw/video.h"`), or empty.
std::string included(const std::string& line) {
    size_t at = line.find_first_not_of(" \t");
    if (at == std::string::npos || line[at] != '#') return "";
    at = line.find_first_not_of(" \t", at + 1);
    if (at == std::string::npos || line.compare(at, 7, "include") != 0) return "";
    at = line.find_first_not_of(" \t", at + 7);
    if (at == std::string::npos || line[at] != '"') return "";
    const size_t end = line.find('"', at + 1);
    return end == std::string::npos ? "" : line.substr(at + 1, end - at - 1);
}

struct Source {
    std::string path;   // from the tree's root: "hw/video.cpp"
    std::string text;
};

// One line per include that the table does not allow: "file:line: ...". An include whose first part
// is no folder of the table (a file's neighbour, "myprog.h") is the file's own business.
std::vector<std::string> layers_check(const Layers& layers, const std::vector<Source>& sources) {
    std::vector<std::string> faults;
    for (const Source& s : sources) {
        const std::string from = layer_of(layers, s.path);
        if (from.empty()) {
            faults.push_back(s.path + ": in no folder of the table");
            continue;
        }
        const std::vector<std::string>& allowed = layers.at(from);
        std::istringstream lines(s.text);
        std::string line;
        for (int number = 1; std::getline(lines, line); ++number) {
            const std::string target = included(line);
            if (target.empty()) continue;
            const std::string to = layer_of(layers, target);
            if (to.empty() || to == from) continue;
            const bool ok = std::any_of(allowed.begin(), allowed.end(), [&](const std::string& a) {
                return a.back() == '/' ? a == to : a == target;
            });
            if (!ok) {
                std::string may;
                for (const std::string& a : allowed) may += " " + a;
                faults.push_back(s.path + ":" + std::to_string(number) + ": includes \"" + target + "\", but " + from +
                                 " may include only itself" + (may.empty() ? "" : " and" + may));
            }
        }
    }
    return faults;
}

std::string file_text(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

// Every C and C++ source under the table's top folders.
std::vector<Source> tree_sources(const fs::path& root, const Layers& layers) {
    std::vector<Source> sources;
    for (const auto& [folder, allowed] : layers) {
        if (std::count(folder.begin(), folder.end(), '/') != 1) continue;  // subfolders come with their top
        const fs::path top = root / folder;
        if (!fs::is_directory(top)) continue;
        for (auto it = fs::recursive_directory_iterator(top); it != fs::recursive_directory_iterator(); ++it) {
            const std::string name = it->path().filename().string();
            if (it->is_directory() && (name == "node_modules" || name[0] == '.')) {
                it.disable_recursion_pending();
                continue;
            }
            const std::string ext = it->path().extension().string();
            if (!it->is_regular_file() || (ext != ".cpp" && ext != ".h" && ext != ".c" && ext != ".cc")) continue;
            sources.push_back({fs::relative(it->path(), root).generic_string(), file_text(it->path())});
        }
    }
    std::sort(sources.begin(), sources.end(), [](const Source& a, const Source& b) { return a.path < b.path; });
    return sources;
}

const char* const SMALL_TABLE =
    "## Who may include whom\n"
    "| folder | may include |\n"
    "|---|---|\n"
    "| `gfx/` | |\n"
    "| `machine/` | |\n"
    "| `machine/sdl/` | `machine/` |\n"
    "| `hw/` | `gfx/` `machine/pc.h` |\n";

TEST(Layers, TheCheckNamesEachIncludeThatPointsUp) {
    std::istringstream doc(SMALL_TABLE);
    std::string error;
    const Layers layers = layers_read(doc, error);
    ASSERT_EQ(error, "");
    const struct {
        Source source;
        std::vector<std::string> faults;
    } cases[] = {
        {{"hw/video.cpp", "#include \"hw/video.h\"\n#include \"gfx/block.h\"\n#include \"machine/pc.h\"\n"}, {}},
        {{"hw/mouse.cpp", "#include <cstdio>\n\n  #  include \"machine/machine.h\"\n"},
         {"hw/mouse.cpp:3: includes \"machine/machine.h\", but hw/ may include only itself and gfx/ machine/pc.h"}},
        {{"gfx/block.cpp", "#include \"hw/video.h\"\n"},
         {"gfx/block.cpp:1: includes \"hw/video.h\", but gfx/ may include only itself"}},
        // A subfolder is a layer of its own: the machine may not include its front end.
        {{"machine/frames.cpp", "#include \"machine/sdl/window.h\"\n"},
         {"machine/frames.cpp:1: includes \"machine/sdl/window.h\", but machine/ may include only itself"}},
        {{"machine/sdl/window.cpp", "#include \"machine/frames.h\"\n#include \"local.h\"\n"}, {}},
        {{"tools/x.cpp", ""}, {"tools/x.cpp: in no folder of the table"}},
    };
    for (const auto& c : cases) EXPECT_EQ(layers_check(layers, {c.source}), c.faults) << c.source.path;
}

TEST(Layers, EveryIncludeOfTheTreeKeepsToTheDrawing) {
    std::ifstream doc(fs::path(STREET_SOURCE_DIR) / "docs" / "architecture.md");
    ASSERT_TRUE(doc) << "docs/architecture.md";
    std::string error;
    const Layers layers = layers_read(doc, error);
    ASSERT_EQ(error, "");
    const std::vector<Source> sources = tree_sources(STREET_SOURCE_DIR, layers);
    ASSERT_FALSE(sources.empty());
    for (const std::string& fault : layers_check(layers, sources)) ADD_FAILURE() << fault;
}

}  // namespace
