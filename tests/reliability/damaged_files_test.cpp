// The programs on damaged files: every asset cut short at several points, sizes made huge, tokens that
// run past the picture, "trans.dat" of the wrong length, files that are directories, a data library
// with a damaged entry head. Each case has one expected outcome, and nothing else happens: the program
// runs its frames, or rebuilds the table cache, or stops with its one message and status 1 in text
// mode; and every file that was there before is left as it was (trans.dat only replaced by a rebuild).
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "assets/library.h"
#include "assets/library_format.h"
#include "assets/library_write.h"
#include "demo/scene.h"
#include "tests/reliability/reliability_util.h"

namespace fs = std::filesystem;
using namespace reliability;

namespace {

enum class Outcome {
    RUNS,            // the frames, the table read from trans.dat
    REBUILDS,        // the frames, the table built (progress shown) and trans.dat written anew
    BUILDS,          // the frames, the table built, trans.dat cannot be written and is left alone
    STOPS,           // "<program>: <message>\n" on stderr, status 1, no frame
    LIBRARY_STOPS,   // the library's own message on stdout, status 1, no frame
};

struct Case {
    const char* what;
    std::function<void()> damage;
    Outcome outcome;
    std::string message;
    bool library = false;  // the loaders read through "street.lib"
};

void cut(const char* name, uintmax_t size) { fs::resize_file(name, size); }
void cut_from_end(const char* name, uintmax_t bytes) { fs::resize_file(name, fs::file_size(name) - bytes); }

void set_u16(const char* name, size_t offset, uint16_t value) {
    Bytes b = read_file(name);
    ASSERT_GT(b.size(), offset + 1);
    b[offset] = uint8_t(value);
    b[offset + 1] = uint8_t(value >> 8);
    write_file(name, b);
}

// The picture's token stream with its end token (the last two bytes) replaced.
void replace_end(const Bytes& tail) {
    Bytes b = read_file("street.pak");
    ASSERT_GE(b.size(), 2u);
    ASSERT_EQ(b[b.size() - 2], 0);
    ASSERT_EQ(b[b.size() - 1], 1);
    b.erase(b.end() - 2, b.end());
    b.insert(b.end(), tail.begin(), tail.end());
    write_file("street.pak", b);
}

// A 320x200 header, runs for `run_pixels` pixels, then `tail`.
void picture_of_runs(int run_pixels, const Bytes& tail) {
    Bytes b = {0x40, 0x01, 200, 0};
    for (int left = run_pixels; left > 0; left -= 255) {
        b.push_back(uint8_t(std::min(left, 255)));
        b.push_back(7);
    }
    b.insert(b.end(), tail.begin(), tail.end());
    write_file("street.pak", b);
}

// A folder outside the data folder, for trans.dat's links to point into.
const fs::path& outside() {
    static const TempDir dir("damaged_outside", false);
    return dir.path;
}

// trans.dat a symlink to a file outside the data folder that holds `bytes`.
void link_outside(const Bytes& bytes) {
    write_file(outside() / "notes.txt", bytes);
    fs::remove("trans.dat");
    fs::create_symlink(outside() / "notes.txt", "trans.dat");
}

void make_directory(const char* name) {
    fs::remove(name);
    fs::create_directory(name);
}

// The scene's assets as a library; the plain files are removed, so a run shows the library was read.
void library(const char* password, bool with_picture, const Bytes& prefix_entry = {}) {
    const Bytes spr = read_file("run.spr"), pak = read_file("street.pak");
    std::vector<LibraryEntry> entries = {{"RUN.SPR", spr}};
    if (with_picture) entries.push_back({"STREET.PAK", pak});
    ASSERT_EQ(lib_write("street.lib", password, entries), LibWriteResult::OK);
    fs::remove("run.spr");
    fs::remove("street.pak");
    if (!prefix_entry.empty()) {
        Bytes lib = read_file("street.lib");
        lib.insert(lib.begin() + LIB_HEADER_SIZE, prefix_entry.begin(), prefix_entry.end());
        write_file("street.lib", lib);
    }
}

// An entry head with a name length of 255 and 4 bytes of data, that matches no name.
Bytes long_name_entry() {
    Bytes e(LIB_ENTRY_HEAD_SIZE + 4, 'Z');
    e[0] = 255;
    e[15] = 4, e[16] = 0, e[17] = 0, e[18] = 0;
    return e;
}

const char* const ENDS_EARLY = "run.spr: damaged (the file ends early)";
const char* const NOT_SPRITES = "run.spr: not a sprite file";
const char* const PICTURE_CUT = "street.pak: damaged (the file ends before the picture is complete)";
const char* const PICTURE_OVER = "street.pak: damaged (more pixels than the picture holds)";

std::vector<Case> cases() {
    const size_t record0 = 785;  // sprite 0: presence, width, height, then 20 x 30 pixels
    return {
        {"intact assets", [] {}, Outcome::RUNS, ""},
        // run.spr cut short: inside the version, the signature, the palette, H, the first record's
        // head, its pixels, and one byte before the end.
        {"run.spr empty", [] { cut("run.spr", 0); }, Outcome::STOPS, NOT_SPRITES},
        {"run.spr 1 byte", [] { cut("run.spr", 1); }, Outcome::STOPS, NOT_SPRITES},
        {"run.spr in the signature", [] { cut("run.spr", 9); }, Outcome::STOPS, ENDS_EARLY},
        {"run.spr in the palette", [] { cut("run.spr", 400); }, Outcome::STOPS, ENDS_EARLY},
        {"run.spr in H", [] { cut("run.spr", 784); }, Outcome::STOPS, ENDS_EARLY},
        {"run.spr before the records", [] { cut("run.spr", 785); }, Outcome::STOPS, ENDS_EARLY},
        {"run.spr in a record head", [] { cut("run.spr", 789); }, Outcome::STOPS, ENDS_EARLY},
        {"run.spr in a sprite's pixels", [] { cut("run.spr", 1000); }, Outcome::STOPS, ENDS_EARLY},
        {"run.spr half", [] { cut("run.spr", fs::file_size("run.spr") / 2); }, Outcome::STOPS, ENDS_EARLY},
        {"run.spr one byte short", [] { cut_from_end("run.spr", 1); }, Outcome::STOPS, ENDS_EARLY},
        // Sizes made huge.
        {"run.spr sprite 65535 wide", [=] { set_u16("run.spr", record0 + 2, 65535); }, Outcome::STOPS,
         "run.spr: damaged (a sprite of impossible size)"},
        {"run.spr sprite 32767 x 32767", [=] {
             set_u16("run.spr", record0 + 2, 32767);
             set_u16("run.spr", record0 + 4, 32767);
         }, Outcome::STOPS, ENDS_EARLY},
        {"run.spr H 32767", [] { set_u16("run.spr", 783, 32767); }, Outcome::STOPS, ENDS_EARLY},
        {"run.spr H -1: no sprites", [] { set_u16("run.spr", 783, 0xFFFF); }, Outcome::RUNS, ""},
        {"run.spr signature changed", [] { set_u16("run.spr", 2, 0x2121); }, Outcome::STOPS, NOT_SPRITES},
        {"run.spr a directory", [] { make_directory("run.spr"); }, Outcome::STOPS, NOT_SPRITES},
        // street.pak cut short: in the header, right after it, in the tokens, in the end token, before it.
        {"street.pak empty", [] { cut("street.pak", 0); }, Outcome::STOPS, PICTURE_CUT},
        {"street.pak 3 bytes", [] { cut("street.pak", 3); }, Outcome::STOPS, PICTURE_CUT},
        {"street.pak header only", [] { cut("street.pak", 4); }, Outcome::STOPS, PICTURE_CUT},
        {"street.pak 100 bytes", [] { cut("street.pak", 100); }, Outcome::STOPS, PICTURE_CUT},
        {"street.pak half", [] { cut("street.pak", fs::file_size("street.pak") / 2); }, Outcome::STOPS, PICTURE_CUT},
        {"street.pak in the end token", [] { cut_from_end("street.pak", 1); }, Outcome::STOPS, PICTURE_CUT},
        {"street.pak without end token", [] { cut_from_end("street.pak", 2); }, Outcome::STOPS, PICTURE_CUT},
        // Sizes made huge or wrong.
        {"street.pak 65535 wide", [] { set_u16("street.pak", 0, 65535); }, Outcome::STOPS,
         "street.pak: not a 320x200 picture (impossible size)"},
        {"street.pak 65535 high", [] { set_u16("street.pak", 2, 65535); }, Outcome::STOPS,
         "street.pak: not a 320x200 picture (impossible size)"},
        {"street.pak 32767 x 32767", [] {
             set_u16("street.pak", 0, 32767);
             set_u16("street.pak", 2, 32767);
         }, Outcome::STOPS, PICTURE_CUT},
        {"street.pak 319 wide", [] { set_u16("street.pak", 0, 319); }, Outcome::STOPS, PICTURE_OVER},
        {"street.pak 321 wide", [] { set_u16("street.pak", 0, 321); }, Outcome::STOPS,
         "street.pak: damaged (the picture ends early)"},
        {"street.pak 100x50", [] { write_file("street.pak", picture_file(100, 50)); }, Outcome::STOPS,
         "street.pak: not a 320x200 picture (got 100x50)"},
        // Tokens that overrun the picture, or the file.
        {"street.pak run past the end", [] { replace_end({5, 9, 0, 1}); }, Outcome::STOPS, PICTURE_OVER},
        {"street.pak literal past the end", [] {
             Bytes tail = {0, 200};
             tail.resize(2 + 200, 3);
             tail.push_back(0), tail.push_back(1);
             replace_end(tail);
         }, Outcome::STOPS, PICTURE_OVER},
        {"street.pak literal cut by the file's end", [] {
             Bytes tail = {0, 200};
             tail.resize(2 + 50, 3);
             picture_of_runs(63800, tail);
         }, Outcome::STOPS, PICTURE_CUT},
        {"street.pak run of 255 over the last 10 pixels", [] { picture_of_runs(63990, {255, 1, 0, 1}); },
         Outcome::STOPS, PICTURE_OVER},
        {"street.pak bytes after the end token", [] { replace_end({0, 1, 0xFF, 0xFF, 0, 0}); }, Outcome::RUNS, ""},
        {"street.pak a directory", [] { make_directory("street.pak"); }, Outcome::STOPS, PICTURE_CUT},
        // trans.dat of every wrong length is rebuilt; one that cannot be written is left alone.
        {"trans.dat absent", [] { fs::remove("trans.dat"); }, Outcome::REBUILDS, ""},
        {"trans.dat 0 bytes", [] { cut("trans.dat", 0); }, Outcome::REBUILDS, ""},
        {"trans.dat 1 byte", [] { cut("trans.dat", 1); }, Outcome::REBUILDS, ""},
        {"trans.dat 65535 bytes", [] { cut("trans.dat", 65535); }, Outcome::REBUILDS, ""},
        {"trans.dat 65537 bytes", [] { cut("trans.dat", 65537); }, Outcome::REBUILDS, ""},
        {"trans.dat a directory", [] { make_directory("trans.dat"); }, Outcome::BUILDS,
         "trans.dat not stored: it is a directory"},
        // A link is read through, but the cache is never written through it to somewhere else.
        {"trans.dat a symlink to a file outside", [] { link_outside(Bytes{'k', 'e', 'e', 'p'}); }, Outcome::BUILDS,
         "trans.dat not stored: it is a symbolic link, and the table is written only into the data folder itself"},
        {"trans.dat a symlink to a table outside", [] { link_outside(read_file("trans.dat")); }, Outcome::RUNS, ""},
        // The loaders reading through a data library.
        {"library", [] { library(nullptr, true); }, Outcome::RUNS, "", true},
        {"library entry with a name length of 255", [] { library(nullptr, true, long_name_entry()); },
         Outcome::RUNS, "", true},
        {"library without street.pak", [] { library(nullptr, false); }, Outcome::LIBRARY_STOPS,
         "File not found in library: STREET.PAK", true},
        {"library with a password", [] { library("KEY", true); }, Outcome::LIBRARY_STOPS, "Incorrect password", true},
        {"library shorter than its header", [] {
             library(nullptr, true);
             cut("street.lib", 20);
         }, Outcome::STOPS, "run.spr: cannot be opened", true},
        {"library cut in street.pak's data", [] {
             library(nullptr, true);
             cut_from_end("street.lib", 100);
         }, Outcome::STOPS, PICTURE_CUT, true},
        {"library entry size 4 GiB - 1", [] {
             library(nullptr, true);
             set_u16("street.lib", LIB_HEADER_SIZE + 15, 0xFFFF);
             set_u16("street.lib", LIB_HEADER_SIZE + 17, 0xFFFF);
         }, Outcome::LIBRARY_STOPS, "File not found in library: STREET.PAK", true},
    };
}

const char* outcome_name(Outcome o) {
    switch (o) {
    case Outcome::RUNS: return "runs";
    case Outcome::REBUILDS: return "rebuilds trans.dat";
    case Outcome::BUILDS: return "builds the table, cannot write trans.dat";
    case Outcome::STOPS: return "stops";
    case Outcome::LIBRARY_STOPS: return "stops (library)";
    }
    return "?";
}

// Runs one case on a fresh set of assets and checks its outcome and the files left behind.
void check_case(const Case& c, void (*entry)(), const char* program, int frames) {
    SCOPED_TRACE(std::string(program) + ", " + c.what + ": expected " + outcome_name(c.outcome));
    const TempDir dir(std::string("damaged_") + program);
    write_assets();
    c.damage();
    if (::testing::Test::HasFatalFailure()) return;
    const auto before = snapshot(".");
    const bool table_linked = fs::is_symlink("trans.dat");
    if (c.library) {
        lib_set_path("street.lib");
        lib_set_password("");
    }
    RunOptions options;
    options.frames = frames;
    const Run r = run_program(entry, options);
    if (c.library) lib_release();
    const auto after = snapshot(".");

    EXPECT_EQ(r.video_mode, 3);
    EXPECT_FALSE(r.timer_hooked);
    switch (c.outcome) {
    case Outcome::RUNS:
    case Outcome::REBUILDS:
    case Outcome::BUILDS:
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.frames, frames);
        EXPECT_EQ(r.err, c.message.empty() ? "" : std::string(program) + ": " + c.message + "\n");
        EXPECT_EQ(r.out, "");
        // Only the timer-paced programs show the first key test before any frame.
        if (entry != streetsync) {
            EXPECT_EQ(r.progress_shown, c.outcome != Outcome::RUNS);
        }
        break;
    case Outcome::STOPS:
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.passes, 0);
        EXPECT_EQ(r.err, std::string(program) + ": " + c.message + "\n");
        EXPECT_EQ(r.out, "");
        break;
    case Outcome::LIBRARY_STOPS:
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.passes, 0);
        EXPECT_EQ(r.out, c.message);
        EXPECT_EQ(r.err, "");
        break;
    }

    // The files: those that were there are unchanged, except a trans.dat that a rebuild replaced;
    // nothing new appears but a rebuilt trans.dat (no temporary file is left behind).
    EXPECT_EQ(fs::is_symlink("trans.dat"), table_linked);
    for (const auto& [name, entry_before] : before) {
        SCOPED_TRACE(name);
        auto it = after.find(name);
        ASSERT_NE(it, after.end()) << "removed";
        if (name == "trans.dat" && c.outcome == Outcome::REBUILDS) continue;
        EXPECT_TRUE(it->second == entry_before) << "changed";
    }
    for (const auto& [name, entry_after] : after) {
        if (before.count(name)) continue;
        EXPECT_TRUE(name == "trans.dat" && c.outcome == Outcome::REBUILDS) << "new file " << name;
    }
    if (c.outcome == Outcome::REBUILDS) {
        ASSERT_TRUE(after.count("trans.dat"));
        EXPECT_FALSE(after.at("trans.dat").directory);
        EXPECT_TRUE(after.at("trans.dat").bytes == trans_built()) << "trans.dat is not the table of the palette";
    }
}

TEST(DamagedFiles, StreettimedOnEveryCase) {
    for (const Case& c : cases()) check_case(c, streettimed, "streettimed", 3);
}

// The start-up path is shared; the other two programs on a case of each kind.
TEST(DamagedFiles, StreetmodesAndStreetsyncOnOneCaseOfEachKind) {
    const std::vector<Case> all = cases();
    const std::vector<std::string> chosen = {
        "intact assets", "run.spr in a sprite's pixels", "street.pak literal past the end",
        "street.pak 32767 x 32767", "trans.dat 1 byte", "trans.dat a directory", "trans.dat a symlink to a file outside",
        "library entry with a name length of 255", "library without street.pak"};
    for (const std::string& what : chosen) {
        const Case* found = nullptr;
        for (const Case& c : all)
            if (what == c.what) found = &c;
        ASSERT_NE(found, nullptr) << what;
        check_case(*found, streetmodes, "streetmodes", 3);
        check_case(*found, streetsync, "streetsync", 3);
    }
}

// An asset the program may not read stops it like a missing one, and is left as it was.
TEST(DamagedFiles, FilesWithoutReadPermission) {
    if (geteuid() == 0) GTEST_SKIP() << "root reads every file";
    const Case unreadable[] = {
        {"run.spr unreadable", [] { fs::permissions("run.spr", fs::perms::none); }, Outcome::STOPS,
         "run.spr: cannot be opened"},
        {"street.pak unreadable", [] { fs::permissions("street.pak", fs::perms::none); }, Outcome::STOPS,
         "street.pak: cannot be opened"},
        {"trans.dat unreadable", [] { fs::permissions("trans.dat", fs::perms::none); }, Outcome::REBUILDS, ""},
    };
    for (const Case& c : unreadable) check_case(c, streettimed, "streettimed", 3);
}

}  // namespace
