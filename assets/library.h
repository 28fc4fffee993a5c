// The password-guarded data library and the asset input stream.
//
// While a library is set (lib_set_path), asset_open reads assets as entries of that library instead
// of plain files. The fatal messages of the library print on standard output, return the display
// to text mode 3 (all but "Read Failed (lib2buf).\n") and end the program with status 1.
#pragma once
#include <cstdint>
#include <cstdio>

struct LibraryState {
    char* library_path;          // owned; null: no library set
    char password[16];
    char stored_password[16];
    int32_t key_seed;
    int32_t key_state;
    int32_t entry_offset;
    uint32_t entry_size;
    FILE* stream;                // the one stream that the asset-file operations share
};
const LibraryState& lib_state();

// Stores a copy of the path (null: plain files again). When the copy cannot be allocated no
// library is set.
void lib_set_path(const char* path);
// Keeps at most the first 15 bytes (null counts as empty); the bytes after the terminator
// keep what they held.
void lib_set_password(const char* password);
void lib_release();
// The entry's data in a new buffer (release with free()), or null when no library is set or memory
// is short. Ends the program when the library cannot be read, the entry is missing, the password is
// wrong or the data cannot be read whole.
[[nodiscard]] uint8_t* lib2buf(const char* name);
// The asset's stream, positioned at its first byte, or null when it cannot be opened (with a library
// set: no library file, or one shorter than its header). Close it with asset_close.
[[nodiscard]] FILE* asset_open(const char* name);
// Closes a stream from asset_open and clears LibraryState.stream when it is that stream.
void asset_close(FILE* stream);
// Bytes from the stream's position to the end of its file, or -1 when the stream cannot tell.
// The loaders use it to refuse sizes that the file cannot hold before they allocate.
[[nodiscard]] long asset_remaining(FILE* stream);

// The library steps, on the open LibraryState.stream.
// Reads the header; 1 when all 21 bytes were read, else 0 (and the state is left as it was).
int lib_read_header();
// Sets entry_offset and entry_size, or ends the program with "File not found in library: %s".
void lib_find_entry(const char* name);
int lib_check_password();
int32_t lib_key_next();
