// The data library: reading entries through the one shared asset stream.
//
// Layout (little-endian; constants and the key generator in library_format.h):
//   header  0   2   not interpreted
//           2   4   key seed, signed 32-bit
//           6   15  scrambled password (capitals, padded with spaces)
//   entry   0   1   name length L, 0..12 (a larger one matches nothing)
//           1   12  scrambled name in the first L bytes
//           13  2   not interpreted
//           15  4   D, size of the data, unsigned 32-bit
//           19  D   the data
// Entries follow one another from offset 21 until a whole 19-byte head can no longer be read.
#include "assets/library.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "assets/library_format.h"
#include "files/input.h"
#include "hw/system.h"
#include "hw/video.h"

namespace {

LibraryState g_lib;  // all zero at start: no library, empty password

uint32_t read_u32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

char to_capital(char c) { return (c >= 'a' && c <= 'z') ? char(c - 32) : c; }

void close_stream() {
    if (g_lib.stream) {
        std::fclose(g_lib.stream);
        g_lib.stream = nullptr;
    }
}

// The one way the library ends the program. The message must reach standard output before the
// host shuts down, so flush first.
[[noreturn]] void lib_fail(bool text_mode, const char* format, const char* argument) {
    close_stream();
    if (text_mode)
        video_set_mode(3);
    std::printf(format, argument);
    std::fflush(stdout);
    system_exit(1);
}

// Opens the library and reads its header; null when there is no readable library. Only a regular file
// can be one: the scan of its entries seeks, and a FIFO or device is refused without waiting for it.
FILE* open_library() {
    g_lib.stream = input_open_regular(g_lib.library_path);
    if (!g_lib.stream)
        return nullptr;
    if (!lib_read_header()) {
        // Shorter than its header: not a library at all.
        close_stream();
        return nullptr;
    }
    return g_lib.stream;
}

}  // namespace

const LibraryState& lib_state() { return g_lib; }

void lib_set_path(const char* path) {
    // Copy before releasing: the path given may be the stored one.
    char* copy = nullptr;
    if (path) {
        const size_t n = std::strlen(path) + 1;
        copy = static_cast<char*>(std::malloc(n));
        if (copy)  // without the copy no library is set: the loaders read plain files
            std::memcpy(copy, path, n);
    }
    std::free(g_lib.library_path);
    g_lib.library_path = copy;
}

void lib_set_password(const char* password) {
    // A longer password keeps its first 15 bytes: that is all a library can store, and the
    // buffer holds no more.
    size_t n = password ? std::strlen(password) : 0;
    if (n > LIB_PASSWORD_MAX)
        n = LIB_PASSWORD_MAX;
    if (n)
        std::memcpy(g_lib.password, password, n);
    g_lib.password[n] = '\0';
}

void lib_release() {
    std::free(g_lib.library_path);
    g_lib.library_path = nullptr;
}

int32_t lib_key_next() { return lib_key_step(g_lib.key_state); }

int lib_read_header() {
    uint8_t head[LIB_HEADER_SIZE];
    if (std::fseek(g_lib.stream, 0, SEEK_SET) != 0 ||
        std::fread(head, 1, sizeof head, g_lib.stream) != sizeof head)
        return 0;
    g_lib.key_seed = static_cast<int32_t>(read_u32(head + 2));
    g_lib.key_state = g_lib.key_seed;
    // Copied as a zero-terminated text: copying ends at the first zero byte.
    for (int i = 0; i < LIB_PASSWORD_MAX; ++i) {
        g_lib.stored_password[i] = static_cast<char>(head[6 + i]);
        if (!head[6 + i])
            return 1;
    }
    g_lib.stored_password[LIB_PASSWORD_MAX] = '\0';
    return 1;
}

void lib_find_entry(const char* name) {
    std::string wanted(name ? name : "");
    for (char& c : wanted)
        c = to_capital(c);

    long position = LIB_HEADER_SIZE;
    for (;;) {
        g_lib.key_state = g_lib.key_seed;
        uint8_t head[LIB_ENTRY_HEAD_SIZE];
        if (std::fseek(g_lib.stream, position, SEEK_SET) != 0 ||
            std::fread(head, 1, sizeof head, g_lib.stream) != sizeof head)
            break;
        const uint32_t size = read_u32(head + 15);
        const long data_start = position + LIB_ENTRY_HEAD_SIZE;
        // Every entry moves the position forward by at least its head, so the scan ends.
        position = data_start + static_cast<long>(size);

        const int length = head[0];
        if (length > LIB_NAME_MAX)
            continue;  // a damaged head: its name field holds only 12 bytes, so it matches nothing
        if (static_cast<size_t>(length) != wanted.size())
            continue;
        bool same = true;
        for (int i = 0; i < length; ++i) {
            const int key = static_cast<int16_t>(lib_key_next() & 0xFFFF);
            int c = int(head[1 + i]) - key;
            if (c >= 97 && c <= 122)
                c -= 32;
            if (static_cast<char>(c & 0xFF) != wanted[static_cast<size_t>(i)]) {
                same = false;
                break;
            }
        }
        if (same) {
            g_lib.entry_offset = static_cast<int32_t>(data_start);
            g_lib.entry_size = size;
            return;
        }
    }
    lib_fail(true, "File not found in library: %s", wanted.c_str());
}

int lib_check_password() {
    g_lib.key_state = g_lib.key_seed;
    uint8_t d[16];
    bool all_spaces = true;
    for (int j = 0; j < 16; ++j) {
        const int key = lib_key_next();
        d[j] = static_cast<uint8_t>(static_cast<uint8_t>(g_lib.stored_password[j]) - (key & 0xFF));
        if (d[j] != ' ')
            all_spaces = false;
    }
    if (all_spaces)
        return 1;
    for (int j = 0; j < LIB_PASSWORD_MAX && d[j] != ' '; ++j)
        if (d[j] != static_cast<uint8_t>(to_capital(g_lib.password[j])))
            return 0;
    return 1;
}

FILE* asset_open(const char* name) {
    if (!name)
        return nullptr;
    if (!g_lib.library_path) {
        // A FIFO with no writer would hold open() for ever, and a device never ends: the programs read
        // regular files only.
        g_lib.stream = input_open_regular(name);
        return g_lib.stream;
    }
    if (!open_library())
        return nullptr;
    lib_find_entry(name);
    std::fseek(g_lib.stream, g_lib.entry_offset, SEEK_SET);
    if (!lib_check_password())
        lib_fail(true, "%sIncorrect password", "");
    return g_lib.stream;
}

void asset_close(FILE* stream) {
    if (!stream)
        return;
    if (stream == g_lib.stream)
        g_lib.stream = nullptr;
    std::fclose(stream);
}

long asset_remaining(FILE* stream) {
    const long here = std::ftell(stream);
    if (here < 0 || std::fseek(stream, 0, SEEK_END) != 0)
        return -1;
    const long end = std::ftell(stream);
    if (std::fseek(stream, here, SEEK_SET) != 0 || end < here)
        return -1;
    return end - here;
}

uint8_t* lib2buf(const char* name) {
    if (!g_lib.library_path)
        return nullptr;
    if (!open_library())
        lib_fail(true, "\nCannot find library file: %s\n", g_lib.library_path);
    lib_find_entry(name);
    std::fseek(g_lib.stream, g_lib.entry_offset, SEEK_SET);
    if (!lib_check_password())
        lib_fail(true, "%sIncorrect password", "");

    const uint32_t size = g_lib.entry_size;
    if (system_largest_free_block() < size) {
        close_stream();
        return nullptr;
    }
    // A size that runs past the end of the file can never be read whole: refuse it before
    // allocating what the file cannot fill.
    const long remaining = asset_remaining(g_lib.stream);
    if (remaining < 0 || static_cast<uint64_t>(remaining) < size)
        lib_fail(false, "%sRead Failed (lib2buf).\n", "");
    // One byte at least, so that an empty entry still gives a buffer rather than "none".
    auto* buffer = static_cast<uint8_t*>(std::malloc(size ? size : 1));
    if (!buffer) {
        close_stream();
        return nullptr;
    }
    if (std::fread(buffer, 1, size, g_lib.stream) != size) {
        std::free(buffer);
        lib_fail(false, "%sRead Failed (lib2buf).\n", "");
    }
    close_stream();
    return buffer;
}
