// png_read_rgba (streetkit's PNG input with --palette) on any bytes: a picture or a message, never a
// crash; an indexed picture reads as its palette's colours, and mapping what was read keeps the
// sprite rule (colour 0 exactly where alpha is below one half).
#include <span>
#include <string>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "image/colour_map.h"
#include "image/png_io.h"

// One file is decoded row by row, then whole, then as an indexed picture where that reader accepts
// it, and the results are held against each other; small pictures also go through colour_map. The
// row reader's verdict waits in rows_ok until the whole reader has given its own, as the two must
// agree.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string in = fuzz::write("in.png", data, size);
    RgbaImage image;
    std::string error;
    // The row reader gives the same picture, row by row, or refuses it too.
    std::vector<uint8_t> by_rows;
    int32_t rows_width = 0, rows_height = 0;
    std::string rows_error;
    // The size callback has to run before the first row, because the row check uses rows_width.
    // Rows are appended as they arrive, so by_rows equals image.rgba only if they come in picture
    // order.
    const bool rows_ok = png_read_rgba_rows(
        in.c_str(), [&](int32_t w, int32_t h) { rows_width = w, rows_height = h; },
        [&](std::span<const uint8_t> row) {
            fuzz::require(row.size() == size_t(rows_width) * 4, "a row of another width");
            by_rows.insert(by_rows.end(), row.begin(), row.end());
        },
        rows_error);
    if (!png_read_rgba(in.c_str(), image, error)) {
        fuzz::require(!error.empty(), "a refusal without a message");
        fuzz::require(image.rgba.empty() && image.width == 0, "a refusal left a picture behind");
        fuzz::require(!rows_ok, "the row reader took a picture the whole reader refused");
        return 0;
    }
    fuzz::require(rows_ok, "the row reader refused a picture the whole reader took");
    fuzz::require(rows_width == image.width && rows_height == image.height && by_rows == image.rgba,
                  "the row reader read another picture");
    fuzz::require(image.width >= 1 && image.width <= PNG_MAX_SIDE && image.height >= 1 &&
                      image.height <= PNG_MAX_SIDE, "size out of range");
    const size_t pixels = size_t(image.width) * size_t(image.height);
    fuzz::require(image.rgba.size() == pixels * 4, "byte count differs from size");

    IndexedImage indexed;
    // A refusal here is no finding, since the colour reader also takes pictures without a palette.
    if (png_read_indexed(in.c_str(), indexed, error)) {
        fuzz::require(indexed.width == image.width && indexed.height == image.height, "the two readers' sizes differ");
        for (size_t i = 0; i < pixels; ++i) {
            const uint8_t k = indexed.pixels[i];
            const Rgb8 c = indexed.palette[k];
            const uint8_t* p = &image.rgba[i * 4];
            fuzz::require(p[0] == c.r && p[1] == c.g && p[2] == c.b && p[3] == indexed.alpha[k],
                          "an indexed pixel reads as another colour");
        }
    }
    if (pixels <= 1 << 16) {
        PngPalette palette{};
        // Green wraps at 256, so entry 37 is (37, 3, 218); red alone keeps the entries distinct.
        for (int i = 0; i < 256; ++i) palette[size_t(i)] = Rgb8{uint8_t(i), uint8_t(i * 7), uint8_t(255 - i)};
        ColourMapReport report;
        const std::vector<uint8_t> out =
            colour_map(image.rgba, image.width, image.height, palette, ColourMapOptions{true, true}, report);
        fuzz::require(out.size() == pixels, "mapping lost pixels");
        // The test works both ways: alpha 127 must give 0 and alpha 128 must not. An opaque (0, 0,
        // 255) pixel equals entry 0 exactly, yet has to be mapped to another entry.
        for (size_t i = 0; i < pixels; ++i)
            fuzz::require((out[i] == 0) == (image.rgba[i * 4 + 3] < 128), "colour 0 where the alpha says otherwise");
    }
    return 0;
}
