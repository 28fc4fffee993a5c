// Writes the seed corpora of the fuzz targets: small valid files made with the system's own writers,
// and a few damaged ones next to them, so the fuzzers start from inputs that get past the first checks.
//   make_seeds SEED_ROOT CORPUS_ROOT
// makes SEED_ROOT/<target>/ with the seeds and an empty CORPUS_ROOT/<target>/ for what the runs find.
#include <png.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "assets/library_format.h"
#include "assets/library_write.h"
#include "assets/pak_file.h"
#include "assets/sound_file.h"
#include "assets/sprite_file.h"
#include "gfx/block.h"
#include "image/png_io.h"

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

namespace {

fs::path g_seeds;

Bytes read_all(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), {});
}

void put(const char* target, const std::string& name, const Bytes& bytes) {
    std::ofstream out(g_seeds / target / name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!out) {
        std::fprintf(stderr, "make_seeds: cannot write %s/%s\n", target, name.c_str());
        std::exit(1);
    }
}

// A file made by one of the savers, read back as bytes.
template <class Save>
Bytes saved(Save save) {
    const fs::path tmp = g_seeds / "tmp.bin";
    if (!save(tmp.string().c_str())) {
        std::fprintf(stderr, "make_seeds: a saver failed\n");
        std::exit(1);
    }
    Bytes b = read_all(tmp);
    fs::remove(tmp);
    return b;
}

Block* picture(int w, int h, int pattern) {
    Block* b = block_new(int16_t(w), int16_t(h));
    for (int i = 0; i < w * h; ++i)
        block_pixels(b)[i] = uint8_t(pattern == 0 ? (i / 3) % 7 : (i * 37 + (i % 5 == 0 ? 0 : i / 4)) & 0xFF);
    return b;
}

Bytes pak_of(int w, int h, int pattern) {
    Block* b = picture(w, h, pattern);
    Bytes bytes = saved([&](const char* p) { return pak_save(p, b) == 0; });
    block_free(b);
    return bytes;
}

Bytes sprites_of(bool with_gap) {
    Block* slots[4] = {picture(3, 2, 0), nullptr, picture(1, 4, 1), with_gap ? nullptr : picture(5, 1, 0)};
    Palette pal{};
    for (int i = 0; i < 768; ++i) pal.bytes[i] = uint8_t(i * 7 % 64);
    Bytes bytes = saved([&](const char* p) { return sprites_save(pal, p, SpriteSet(slots), 0, 3) == 0; });
    sprites_free(SpriteSet(slots), 0, 3);
    return bytes;
}

Bytes library_of(const char* password, const Bytes& spr, const Bytes& pak, const Bytes& dat) {
    const LibraryEntry entries[] = {{"RUN.SPR", spr}, {"STREET.PAK", pak}, {"TRANS.DAT", dat}};
    return saved([&](const char* p) { return lib_write(p, password, entries) == LibWriteResult::OK; });
}

Bytes prefixed(uint8_t first, Bytes rest) {
    rest.insert(rest.begin(), first);
    return rest;
}

// An interlaced 2-bit indexed picture, which the project's own writer never makes.
Bytes png_two_bit() {
    return saved([](const char* p) {
        FILE* f = std::fopen(p, "wb");
        if (!f) return false;
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        if (setjmp(png_jmpbuf(png))) {
            png_destroy_write_struct(&png, &info);
            std::fclose(f);
            return false;
        }
        png_init_io(png, f);
        png_set_IHDR(png, info, 9, 5, 2, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_ADAM7, PNG_COMPRESSION_TYPE_DEFAULT,
                     PNG_FILTER_TYPE_DEFAULT);
        png_color plte[4] = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
        png_set_PLTE(png, info, plte, 4);
        png_byte alpha[2] = {0, 128};
        png_set_tRNS(png, info, alpha, 2, nullptr);
        png_write_info(png, info);
        png_set_packing(png);
        uint8_t rows[5][9];
        png_bytep row_pointers[5];
        for (int y = 0; y < 5; ++y) {
            for (int x = 0; x < 9; ++x) rows[y][x] = uint8_t((x + y) % 4);
            row_pointers[y] = rows[y];
        }
        png_write_image(png, row_pointers);
        png_write_end(png, nullptr);
        png_destroy_write_struct(&png, &info);
        return std::fclose(f) == 0;
    });
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_seeds SEED_ROOT CORPUS_ROOT\n");
        return 2;
    }
    g_seeds = argv[1];
    for (const char* t : {"pak_load", "sprites_load", "library", "table_file", "png_read", "png_read_rgba", "image_load",
                          "sound_load"}) {
        fs::create_directories(g_seeds / t);
        fs::create_directories(fs::path(argv[2]) / t);
    }

    // Pictures: runs, literals, a row of 300 that needs two literals, one pixel, no rows.
    const Bytes pak_small = pak_of(7, 3, 0);
    put("pak_load", "runs.pak", pak_small);
    put("pak_load", "literals.pak", pak_of(300, 2, 1));
    put("pak_load", "one.pak", pak_of(1, 1, 0));
    put("pak_load", "no_rows.pak", pak_of(4, 0, 0));
    // Empty tokens and a token across a row end: legal, never written by the saver.
    put("pak_load", "crossing.pak", Bytes{3, 0, 2, 0, 0, 0, 4, 9, 0, 2, 1, 2, 0, 1});
    Bytes cut = pak_small;
    cut.resize(cut.size() - 3);
    put("pak_load", "cut.pak", cut);

    const Bytes spr = sprites_of(false);
    put("sprites_load", "four.spr", spr);
    put("sprites_load", "gap.spr", sprites_of(true));
    Bytes v3 = spr;
    v3[0] = 3;
    put("sprites_load", "version3.spr", v3);
    Bytes caps = spr;
    for (int i = 2; i < 15; ++i) caps[size_t(i)] = uint8_t(std::toupper(caps[size_t(i)]));
    put("sprites_load", "capitals.spr", caps);

    // Table files: the size byte, then the file (see table_file_fuzz.cpp).
    Bytes table(1 + 16);
    table[0] = 16;
    for (size_t i = 1; i < table.size(); ++i) table[i] = uint8_t(i * 13);
    put("table_file", "exact16.bin", table);
    table.pop_back();
    put("table_file", "short16.bin", table);
    Bytes full(1 + 65536, 7);
    full[0] = 0;
    put("table_file", "trans.bin", full);

    // Libraries: the password byte, then the file.
    const Bytes dat(64, 0x33);
    const Bytes plain = library_of(nullptr, spr, pak_small, dat);
    put("library", "plain.lib", prefixed(0, plain));
    put("library", "key_right.lib", prefixed(1, library_of("KEY", spr, pak_small, dat)));
    put("library", "key_lower.lib", prefixed(2, library_of("KEY", spr, pak_small, dat)));
    put("library", "key_wrong.lib", prefixed(3, library_of("KEY", spr, pak_small, dat)));
    // An entry head with a name length of 255 in front of the real entries.
    Bytes odd = plain;
    Bytes head(LIB_ENTRY_HEAD_SIZE + 4, 0);
    head[0] = 255;
    head[15] = 4;
    odd.insert(odd.begin() + LIB_HEADER_SIZE, head.begin(), head.end());
    put("library", "long_name.lib", prefixed(0, odd));

    // Sounds: the recorders' 16-bit mono, and 8-bit stereo at another rate with a chunk to skip.
    std::vector<int16_t> wave;
    for (int i = 0; i < 64; ++i) wave.push_back(int16_t((i % 16) * 2000 - 16000));
    put("sound_load", "mono16.wav", sound_wav_bytes(wave, 1, 22222));
    Bytes stereo8 = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'L', 'I', 'S', 'T', 1, 0, 0, 0, 9, 0,
                     'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0, 2, 0, 0x11, 0x2B, 0, 0, 0x22, 0x56, 0, 0, 2, 0, 8, 0,
                     'd', 'a', 't', 'a', 16, 0, 0, 0};
    for (int i = 0; i < 16; ++i) stereo8.push_back(uint8_t(i * 16));
    put("sound_load", "stereo8.wav", stereo8);
    Bytes cut_wav = sound_wav_bytes(wave, 2, 44100);
    cut_wav.resize(cut_wav.size() - 5);
    put("sound_load", "cut.wav", cut_wav);

    std::string error;
    const Bytes px = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14};
    PngPalette pal{};
    for (int i = 0; i < 256; ++i) pal[size_t(i)] = Rgb8{uint8_t(i), uint8_t(255 - i), uint8_t(i * 3)};
    put("png_read", "five_by_three.png", saved([&](const char* p) {
            return png_write_indexed(p, 5, 3, px, pal, false, error);
        }));
    put("png_read", "transparent.png", saved([&](const char* p) {
            return png_write_indexed(p, 1, 1, std::span<const uint8_t>(px.data(), 1), pal, true, error);
        }));
    put("png_read", "two_bit_interlaced.png", png_two_bit());
    const Bytes rgb(4 * 2 * 3, 200);
    put("png_read", "rgb.png", saved([&](const char* p) { return png_write_rgb(p, 4, 2, rgb, error); }));
    // Every kind of PNG reads as colours: the indexed and RGB seeds, and 16-bit grey with alpha.
    for (const auto& e : fs::directory_iterator(g_seeds / "png_read"))
        fs::copy_file(e.path(), g_seeds / "png_read_rgba" / e.path().filename(), fs::copy_options::overwrite_existing);
    put("png_read_rgba", "grey_alpha16.png", saved([&](const char* p) {
            png_image image{};
            image.version = PNG_IMAGE_VERSION;
            image.width = 3;
            image.height = 2;
            image.format = PNG_FORMAT_LINEAR_Y_ALPHA;
            const uint16_t ya[12] = {0, 65535, 30000, 65535, 65535, 0, 1000, 40000, 50000, 20000, 7, 65535};
            return png_image_write_to_file(&image, p, 0, ya, 0, nullptr) != 0;
        }));
    // The run-time loader reads every kind of PNG as the colour reader does.
    for (const auto& e : fs::directory_iterator(g_seeds / "png_read_rgba"))
        fs::copy_file(e.path(), g_seeds / "image_load" / e.path().filename(), fs::copy_options::overwrite_existing);
    return 0;
}
