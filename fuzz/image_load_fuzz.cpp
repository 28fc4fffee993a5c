// image_load (pictures at run time) on any bytes: a block or null with a status and a message, never a
// crash, and no allocation beyond what the picture limit allows (the test runs with -malloc_limit_mb).
// A block it gives is the PNG's colours mapped to the palette by png2pak's rule.
#include <cstring>
#include <string>

#include "fuzz/fuzz_input.h"
#include "assets/image_file.h"
#include "image/colour_map.h"
#include "image/png_io.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string in = fuzz::write("in.png", data, size);
    Palette palette{};
    for (int i = 0; i < 256; ++i) {
        palette.bytes[3 * i] = uint8_t(i % 64);
        palette.bytes[3 * i + 1] = uint8_t((i * 5) % 64);
        palette.bytes[3 * i + 2] = uint8_t(63 - i / 4);
    }
    Block* block = image_load(in.c_str(), palette);
    if (!block) {
        fuzz::require(image_load_status() != ImageLoadStatus::OK, "null with status OK");
        fuzz::require(std::strstr(image_load_message(), "in.png") != nullptr, "a refusal that names no file");
        return 0;
    }
    fuzz::require(image_load_status() == ImageLoadStatus::OK && image_load_message()[0] == 0, "a block with a fault");
    const int64_t w = block_width(block), h = block_height(block);
    fuzz::require(w >= 1 && h >= 1 && w * h <= IMAGE_MAX_PIXELS, "a block beyond the limit");
    if (w * h <= 1 << 16) {
        RgbaImage image;
        std::string error;
        fuzz::require(png_read_rgba(in.c_str(), image, error), "the loader took what the reader refuses");
        fuzz::require(image.width == w && image.height == h, "the loader's size is not the picture's");
        ColourMapReport report;
        const auto mapped = colour_map(image.rgba, image.width, image.height, png_palette_from_dac(palette.bytes),
                                       ColourMapOptions{}, report);
        fuzz::require(std::memcmp(mapped.data(), block_pixels(block), mapped.size()) == 0,
                      "the loader's pixels are not png2pak's mapping");
    }
    block_free(block);
    return 0;
}
