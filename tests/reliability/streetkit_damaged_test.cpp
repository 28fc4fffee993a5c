// streetkit on damaged inputs: every command that reads a file, given that file cut short at several
// points, with its sizes made huge, or as a directory. Each run either succeeds (the intact input) or
// ends with status 1 and one line that says why (the library reader's own message on standard output
// for lib extract), never a crash or a sanitizer report; and the output that was already there is
// left as it was, with no temporary file beside it.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <zlib.h>

#include <algorithm>
#include <string>

#include "assets/library_write.h"
#include "tests/reliability/reliability_util.h"
#include "image/png_io.h"

namespace fs = std::filesystem;
using namespace reliability;

namespace {

struct Result {
    int status = -1;     // exit status, or -1 when ended by a signal
    std::string out, err;
};

std::string text_of(const char* name) {
    const Bytes b = read_file(name);
    return std::string(b.begin(), b.end());
}

Result streetkit(const std::string& args) {
    const std::string cmd = std::string("'") + STREETKIT_PATH + "' " + args + " >stdout.txt 2>stderr.txt </dev/null";
    const int raw = std::system(cmd.c_str());
    Result r;
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = text_of("stdout.txt");
    r.err = text_of("stderr.txt");
    fs::remove("stdout.txt");
    fs::remove("stderr.txt");
    return r;
}

void put_u32_be(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (24 - 8 * i));
}

// The PNG's IHDR with a new width and height, its CRC made right again so that the size is what is
// judged.
Bytes png_with_size(Bytes png, uint32_t w, uint32_t h) {
    put_u32_be(png, 16, w);
    put_u32_be(png, 20, h);
    put_u32_be(png, 29, uint32_t(crc32(0, png.data() + 12, 17)));
    return png;
}

Bytes small_png() {
    Bytes px(40 * 30);
    for (size_t i = 0; i < px.size(); ++i) px[i] = uint8_t(i % 7 + (i / 40) % 3);
    PngPalette pal{};
    for (int i = 0; i < 256; ++i) pal[size_t(i)] = Rgb8{uint8_t(i), uint8_t(i / 2), uint8_t(255 - i)};
    std::string error;
    EXPECT_TRUE(png_write_indexed("tmp.png", 40, 30, px, pal, true, error)) << error;
    Bytes b = read_file("tmp.png");
    fs::remove("tmp.png");
    return b;
}

Bytes library_file(const Bytes& spr, const Bytes& pak) {
    const LibraryEntry entries[] = {{"RUN.SPR", spr}, {"STREET.PAK", pak}};
    EXPECT_EQ(lib_write("tmp.lib", nullptr, entries), LibWriteResult::OK);
    Bytes b = read_file("tmp.lib");
    fs::remove("tmp.lib");
    return b;
}

Bytes cut(Bytes b, size_t n) {
    b.resize(std::min(n, b.size()));
    return b;
}

Bytes set_u16(Bytes b, size_t at, uint16_t v) {
    b[at] = uint8_t(v), b[at + 1] = uint8_t(v >> 8);
    return b;
}

struct Variant {
    std::string what;
    Bytes bytes;
    bool directory = false;
    bool sound = false;
    const char* sound_for = nullptr;  // a command for which this damage is harmless
};

// The sound file, then damaged ones: cut at the given points and half way and one byte short, the
// given ones of huge sizes, and a directory of the name.
std::vector<Variant> variants(const Bytes& sound, std::vector<size_t> cuts, std::vector<Variant> huge) {
    std::vector<Variant> v = {{"sound", sound, false, true}};
    cuts.push_back(sound.size() / 2);
    cuts.push_back(sound.size() - 1);
    for (size_t n : cuts) v.push_back({"cut at " + std::to_string(n), cut(sound, n)});
    for (Variant& h : huge) v.push_back(std::move(h));
    v.push_back({"a directory", {}, true});
    return v;
}

struct Command {
    const char* args;      // {in}: the damaged input; the output is "out" (a file, or a directory for spr2png)
    const char* input;     // spr, pak, png, lib
};

TEST(StreetkitDamagedFiles, EveryReadingCommandFailsCleanlyOrSucceeds) {
    const TempDir dir("streetkit_damaged");
    const Bytes spr = sprite_file(), pak = picture_file(), png = small_png();
    const Bytes lib = library_file(spr, pak);
    const size_t record0 = 785;
    const std::vector<Variant> spr_variants = variants(spr, {0, 1, 9, 400, 784, 785, 789, 1000}, {
        {"sprite 65535 wide", set_u16(spr, record0 + 2, 65535)},
        {"sprite 32767 x 32767", set_u16(set_u16(spr, record0 + 2, 32767), record0 + 4, 32767)},
        {"H 32767", set_u16(spr, 783, 32767)},
    });
    const std::vector<Variant> pak_variants = variants(pak, {0, 3, 4, 100}, {
        {"65535 wide", set_u16(pak, 0, 65535)},
        {"32767 x 32767", set_u16(set_u16(pak, 0, 32767), 2, 32767)},
        {"319 wide", set_u16(pak, 0, 319)},
    });
    const std::vector<Variant> png_variants = variants(png, {0, 7, 8, 20, 33, 60}, {
        {"40000 wide", png_with_size(png, 40000, 30)},
        {"2^31 - 1 high", png_with_size(png, 40, 0x7FFFFFFF)},
        {"0 x 0", png_with_size(png, 0, 0)},
        {"32767 x 32767 with the data of 40 x 30", png_with_size(png, 32767, 32767)},
    });
    Bytes lib_huge = lib;
    lib_huge[21 + 15] = lib_huge[21 + 16] = lib_huge[21 + 17] = lib_huge[21 + 18] = 0xFF;
    Bytes lib_long_name = lib;
    lib_long_name[21] = 255;
    // A library cut at an entry's end is a smaller library, so the cuts fall inside entries.
    const std::vector<Variant> lib_variants = variants(lib, {0, 20, 45, 1000}, {
        // Where a whole entry head cannot be read the entries end: list warns of the bytes left over.
        {"cut in the first entry head", cut(lib, 30), false, false, "lib list"},
        {"entry size 4 GiB - 1", lib_huge},
        // The reader passes over an entry head whose name cannot be; list reports it as damage.
        {"name length 255", lib_long_name, false, false, "lib extract"},
    });

    const Command commands[] = {
        {"spr info {in}", "spr"},
        {"spr2png {in} out", "spr"},
        {"shadow {in} out", "spr"},
        {"trans {in} out", "spr"},
        {"pak2png {in} out.png", "pak"},
        {"pak2png good.pak out.png --palette {in}", "spr"},
        {"png2pak {in} out.pak", "png"},
        {"png2spr out.spr {in}", "png"},
        {"lib list {in}", "lib"},
        {"lib extract {in} STREET.PAK out", "lib"},
    };
    write_file("good.pak", pak);
    for (const Command& c : commands) {
        const std::string kind = c.input;
        const std::vector<Variant>& list = kind == "spr" ? spr_variants : kind == "pak" ? pak_variants
                                           : kind == "png" ? png_variants : lib_variants;
        const std::string in = "in_007." + kind;  // png2spr takes the sprite number from the name
        for (const Variant& v : list) {
            std::string args = c.args;
            args.replace(args.find("{in}"), 4, in);
            SCOPED_TRACE("streetkit " + args + " on " + kind + " " + v.what);
            std::error_code ec;
            fs::remove_all(in, ec);
            if (v.directory) fs::create_directory(in);
            else write_file(in, v.bytes);
            // What the outputs were: a file that says so, and a directory holding one.
            for (const char* o : {"out", "out.png", "out.pak", "out.spr"}) fs::remove_all(o, ec);
            const std::string out = args.substr(args.rfind(' ') + 1) == "out" && kind == "spr" &&
                                            std::string(c.args).rfind("spr2png", 0) == 0 ? "out/keep.txt" : "";
            for (const char* o : {"out.png", "out.pak", "out.spr"}) write_file(o, Bytes{'o', 'l', 'd'});
            if (!out.empty()) {
                fs::create_directory("out");
                write_file(out, Bytes{'o', 'l', 'd'});
            } else {
                write_file("out", Bytes{'o', 'l', 'd'});
            }
            const auto before = snapshot(".");

            const Result r = streetkit(args);
            const std::string all = r.out + r.err;
            EXPECT_EQ(all.find("Sanitizer"), std::string::npos) << all;
            EXPECT_EQ(all.find("runtime error"), std::string::npos) << all;
            if (v.sound || (v.sound_for && args.rfind(v.sound_for, 0) == 0)) {
                EXPECT_EQ(r.status, 0) << r.err;
                continue;
            }
            EXPECT_EQ(r.status, 1) << r.out << r.err;
            // One line that says why: on stderr, or the library reader's own message on stdout.
            const std::string& said = r.err.empty() ? r.out : r.err;
            EXPECT_FALSE(said.empty());
            EXPECT_LE(std::count(said.begin(), said.end(), '\n'), said.front() == '\n' ? 2 : 1) << said;
            const auto after = snapshot(".");
            EXPECT_TRUE(after == before) << "files changed or appeared";
        }
    }
}

}  // namespace
