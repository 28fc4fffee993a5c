// Outputs and inputs that are not plain files, through the built streetkit (and, with `record`, the
// programs): symlinks lying under the names temporaries once had, outputs that are symlinks, FIFOs,
// devices, directories or read-only files, endless devices and FIFOs as inputs, inputs through pipes, a
// command of many outputs of which one cannot be written, and the clear messages of odd inputs. Each
// case checks the status, the message, what the output became, and that nothing else changed, neither
// in the working folder nor in a folder outside it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <functional>
#include <fstream>
#include <map>
#include <string>

#include "assets/library_write.h"
#include "tests/reliability/reliability_util.h"
#include "image/png_io.h"

namespace fs = std::filesystem;
using namespace reliability;

namespace {

struct Shell {
    int status = -1;  // exit status; 124 when the time-out ended it, -1 when a signal did
    std::string out, err;
};

std::string slurp(const fs::path& p) {
    const Bytes b = read_file(p);
    return std::string(b.begin(), b.end());
}

// Runs a bash script in the current folder with `streetkit` meaning the built tool, under a time-out that
// tells a hang from a refusal. Its output goes to a folder of its own, outside the ones compared.
Shell shell(const std::string& script, int seconds = 60) {
    static const TempDir logs("special_files_logs", false);
    const fs::path file = logs.path / "script.sh";
    {
        std::ofstream s(file);
        s << "streetkit() { '" << STREETKIT_PATH << "' \"$@\"; }\n" << script << "\n";
    }
    const std::string cmd = "timeout " + std::to_string(seconds) + " bash '" + file.string() + "' >'" +
                            (logs.path / "out").string() + "' 2>'" + (logs.path / "err").string() + "' </dev/null";
    const int raw = std::system(cmd.c_str());
    Shell r;
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = slurp(logs.path / "out");
    r.err = slurp(logs.path / "err");
    return r;
}

// What a folder holds, without following symlinks or opening FIFOs: kind, link target, bytes.
struct Node {
    char kind = '?';  // f file, d directory, l symlink, p FIFO, c device
    std::string link;
    Bytes bytes;
    unsigned mode = 0;
    friend bool operator==(const Node&, const Node&) = default;
};
using Tree = std::map<std::string, Node>;

Tree tree(const fs::path& dir) {
    Tree t;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        struct stat st;
        if (lstat(e.path().c_str(), &st) != 0) {
            ADD_FAILURE() << "cannot lstat " << e.path();
            continue;
        }
        Node n;
        n.mode = st.st_mode & 07777;
        if (S_ISLNK(st.st_mode)) n.kind = 'l', n.link = fs::read_symlink(e.path()).string();
        else if (S_ISDIR(st.st_mode)) n.kind = 'd';
        else if (S_ISFIFO(st.st_mode)) n.kind = 'p';
        else if (S_ISCHR(st.st_mode)) n.kind = 'c';
        else if (S_ISREG(st.st_mode)) n.kind = 'f', n.bytes = read_file(e.path());
        t[e.path().lexically_relative(dir).string()] = n;
    }
    return t;
}

// The names in `after` that `before` lacks or holds otherwise.
std::string changes(const Tree& before, const Tree& after) {
    std::string said;
    for (const auto& [name, node] : after) {
        auto it = before.find(name);
        if (it == before.end()) said += " new:" + name;
        else if (!(it->second == node)) said += " changed:" + name;
    }
    for (const auto& [name, node] : before)
        if (!after.count(name)) said += " gone:" + name;
    return said;
}

size_t lines(const std::string& s) { return size_t(std::count(s.begin(), s.end(), '\n')); }

Bytes small_png() {
    Bytes px(40 * 30);
    for (size_t i = 0; i < px.size(); ++i) px[i] = uint8_t(i % 7);
    PngPalette pal{};
    for (int i = 0; i < 256; ++i) pal[size_t(i)] = Rgb8{uint8_t(i), uint8_t(i / 2), uint8_t(255 - i)};
    std::string error;
    EXPECT_TRUE(png_write_indexed("tmp.png", 40, 30, px, pal, true, error)) << error;
    Bytes b = read_file("tmp.png");
    fs::remove("tmp.png");
    return b;
}

// A working folder with the inputs every case uses, and a folder outside it.
struct Fixture : ::testing::Test {
    TempDir work{"special_files"};
    TempDir outside{"special_files_outside", false};
    Bytes spr, pak, png, lib;
    void SetUp() override {
        spr = sprite_file();
        pak = picture_file();
        png = small_png();
        const LibraryEntry entries[] = {{"RUN.SPR", spr}, {"STREET.PAK", pak}};
        ASSERT_EQ(lib_write("in.lib", nullptr, entries), LibWriteResult::OK);
        lib = read_file("in.lib");
        write_file("in.spr", spr);
        write_file("in.pak", pak);
        write_file("in.png", png);
        write_file(outside.path / "victim.txt", Bytes{'k', 'e', 'e', 'p'});
    }
    std::string victim() const { return (outside.path / "victim.txt").string(); }
};

using SymlinkedTemporaries = Fixture;
using SpecialOutputs = Fixture;
using EndlessInputs = Fixture;
using PipeInputs = Fixture;
using ManyOutputs = Fixture;
using ClearMessages = Fixture;
using HugePictures = Fixture;

// Symlinks to a file outside lie under every name a temporary was ever given: the outputs are made, and
// neither the symlinks nor the file they point to are touched.
TEST_F(SymlinkedTemporaries, AreNeverFollowedNorShared) {
    struct Case {
        const char* command;
        std::vector<std::string> outputs;  // relative to the working folder
    };
    write_assets();  // run.spr, street.pak, trans.dat for record
    const Case cases[] = {
        {"streetkit pak2png in.pak out.png", {"out.png"}},
        {"streetkit png2pak in.png gen/out.pak", {"gen/out.pak"}},  // no run.spr beside it to compare with
        {"cp in.png 007.png && streetkit png2spr out.spr 007.png && rm 007.png", {"out.spr"}},
        {"streetkit trans in.spr out.dat", {"out.dat"}},
        {"streetkit spr2png in.spr frames", {"frames/000.png", "frames/palette.png"}},
        {"streetkit assets gen", {"gen/run.spr", "gen/street.pak"}},
        {"streetkit record streetsync --frames 3 --out out.gif", {"out.gif"}},
        {"streetkit record streetsync --frames 2 --out out.png", {"out.png"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        std::error_code ec;
        for (const char* d : {"frames", "gen"}) {
            fs::remove_all(d, ec);
            fs::create_directory(d);
        }
        for (const std::string& o : c.outputs) {
            fs::remove(o, ec);
            for (const char* suffix : {".partial", ".part", ".tmp"}) {
                fs::remove(o + suffix, ec);
                fs::create_symlink(victim(), o + suffix);
            }
        }
        const Tree outside_before = tree(outside.path);
        const Tree before = tree(".");
        const Shell r = shell(c.command);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(changes(outside_before, tree(outside.path)), "");
        const Tree after = tree(".");
        for (const std::string& o : c.outputs) {
            ASSERT_TRUE(after.count(o)) << o;
            EXPECT_EQ(after.at(o).kind, 'f') << o;
            EXPECT_FALSE(after.at(o).bytes.empty()) << o;
            for (const char* suffix : {".partial", ".part", ".tmp"}) EXPECT_EQ(after.at(o + suffix), before.at(o + suffix));
        }
        // Nothing appeared but finished files (spr2png's other PNGs, the table cache of a record).
        for (const auto& [name, node] : after)
            if (!before.count(name)) {
                const std::string ext = fs::path(name).extension().string();
                EXPECT_TRUE(ext == ".png" || ext == ".pak" || ext == ".spr" || ext == ".dat" || ext == ".gif") << name;
            }
    }
}

// An output name that is not a plain file: a symlink is written through (its target atomically), a
// device in place, a directory and a read-only file are refused (FIFOs: FifoWaitsForItsReader). Each through a writer that streams
// its bytes (trans) and one whose saver opens the file by name (png2pak).
TEST_F(SpecialOutputs, AreWrittenThroughInPlaceOrRefused) {
    ASSERT_EQ(shell("streetkit trans in.spr want.dat && streetkit png2pak in.png want.pak").status, 0);
    const std::map<std::string, Bytes> wanted = {{"trans", read_file("want.dat")}, {"png2pak", read_file("want.pak")}};
    fs::remove("want.dat");
    fs::remove("want.pak");
    const bool can_mknod = mknod("probe", S_IFCHR | 0666, makedev(1, 3)) == 0;
    fs::remove("probe");

    enum class Kind { symlink, dangling_symlink, device, directory, read_only };
    struct Case {
        const char* what;
        Kind kind;
        int status;
        const char* message;  // in stderr; "" when none
    };
    const Case cases[] = {
        {"a symlink to a file outside", Kind::symlink, 0, ""},
        {"a symlink to a file outside that does not exist yet", Kind::dangling_symlink, 0, ""},
        {"a character device", Kind::device, 0, ""},
        {"a directory", Kind::directory, 1, "is a directory"},
        {"a read-only file", Kind::read_only, 1, "it is read-only"},
    };
    for (const auto& [command, want] : wanted) {
        for (const Case& c : cases) {
            SCOPED_TRACE(command + " into " + c.what);
            if (c.kind == Kind::device && !can_mknod) continue;  // not root: no device to make
            std::error_code ec;
            fs::remove_all("out", ec);
            fs::remove(outside.path / "target", ec);
            std::string script = "streetkit " + command + (command == "trans" ? " in.spr out" : " in.png out");
            switch (c.kind) {
            case Kind::symlink:
                write_file(outside.path / "target", Bytes{'o', 'l', 'd'});
                [[fallthrough]];
            case Kind::dangling_symlink:
                fs::create_symlink(outside.path / "target", "out");
                break;
            case Kind::device:
                ASSERT_EQ(mknod("out", S_IFCHR | 0666, makedev(1, 3)), 0);  // what /dev/null is
                break;
            case Kind::directory:
                fs::create_directory("out");
                write_file("out/inside", Bytes{'i'});
                break;
            case Kind::read_only:
                write_file("out", Bytes{'o', 'l', 'd'});
                fs::permissions("out", fs::perms::owner_read | fs::perms::group_read);
                break;
            }
            const Tree before = tree(".");
            const Tree outside_before = tree(outside.path);
            const Shell r = shell(script);
            EXPECT_EQ(r.status, c.status) << r.err;
            if (*c.message) {
                EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
                EXPECT_EQ(lines(r.err), 1u) << r.err;
            } else {
                EXPECT_EQ(r.err, "");
            }
            // The name keeps what it was; only a symlink's far end gets the bytes.
            EXPECT_EQ(changes(before, tree(".")), "");
            const Tree outside_after = tree(outside.path);
            if (c.kind == Kind::symlink || c.kind == Kind::dangling_symlink) {
                ASSERT_TRUE(outside_after.count("target"));
                EXPECT_EQ(outside_after.at("target").bytes, want);
                EXPECT_EQ(outside_after.size(), 2u) << "a temporary was left beside the target";
                EXPECT_EQ(outside_after.at("victim.txt"), outside_before.at("victim.txt"));
            } else {
                EXPECT_EQ(changes(outside_before, outside_after), "");
            }
        }
    }
}

// A FIFO as the output is written in place once someone reads it, whoever opens it first, as cp and cat
// do; with nobody reading, the command waits until a signal ends it, with 128 + the signal and nothing
// left. Each through a writer that streams its bytes (trans) and one whose saver opens the file by name
// (png2pak).
TEST_F(SpecialOutputs, FifoWaitsForItsReader) {
    ASSERT_EQ(shell("streetkit trans in.spr want.dat && streetkit png2pak in.png want.pak").status, 0);
    const std::map<std::string, Bytes> wanted = {{"trans", read_file("want.dat")}, {"png2pak", read_file("want.pak")}};
    fs::remove("want.dat");
    fs::remove("want.pak");
    const std::string target = "'" + (outside.path / "target").string() + "'";
    struct Case {
        const char* what;
        const char* script;  // CMD: the command; TARGET: where the reader keeps what came through
        int status;
        bool read;
    };
    const Case cases[] = {
        {"the reader opens first", "cat out > TARGET & CMD; s=$?; wait; exit $s", 0, true},
        // The command is left time to reach its open before the reader comes.
        {"the writer opens first", "CMD & w=$!; sleep 0.5; cat out > TARGET; wait $w", 0, true},
        {"nobody reads, SIGINT", "CMD & w=$!; sleep 0.5; kill -INT $w; wait $w", 128 + SIGINT, false},
        {"nobody reads, SIGTERM", "CMD & w=$!; sleep 0.5; kill -TERM $w; wait $w", 128 + SIGTERM, false},
        {"nobody reads, SIGHUP", "CMD & w=$!; sleep 0.5; kill -HUP $w; wait $w", 128 + SIGHUP, false},
    };
    for (const auto& [command, want] : wanted) {
        for (const Case& c : cases) {
            SCOPED_TRACE(command + ": " + c.what);
            std::error_code ec;
            fs::remove("out", ec);
            fs::remove(outside.path / "target", ec);
            ASSERT_EQ(mkfifo("out", 0644), 0);
            std::string script = c.script;
            // The binary itself, not the script's function, so that $! is its process.
            const std::string cmd = std::string("'") + STREETKIT_PATH + "' " + command +
                                    (command == "trans" ? " in.spr out" : " in.png out");
            script.replace(script.find("CMD"), 3, cmd);
            if (const size_t at = script.find("TARGET"); at != std::string::npos) script.replace(at, 6, target);
            const Tree before = tree(".");
            const Tree outside_before = tree(outside.path);
            const Shell r = shell(script);
            EXPECT_EQ(r.status, c.status) << r.err;  // 124: it hung
            EXPECT_EQ(r.err, "");
            EXPECT_EQ(changes(before, tree(".")), "");  // still a FIFO, nothing beside it
            const Tree outside_after = tree(outside.path);
            if (c.read) {
                ASSERT_TRUE(outside_after.count("target"));
                EXPECT_EQ(outside_after.at("target").bytes, want);
            } else {
                EXPECT_EQ(changes(outside_before, outside_after), "");
            }
        }
    }
}

// pak2png can write to standard output: `pak2png x.pak /dev/stdout | ...`. The name used is a symlink
// of the folder made as /dev/stdout is made (to /proc/self/fd/1), so that a writer that replaced the name
// would replace only that, never the machine's /dev/stdout.
TEST_F(SpecialOutputs, StandardOutputTakesTheFile) {
    ASSERT_EQ(shell("streetkit pak2png in.pak want.png").status, 0);
    const Bytes want = read_file("want.png");
    fs::remove("want.png");
    fs::create_symlink("/proc/self/fd/1", "stdout");
    const Tree before = tree(".");
    const Shell r = shell("streetkit pak2png in.pak stdout | cat");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(Bytes(r.out.begin(), r.out.end()), want);
    EXPECT_EQ(changes(before, tree(".")), "");
}

// Endless devices as inputs are refused after a bounded read, and a FIFO nobody writes to does not hold a
// program at start-up; a huge sparse file is not read whole to show its head.
TEST_F(EndlessInputs, AreRefusedAfterABoundedRead) {
    struct Case {
        std::string command;
        int status;
        std::string message;
    };
    write_assets();
    const std::string endless = "is not a regular file and did not end within 64 MiB";
    std::vector<Case> cases;
    for (const std::string d : {"/dev/zero", "/dev/urandom"})
        for (const std::string& c : {"spr info " + d, "spr2png " + d + " frames", "trans " + d + " out",
                                     "pak2png " + d + " out.png", "pak2png in.pak out.png --palette " + d,
                                     "png2pak " + d + " out.pak", "lib list " + d, "lib extract " + d + " RUN.SPR out",
                                     "lib pack out.lib " + d})
            cases.push_back({"streetkit " + c, 1, d + " " + endless});
    // The programs read regular files only: a device or a FIFO without a writer is refused at once.
    cases.push_back({"ln -sf /dev/zero street.pak; streetkit record streettimed --out out.raw", 1,
                     "street.pak: cannot be opened"});
    cases.push_back({"rm run.spr; mkfifo run.spr; streetkit record streettimed --out out.raw", 1,
                     "run.spr: cannot be opened"});
    cases.push_back({"rm street.pak; mkfifo street.pak; streetkit record streettimed --out out.raw", 1,
                     "street.pak: cannot be opened"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        write_assets();
        std::error_code ec;
        fs::remove_all("frames", ec);
        const Tree before = tree(".");
        const Tree outside_before = tree(outside.path);
        const Shell r = shell(c.command);
        EXPECT_EQ(r.status, c.status) << r.out << r.err;  // 124: it hung
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        // A record gives the program's own line, then its own.
        EXPECT_EQ(lines(r.err), c.command.find("record") == std::string::npos ? 1u : 2u) << r.err;
        Tree after = tree(".");
        // The case's own set-up replaced an asset by a device or FIFO; nothing else may change.
        for (const char* asset : {"run.spr", "street.pak"}) after[asset] = before.at(asset);
        EXPECT_EQ(changes(before, after), "");
        EXPECT_EQ(changes(outside_before, tree(outside.path)), "");
        fs::remove("run.spr", ec);
        fs::remove("street.pak", ec);
    }
}

TEST_F(EndlessInputs, TransDatAsAFifoIsPassedOverAndLeftAlone) {
    write_assets();
    fs::remove("trans.dat");
    ASSERT_EQ(mkfifo("trans.dat", 0644), 0);
    const Tree before = tree(".");
    const Shell r = shell("streetkit record streettimed --frames 2 --out out.raw");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "streettimed: trans.dat not stored: it is not a regular file\n");
    Tree after = tree(".");
    ASSERT_TRUE(after.count("out.raw"));
    after.erase("out.raw");
    EXPECT_EQ(changes(before, after), "");  // still a FIFO, nothing beside it
}

TEST_F(EndlessInputs, SprInfoReadsOnlyTheHeadOfAHugeFile) {
    // A head with H = -1 (no sprites), then 2 GiB of holes.
    Bytes head(spr.begin(), spr.begin() + 785);
    head[783] = head[784] = 0xFF;
    write_file("huge.spr", head);
    fs::resize_file("huge.spr", 2ull << 30);
    const Shell r = shell("streetkit spr info huge.spr");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "huge.spr: version 4, H -1, 0 sprites\n");
    struct rusage use{};
    getrusage(RUSAGE_CHILDREN, &use);
    EXPECT_LT(use.ru_maxrss, 512L * 1024) << "kilobytes at most in any command run so far";
}

// An intact file through a pipe does what the file itself does, and a FIFO whose writer comes later is
// waited for, as any reader of a FIFO does.
TEST_F(PipeInputs, WorkLikeTheFile) {
    const char* commands[] = {
        "streetkit spr info {spr}",
        "streetkit shadow {spr} out.dat",
        "streetkit spr2png {spr} frames",
        "streetkit pak2png {pak} out.png --palette {spr}",
        "streetkit png2pak {png} out.pak",
        "streetkit lib list {lib}",
        "streetkit lib extract {lib} STREET.PAK out.pak",
    };
    auto fill = [](std::string c, const std::string& how) {
        for (const char* kind : {"spr", "pak", "png", "lib"}) {
            const std::string key = std::string("{") + kind + "}";
            for (size_t at; (at = c.find(key)) != std::string::npos;)
                c.replace(at, key.size(), how == "file" ? std::string("in.") + kind
                                          : how == "pipe" ? std::string("<(cat in.") + kind + ")"
                                                          : std::string("fifo.") + kind);
        }
        return c;
    };
    for (const char* command : commands) {
        SCOPED_TRACE(command);
        std::error_code ec;
        fs::remove_all("frames", ec);
        for (const char* o : {"out.dat", "out.png", "out.pak"}) fs::remove(o, ec);
        const Shell file = shell(fill(command, "file"));
        ASSERT_EQ(file.status, 0) << file.err;
        const Tree made = tree(".");
        for (const char* how : {"pipe", "fifo"}) {
            SCOPED_TRACE(how);
            fs::remove_all("frames", ec);
            for (const char* o : {"out.dat", "out.png", "out.pak"}) fs::remove(o, ec);
            std::string script = fill(command, how);
            if (std::string(how) == "fifo") {
                // The writers start after the command and each FIFO is read once.
                std::string writers;
                for (const char* kind : {"spr", "pak", "png", "lib"})
                    if (script.find(std::string("fifo.") + kind) != std::string::npos)
                        writers += std::string("mkfifo fifo.") + kind + "; (sleep 0.3; cat in." + kind + " > fifo." + kind + ") & ";
                script = writers + script + "; s=$?; wait; rm -f fifo.*; exit $s";
            }
            const Shell r = shell(script);
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(r.err, "");
            // The same outputs; a listing names the input as it was given.
            EXPECT_EQ(changes(made, tree(".")), "");
            std::string out = r.out;
            if (!out.empty() && out.find(':') != std::string::npos) out = out.substr(out.find(':'));
            std::string want = file.out;
            if (!want.empty() && want.find(':') != std::string::npos) want = want.substr(want.find(':'));
            EXPECT_EQ(out, want);
        }
    }
}

// One PNG of spr2png cannot be written: every PNG of the earlier run stays as it was, none is added.
TEST_F(ManyOutputs, OneThatCannotBeWrittenChangesNone) {
    struct Case {
        const char* what;
        std::function<void()> spoil;
        const char* message;
    };
    const Case cases[] = {
        {"one name is a directory", [] { fs::remove("frames/042.png"); fs::create_directory("frames/042.png"); },
         "frames/042.png: it is a directory"},
        {"one PNG is read-only", [] { fs::permissions("frames/003.png", fs::perms::owner_read); },
         "frames/003.png: it is read-only"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::error_code ec;
        fs::remove_all("frames", ec);
        fs::create_directory("frames");
        for (int i = 0; i < 60; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "frames/%03d.png", i);
            write_file(name, Bytes{'o', 'l', 'd'});
        }
        c.spoil();
        const Tree before = tree(".");
        const Shell r = shell("streetkit spr2png in.spr frames");
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(lines(r.err), 1u) << r.err;
        EXPECT_EQ(changes(before, tree(".")), "");
        fs::permissions("frames/003.png", fs::perms::owner_all, ec);
    }
}

TEST_F(ClearMessages, NameWhatIsWrong) {
    // 65535 x 1: the IHDR's size, its CRC made right again.
    Bytes wide = png;
    wide[16] = 0, wide[17] = 0, wide[18] = 0xFF, wide[19] = 0xFF, wide[20] = 0, wide[21] = 0, wide[22] = 0, wide[23] = 1;
    const uint32_t crc = uint32_t(crc32(0, wide.data() + 12, 17));
    for (int i = 0; i < 4; ++i) wide[29 + size_t(i)] = uint8_t(crc >> (24 - 8 * i));
    write_file("wide.png", wide);
    write_file("99999.png", png);
    write_file("twenty.lib", Bytes(20, 'x'));
    struct Case {
        const char* command;
        const char* message;
    };
    const Case cases[] = {
        {"streetkit png2pak wide.png out.pak", "is 65535x1 pixels; pictures here are at most 32767 wide and high"},
        // The reader of every colour type, behind --palette and the palette command.
        {"streetkit palette out.spr wide.png", "is 65535x1 pixels; pictures here are at most 32767 wide and high"},
        {"streetkit png2spr out.spr 99999.png", "sprite number 99999 is out of range: a sprite file holds numbers 0 to 32767"},
        {"streetkit lib extract twenty.lib RUN.SPR out", "twenty.lib: not a data library (shorter than the 21-byte header)"},
        {"streetkit lib list twenty.lib", "twenty.lib: not a data library (shorter than the 21-byte header)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        const Tree before = tree(".");
        const Shell r = shell(c.command);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(lines(r.err), 1u) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(changes(before, tree(".")), "");
    }
}

}  // namespace

namespace {

// A 1-bit PNG of width x height, every pixel 0: a few hundred kilobytes that claim a huge picture.
// Grey, or indexed with black and white.
Bytes zero_png(uint32_t width, uint32_t height, bool indexed) {
    auto be32 = [](Bytes& b, uint32_t v) {
        for (int k = 3; k >= 0; --k) b.push_back(uint8_t(v >> (8 * k)));
    };
    Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    auto chunk = [&](const char* type, const Bytes& data) {
        be32(png, uint32_t(data.size()));
        Bytes body(type, type + 4);
        body.insert(body.end(), data.begin(), data.end());
        png.insert(png.end(), body.begin(), body.end());
        be32(png, uint32_t(crc32(0, body.data(), uInt(body.size()))));
    };
    Bytes ihdr;
    be32(ihdr, width);
    be32(ihdr, height);
    ihdr.insert(ihdr.end(), {1, uint8_t(indexed ? 3 : 0), 0, 0, 0});
    chunk("IHDR", ihdr);
    if (indexed) chunk("PLTE", Bytes{0, 0, 0, 255, 255, 255});
    const Bytes row(1 + (width + 7) / 8, 0);  // filter byte 0, then the bits
    z_stream z{};
    EXPECT_EQ(deflateInit(&z, 9), Z_OK);
    Bytes idat(1 << 20);
    Bytes all;
    for (uint32_t y = 0; y <= height; ++y) {
        z.next_in = const_cast<Bytef*>(row.data());
        z.avail_in = y < height ? uInt(row.size()) : 0;
        const int flush = y < height ? Z_NO_FLUSH : Z_FINISH;
        do {
            z.next_out = idat.data();
            z.avail_out = uInt(idat.size());
            deflate(&z, flush);
            all.insert(all.end(), idat.data(), idat.data() + (idat.size() - z.avail_out));
        } while (z.avail_out == 0 || (flush == Z_FINISH && z.avail_in != 0));
    }
    deflateEnd(&z);
    chunk("IDAT", all);
    chunk("IEND", {});
    return png;
}

// The built streetkit on `args` in the current folder: status, stderr, and its own peak resident size.
struct Measured {
    int status = -1;
    std::string err;
    long peak_kb = 0;
};
Measured streetkit_measured(const std::vector<std::string>& args) {
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        const int err = open(".err", O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(null, 1);
        dup2(err, 2);
        std::vector<char*> argv{const_cast<char*>(STREETKIT_PATH)};
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(STREETKIT_PATH, argv.data());
        _exit(127);
    }
    Measured m;
    int status = 0;
    struct rusage use{};
    EXPECT_EQ(wait4(pid, &status, 0, &use), pid);
    m.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    m.peak_kb = use.ru_maxrss;
    m.err = slurp(".err");
    fs::remove(".err");
    return m;
}

}  // namespace

// A small PNG whose header claims a huge picture: every size limit is checked from the header, before a
// pixel is decoded, and what a command holds is bounded by what it makes, not by what a header claims.
// The palette reads its pictures a row at a time.
TEST_F(HugePictures, AreRefusedFromTheHeaderOrReadInBoundedMemory) {
    write_file("grey.png", zero_png(32767, 32767, false));
    write_file("indexed.png", zero_png(32767, 32767, true));
    write_file("0.png", read_file("grey.png"));
    write_file("1.png", read_file("indexed.png"));
    // As wide, and high enough to be costly held whole (512 MiB as RGBA), in bounded time.
    write_file("tall.png", zero_png(32767, 4096, false));
    ASSERT_EQ(shell("streetkit assets .").status, 0);
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* message;  // the line on stderr, "" when none
    };
    const Case cases[] = {
        {{"png2pak", "indexed.png", "out.pak"}, 1, "indexed.png: 32767 pixels wide; a picture file holds 1 to 1600"},
        {{"png2pak", "grey.png", "out.pak", "--palette", "run.spr"}, 1,
         "grey.png: 32767 pixels wide; a picture file holds 1 to 1600"},
        {{"png2pak", "grey.png", "out.pak", "--palette", "run.spr", "--dither"}, 1,
         "grey.png: 32767 pixels wide; a picture file holds 1 to 1600"},
        {{"png2spr", "out.spr", "1.png"}, 1, "1.png: 32767x32767 pixels; a sprite here is at most 4096 wide and high"},
        {{"png2spr", "out.spr", "0.png", "--palette", "run.spr"}, 1,
         "0.png: 32767x32767 pixels; a sprite here is at most 4096 wide and high"},
        {{"png2spr", "out.spr", "0.png", "--palette", "run.spr", "--dither"}, 1,
         "0.png: 32767x32767 pixels; a sprite here is at most 4096 wide and high"},
        {{"palette", "out.spr", "tall.png"}, 0, ""},
    };
    for (const Case& c : cases) {
        std::string line;
        for (const auto& a : c.args) line += " " + a;
        SCOPED_TRACE("streetkit" + line);
        const Measured m = streetkit_measured(c.args);
        EXPECT_EQ(m.status, c.status) << m.err;
        EXPECT_EQ(m.err, *c.message ? "streetkit " + c.args[0] + ": " + c.message + "\n" : std::string()) << m.err;
        // A few megabytes in the plain tree; the sanitizers' own memory comes on top.
        EXPECT_LT(m.peak_kb, 200L * 1024) << "kilobytes";
        if (c.status != 0) {
            EXPECT_FALSE(fs::exists("out.pak") || fs::exists("out.spr")) << "an output of a refusal";
        }
    }
}
