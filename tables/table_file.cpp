// The translucency cache file.
//
//   offset  size   field
//   0       size   table entries 0..size-1 in index order (65536 for "trans.dat")
//
// No header, no checksum, no trace of the palette. A file of any other length is refused, so a
// truncated or foreign file is rebuilt instead of giving undefined colours.
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include "tables/tables.h"

namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

}  // namespace

int table_file_load(const char* name, uint8_t* table, int32_t size) {
    if (name == nullptr || table == nullptr || size <= 0) return 0;
    File f(std::fopen(name, "rb"));
    if (!f) return 0;
    // One byte more than wanted tells a long file from an exact one; reading a directory fails.
    // The table is only touched when the whole file is good.
    auto buffer = std::make_unique<uint8_t[]>(static_cast<size_t>(size) + 1);
    const size_t got = std::fread(buffer.get(), 1, static_cast<size_t>(size) + 1, f.get());
    if (got != static_cast<size_t>(size) || std::ferror(f.get())) return 0;
    std::memcpy(table, buffer.get(), static_cast<size_t>(size));
    return 1;
}

void table_file_save(const char* name, const uint8_t* table, int32_t size) {
    if (name == nullptr || table == nullptr || size < 0) return;
    // Written beside the target under a fresh name and renamed over it, so a reader never
    // sees a partial file. "x" refuses to reuse a name that already exists.
    std::random_device seed;
    std::mt19937_64 rng((static_cast<uint64_t>(seed()) << 32) ^ seed());
    std::string temp;
    File f;
    for (int attempt = 0; attempt < 16 && !f; ++attempt) {
        char suffix[32];
        std::snprintf(suffix, sizeof suffix, ".%016llx.tmp", static_cast<unsigned long long>(rng()));
        temp = std::string(name) + suffix;
        f.reset(std::fopen(temp.c_str(), "wbx"));
    }
    if (!f) return;
    bool ok = std::fwrite(table, 1, static_cast<size_t>(size), f.get()) == static_cast<size_t>(size);
    ok = std::fflush(f.get()) == 0 && ok;
    ok = std::fclose(f.release()) == 0 && ok;
    if (!ok || std::rename(temp.c_str(), name) != 0) std::remove(temp.c_str());
}
