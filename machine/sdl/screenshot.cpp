// Screenshot files, written through libpng's simplified interface.
//
//   file                     contents
//   <base>-NNNN.png          PNG, 320 x 200, colour type 3 (palette), bit depth 8,
//                            PLTE of 256 entries: the DAC widened to 8 bits, (c * 255 + 31) / 63;
//                            IDAT: one index per pixel, rows from the top
//   <base>-NNNN-1600x1200.png PNG, 1600 x 1200, colour type 2 (RGB), bit depth 8;
//                            display pixel (x, y) fills columns 5x..5x+4 of rows 6y..6y+5
//
// Each PNG: 8-byte signature, IHDR (width, height: 4 bytes each, big-endian; bit depth; colour type;
// compression 0; filter 0; interlace 0), PLTE (palette files only), IDAT (zlib stream), IEND.
#include "machine/sdl/screenshot.h"

#include <png.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "machine/sdl/window_logic.h"

namespace {

constexpr int SHOT_MAX_NUMBER = 99999;

struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<FILE, FileCloser>;

bool exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

// "x": fails with EEXIST instead of replacing a file that appeared since the check.
File create_new(const std::string& path) { return File(std::fopen(path.c_str(), "wbx")); }

bool write_png(File file, const std::string& path, png_image& image, const void* buffer, const void* colormap,
               std::string& error) {
    bool ok = png_image_write_to_stdio(&image, file.get(), 0, buffer, 0, colormap) != 0;
    if (!ok) error = path + ": " + image.message;
    png_image_free(&image);
    FILE* f = file.release();
    if (std::fclose(f) != 0 && ok) {
        error = path + ": " + std::strerror(errno);
        ok = false;
    }
    return ok;
}

}  // namespace

bool screenshot_save(const std::string& folder, const std::string& base, const uint8_t* pixels, const uint8_t* dac,
                     ShotNames& names, std::string& error) {
    const std::string prefix = folder.empty() ? std::string() : folder + "/";
    const auto& expand = window_dac_expand();
    uint8_t palette[768];
    for (int i = 0; i < 768; ++i) palette[i] = expand[dac[i] & 63];

    for (int number = 1; number <= SHOT_MAX_NUMBER; ++number) {
        std::string small = prefix + window_shot_name(base, number, false);
        std::string large = prefix + window_shot_name(base, number, true);
        if (exists(small) || exists(large)) continue;
        File small_file = create_new(small);
        if (!small_file) {
            if (errno == EEXIST) continue;
            error = small + ": " + std::strerror(errno);
            return false;
        }
        File large_file = create_new(large);
        if (!large_file) {
            int e = errno;
            small_file.reset();
            std::remove(small.c_str());
            if (e == EEXIST) continue;
            error = large + ": " + std::strerror(e);
            return false;
        }

        png_image indexed{};
        indexed.version = PNG_IMAGE_VERSION;
        indexed.width = DISPLAY_WIDTH;
        indexed.height = DISPLAY_HEIGHT;
        indexed.format = PNG_FORMAT_RGB_COLORMAP;
        indexed.colormap_entries = 256;
        bool ok = write_png(std::move(small_file), small, indexed, pixels, palette, error);

        if (ok) {
            std::vector<uint8_t> rgb(static_cast<size_t>(SHOT_LARGE_WIDTH) * SHOT_LARGE_HEIGHT * 3);
            for (int y = 0; y < SHOT_LARGE_HEIGHT; ++y) {
                const uint8_t* src = pixels + (y / 6) * DISPLAY_WIDTH;
                uint8_t* dst = rgb.data() + static_cast<size_t>(y) * SHOT_LARGE_WIDTH * 3;
                for (int x = 0; x < SHOT_LARGE_WIDTH; ++x, dst += 3) std::memcpy(dst, palette + 3 * src[x / 5], 3);
            }
            png_image direct{};
            direct.version = PNG_IMAGE_VERSION;
            direct.width = SHOT_LARGE_WIDTH;
            direct.height = SHOT_LARGE_HEIGHT;
            direct.format = PNG_FORMAT_RGB;
            ok = write_png(std::move(large_file), large, direct, rgb.data(), nullptr, error);
        } else {
            large_file.reset();
        }
        if (!ok) {
            std::remove(small.c_str());
            std::remove(large.c_str());
            return false;
        }
        names.small = small;
        names.large = large;
        return true;
    }
    error = "no free screenshot number left in " + (folder.empty() ? std::string(".") : folder);
    return false;
}
