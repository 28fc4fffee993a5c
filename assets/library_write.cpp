// Making a data library (layout and key generator in library_format.h).
#include "assets/library_write.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "assets/library_format.h"

namespace {

uint8_t capital(uint8_t c) { return (c >= 'a' && c <= 'z') ? uint8_t(c - 32) : c; }

void put_u32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// The stored password: in capitals, padded with spaces, scrambled.
void scramble_password(const char* password, size_t length, int32_t seed, uint8_t out[LIB_PASSWORD_MAX]) {
    int32_t state = seed;
    for (size_t j = 0; j < LIB_PASSWORD_MAX; ++j) {
        const uint8_t c = j < length ? capital(static_cast<uint8_t>(password[j])) : uint8_t(' ');
        out[j] = static_cast<uint8_t>(c + lib_key_step(state));
    }
}

// The reader copies the stored password up to its first zero byte, so a seed whose scrambled
// password holds a zero byte would lose the rest of it. Take the first seed from a fixed start
// that gives none; the search is deterministic, so the same input gives the same file.
int32_t choose_seed(const char* password, size_t length) {
    // About 94 in 100 seeds qualify, so the search ends within a few steps.
    for (uint32_t step = 0;; ++step) {
        const int32_t seed = static_cast<int32_t>(0x2C5A7E31u + step);
        uint8_t stored[LIB_PASSWORD_MAX];
        scramble_password(password, length, seed, stored);
        if (!std::memchr(stored, 0, sizeof stored))
            return seed;
    }
}

}  // namespace

LibWriteResult lib_write(const char* path, const char* password, std::span<const LibraryEntry> entries) {
    const size_t password_length = password ? std::strlen(password) : 0;
    if (password_length > LIB_PASSWORD_MAX)
        return LibWriteResult::PASSWORD_TOO_LONG;
    if (password && std::strchr(password, ' '))
        return LibWriteResult::BAD_PASSWORD;
    uint64_t total = LIB_HEADER_SIZE;
    for (const LibraryEntry& e : entries) {
        if (e.name.size() > LIB_NAME_MAX)
            return LibWriteResult::NAME_TOO_LONG;
        if (e.name.find('\0') != std::string_view::npos)
            return LibWriteResult::BAD_NAME;
        if (e.data.size() > UINT32_MAX)
            return LibWriteResult::TOO_LARGE;
        total += LIB_ENTRY_HEAD_SIZE + e.data.size();
    }
    // The reader keeps file positions in signed 32 bits.
    if (total > INT32_MAX)
        return LibWriteResult::TOO_LARGE;

    const int32_t seed = choose_seed(password, password_length);
    std::vector<uint8_t> head;
    head.reserve(LIB_HEADER_SIZE);
    head.push_back(static_cast<uint8_t>(LIB_FORMAT_MARK & 0xFF));
    head.push_back(static_cast<uint8_t>(LIB_FORMAT_MARK >> 8));
    put_u32(head, static_cast<uint32_t>(seed));
    uint8_t stored[LIB_PASSWORD_MAX];
    scramble_password(password, password_length, seed, stored);
    head.insert(head.end(), stored, stored + LIB_PASSWORD_MAX);

    FILE* f = std::fopen(path, "wb");
    if (!f)
        return LibWriteResult::CANNOT_CREATE;
    bool ok = std::fwrite(head.data(), 1, head.size(), f) == head.size();
    for (const LibraryEntry& e : entries) {
        if (!ok)
            break;
        std::vector<uint8_t> entry(LIB_ENTRY_HEAD_SIZE - 4, 0);
        entry[0] = static_cast<uint8_t>(e.name.size());
        int32_t state = seed;  // every name is scrambled from the seed afresh
        for (size_t i = 0; i < e.name.size(); ++i) {
            const int key = static_cast<int16_t>(lib_key_step(state) & 0xFFFF);
            entry[1 + i] = static_cast<uint8_t>(capital(static_cast<uint8_t>(e.name[i])) + key);
        }
        put_u32(entry, static_cast<uint32_t>(e.data.size()));
        ok = std::fwrite(entry.data(), 1, entry.size(), f) == entry.size() &&
             (e.data.empty() || std::fwrite(e.data.data(), 1, e.data.size(), f) == e.data.size());
    }
    ok = (std::fclose(f) == 0) && ok;
    return ok ? LibWriteResult::OK : LibWriteResult::WRITE_FAILED;
}
