// PNG input and output for the tools: 8-bit indexed pictures (our blocks and sprites) and RGB pictures
// (screenshots and previews). Built on libpng; a damaged or unexpected file is an error string, never a crash.
#pragma once
#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <span>
#include <string>
#include <vector>

struct Rgb8 {
    uint8_t r;
    uint8_t g;
    uint8_t b;
    friend bool operator==(const Rgb8&, const Rgb8&) = default;
};

using PngPalette = std::array<Rgb8, 256>;

// An indexed picture as read from a file.
struct IndexedImage {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> pixels;  // width * height colour indices, row by row from the top
    PngPalette palette{};         // entries past palette_count are black
    int32_t palette_count = 0;    // entries the file's PLTE chunk holds, 1..256
    std::array<uint8_t, 256> alpha{};  // from tRNS; 255 (opaque) where the file gives none
    int32_t bit_depth = 8;        // of the file; 1, 2 and 4 bit pictures are expanded to one index a byte
};

// Largest width and height either direction accepts (our blocks hold 16-bit sizes).
constexpr int32_t PNG_MAX_SIDE = 32767;

// Writes an 8-bit indexed PNG with all 256 palette entries. With transparent_zero, a tRNS chunk makes
// index 0 fully transparent. pixels must hold width * height bytes. The file appears only once it is
// complete (written beside it under a temporary name, then renamed), so a failure never leaves a damaged
// file or damages an existing one. false with a message in error on failure.
[[nodiscard]] bool png_write_indexed(const char* path, int32_t width, int32_t height,
                                     std::span<const uint8_t> pixels, const PngPalette& palette,
                                     bool transparent_zero, std::string& error);

// Writes an 8-bit RGB PNG; rgb holds width * height * 3 bytes (red, green, blue per pixel). Same
// replacement rule and result as png_write_indexed.
[[nodiscard]] bool png_write_rgb(const char* path, int32_t width, int32_t height, std::span<const uint8_t> rgb,
                                 std::string& error);

// The same two pictures written into an open stream, for callers that manage the file themselves
// (files/output.h); `name` is for messages. The caller checks and closes the stream.
[[nodiscard]] bool png_write_indexed_to(FILE* file, const char* name, int32_t width, int32_t height,
                                        std::span<const uint8_t> pixels, const PngPalette& palette,
                                        bool transparent_zero, std::string& error);
[[nodiscard]] bool png_write_rgb_to(FILE* file, const char* name, int32_t width, int32_t height,
                                    std::span<const uint8_t> rgb, std::string& error);

// A caller's own size limit, asked with the header's width and height before anything of the picture is
// decoded or allocated: empty to go on, else the message that refuses the picture.
using PngSizeCheck = std::function<std::string(int32_t width, int32_t height)>;

// Reads an indexed PNG of any palette bit depth (1, 2, 4, 8). A file that is not a PNG, is damaged, is
// not indexed (grey, RGB, with alpha), is larger than PNG_MAX_SIDE either way or fails `check` gives false
// and a message naming the reason; image is then left empty.
[[nodiscard]] bool png_read_indexed(const char* path, IndexedImage& image, std::string& error,
                                    const PngSizeCheck& check = {});

// A 6-bit DAC palette widened to 8 bits by the DAC's rule (image/dac_widen.h): the low 6 bits of each
// byte, (c * 255 + 31) / 63.
PngPalette png_palette_from_dac(std::span<const uint8_t, 768> dac);

// A picture of any PNG colour type as 8-bit red, green, blue, alpha.
struct RgbaImage {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> rgba;  // width * height * 4 bytes, row by row from the top
};

// Reads any PNG: indexed, grey, RGB, with or without alpha, of every bit depth. Grey becomes equal red,
// green and blue, a tRNS chunk becomes alpha, 16-bit samples are scaled to 8 bits by rounding, and a
// picture without alpha is opaque (255). Refusals as png_read_indexed, except for the colour type.
[[nodiscard]] bool png_read_rgba(const char* path, RgbaImage& image, std::string& error,
                                 const PngSizeCheck& check = {});

// Interlaced pictures are complete only after their last pass, so png_read_rgba_rows holds them whole:
// at most this many pixels (256 MiB of RGBA).
constexpr int64_t PNG_INTERLACED_MAX_PIXELS = int64_t(1) << 26;

// As png_read_rgba, but the rows go to `row` one at a time, top first (width * 4 bytes each), and only
// one is held; an interlaced picture is held whole, up to PNG_INTERLACED_MAX_PIXELS. `size` is told the
// picture's size once its header is checked, before the first row.
[[nodiscard]] bool png_read_rgba_rows(const char* path, const std::function<void(int32_t width, int32_t height)>& size,
                                      const std::function<void(std::span<const uint8_t> row)>& row,
                                      std::string& error, const PngSizeCheck& check = {});

// Why a read failed, for callers that answer with a status rather than the message.
enum class PngReadFault { none, not_png, too_large, damaged, out_of_memory };

// png_read_rgba on an open stream at the PNG's first byte (a file, a library entry, a pipe), read
// forward only; `name` is for messages, `size` the bytes the stream holds (-1: unknown) for the bound on
// what a small file can hold. A picture of more than max_pixels pixels is refused from its header,
// before anything is allocated. The caller closes the stream.
[[nodiscard]] bool png_read_rgba_stream(FILE* file, const char* name, long size, int64_t max_pixels,
                                        RgbaImage& image, PngReadFault& fault, std::string& error);
