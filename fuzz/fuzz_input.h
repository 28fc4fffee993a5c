// Every reader of the system opens its input by name, so a fuzz input reaches it as a file: one
// directory per process (in /dev/shm when there is one, so nothing touches a disk), one file per name.
#pragma once
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace fuzz {

// Made on first use and removed when the process ends.
struct WorkDir {
    std::string path;
    WorkDir() {
        const char* tmp = std::getenv("TMPDIR");
        const char* base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : (tmp ? tmp : "/tmp");
        path = std::string(base) + "/street_fuzz_XXXXXX";
        if (!mkdtemp(path.data())) std::abort();
    }
    ~WorkDir() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

inline const std::string& work_dir() {
    static const WorkDir dir;
    return dir.path;
}

inline std::string path(const char* name) { return work_dir() + "/" + name; }

// Writes the bytes as the file `name` of the work directory and returns its path.
inline std::string write(const char* name, const uint8_t* data, size_t size) {
    const std::string p = path(name);
    FILE* f = std::fopen(p.c_str(), "wb");
    if (!f) std::abort();
    if (size && std::fwrite(data, 1, size, f) != size) std::abort();
    if (std::fclose(f) != 0) std::abort();
    return p;
}

// A failed expectation is a finding: abort, so libFuzzer keeps the input.
inline void require(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "fuzz check failed: %s\n", what);
        std::abort();
    }
}

}  // namespace fuzz
