// streetkit png2pak / pak2png / spr2png / png2spr: between the pictures and sprites of paint
// programs (8-bit indexed PNG) and our picture and sprite files.
//
// PNGs are always indexed: a pixel's byte is a palette index, exactly as in a Block, so nothing
// is ever colour-converted. PNGs of 1, 2 or 4 bits a pixel are read as one index a byte.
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
#include <string>
#include <vector>

#include "assets/pak_file.h"
#include "assets/sprite_file.h"
#include "tools/png_io.h"
#include "tools/streetkit/commands.h"
#include "tools/streetkit/kit_common.h"

namespace {

constexpr int32_t PAK_MAX_WIDTH = 1600;  // the picture file's row buffer
constexpr int32_t SPRITE_NUMBER_MAX = 32767;

PngPalette png_palette_of(const Palette& palette) { return png_palette_from_dac(palette.bytes); }

Palette palette_of_png(const IndexedImage& image) {
    Palette out{};
    for (int i = 0; i < 256; ++i) {
        out.bytes[3 * i] = kit_narrow(image.palette[i].r);
        out.bytes[3 * i + 1] = kit_narrow(image.palette[i].g);
        out.bytes[3 * i + 2] = kit_narrow(image.palette[i].b);
    }
    return out;
}

PngPalette grey_ramp() {
    PngPalette out{};
    for (int i = 0; i < 256; ++i)
        out[i] = Rgb8{static_cast<uint8_t>(i), static_cast<uint8_t>(i), static_cast<uint8_t>(i)};
    return out;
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
bool png_read_input(const std::string& path, IndexedImage& image, std::string& error) {
    Input in;
    if (!input_open(in, path, error))
        return false;
    const bool ok = png_read_indexed(in.name.c_str(), image, error);
    if (!ok)
        error = input_said(in, error);
    return ok;
}

// ---------------------------------------------------------------------------------------------
// png2pak

constexpr const char* PNG2PAK_USAGE = "IN.png OUT.pak";
constexpr const char* PNG2PAK_HELP =
    "Writes an 8-bit indexed PNG as a compressed picture file. The pixels keep their palette\n"
    "indices; the PNG's palette is not stored (pictures use the palette of the sprite file).\n"
    "PNGs of 1, 2 or 4 bits a pixel are read as indices. The picture may be 1 to 1600 pixels\n"
    "wide and up to 32767 high. A PNG that is not indexed is refused: convert it to an indexed\n"
    "picture with the palette you mean in your paint program first.\n";

int cmd_png2pak(int argc, char** argv) {
    const char* name = "png2pak";
    KitArgs args;
    std::string error;
    if (!kit_args_parse(argc, argv, {}, args, error))
        return kit_fail(name, "%s", error.c_str());
    if (args.help)
        return kit_help(name, PNG2PAK_USAGE, PNG2PAK_HELP);
    if (args.positional.size() != 2)
        return kit_fail(name, "expected 2 arguments (usage: streetkit %s %s)", name, PNG2PAK_USAGE);
    const std::string& in = args.positional[0];
    const std::string& out_path = args.positional[1];

    IndexedImage image;
    if (!png_read_input(in, image, error))
        return kit_fail(name, "%s", error.c_str());
    if (image.width < 1 || image.width > PAK_MAX_WIDTH)
        return kit_fail(name, "%s: %d pixels wide; a picture file holds 1 to %d", in.c_str(), image.width,
                        PAK_MAX_WIDTH);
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
    std::string error;
    if (!kit_args_parse(argc, argv, {"palette"}, args, error))
        return kit_fail(name, "%s", error.c_str());
    if (args.help)
        return kit_help(name, PAK2PNG_USAGE, PAK2PNG_HELP);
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
    std::string error;
    if (!kit_args_parse(argc, argv, {}, args, error))
        return kit_fail(name, "%s", error.c_str());
    if (args.help)
        return kit_help(name, SPR2PNG_USAGE, SPR2PNG_HELP);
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

constexpr const char* PNG2SPR_USAGE = "OUT.spr PNG...";
constexpr const char* PNG2SPR_HELP =
    "Makes a sprite file of 8-bit indexed PNGs, one sprite each. The sprite's number is the\n"
    "last run of digits in its file name (007.png, run-7.png: sprite 7), 0 to 32767; a name\n"
    "without a number, or two files of the same number, are refused. The first PNG's palette\n"
    "becomes the file's, narrowed to 6 bits by rounding; the others' palettes are not used\n"
    "(a warning tells where they differ), their indices are kept. Colour 0 is transparent\n"
    "when sprites are drawn, whatever the PNG's transparency says.\n"
    "Example: streetkit png2spr run.spr frames/[0-9]*.png\n";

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
    std::string error;
    if (!kit_args_parse(argc, argv, {}, args, error))
        return kit_fail(name, "%s", error.c_str());
    if (args.help)
        return kit_help(name, PNG2SPR_USAGE, PNG2SPR_HELP);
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

    KitSprites sprites;
    Palette palette{};
    IndexedImage first;
    for (size_t i = 1; i < args.positional.size(); ++i) {
        const std::string& path = args.positional[i];
        IndexedImage image;
        if (!png_read_input(path, image, error))
            return kit_fail(name, "%s", error.c_str());
        if (i == 1) {
            palette = palette_of_png(image);
            first.palette = image.palette;
            first.palette_count = image.palette_count;
        } else if (!palettes_agree(first, image)) {
            kit_warn(name, "%s: its palette differs from that of %s; its indices are kept as they are",
                     path.c_str(), args.positional[1].c_str());
        }
        const long number = sprite_number_of(path);
        BlockHandle block = kit_block_from_pixels(image.width, image.height, image.pixels.data());
        if (!block)
            return kit_fail(name, "out of memory");
        sprites.slots[static_cast<size_t>(number)] = block.release();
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
    if (!output_commit(out, error))
        return kit_fail(name, "%s", error.c_str());
    return 0;
}

const CommandRegistration reg_png2pak{"png2pak", PNG2PAK_USAGE, "indexed PNG to picture file", cmd_png2pak};
const CommandRegistration reg_pak2png{"pak2png", PAK2PNG_USAGE, "picture file to indexed PNG", cmd_pak2png};
const CommandRegistration reg_spr2png{"spr2png", SPR2PNG_USAGE, "sprite file to one PNG per sprite",
                                      cmd_spr2png};
const CommandRegistration reg_png2spr{"png2spr", PNG2SPR_USAGE, "indexed PNGs to a sprite file", cmd_png2spr};

}  // namespace
