// Helpers of the asset tests: a fresh temporary folder per test and whole-file input and output.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "assets/library.h"
#include "fixtures/temp_dir.h"

using Bytes = std::vector<uint8_t>;

class TempDirTest : public testing::Test {
protected:
    void TearDown() override {
        // Leave no library behind for the next test: it would redirect every load.
        lib_release();
        lib_set_password("");
    }
    std::string path(const std::string& name) const { return tmp_.at(name); }

    test_support::TempDir tmp_{"assets_test", false};
    const std::filesystem::path& dir_ = tmp_.path;
};

inline Bytes read_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void write_bytes(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline void put16(Bytes& b, unsigned v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}

inline void append(Bytes& b, const Bytes& more) { b.insert(b.end(), more.begin(), more.end()); }

// Limits the address space of this process to what it uses now plus `extra` bytes, so that larger
// allocations fail. Only for a child process (a death test): the limit cannot be raised again.
// False under AddressSanitizer, whose shadow memory needs far more address space than that.
#if defined(__SANITIZE_ADDRESS__)
#define ASSET_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ASSET_TEST_ASAN 1
#endif
#endif
#include <sys/resource.h>
inline bool limit_address_space(size_t extra) {
#ifdef ASSET_TEST_ASAN
    (void)extra;
    return false;
#else
    FILE* f = std::fopen("/proc/self/status", "r");
    if (!f)
        return false;
    unsigned long long kb = 0;
    char line[256];
    while (std::fgets(line, sizeof line, f))
        if (std::sscanf(line, "VmSize: %llu kB", &kb) == 1)
            break;
    std::fclose(f);
    if (!kb)
        return false;
    const rlimit lim{kb * 1024 + extra, kb * 1024 + extra};
    return setrlimit(RLIMIT_AS, &lim) == 0;
#endif
}

inline bool address_space_limits_work() {
#ifdef ASSET_TEST_ASAN
    return false;
#else
    return std::filesystem::exists("/proc/self/status");
#endif
}
