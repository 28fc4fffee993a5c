// Screenshot files, written by the tools' PNG writer (image/png_io.h).
//
//   file                     contents
//   <base>-NNNN.png          PNG, 320 x 200, colour type 3 (palette), bit depth 8,
//                            PLTE of 256 entries: the DAC widened to 8 bits (image/dac_widen.h);
//                            IDAT: one index per pixel, rows from the top
//   <base>-NNNN-1600x1200.png PNG, 1600 x 1200, colour type 2 (RGB), bit depth 8;
//                            display pixel (x, y) fills columns 5x..5x+4 of rows 6y..6y+5
//
// Each PNG: 8-byte signature, IHDR (width, height: 4 bytes each, big-endian; bit depth; colour type;
// compression 0; filter 0; interlace 0), PLTE (palette files only), IDAT (zlib stream), IEND.
#include "machine/sdl/screenshot.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "files/output.h"
#include "machine/sdl/window_logic.h"
#include "image/png_io.h"

namespace {

constexpr int SHOT_MAX_NUMBER = 99999;

bool exists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace

bool screenshot_save(const std::string& folder, const std::string& base, const uint8_t* pixels, const uint8_t* dac,
                     ShotNames& names, std::string& error) {
    const std::string prefix = folder.empty() ? std::string() : folder + "/";
    const PngPalette palette = png_palette_from_dac(std::span<const uint8_t, 768>(dac, 768));
    std::vector<uint8_t> rgb(static_cast<size_t>(SHOT_LARGE_WIDTH) * SHOT_LARGE_HEIGHT * 3);
    for (int y = 0; y < SHOT_LARGE_HEIGHT; ++y) {
        const uint8_t* src = pixels + (y / 6) * DISPLAY_WIDTH;
        uint8_t* dst = rgb.data() + static_cast<size_t>(y) * SHOT_LARGE_WIDTH * 3;
        for (int x = 0; x < SHOT_LARGE_WIDTH; ++x, dst += 3) {
            const Rgb8 c = palette[src[x / 5]];
            dst[0] = c.r, dst[1] = c.g, dst[2] = c.b;
        }
    }

    for (int number = 1; number <= SHOT_MAX_NUMBER; ++number) {
        const std::string small = prefix + window_shot_name(base, number, false);
        const std::string large = prefix + window_shot_name(base, number, true);
        if (exists(small) || exists(large)) continue;
        // Both go in together or not at all, and neither replaces a file that appeared meanwhile (an
        // earlier shot, or another program's): that number is then passed over.
        Output small_out, large_out;
        if (!output_begin(small_out, small, OutputOpen::stream, error, true) ||
            !output_begin(large_out, large, OutputOpen::stream, error, true)) {
            if (errno == EEXIST) continue;
            return false;
        }
        if (!png_write_indexed_to(small_out.file, small.c_str(), DISPLAY_WIDTH, DISPLAY_HEIGHT,
                                  std::span<const uint8_t>(pixels, size_t(DISPLAY_WIDTH) * DISPLAY_HEIGHT), palette,
                                  false, error) ||
            !png_write_rgb_to(large_out.file, large.c_str(), SHOT_LARGE_WIDTH, SHOT_LARGE_HEIGHT, rgb, error))
            return false;
        Output* both[] = {&small_out, &large_out};
        if (!output_commit_all(both, error)) {
            if (errno == EEXIST) continue;
            return false;
        }
        names.small = small;
        names.large = large;
        return true;
    }
    error = "no free screenshot number left in " + (folder.empty() ? std::string(".") : folder);
    return false;
}
