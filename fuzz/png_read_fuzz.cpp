// png_read_indexed (streetkit's PNG input) on any bytes: a picture or a message, never a crash, and a
// picture it accepts has the pixels its size promises and survives a write and a second read.
#include <string>

#include "fuzz/fuzz_input.h"
#include "image/png_io.h"

// The input is decoded once and the result checked field by field; a small enough picture is then
// written to a second file and decoded again for comparison. A refusal ends the run normally,
// provided it leaves a message and an empty image.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string in = fuzz::write("in.png", data, size);
    IndexedImage image;
    std::string error;
    if (!png_read_indexed(in.c_str(), image, error)) {
        fuzz::require(!error.empty(), "a refusal without a message");
        fuzz::require(image.pixels.empty() && image.width == 0, "a refusal left a picture behind");
        return 0;
    }
    fuzz::require(image.width >= 1 && image.width <= PNG_MAX_SIDE && image.height >= 1 &&
                      image.height <= PNG_MAX_SIDE, "size out of range");
    // Both sides are widened before multiplying, so the product is formed in size_t.
    fuzz::require(image.pixels.size() == size_t(image.width) * size_t(image.height), "pixel count differs from size");
    fuzz::require(image.palette_count >= 1 && image.palette_count <= 256, "palette count out of range");
    fuzz::require(image.bit_depth == 1 || image.bit_depth == 2 || image.bit_depth == 4 || image.bit_depth == 8,
                  "bit depth");

    // The limit is 65536 pixels: 256 by 256 makes the round trip, 257 by 256 (65792) skips it.
    if (image.pixels.size() <= 1 << 16) {
        const std::string out = fuzz::path("out.png");
        fuzz::require(png_write_indexed(out.c_str(), image.width, image.height, image.pixels, image.palette, false,
                                        error), "writing an accepted picture failed");
        IndexedImage again;
        fuzz::require(png_read_indexed(out.c_str(), again, error), "a written picture does not read");
        fuzz::require(again.width == image.width && again.height == image.height && again.pixels == image.pixels,
                      "round trip changed the picture");
        // The whole palettes are compared, so entries past palette_count must survive too.
        fuzz::require(again.palette == image.palette, "round trip changed the palette");
    }
    return 0;
}
