// streetkit png2pak / pak2png / spr2png / png2spr: between the pictures and sprites of paint
// programs (8-bit indexed PNG) and our picture and sprite files.
//
// Without --palette, PNGs are indexed: a pixel's byte is a palette index, exactly as in a Block, so
// nothing is colour-converted. PNGs of 1, 2 or 4 bits a pixel are read as one index a byte.
// With --palette FILE.spr (png2pak, png2spr), a PNG of any colour type is read as colours, and each
// colour becomes the entry of that palette that shows it (image/colour_map.h), whatever the order of
// the PNG's own palette.
//
// spr2png writes into OUTDIR:
//   NNN.png      one per present sprite, NNN its number with at least three digits (007.png,
//                1234.png); the whole 256-colour palette, index 0 transparent (tRNS)
//   palette.png  256 x 256: the palette as 16 x 16 swatches of 16 x 16 pixels, index 0 top left,
//                rows of 16 colours; opaque
// png2spr takes the number of each sprite from the last run of digits in its file name
// (007.png, run-7.png and sprite_007.png all give 7).
//
// Palettes: the sprite file's 6-bit values are widened by rounding, (c * 255 + 31) / 63, and a
// PNG's 8-bit values narrowed by rounding, (c * 63 + 127) / 255, so that values survive a round trip.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "assets/pak_file.h"
#include "assets/sprite_file.h"
#include "image/dac_widen.h"
#include "image/colour_map.h"
#include "image/png_io.h"
#include "tools/streetkit/commands.h"
#include "tools/streetkit/kit_common.h"

namespace {

constexpr int32_t PAK_MAX_WIDTH = 1600;  // the picture file's row buffer
constexpr int32_t SPRITE_NUMBER_MAX = 32767;
// png2spr's largest sprite side: a sprite file could hold 32767 x 32767 (1 GiB), which no screen of
// 320 x 200 needs and a small PNG could claim.
constexpr int32_t SPRITE_MAX_SIDE = 4096;

PngPalette png_palette_of(const Palette& palette) { return png_palette_from_dac(palette.bytes); }

Palette palette_of_png(const IndexedImage& image) {
    Palette out{};
    for (int i = 0; i < 256; ++i) {
        out.bytes[3 * i] = dac_narrow(image.palette[i].r);
        out.bytes[3 * i + 1] = dac_narrow(image.palette[i].g);
        out.bytes[3 * i + 2] = dac_narrow(image.palette[i].b);
    }
    return out;
}

PngPalette grey_ramp() {
    PngPalette out{};
    for (int i = 0; i < 256; ++i)
        out[i] = Rgb8{static_cast<uint8_t>(i), static_cast<uint8_t>(i), static_cast<uint8_t>(i)};
    return out;
}

std::string dir_of(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The first index the picture uses whose colour, narrowed to 6 bits, is not the palette's; -1 when
// every used index shows the PNG's colour.
int first_differing_index(const IndexedImage& image, const Palette& palette) {
    bool used[256] = {};
    for (uint8_t p : image.pixels)
        used[p] = true;
    for (int i = 0; i < 256; ++i) {
        if (!used[i])
            continue;
        const Rgb8 c = image.palette[i];
        if (dac_narrow(c.r) != palette.bytes[3 * i] || dac_narrow(c.g) != palette.bytes[3 * i + 1] ||
            dac_narrow(c.b) != palette.bytes[3 * i + 2])
            return i;
    }
    return -1;
}

// The options --palette and --dither: the palette's shown colours, when given. false with a message
// when the palette cannot be read or --dither comes alone.
bool colour_options(const KitArgs& args, Palette& palette, PngPalette& shown, bool& mapping, std::string& error) {
    const std::string* spr = kit_args_option(args, "palette");
    mapping = spr != nullptr;
    if (!spr) {
        if (kit_args_flag(args, "dither")) {
            error = "--dither maps colours: it needs --palette FILE.spr";
            return false;
        }
        return true;
    }
    if (!kit_palette_load(*spr, palette, error))
        return false;
    shown = png_palette_of(palette);
    return true;
}

std::string pak_status_text(PakLoadStatus status) {
    switch (status) {
    case PakLoadStatus::OK: return "no error";
    case PakLoadStatus::CANNOT_OPEN: return "cannot be opened";
    case PakLoadStatus::TRUNCATED: return "damaged: the data ends before the picture is complete";
    case PakLoadStatus::TOO_MANY_PIXELS: return "damaged: it holds more pixels than its size";
    case PakLoadStatus::TOO_FEW_PIXELS: return "damaged: it ends before all pixels of its size";
    case PakLoadStatus::BAD_SIZE: return "damaged: width or height above 32767";
    case PakLoadStatus::ENDLESS: return "damaged: its data does not end (endless empty tokens)";
    case PakLoadStatus::OUT_OF_MEMORY: return "too large for the memory available";
    }
    return "unreadable";
}

// A PNG read once, a pipe too; the messages name the path as given.
template <class Read>
bool png_read_input(const std::string& path, Read read, std::string& error) {
    Input in;
    if (!input_open(in, path, error))
        return false;
    const bool ok = read(in.name.c_str());
    if (!ok)
        error = input_said(in, error);
    return ok;
}

// ---------------------------------------------------------------------------------------------
// png2pak

constexpr const char* PNG2PAK_USAGE = "IN.png OUT.pak [--palette FILE.spr [--dither]]";
constexpr const char* PNG2PAK_HELP =
    "Writes a PNG as a compressed picture file, 1 to 1600 pixels wide and up to 32767 high.\n"
    "A picture file holds palette indices only; the programs show them in the palette of the\n"
    "sprite file.\n"
    "\n"
    "With --palette FILE.spr the PNG's colours are kept: each becomes the entry of FILE.spr's\n"
    "palette that shows it, whatever order the PNG's own palette has, or else the nearest entry\n"
    "(distance in red, green, blue). Any PNG is accepted then: indexed, grey, RGB, with alpha\n"
    "(ignored), 16 bits. --dither spreads the error of inexact colours over the neighbours\n"
    "(Floyd-Steinberg). A line tells how many colours were exact and the error of the others.\n"
    "\n"
    "Without --palette the PNG must be indexed (1, 2, 4 or 8 bits) and its indices are kept as\n"
    "they are; when a run.spr beside OUT.pak shows them in other colours, a line says so.\n";

int cmd_png2pak(int argc, char** argv) {
    const char* name = "png2pak";
    KitArgs args;
    if (const std::optional<int> done = kit_args_take(name, PNG2PAK_USAGE, PNG2PAK_HELP, argc, argv,
                                                        {"palette"}, {"dither"}, args))
        return *done;
    std::string error;
    if (args.positional.size() != 2)
        return kit_fail(name, "expected 2 arguments (usage: streetkit %s %s)", name, PNG2PAK_USAGE);
    const std::string& in = args.positional[0];
    const std::string& out_path = args.positional[1];
    Palette palette{};
    PngPalette shown{};
    bool mapping = false;
    if (!colour_options(args, palette, shown, mapping, error))
        return kit_fail(name, "%s", error.c_str());

    // The width from the header, before any pixel is decoded: what is held is then bounded by the picture
    // file made (at most 1600 x 32767 indices, and 4 bytes a pixel while its colours are mapped).
    const PngSizeCheck width_check = [&](int32_t width, int32_t) {
        if (width >= 1 && width <= PAK_MAX_WIDTH) return std::string();
        return in + ": " + std::to_string(width) + " pixels wide; a picture file holds 1 to " +
               std::to_string(PAK_MAX_WIDTH);
    };
    IndexedImage image;
    std::string report;
    if (mapping) {
        RgbaImage colours;
        if (!png_read_input(in, [&](const char* n) { return png_read_rgba(n, colours, error, width_check); }, error))
            return kit_fail(name, "%s", error.c_str());
        image.width = colours.width;
        image.height = colours.height;
        if (image.width <= PAK_MAX_WIDTH) {
            ColourMapReport r;
            image.pixels = colour_map(colours.rgba, colours.width, colours.height, shown,
                                      ColourMapOptions{false, kit_args_flag(args, "dither")}, r);
            report = in + ": " + colour_map_report_text(r);
        }
    } else if (!png_read_input(in, [&](const char* n) { return png_read_indexed(n, image, error, width_check); },
                               error)) {
        return kit_fail(name, "%s", error.c_str());
    }
    if (image.width < 1 || image.width > PAK_MAX_WIDTH)
        return kit_fail(name, "%s: %d pixels wide; a picture file holds 1 to %d", in.c_str(), image.width,
                        PAK_MAX_WIDTH);
    // Without --palette, the colours the programs will show are those of the sprite file beside the
    // picture: told once the picture is written.
    const std::string spr = dir_of(out_path) + "run.spr";
    int differs = -1;
    if (!mapping) {
        Palette beside{};
        std::string ignored;
        if (kit_file_exists(spr) && kit_palette_load(spr, beside, ignored))
            differs = first_differing_index(image, beside);
    }
    BlockHandle block = kit_block_from_pixels(image.width, image.height, image.pixels.data());
    if (!block)
        return kit_fail(name, "out of memory");

    Output out;
    if (!output_begin(out, out_path, OutputOpen::by_name, error))
        return kit_fail(name, "%s", error.c_str());
    if (pak_save(output_name(out).c_str(), block.get()) != 0)
        return kit_fail(name, "cannot write %s", out_path.c_str());
    // Failed writes (a full disk) are read back before the file replaces anything.
    if (kit_output_can_read_back(out)) {
        BlockHandle check(pak_load(output_name(out).c_str()));
        if (!check || !kit_blocks_equal(check.get(), block.get()))
            return kit_fail(name, "cannot write %s: the written file does not read back", out_path.c_str());
    }
    if (!output_commit(out, error))
        return kit_fail(name, "%s", error.c_str());
    if (!report.empty())
        std::printf("%s\n", report.c_str());
    if (differs >= 0)
        kit_warn(name, "%s: its colours are not those of %s (index %d differs), which the programs will show; "
                 "to keep its colours: streetkit png2pak %s %s --palette %s",
                 in.c_str(), spr.c_str(), differs, in.c_str(), out_path.c_str(), spr.c_str());
    return 0;
}

// ---------------------------------------------------------------------------------------------
// pak2png

constexpr const char* PAK2PNG_USAGE = "IN.pak OUT.png [--palette FILE.spr]";
constexpr const char* PAK2PNG_HELP =
    "Writes a compressed picture file as an 8-bit indexed PNG. The picture file holds no\n"
    "palette: --palette takes the one of a sprite file (6-bit values widened to 8 bits by\n"
    "rounding); without it, index i is shown as the grey (i, i, i).\n";

int cmd_pak2png(int argc, char** argv) {
    const char* name = "pak2png";
    KitArgs args;
    if (const std::optional<int> done = kit_args_take(name, PAK2PNG_USAGE, PAK2PNG_HELP, argc, argv,
                                                        {"palette"}, {}, args))
        return *done;
    std::string error;
    if (args.positional.size() != 2)
        return kit_fail(name, "expected 2 arguments (usage: streetkit %s %s)", name, PAK2PNG_USAGE);
    const std::string& in = args.positional[0];
    const std::string& out_path = args.positional[1];

    PngPalette colours = grey_ramp();
    if (const std::string* spr = kit_args_option(args, "palette")) {
        Palette palette{};
        if (!kit_palette_load(*spr, palette, error))
            return kit_fail(name, "%s", error.c_str());
        colours = png_palette_of(palette);
    }

    Input input;
    if (!input_open(input, in, error))
        return kit_fail(name, "%s", error.c_str());
    BlockHandle block(pak_load(input.name.c_str()));
    if (!block)
        return kit_fail(name, "%s: %s", in.c_str(), pak_status_text(pak_load_status()).c_str());
    int32_t w = block_width(block.get());
    int32_t h = block_height(block.get());
    if (w == 0 || h == 0)
        return kit_fail(name, "%s: the picture is %d x %d; a PNG needs at least one pixel", in.c_str(), w, h);
    std::span<const uint8_t> pixels(block_pixels(block.get()), static_cast<size_t>(w) * h);
    if (!png_write_indexed(out_path.c_str(), w, h, pixels, colours, false, error))
        return kit_fail(name, "%s", error.c_str());
    return 0;
}

// ---------------------------------------------------------------------------------------------
// spr2png

constexpr const char* SPR2PNG_USAGE = "IN.spr OUTDIR";
constexpr const char* SPR2PNG_HELP =
    "Writes each sprite of a sprite file as an 8-bit indexed PNG into OUTDIR (created when\n"
    "missing), named by its number with at least three digits: 000.png, 007.png, 1234.png.\n"
    "Each carries the file's whole palette, with colour 0 transparent. palette.png shows the\n"
    "palette as 16 x 16 swatches of 16 pixels, colour 0 at the top left. Sprites of no pixels\n"
    "(a width or height of 0) have no PNG form and are left out with a warning.\n";

std::string sprite_png_name(int number) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%03d.png", number);
    return buf;
}

int cmd_spr2png(int argc, char** argv) {
    const char* name = "spr2png";
    KitArgs args;
    if (const std::optional<int> done = kit_args_take(name, SPR2PNG_USAGE, SPR2PNG_HELP, argc, argv,
                                                        {}, {}, args))
        return *done;
    std::string error;
    if (args.positional.size() != 2)
        return kit_fail(name, "expected 2 arguments (usage: streetkit %s %s)", name, SPR2PNG_USAGE);
    const std::string& in = args.positional[0];
    std::string dir = args.positional[1];

    Palette palette{};
    KitSprites sprites;
    if (!kit_sprites_load(in, palette, sprites, error))
        return kit_fail(name, "%s", error.c_str());

    struct stat st;
    if (stat(dir.c_str(), &st) != 0) {
        if (mkdir(dir.c_str(), 0777) != 0)
            return kit_fail(name, "cannot create directory %s: %s", dir.c_str(), std::strerror(errno));
    } else if (!S_ISDIR(st.st_mode)) {
        return kit_fail(name, "%s is not a directory", dir.c_str());
    }
    if (dir.back() != '/')
        dir += '/';

    // Every PNG goes to a temporary first and all are renamed at the end: a PNG that cannot be written
    // leaves every file of an earlier run as it was.
    const PngPalette colours = png_palette_of(palette);
    std::vector<std::unique_ptr<Output>> outs;
    auto write_one = [&](const std::string& path, int32_t w, int32_t h, std::span<const uint8_t> pixels,
                         bool transparent_zero) {
        outs.push_back(std::make_unique<Output>());
        Output& out = *outs.back();
        return output_begin(out, path, OutputOpen::stream, error) &&
               png_write_indexed_to(out.file, path.c_str(), w, h, pixels, colours, transparent_zero, error) &&
               output_close(out, error);
    };
    for (size_t i = 0; i < sprites.slots.size(); ++i) {
        const Block* b = sprites.slots[i];
        if (!b)
            continue;
        int32_t w = block_width(b);
        int32_t h = block_height(b);
        if (w == 0 || h == 0) {
            kit_warn(name, "sprite %zu is %d x %d: no PNG written", i, w, h);
            continue;
        }
        std::span<const uint8_t> pixels(block_pixels(b), static_cast<size_t>(w) * h);
        if (!write_one(dir + sprite_png_name(static_cast<int>(i)), w, h, pixels, true))
            return kit_fail(name, "%s", error.c_str());
    }

    constexpr int SWATCH = 16;
    constexpr int side = 16 * SWATCH;
    std::vector<uint8_t> swatches(side * side);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            swatches[static_cast<size_t>(y) * side + x] = static_cast<uint8_t>((y / SWATCH) * 16 + x / SWATCH);
    if (!write_one(dir + "palette.png", side, side, swatches, false))
        return kit_fail(name, "%s", error.c_str());
    std::vector<Output*> all;
    for (auto& o : outs) all.push_back(o.get());
    if (!output_commit_all(all, error))
        return kit_fail(name, "%s", error.c_str());
    return 0;
}

// ---------------------------------------------------------------------------------------------
// png2spr

constexpr const char* PNG2SPR_USAGE = "OUT.spr PNG... [--palette FILE.spr [--dither]]";
constexpr const char* PNG2SPR_HELP =
    "Makes a sprite file of PNGs, one sprite each. The sprite's number is the last run of\n"
    "digits in its file name (007.png, run-7.png: sprite 7), 0 to 32767; a name without a\n"
    "number, or two files of the same number, are refused. Colour 0 is transparent when\n"
    "sprites are drawn.\n"
    "\n"
    "With --palette FILE.spr, FILE.spr's palette becomes the file's and every PNG keeps its\n"
    "colours: each becomes the entry that shows it, whatever order the PNG's palette has, or\n"
    "else the nearest entry other than 0 (distance in red, green, blue). Any PNG is accepted\n"
    "then (indexed, grey, RGB, with alpha, 16 bits); a pixel of alpha below one half becomes\n"
    "colour 0, and no opaque pixel does. --dither spreads the error of inexact colours over\n"
    "the neighbours (Floyd-Steinberg). A line for each PNG tells how many colours were exact.\n"
    "\n"
    "Without --palette the PNGs must be indexed and their indices are kept. The first PNG's\n"
    "palette becomes the file's, narrowed to 6 bits by rounding; a line names each other PNG\n"
    "whose palette differs (its sprite shows other colours than its PNG).\n"
    "\n"
    "When OUT.spr had another palette, a trans.dat beside it is removed (it was built from the\n"
    "old palette, and the programs use any trans.dat as it is), and a line says so.\n"
    "Example: streetkit png2spr run.spr frames/[0-9]*.png --palette run.spr\n";

// The sprite number in a file name: its last run of digits; -1 when there is none. A number too large
// for a sprite is returned as it is, up to a ceiling, for the message.
long sprite_number_of(const std::string& path) {
    std::string base = kit_base_name(path);
    size_t end = base.find_last_of("0123456789");
    if (end == std::string::npos)
        return -1;
    size_t begin = end;
    while (begin > 0 && base[begin - 1] >= '0' && base[begin - 1] <= '9')
        --begin;
    long value = 0;
    for (size_t i = begin; i <= end; ++i)
        value = std::min(value * 10 + (base[i] - '0'), 1000000000L);
    return value;
}

bool palettes_agree(const IndexedImage& a, const IndexedImage& b) {
    int n = std::min(a.palette_count, b.palette_count);
    for (int i = 0; i < n; ++i)
        if (!(a.palette[i] == b.palette[i]))
            return false;
    return true;
}

int cmd_png2spr(int argc, char** argv) {
    const char* name = "png2spr";
    KitArgs args;
    if (const std::optional<int> done = kit_args_take(name, PNG2SPR_USAGE, PNG2SPR_HELP, argc, argv,
                                                        {"palette"}, {"dither"}, args))
        return *done;
    std::string error;
    if (args.positional.size() < 2)
        return kit_fail(name, "expected an output and at least one PNG (usage: streetkit %s %s)", name,
                        PNG2SPR_USAGE);
    const std::string& out_path = args.positional[0];

    // All names first, so that a bad name is reported before any PNG is read.
    std::map<int, std::string> by_number;
    for (size_t i = 1; i < args.positional.size(); ++i) {
        const std::string& path = args.positional[i];
        const long number = sprite_number_of(path);
        if (number < 0)
            return kit_fail(name, "%s: the file name holds no sprite number (0 to %d)", path.c_str(),
                            SPRITE_NUMBER_MAX);
        if (number > SPRITE_NUMBER_MAX)
            return kit_fail(name, "%s: sprite number %s is out of range: a sprite file holds numbers 0 to %d",
                            path.c_str(), number >= 1000000000L ? "of ten digits or more" : std::to_string(number).c_str(),
                            SPRITE_NUMBER_MAX);
        auto [it, fresh] = by_number.emplace(static_cast<int>(number), path);
        if (!fresh)
            return kit_fail(name, "%s and %s are both sprite %ld", it->second.c_str(), path.c_str(), number);
    }

    Palette palette{};
    PngPalette shown{};
    bool mapping = false;
    if (!colour_options(args, palette, shown, mapping, error))
        return kit_fail(name, "%s", error.c_str());

    // Each sprite's size from its header, before any pixel is decoded: what is held is then the sprite
    // file made, and 4 bytes a pixel of the one sprite whose colours are being mapped.
    const std::string* reading = nullptr;
    const PngSizeCheck size_check = [&](int32_t width, int32_t height) {
        if (width <= SPRITE_MAX_SIDE && height <= SPRITE_MAX_SIDE) return std::string();
        return *reading + ": " + std::to_string(width) + "x" + std::to_string(height) +
               " pixels; a sprite here is at most " + std::to_string(SPRITE_MAX_SIDE) + " wide and high";
    };
    KitSprites sprites;
    IndexedImage first;
    std::vector<std::string> reports;
    for (size_t i = 1; i < args.positional.size(); ++i) {
        const std::string& path = args.positional[i];
        reading = &path;
        IndexedImage image;
        if (mapping) {
            RgbaImage colours;
            if (!png_read_input(path, [&](const char* n) { return png_read_rgba(n, colours, error, size_check); },
                                error))
                return kit_fail(name, "%s", error.c_str());
            ColourMapReport r;
            image.width = colours.width;
            image.height = colours.height;
            image.pixels = colour_map(colours.rgba, colours.width, colours.height, shown,
                                      ColourMapOptions{true, kit_args_flag(args, "dither")}, r);
            reports.push_back(path + ": " + colour_map_report_text(r));
        } else {
            if (!png_read_input(path, [&](const char* n) { return png_read_indexed(n, image, error, size_check); },
                                error))
                return kit_fail(name, "%s", error.c_str());
            if (i == 1) {
                palette = palette_of_png(image);
                first.palette = image.palette;
                first.palette_count = image.palette_count;
            } else if (!palettes_agree(first, image)) {
                kit_warn(name,
                         "%s: its palette differs from that of %s; its indices are kept as they are, so it shows "
                         "other colours; to keep its colours, map every PNG with --palette FILE.spr",
                         path.c_str(), args.positional[1].c_str());
            }
        }
        const long number = sprite_number_of(path);
        BlockHandle block = kit_block_from_pixels(image.width, image.height, image.pixels.data());
        if (!block)
            return kit_fail(name, "out of memory");
        sprites.slots[static_cast<size_t>(number)] = block.release();
    }

    // A trans.dat beside the output was built from some palette; once the file's palette changes it
    // gives wrong mixes, and the programs never check it. One beside an output whose palette cannot
    // be read cannot be shown to match either.
    const std::string trans = dir_of(out_path) + "trans.dat";
    bool remove_trans = false;
    if (kit_file_exists(out_path) && kit_file_exists(trans)) {
        Palette old{};
        std::string ignored;
        remove_trans = !kit_palette_load(out_path, old, ignored) ||
                       std::memcmp(old.bytes, palette.bytes, sizeof old.bytes) != 0;
    }

    int16_t last = static_cast<int16_t>(by_number.rbegin()->first);
    Output out;
    if (!output_begin(out, out_path, OutputOpen::by_name, error))
        return kit_fail(name, "%s", error.c_str());
    if (sprites_save(palette, output_name(out).c_str(), sprites.set(), 0, last) != 0)
        return kit_fail(name, "cannot write %s", out_path.c_str());
    // Failed writes are read back before the file replaces anything.
    if (kit_output_can_read_back(out)) {
        Palette check_palette{};
        KitSprites check;
        bool same = kit_sprites_load(output_name(out), check_palette, check, error) &&
                    std::memcmp(check_palette.bytes, palette.bytes, sizeof palette.bytes) == 0;
        for (size_t i = 0; same && i < sprites.slots.size(); ++i) {
            const Block* a = sprites.slots[i];
            const Block* b = check.slots[i];
            same = (!a && !b) || (a && b && kit_blocks_equal(a, b));
        }
        if (!same)
            return kit_fail(name, "cannot write %s: the written file does not read back", out_path.c_str());
    }
    // The stale table goes first: should that fail, nothing has been replaced.
    if (remove_trans && std::remove(trans.c_str()) != 0 && errno != ENOENT)
        return kit_fail(name, "cannot remove the stale %s: %s", trans.c_str(), std::strerror(errno));
    if (!output_commit(out, error))
        return kit_fail(name, "%s", error.c_str());
    if (remove_trans)
        std::printf("removed %s: it was built from the palette %s had before\n", trans.c_str(), out_path.c_str());
    for (const std::string& line : reports)
        std::printf("%s\n", line.c_str());
    return 0;
}

const CommandRegistration reg_png2pak{"png2pak", PNG2PAK_USAGE, "PNG to picture file", cmd_png2pak};
const CommandRegistration reg_pak2png{"pak2png", PAK2PNG_USAGE, "picture file to indexed PNG", cmd_pak2png};
const CommandRegistration reg_spr2png{"spr2png", SPR2PNG_USAGE, "sprite file to one PNG per sprite",
                                      cmd_spr2png};
const CommandRegistration reg_png2spr{"png2spr", PNG2SPR_USAGE, "PNGs to a sprite file", cmd_png2spr};

}  // namespace
