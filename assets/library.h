// The password-guarded data library and the asset input stream.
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

void lib_set_path(const char* path);
void lib_set_password(const char* password);
void lib_release();
[[nodiscard]] uint8_t* lib2buf(const char* name);   // release with free()
[[nodiscard]] FILE* asset_open(const char* name);   // the caller reads and closes it

void lib_read_header();
void lib_find_entry(const char* name);
int lib_check_password();
int32_t lib_key_next();
