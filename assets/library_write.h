// Making a data library.
#pragma once
#include <cstdint>
#include <span>
#include <string_view>

struct LibraryEntry {
    std::string_view name;          // up to 12 bytes; stored in capitals
    std::span<const uint8_t> data;  // stored unchanged
};

enum class LibWriteResult {
    OK,
    CANNOT_CREATE,      // the file could not be created
    WRITE_FAILED,       // writing or closing failed; the file is incomplete
    NAME_TOO_LONG,      // a name above 12 bytes
    BAD_NAME,           // a name holding a zero byte
    PASSWORD_TOO_LONG,  // above 15 bytes
    BAD_PASSWORD,       // a password holding a space: the reader ends the password at the first one
    TOO_LARGE,          // an entry above 4 GiB - 1, or a library above 2 GiB - 1
};

// Writes the entries as a new library at path, replacing any file there. A null or empty password
// makes a library that opens with any password. Nothing is created when a name or the password is
// refused.
[[nodiscard]] LibWriteResult lib_write(const char* path, const char* password, std::span<const LibraryEntry> entries);
