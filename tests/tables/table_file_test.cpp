// The "trans.dat" cache: exact-size reads, replace-by-rename writes, and the start-up sequence.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "gfx/block.h"
#include "gfx/text.h"
#include "machine/rom_font.h"
#include "tables/tables.h"
#include "fixtures/palettes.h"

namespace fs = std::filesystem;

namespace {

// Runs table_file_load, table_file_save and translucency_table_obtain against real files in a
// fresh directory for each test. The fixture owns that directory and the path of trans.dat in it;
// its own stream helpers set up and read back the file, so the code under test is not used to
// judge itself. The load and save tests look at the return value, the bytes and the names left in
// the directory. TableObtain builds on the same fixture and adds a 320x200 block as the screen,
// which shows whether the start-up sequence drew progress text.
class TableFile : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the X's, so the pattern has to be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/tables_test_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        path = (dir / "trans.dat").string();
    }
    void TearDown() override { fs::remove_all(dir); }

    // Opening the stream truncates, so a longer file from an earlier step leaves no tail. An empty
    // vector still creates a file, of zero bytes.
    void write_file(const std::vector<uint8_t>& bytes) const {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    std::vector<uint8_t> read_file() const {
        std::ifstream in(path, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }
    // The order of a directory listing is unspecified: a caller that expects more than one name
    // has to sort the result.
    std::vector<std::string> names_in_dir() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
        return names;
    }

    fs::path dir;
    std::string path;
};

// The low byte of i * 7 + seed repeats every 256 bytes; the i >> 8 term moves each further run of
// 256 up by one. With seed 3, byte 0 is 3 and byte 256 is 4, so data displaced by a whole run of
// 256 compares unequal. Different seeds give different contents at each position.
std::vector<uint8_t> pattern_bytes(size_t n, int seed) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(i * 7 + seed + (i >> 8));
    return v;
}

TEST_F(TableFile, ExactSizeFileIsReadWhole) {
    const std::vector<uint8_t> bytes = pattern_bytes(TRANSLUCENCY_TABLE_SIZE, 3);
    write_file(bytes);
    // The table starts as zeros, so a load that returned 1 without filling it would fail the
    // comparison.
    std::vector<uint8_t> table(TRANSLUCENCY_TABLE_SIZE, 0);
    ASSERT_EQ(table_file_load(path.c_str(), table.data(), TRANSLUCENCY_TABLE_SIZE), 1);
    EXPECT_EQ(table, bytes);
}

TEST_F(TableFile, MissingShortLongAndUnreadableFilesAreRefusedAndLeaveTheTable) {
    struct Case {
        const char* what;
        long size;  // -1: no file; -2: a directory of that name
    };
    for (const Case c : {Case{"missing", -1}, Case{"empty", 0}, Case{"one byte short", TRANSLUCENCY_TABLE_SIZE - 1},
                         Case{"one byte long", TRANSLUCENCY_TABLE_SIZE + 1}, Case{"half", TRANSLUCENCY_TABLE_SIZE / 2},
                         Case{"directory", -2}}) {
        // Clears what the previous case left, be it a file or a directory; remove_all accepts a
        // path that is not there.
        fs::remove_all(path);
        if (c.size >= 0) write_file(pattern_bytes(static_cast<size_t>(c.size), 1));
        if (c.size == -2) fs::create_directory(path);
        // A fill of one known value shows any byte a refused load wrote before it gave up, as a
        // short read straight into the table would.
        std::vector<uint8_t> table(TRANSLUCENCY_TABLE_SIZE, 0x5C);
        EXPECT_EQ(table_file_load(path.c_str(), table.data(), TRANSLUCENCY_TABLE_SIZE), 0) << c.what;
        EXPECT_EQ(table, std::vector<uint8_t>(TRANSLUCENCY_TABLE_SIZE, 0x5C)) << c.what;
    }
}

TEST_F(TableFile, FileWithoutReadPermissionIsRefused) {
    if (geteuid() == 0) GTEST_SKIP() << "root reads any file";
    write_file(pattern_bytes(TRANSLUCENCY_TABLE_SIZE, 2));
    // The file has the exact size, so the missing permission is the one reason left to refuse it.
    ASSERT_EQ(chmod(path.c_str(), 0), 0);
    std::vector<uint8_t> table(TRANSLUCENCY_TABLE_SIZE);
    EXPECT_EQ(table_file_load(path.c_str(), table.data(), TRANSLUCENCY_TABLE_SIZE), 0);
}

TEST_F(TableFile, SaveReplacesTheFileAndLeavesNoTemporaryFile) {
    write_file(pattern_bytes(1000, 9));  // an old, damaged cache
    const std::vector<uint8_t> bytes = pattern_bytes(TRANSLUCENCY_TABLE_SIZE, 5);
    table_file_save(path.c_str(), bytes.data(), TRANSLUCENCY_TABLE_SIZE);
    EXPECT_EQ(read_file(), bytes);
    EXPECT_EQ(names_in_dir(), std::vector<std::string>{"trans.dat"});
    table_file_save(path.c_str(), bytes.data(), TRANSLUCENCY_TABLE_SIZE);  // over an existing one
    EXPECT_EQ(read_file(), bytes);
    EXPECT_EQ(names_in_dir(), std::vector<std::string>{"trans.dat"});
}

TEST_F(TableFile, SaveThatCannotWriteReturnsAndLeavesNothing) {
    const std::vector<uint8_t> bytes = pattern_bytes(TRANSLUCENCY_TABLE_SIZE, 5);
    // Into a directory that does not exist.
    const std::string nowhere = (dir / "missing" / "trans.dat").string();
    // The save gets no missing directories created for it: the parent must still be absent
    // afterwards.
    table_file_save(nowhere.c_str(), bytes.data(), TRANSLUCENCY_TABLE_SIZE);
    EXPECT_FALSE(fs::exists(dir / "missing"));
    // Over a directory: the rename fails, the temporary file goes again.
    fs::create_directory(path);
    table_file_save(path.c_str(), bytes.data(), TRANSLUCENCY_TABLE_SIZE);
    EXPECT_TRUE(fs::is_directory(path));
    EXPECT_EQ(names_in_dir(), std::vector<std::string>{"trans.dat"});
}

TEST_F(TableFile, SaveWhoseWriteFailsKeepsTheOldFile) {
    // A file size limit below the table's size makes the write itself fail.
    const std::vector<uint8_t> old_bytes = pattern_bytes(TRANSLUCENCY_TABLE_SIZE, 1);
    write_file(old_bytes);
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // A write past the limit raises SIGXFSZ, which ends the process by default. With the signal
    // ignored the write fails with an error instead, and the save has to deal with that.
    void (*saved_handler)(int) = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Just the soft limit goes down. The hard limit stays, so an unprivileged process can raise
    // the soft one again below.
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const std::vector<uint8_t> bytes = pattern_bytes(TRANSLUCENCY_TABLE_SIZE, 5);
    table_file_save(path.c_str(), bytes.data(), TRANSLUCENCY_TABLE_SIZE);
    // Limit and handler belong to the whole process, so both go back before the checks; a failed
    // check must not leave later tests with a 4096-byte limit.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, saved_handler);
    EXPECT_EQ(read_file(), old_bytes);
    EXPECT_EQ(names_in_dir(), std::vector<std::string>{"trans.dat"});
}

// The cache replaces a plain file of its own folder and nothing else: what lies under its name
// otherwise is left as it was, a link's far end too, and the save says why it stored nothing.
TEST_F(TableFile, SaveLeavesWhatIsNotAPlainFile) {
    const std::vector<uint8_t> bytes = pattern_bytes(TRANSLUCENCY_TABLE_SIZE, 5);
    // The far file lies in the same directory, so names_in_dir also shows one that a save created
    // through the dangling link.
    const fs::path far = dir / "far";
    struct Case {
        const char* what;
        bool far_exists;  // the file a link points to is there
        // Puts the object under test at path. It runs after the clean-up in the loop and may count
        // on path being free.
        std::function<void()> make;
        const char* why;
    };
    const Case cases[] = {
        {"a symlink to a file", true, [&] { fs::create_symlink(far, path); }, "it is a symbolic link"},
        {"a dangling symlink", false, [&] { fs::create_symlink(far, path); }, "it is a symbolic link"},
        {"a directory", true, [&] { fs::create_directory(path); }, "it is a directory"},
        {"a FIFO", true, [&] { ASSERT_EQ(mkfifo(path.c_str(), 0644), 0); }, "it is not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::error_code ec;
        // remove_all takes away a symbolic link itself, not what it points to, so far needs its
        // own removal. The error_code overloads report through ec instead of throwing.
        fs::remove_all(path, ec);
        fs::remove(far, ec);
        if (c.far_exists) std::ofstream(far, std::ios::binary) << "keep";
        c.make();
        // symlink_status looks at the link itself. A status call that follows links would give the
        // type of the far file, or not-found for the dangling one.
        const fs::file_type kind = fs::symlink_status(path).type();
        const std::string why = table_file_save(path.c_str(), bytes.data(), TRANSLUCENCY_TABLE_SIZE);
        // rfind with position 0 can match at the very start only, so this asks for a prefix; the
        // message may go on after it.
        EXPECT_EQ(why.rfind(c.why, 0), 0u) << why;
        EXPECT_EQ(fs::symlink_status(path).type(), kind);
        EXPECT_EQ(fs::exists(far), c.far_exists) << "a dangling link's far end was created";
        if (c.far_exists) {
            std::ifstream f(far, std::ios::binary);
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(f), {}), "keep");
        }
        std::vector<std::string> names = names_in_dir();
        std::sort(names.begin(), names.end());
        const std::vector<std::string> want =
            c.far_exists ? std::vector<std::string>{"far", "trans.dat"} : std::vector<std::string>{"trans.dat"};
        EXPECT_EQ(names, want);
    }
}

// The start-up sequence over the cache file.
class TableObtain : public TableFile {
protected:
    // The base set-up comes first because it makes the directory and the path that the tests of
    // this class use.
    void SetUp() override {
        TableFile::SetUp();
        text_builtin_font_set(rom_font8x8);
        surface = block_new(320, 200);
        ASSERT_NE(surface, nullptr);
        screen_set(surface);
    }
    void TearDown() override {
        // Drawing is pointed away from the surface before it is freed; the other order would leave
        // the screen set to a freed block.
        screen_set_display();
        block_free(surface);
        TableFile::TearDown();
    }
    // Any non-zero pixel counts as drawn text, so this relies on the block starting out as zeros
    // and on text in a colour other than 0.
    bool surface_untouched() const {
        const uint8_t* p = block_pixels(surface);
        for (int i = 0; i < 320 * 200; ++i)
            if (p[i] != 0) return false;
        return true;
    }
    Block* surface = nullptr;
};

TEST_F(TableObtain, AbsentFileIsBuiltAndWritten) {
    const Palette p = palette_ramps();
    std::vector<uint8_t> table(TRANSLUCENCY_TABLE_SIZE), want(TRANSLUCENCY_TABLE_SIZE);
    // The expected table comes from the plain build, so the sequence is held to an independent
    // result. Its return value tells the two ways apart: 0 for a table that was built, 1 for one
    // that was read.
    plain_translucency_build(p, want.data());
    EXPECT_EQ(translucency_table_obtain(path.c_str(), p, table.data()), 0);
    EXPECT_EQ(table, want);
    EXPECT_EQ(read_file(), want);
    EXPECT_EQ(names_in_dir(), std::vector<std::string>{"trans.dat"});
}

TEST_F(TableObtain, ExactSizeFileIsUsedAsItIsAndNotWritten) {
    // A table from some other palette: used unchanged.
    const std::vector<uint8_t> bytes = pattern_bytes(TRANSLUCENCY_TABLE_SIZE, 8);
    write_file(bytes);
    // The time is set back by an hour so that a rewrite shows in the timestamp even if it happens
    // within the clock's resolution. Comparing the bytes alone would miss a rewrite with the same
    // contents.
    const auto old_time = fs::last_write_time(path) - std::chrono::hours(1);
    fs::last_write_time(path, old_time);
    std::vector<uint8_t> table(TRANSLUCENCY_TABLE_SIZE);
    EXPECT_EQ(translucency_table_obtain(path.c_str(), palette_ramps(), table.data()), 1);
    EXPECT_EQ(table, bytes);
    EXPECT_EQ(fs::last_write_time(path), old_time);
    EXPECT_EQ(read_file(), bytes);
    EXPECT_TRUE(surface_untouched()) << "no progress text when the file is read";
}

TEST_F(TableObtain, WrongSizeFileIsBuiltAgainAndRewritten) {
    // Each round writes its wrong-sized file over the good one the round before left, so each size
    // is refused and rebuilt on its own account.
    for (size_t size : {size_t{0}, size_t{TRANSLUCENCY_TABLE_SIZE - 1}, size_t{TRANSLUCENCY_TABLE_SIZE + 100}}) {
        write_file(pattern_bytes(size, 4));
        const Palette p = palette_random(31, 64);
        std::vector<uint8_t> table(TRANSLUCENCY_TABLE_SIZE), want(TRANSLUCENCY_TABLE_SIZE);
        plain_translucency_build(p, want.data());
        EXPECT_EQ(translucency_table_obtain(path.c_str(), p, table.data()), 0) << size;
        EXPECT_EQ(table, want) << size;
        EXPECT_EQ(read_file(), want) << size;
        EXPECT_FALSE(surface_untouched()) << "progress text while building";
    }
}

}  // namespace
