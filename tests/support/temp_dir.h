// Scratch folders for tests: each test gets a new, empty one of its own (tests run side by side), and
// nothing of it is left afterwards, also not files a test made unreadable or unwritable.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>

namespace test_support {

struct TempDir {
    std::filesystem::path path, old;
    bool entered = false;

    // Under the system's temporary folder, named after `name`. With `enter`, it is the current folder for
    // the object's life (the programs read their files from there).
    explicit TempDir(const std::string& name, bool enter = true) {
        std::string pattern = (std::filesystem::temp_directory_path() / (name + "_XXXXXX")).string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a folder like " + pattern);
        path = pattern;
        if (enter) {
            old = std::filesystem::current_path();
            std::filesystem::current_path(path);
            entered = true;
        }
    }
    ~TempDir() {
        std::error_code ec;
        if (entered) std::filesystem::current_path(old, ec);
        std::filesystem::permissions(path, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
        for (const auto& e : std::filesystem::recursive_directory_iterator(path, ec))
            std::filesystem::permissions(e.path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(path, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    std::string at(const std::string& file) const { return (path / file).string(); }
};

}  // namespace test_support
