// The translucency cache file.
//
//   offset  size   field
//   0       size   table entries 0..size-1 in index order (65536 for "trans.dat")
//
// No header, no checksum, no trace of the palette. A file of any other length is refused, so a
// truncated or foreign file is rebuilt instead of giving undefined colours.
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <span>
#include <string>

#include "files/input.h"
#include "files/output.h"
#include "tables/tables.h"

namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

}  // namespace

int table_file_load(const char* name, uint8_t* table, int32_t size) {
    if (name == nullptr || table == nullptr || size <= 0) return 0;
    // A FIFO or device is passed over without waiting for it: the table is built instead.
    File f(input_open_regular(name));
    if (!f) return 0;
    // One byte more than wanted tells a long file from an exact one; reading a directory fails.
    // The table is only touched when the whole file is good.
    auto buffer = std::make_unique<uint8_t[]>(static_cast<size_t>(size) + 1);
    const size_t got = std::fread(buffer.get(), 1, static_cast<size_t>(size) + 1, f.get());
    if (got != static_cast<size_t>(size) || std::ferror(f.get())) return 0;
    std::memcpy(table, buffer.get(), static_cast<size_t>(size));
    return 1;
}

std::string table_file_save(const char* name, const uint8_t* table, int32_t size) {
    if (name == nullptr || table == nullptr || size < 0) return "no table to store";
    // The cache is the program's own idea, not the user's: it replaces a plain file of its folder and
    // nothing else, so a link, FIFO or device under its name never carries the table anywhere.
    struct stat st;
    if (lstat(name, &st) == 0) {
        if (S_ISLNK(st.st_mode))
            return "it is a symbolic link, and the table is written only into the data folder itself";
        if (S_ISDIR(st.st_mode)) return "it is a directory";
        if (!S_ISREG(st.st_mode)) return "it is not a regular file";
    }
    // Written beside the target under a fresh name and renamed over it, so a reader never sees a
    // partial file; a signal meanwhile removes the temporary (files/output.h).
    std::string error;
    if (!output_write(name, std::span<const uint8_t>(table, static_cast<size_t>(size)), error)) return error;
    return {};
}
