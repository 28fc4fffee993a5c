// The data library: the writer and the reader together, the loaders through a library, the four
// fatal messages and damaged libraries.
#include <gmock/gmock.h>

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <memory>

#include "asset_test_util.h"
#include "assets/library_format.h"
#include "assets/library_write.h"
#include "assets/pak_file.h"
#include "assets/sprite_file.h"
#include "hw/video.h"
#include "machine/frontend.h"

namespace {

struct FreeDeleter {
    void operator()(uint8_t* p) const { std::free(p); }
};
using Buffer = std::unique_ptr<uint8_t, FreeDeleter>;

const Bytes kAlpha = {1, 2, 3, 4, 5};
const Bytes kBeta = {9, 8, 7};
const Bytes kEmpty = {};

LibraryEntry entry(std::string_view name, const Bytes& data) { return {name, data}; }

class LibraryTest : public TempDirTest {
protected:
    // Writes a library and sets it as the asset source.
    void make_library(const char* password, std::initializer_list<LibraryEntry> entries,
                      const std::string& name = "lib.dat") {
        ASSERT_EQ(lib_write(path(name).c_str(), password, std::span(entries.begin(), entries.size())),
                  LibWriteResult::OK);
        lib_set_path(path(name).c_str());
    }
    // The entry's bytes through lib2buf, given its known size.
    Bytes load(const char* name, size_t size) {
        Buffer b(lib2buf(name));
        EXPECT_NE(b, nullptr);
        return b ? Bytes(b.get(), b.get() + size) : Bytes{};
    }
    // Runs `body` in a forked child process (the default death-test style: the child shares this
    // test's temporary folder) with standard output going to a file; expects exit status 1
    // and returns what the child printed.
    template <class Body>
    std::string output_of_failing(Body body) {
        const std::string out = path("stdout.txt");
        EXPECT_EXIT(
            {
                if (!std::freopen(out.c_str(), "w", stdout))
                    std::abort();
                body();
                std::exit(0);  // not reached when the library ends the program
            },
            testing::ExitedWithCode(1), "");
        const Bytes text = read_bytes(out);
        return std::string(text.begin(), text.end());
    }
};

// --- names, passwords, entries --------------------------------------------------------------------

TEST_F(LibraryTest, EntriesAreFoundByNameInAnyLetterCase) {
    make_library("", {entry("street.pak", kAlpha), entry("Run.Spr", kBeta)});
    EXPECT_EQ(load("STREET.PAK", kAlpha.size()), kAlpha);
    EXPECT_EQ(load("street.pak", kAlpha.size()), kAlpha);
    EXPECT_EQ(load("rUN.sPR", kBeta.size()), kBeta);
    EXPECT_EQ(lib_state().entry_size, kBeta.size());
    EXPECT_EQ(lib_state().stream, nullptr);  // closed after each read
}

TEST_F(LibraryTest, NamesAndPasswordAreStoredInCapitalsAndScrambled) {
    make_library("sesame", {entry("ab.c", kAlpha)});
    const Bytes file = read_bytes(path("lib.dat"));
    ASSERT_EQ(file.size(), 21u + 19u + kAlpha.size());
    int32_t seed;
    std::memcpy(&seed, &file[2], 4);

    // Undo the scrambling with the generator itself: capitals, padded with spaces.
    std::string password, name;
    int32_t state = seed;
    for (int j = 0; j < 15; ++j)
        password += static_cast<char>(file[6 + size_t(j)] - lib_key_step(state));
    state = seed;
    for (int i = 0; i < file[21]; ++i)
        name += static_cast<char>(file[22 + size_t(i)] - lib_key_step(state));
    EXPECT_EQ(password, "SESAME         ");
    EXPECT_EQ(name, "AB.C");
    EXPECT_NE(std::string(reinterpret_cast<const char*>(&file[22]), 4), "AB.C");  // not stored in the clear
    EXPECT_EQ(file[21 + 15], kAlpha.size());
    EXPECT_EQ(Bytes(file.begin() + 40, file.end()), kAlpha);
}

TEST_F(LibraryTest, TheStoredPasswordNeverHoldsAZeroByte) {
    // The reader copies the stored password up to its first zero byte; the writer must avoid one.
    // Fifteen copies of each character: at any seed some of these meet a key that would give 0.
    std::vector<std::string> passwords = {"", "A", "PASSWORD", "0123456789"};
    for (int c = 1; c < 256; ++c)
        if (c != ' ')
            passwords.push_back(std::string(15, static_cast<char>(c)));
    for (const std::string& text : passwords) {
        const char* pw = text.c_str();
        SCOPED_TRACE(testing::Message() << "password of " << int(uint8_t(pw[0])));
        make_library(pw, {entry("x", kAlpha)});
        const Bytes file = read_bytes(path("lib.dat"));
        for (size_t j = 6; j < 21; ++j)
            EXPECT_NE(file[j], 0) << "byte " << j;
        lib_set_password(pw);
        FILE* f = asset_open("x");
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(lib_check_password(), 1);
        asset_close(f);
    }
}

TEST_F(LibraryTest, TheFirstOfTwoEntriesOfOneNameWins) {
    make_library("", {entry("twin", kAlpha), entry("TWIN", kBeta)});
    EXPECT_EQ(load("twin", kAlpha.size()), kAlpha);
    EXPECT_EQ(lib_state().entry_size, kAlpha.size());
}

TEST_F(LibraryTest, EmptyEntriesAreFollowedRightAwayByTheNext) {
    make_library("", {entry("void", kEmpty), entry("after", kBeta), entry("", kAlpha)});
    Buffer empty(lib2buf("void"));
    EXPECT_NE(empty, nullptr);  // an empty entry is still a buffer
    EXPECT_EQ(lib_state().entry_size, 0u);
    EXPECT_EQ(lib_state().entry_offset, 21 + 19);
    EXPECT_EQ(load("after", kBeta.size()), kBeta);
    EXPECT_EQ(lib_state().entry_offset, 21 + 19 + 19);
    EXPECT_EQ(load("", kAlpha.size()), kAlpha);  // a name of no characters is a name too
}

TEST_F(LibraryTest, PasswordRules) {
    struct Case {
        const char* library;
        const char* given;
        int accepted;
    } cases[] = {
        {"", "", 1},
        {"", "anything", 1},
        {"ABC", "ABC", 1},
        {"abc", "abc", 1},        // stored in capitals, compared in capitals
        {"ABC", "abcdef", 1},     // characters beyond the library's password are not compared
        {"ABC", "AB", 0},
        {"ABC", "", 0},
        {"ABC", "ABD", 0},
        {"ABC", "XABC", 0},
        {"FIFTEEN_LETTERS", "FIFTEEN_LETTERS", 1},
        {"FIFTEEN_LETTERS", "FIFTEEN_LETTERSANDMORE", 1},  // the given one keeps its first 15
        {"FIFTEEN_LETTERS", "FIFTEEN_LETTER", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.library << " / " << c.given);
        make_library(c.library, {entry("x", kAlpha)});
        lib_set_password(c.given);
        if (c.accepted) {
            FILE* f = asset_open("x");
            ASSERT_NE(f, nullptr);
            EXPECT_EQ(lib_check_password(), 1);
            EXPECT_EQ(std::fgetc(f), kAlpha[0]);  // positioned at the entry's first byte
            asset_close(f);
            EXPECT_EQ(lib_state().stream, nullptr);
        } else {
            EXPECT_EQ(output_of_failing([] { (void)asset_open("x"); }), "Incorrect password");
        }
    }
}

TEST_F(LibraryTest, SetPasswordKeepsAtMost15Characters) {
    lib_set_password("0123456789abcdefghij");
    EXPECT_STREQ(lib_state().password, "0123456789abcde");
    lib_set_password("xy");
    EXPECT_STREQ(lib_state().password, "xy");
    EXPECT_EQ(lib_state().password[3], '3');  // bytes after the terminator keep what they held
    lib_set_password(nullptr);
    EXPECT_STREQ(lib_state().password, "");
}

TEST_F(LibraryTest, SettingAPathReplacesTheOldCopyAndNoneMeansPlainFiles) {
    char given[64];
    std::snprintf(given, sizeof given, "%s", "first.dat");
    lib_set_path(given);
    std::strcpy(given, "XXXXX");
    EXPECT_STREQ(lib_state().library_path, "first.dat");  // a copy, not the caller's text
    lib_set_path("second.dat");
    EXPECT_STREQ(lib_state().library_path, "second.dat");
    lib_set_path(lib_state().library_path);  // its own copy: taken before the old one goes
    EXPECT_STREQ(lib_state().library_path, "second.dat");

    write_bytes(path("plain.bin"), kBeta);
    lib_set_path(nullptr);
    EXPECT_EQ(lib_state().library_path, nullptr);
    EXPECT_EQ(lib2buf("plain.bin"), nullptr);  // no library: lib2buf opens nothing
    FILE* f = asset_open(path("plain.bin").c_str());
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(std::fgetc(f), 9);
    asset_close(f);
    lib_set_path("third.dat");
    lib_release();
    EXPECT_EQ(lib_state().library_path, nullptr);
}

TEST_F(LibraryTest, TheLoadersReadTheirFilesFromTheLibrary) {
    Block* slots[4] = {block_new(2, 3), nullptr, block_new(1, 1), nullptr};
    block_pixels(slots[0])[5] = 77;
    Palette pal{};
    pal.bytes[767] = 63;
    ASSERT_EQ(sprites_save(pal, path("run.spr").c_str(), slots, 0, 3), 0);
    ASSERT_EQ(pak_save(path("street.pak").c_str(), slots[0]), 0);
    const Bytes spr = read_bytes(path("run.spr"));
    const Bytes pak = read_bytes(path("street.pak"));
    // Trailing bytes of an entry are never read, so each asset sits before another one.
    make_library("key", {entry("run.spr", spr), entry("street.pak", pak), entry("other", kAlpha)});
    lib_set_password("KEY");

    Block* loaded[4] = {};
    Palette lpal{};
    ASSERT_EQ(sprites_load(lpal, "RUN.SPR", loaded, 0, 3), 0);
    EXPECT_EQ(sprites_load_status(), SpriteLoadStatus::OK);
    EXPECT_EQ(lpal.bytes[767], 63);
    ASSERT_NE(loaded[0], nullptr);
    EXPECT_EQ(block_pixels(loaded[0])[5], 77);
    ASSERT_NE(loaded[2], nullptr);
    EXPECT_EQ(loaded[1], nullptr);
    EXPECT_EQ(lib_state().stream, nullptr);

    Block* picture = pak_load("street.pak");
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->width, 2);
    EXPECT_EQ(block_pixels(picture)[5], 77);
    EXPECT_EQ(lib_state().stream, nullptr);
    block_free(picture);
    sprites_free(loaded, 0, 3);
    sprites_free(slots, 0, 3);
}

TEST_F(LibraryTest, NoLibraryFileMeansTheLoadersCannotOpen) {
    lib_set_path(path("absent.dat").c_str());
    Block* slots[1] = {};
    Palette pal{};
    EXPECT_EQ(sprites_load(pal, "run.spr", slots, 0, 0), -1);
    EXPECT_EQ(pak_load("street.pak"), nullptr);
    EXPECT_EQ(pak_load_status(), PakLoadStatus::CANNOT_OPEN);
    // A file shorter than the 21-byte header is no library either.
    write_bytes(path("short.dat"), Bytes(20, 0x41));
    lib_set_path(path("short.dat").c_str());
    EXPECT_EQ(asset_open("run.spr"), nullptr);
    EXPECT_EQ(lib_state().stream, nullptr);
}

TEST_F(LibraryTest, ANameLengthAbove12MatchesNothingAndTheScanGoesOn) {
    make_library("", {entry("good", kBeta)});
    Bytes file = read_bytes(path("lib.dat"));
    // A damaged entry in front: name length 200, 4 data bytes.
    Bytes damaged(19 + 4, 'G');
    damaged[0] = 200;
    damaged[15] = 4;
    damaged[16] = damaged[17] = damaged[18] = 0;
    file.insert(file.begin() + 21, damaged.begin(), damaged.end());
    write_bytes(path("lib.dat"), file);
    EXPECT_EQ(load("good", kBeta.size()), kBeta);

    // A search for a name as long as a damaged length never reads past the name field, even when
    // every byte of the head after the length would match: a last head of length 30 whose 18 bytes
    // are the scrambled name's first 18 characters.
    const std::string long_name(30, 'G');
    int32_t state;
    std::memcpy(&state, &file[2], 4);
    file.push_back(30);
    for (int i = 0; i < 18; ++i)
        file.push_back(static_cast<uint8_t>('G' + lib_key_step(state)));
    write_bytes(path("lib.dat"), file);
    EXPECT_EQ(output_of_failing([&long_name] { (void)lib2buf(long_name.c_str()); }),
              "File not found in library: " + long_name);
}

TEST_F(LibraryTest, ALowerCaseStoredLetterIsACapitalOnlyWhereItsDifferenceIsOne) {
    // Store the name "q" in lower case under seeds whose first key does and does not wrap the
    // scrambled byte: only an unwrapped one gives back 'q', which the search takes as 'Q'.
    make_library("", {entry("q", kAlpha)});
    Bytes file = read_bytes(path("lib.dat"));
    int32_t plain_seed = -1, wrapping_seed = -1;
    for (int32_t seed = 1; seed < 100000 && (plain_seed < 0 || wrapping_seed < 0); ++seed) {
        int32_t state = seed;
        const int key = static_cast<int16_t>(lib_key_step(state) & 0xFFFF);
        const int sum = 'q' + key;
        (sum >= 0 && sum <= 255 ? plain_seed : wrapping_seed) = seed;
    }
    ASSERT_GE(plain_seed, 0);
    ASSERT_GE(wrapping_seed, 0);
    for (int32_t seed : {plain_seed, wrapping_seed}) {
        SCOPED_TRACE(seed);
        int32_t state = seed;
        std::memcpy(&file[2], &seed, 4);
        file[22] = static_cast<uint8_t>('q' + lib_key_step(state));
        // The password field must descramble to spaces under the new seed.
        state = seed;
        for (size_t j = 0; j < 15; ++j)
            file[6 + j] = static_cast<uint8_t>(' ' + lib_key_step(state));
        write_bytes(path("lib.dat"), file);
        if (seed == plain_seed)
            EXPECT_EQ(load("Q", kAlpha.size()), kAlpha);
        else
            EXPECT_EQ(output_of_failing([] { (void)lib2buf("q"); }), "File not found in library: Q");
    }
}

TEST_F(LibraryTest, WriterRefusesWhatTheReaderCannotHold) {
    struct Case {
        const char* what;
        std::string name;
        const char* password;
        LibWriteResult result;
    } cases[] = {
        {"name of 12", "ABCDEFGH.IJK", "", LibWriteResult::OK},
        {"name of 13", "ABCDEFGHI.JKL", "", LibWriteResult::NAME_TOO_LONG},
        {"name with a zero byte", std::string("A\0B", 3), "", LibWriteResult::BAD_NAME},
        {"password of 15", "A", "123456789012345", LibWriteResult::OK},
        {"password of 16", "A", "1234567890123456", LibWriteResult::PASSWORD_TOO_LONG},
        {"password with a space", "A", "OPEN SESAME", LibWriteResult::BAD_PASSWORD},
        {"no password", "A", nullptr, LibWriteResult::OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(path("w.dat"));
        const LibraryEntry e{c.name, kAlpha};
        EXPECT_EQ(lib_write(path("w.dat").c_str(), c.password, std::span(&e, 1)), c.result);
        EXPECT_EQ(std::filesystem::exists(path("w.dat")), c.result == LibWriteResult::OK);
    }
    EXPECT_EQ(lib_write(path("no/dir/w.dat").c_str(), "", {}), LibWriteResult::CANNOT_CREATE);
    if (std::filesystem::exists("/dev/full")) {
        const LibraryEntry e{"A", kAlpha};
        EXPECT_EQ(lib_write("/dev/full", "", std::span(&e, 1)), LibWriteResult::WRITE_FAILED);
    }

    // Sizes the format cannot hold are refused before any byte is read or written. The spans claim
    // more than they hold; the writer must not touch them.
    std::filesystem::remove(path("w.dat"));
    static const uint8_t one = 0;
    const LibraryEntry huge[] = {{"A", std::span(&one, size_t(1) << 32)}};
    EXPECT_EQ(lib_write(path("w.dat").c_str(), "", huge), LibWriteResult::TOO_LARGE);
    const LibraryEntry big[] = {{"A", std::span(&one, size_t(1) << 30)}, {"B", std::span(&one, size_t(1) << 30)}};
    EXPECT_EQ(lib_write(path("w.dat").c_str(), "", big), LibWriteResult::TOO_LARGE);
    EXPECT_FALSE(std::filesystem::exists(path("w.dat")));
}

TEST_F(LibraryTest, TheKeyGeneratorKeepsTheRemainderOfANegativeState) {
    // Remainders truncate toward zero: a state that wraps negative stays negative, and so does its key.
    int negative_states = 0;
    int32_t state = 1;
    for (int i = 0; i < 1000; ++i) {
        const int32_t key = lib_key_step(state);
        EXPECT_GT(state, -LIB_KEY_MODULUS);
        EXPECT_LT(state, LIB_KEY_MODULUS);
        EXPECT_GE(key, -256);
        EXPECT_LE(key, 256);
        if (state < 0) {
            ++negative_states;
            EXPECT_LE(key, 0);
        }
    }
    EXPECT_GT(negative_states, 0);
}

// A library made when the format was settled. The key generator's constants are part of the format:
// if they change, this file no longer opens, and neither would any library made before.
const Bytes kSettledLibrary = {
    0x01, 0x4C, 0x31, 0x7E, 0x5A, 0x2C, 0x08, 0x71, 0xA6, 0xD8, 0x21, 0xD9,
    0x90, 0x7C, 0x97, 0x22, 0xB0, 0x39, 0x62, 0xF9, 0x27, 0x0A, 0x10, 0x80,
    0x9F, 0xE6, 0x46, 0x0D, 0x9E, 0xAC, 0xB8, 0x4D, 0x00, 0x00, 0x00, 0x00,
    0x03, 0x00, 0x00, 0x00, 0x01, 0x02, 0x03, 0x07, 0x0F, 0x81, 0x9B, 0xCF,
    0x54, 0x09, 0xC2, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00,
    0x00, 0x00, 0xFE, 0x00,
};

TEST_F(LibraryTest, ALibraryOfTheSettledFormatStillOpens) {
    write_bytes(path("settled.lib"), kSettledLibrary);
    lib_set_path(path("settled.lib").c_str());
    lib_set_password("key7");
    EXPECT_EQ(load("street.pak", 3), (Bytes{1, 2, 3}));
    EXPECT_EQ(load("run.spr", 2), (Bytes{0xFE, 0x00}));
    lib_set_password("KEY");
    EXPECT_EQ(output_of_failing([] { (void)lib2buf("run.spr"); }), "Incorrect password");

    // And the writer still makes exactly that file from the same entries.
    const Bytes a = {1, 2, 3}, b = {0xFE, 0x00};
    make_library("Key7", {entry("Street.pak", a), entry("RUN.SPR", b)}, "again.lib");
    EXPECT_EQ(read_bytes(path("again.lib")), kSettledLibrary);
}

// --- the four messages ----------------------------------------------------------------------------

TEST_F(LibraryTest, MissingEntryEndsTheProgramWithItsNameInCapitals) {
    make_library("", {entry("street.pak", kAlpha)});
    EXPECT_EQ(output_of_failing([] { (void)lib2buf("missing.Spr"); }), "File not found in library: MISSING.SPR");
    EXPECT_EQ(output_of_failing([] { (void)asset_open("run.spr"); }), "File not found in library: RUN.SPR");
    // The lookup comes before the password check.
    make_library("SECRET", {entry("street.pak", kAlpha)}, "locked.dat");
    lib_set_password("wrong");
    EXPECT_EQ(output_of_failing([] { (void)pak_load("nope"); }), "File not found in library: NOPE");
}

TEST_F(LibraryTest, WrongPasswordEndsTheProgram) {
    make_library("SECRET", {entry("street.pak", kAlpha)});
    lib_set_password("SECRE");
    EXPECT_EQ(output_of_failing([] { (void)lib2buf("street.pak"); }), "Incorrect password");
    EXPECT_EQ(output_of_failing([] {
                  Block* slots[1] = {};
                  Palette p{};
                  (void)sprites_load(p, "street.pak", slots, 0, 0);
              }),
              "Incorrect password");
}

TEST_F(LibraryTest, Lib2bufWithoutALibraryFileEndsTheProgram) {
    lib_set_path(path("absent.dat").c_str());
    EXPECT_EQ(output_of_failing([] { (void)lib2buf("x"); }), "\nCannot find library file: " + path("absent.dat") + "\n");
    write_bytes(path("short.dat"), Bytes(20, 0));
    lib_set_path(path("short.dat").c_str());
    EXPECT_EQ(output_of_failing([] { (void)lib2buf("x"); }), "\nCannot find library file: " + path("short.dat") + "\n");
}

TEST_F(LibraryTest, Lib2bufOfDataRunningPastTheFileEndsTheProgram) {
    make_library("", {entry("a", kAlpha), entry("b", kBeta)});
    Bytes file = read_bytes(path("lib.dat"));
    file.pop_back();  // b's data is one byte short
    write_bytes(path("lib.dat"), file);
    EXPECT_EQ(load("a", kAlpha.size()), kAlpha);
    EXPECT_EQ(output_of_failing([] { (void)lib2buf("b"); }), "Read Failed (lib2buf).\n");

    // A size far beyond the file (but within free memory) is refused the same way, before allocating.
    file = read_bytes(path("lib.dat"));
    const size_t size_at = 21 + 19 + kAlpha.size() + 15;
    const uint32_t huge = 100u << 20;
    std::memcpy(&file[size_at], &huge, 4);
    write_bytes(path("lib.dat"), file);
    EXPECT_EQ(output_of_failing([] { (void)lib2buf("b"); }), "Read Failed (lib2buf).\n");
}

TEST_F(LibraryTest, Lib2bufOfMoreThanTheLargestFreeBlockGivesNullQuietly) {
    if (!address_space_limits_work())
        GTEST_SKIP() << "needs an address-space limit, which AddressSanitizer does not allow";
    make_library("", {entry("big", kAlpha)});
    Bytes file = read_bytes(path("lib.dat"));
    const uint32_t huge = 0xF0000000u;  // more than the limit below, and far past the file's end
    std::memcpy(&file[21 + 15], &huge, 4);
    write_bytes(path("lib.dat"), file);
    // The memory check comes before the size check: no "Read Failed" message.
    EXPECT_EQ(output_of_failing([] {
                  if (!limit_address_space(size_t(64) << 20))
                      std::exit(3);
                  uint8_t* data = lib2buf("big");
                  std::exit(data == nullptr && lib_state().stream == nullptr ? 1 : 4);
              }),
              "");
}

// Which messages switch back to text mode first: run inside the machine, where system_exit ends
// the program's entry routine instead of the process, and the video mode can be read afterwards.
std::string g_entry_name;
void entry_lib2buf() {
    video_enter_graphics();
    std::free(lib2buf(g_entry_name.c_str()));
}

// What the entry wrote to standard output, read from the file behind descriptor 1 as soon as the
// program has ended.
std::string run_with_stdout_in(const std::string& file, int& status) {
    std::fflush(stdout);
    const int saved = dup(1);
    const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    EXPECT_GE(fd, 0);
    dup2(fd, 1);
    close(fd);
    status = machine_program_run(entry_lib2buf);
    const Bytes text = read_bytes(file);
    std::fflush(stdout);
    dup2(saved, 1);
    close(saved);
    return std::string(text.begin(), text.end());
}

TEST_F(LibraryTest, ThreeMessagesReturnToTextModeFirstAndReadFailedDoesNot) {
    make_library("SECRET", {entry("a", kAlpha), entry("b", kBeta)});
    Bytes file = read_bytes(path("lib.dat"));
    file.pop_back();
    write_bytes(path("lib.dat"), file);
    struct Case {
        const char* what;
        const char* library;
        const char* password;
        const char* name;
        std::string message;
        uint8_t mode;
    } cases[] = {
        {"not found", "lib.dat", "SECRET", "zzz", "File not found in library: ZZZ", 3},
        {"wrong password", "lib.dat", "nope", "a", "Incorrect password", 3},
        {"no library", "absent.dat", "SECRET", "a", "\nCannot find library file: " + path("absent.dat") + "\n", 3},
        {"read failed", "lib.dat", "SECRET", "b", "Read Failed (lib2buf).\n", 0x13},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        machine_reset(MachineClock::virtual_);
        lib_set_path(path(c.library).c_str());
        lib_set_password(c.password);
        g_entry_name = c.name;
        int status = 0;
        EXPECT_EQ(run_with_stdout_in(path("out.txt"), status), c.message);
        EXPECT_EQ(status, 1);
        EXPECT_EQ(machine_video_mode(), c.mode);
        EXPECT_EQ(lib_state().stream, nullptr);
    }
    machine_reset(MachineClock::virtual_);
}

// --- damaged libraries ----------------------------------------------------------------------------

TEST_F(LibraryTest, EveryTruncationOfALibraryIsHandled) {
    make_library("PW", {entry("first", kAlpha), entry("second", kBeta)});
    lib_set_password("PW");
    const Bytes full = read_bytes(path("lib.dat"));
    const size_t second_head = 21 + 19 + kAlpha.size();
    const size_t second_data = second_head + 19;
    ASSERT_EQ(full.size(), second_data + kBeta.size());
    for (size_t n = 0; n < full.size(); n += 1) {
        SCOPED_TRACE(n);
        write_bytes(path("cut.dat"), Bytes(full.begin(), full.begin() + long(n)));
        lib_set_path(path("cut.dat").c_str());
        if (n < 21) {
            EXPECT_EQ(asset_open("second"), nullptr);
            EXPECT_THAT(output_of_failing([] { (void)lib2buf("second"); }),
                        testing::StartsWith("\nCannot find library file: "));
        } else if (n < second_head + 19) {
            EXPECT_THAT(output_of_failing([] { (void)lib2buf("second"); }),
                        testing::StartsWith("File not found in library: SECOND"));
        } else {
            EXPECT_EQ(output_of_failing([] { (void)lib2buf("second"); }), "Read Failed (lib2buf).\n");
        }
    }
}

}  // namespace
