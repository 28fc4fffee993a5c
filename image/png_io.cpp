// PNG input and output through libpng.
//
// What we write (all numbers big-endian, as PNG has them):
//
//   offset  size  field
//   0       8     signature 89 50 4E 47 0D 0A 1A 0A
//   8       25    IHDR: width, height (4 each), bit depth 8, colour type 3 (indexed) or 2 (RGB),
//                 compression 0, filter 0, interlace 0
//   ..            PLTE: 256 entries of red, green, blue (indexed only)
//   ..            tRNS: one alpha byte, 0, for index 0 (indexed with transparent_zero only)
//   ..            IDAT: the zlib-compressed rows, each with its filter byte
//   ..            IEND
//
// What we read: any valid PNG of colour type 3 at 1, 2, 4 or 8 bits, interlaced or not, as indices;
// and any valid PNG at all as 8-bit RGBA (png_read_rgba, for mapping colours to a palette).
//
// libpng reports errors by longjmp. A longjmp must not cross a C++ frame with something to destroy, so
// every setjmp sits in a small function whose locals are all trivial, and the objects that own memory
// (vectors, the file, libpng's structs) live in the callers above them.
#include "image/png_io.h"

#include <png.h>

#include <cerrno>
#include <cstdint>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>

#include "files/output.h"
#include "image/dac_widen.h"

namespace {

constexpr double PNG_MAX_INFLATE = 1100.0;  // bytes out per compressed byte: above deflate's largest ratio

// Error text from libpng's error callback; fixed storage so the callback needs no allocation.
struct PngErrorText {
    char text[256];
};

[[noreturn]] void png_error_to_jump(png_structp png, png_const_charp message) {
    auto* e = static_cast<PngErrorText*>(png_get_error_ptr(png));
    std::snprintf(e->text, sizeof e->text, "%s", message ? message : "libpng error");
    png_longjmp(png, 1);
}

void png_warning_ignore(png_structp, png_const_charp) {}

std::string system_message(const char* what, const char* path) {
    return std::string(what) + " '" + path + "': " + std::strerror(errno);
}

// ---- writing -------------------------------------------------------------------------------------------

struct WriteJob {
    png_structp png;
    png_infop info;
    FILE* file;
    png_uint_32 width;
    png_uint_32 height;
    int colour_type;
    const png_color* palette;   // indexed only
    int transparent_zero;
    png_bytepp rows;
};

bool png_write_job(WriteJob* job) {
    if (setjmp(png_jmpbuf(job->png))) return false;
    png_init_io(job->png, job->file);
    png_set_IHDR(job->png, job->info, job->width, job->height, 8, job->colour_type, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (job->colour_type == PNG_COLOR_TYPE_PALETTE) {
        png_set_PLTE(job->png, job->info, job->palette, 256);
        if (job->transparent_zero) {
            static png_byte alpha[1] = {0};
            png_set_tRNS(job->png, job->info, alpha, 1, nullptr);
        }
    }
    png_set_rows(job->png, job->info, job->rows);
    png_write_png(job->png, job->info, PNG_TRANSFORM_IDENTITY, nullptr);
    return true;
}

// Encodes the picture into `file`; the caller owns and closes it.
bool png_write_stream(FILE* file, const char* name, int32_t width, int32_t height, int colour_type,
                      int32_t bytes_per_pixel, std::span<const uint8_t> data, const PngPalette* palette,
                      bool transparent_zero, std::string& error) {
    if (width < 1 || height < 1 || width > PNG_MAX_SIDE || height > PNG_MAX_SIDE) {
        error = "picture size " + std::to_string(width) + "x" + std::to_string(height) + " is out of range 1.." +
                std::to_string(PNG_MAX_SIDE);
        return false;
    }
    const size_t row_bytes = size_t(width) * size_t(bytes_per_pixel);
    if (data.size() != row_bytes * size_t(height)) {
        error = "pixel data holds " + std::to_string(data.size()) + " bytes, the picture needs " +
                std::to_string(row_bytes * size_t(height));
        return false;
    }

    std::vector<png_bytep> rows(static_cast<size_t>(height));
    for (int32_t y = 0; y < height; ++y)
        rows[size_t(y)] = const_cast<png_bytep>(data.data() + row_bytes * size_t(y));  // libpng only reads them
    std::array<png_color, 256> plte{};
    if (palette)
        for (size_t i = 0; i < 256; ++i) plte[i] = png_color{(*palette)[i].r, (*palette)[i].g, (*palette)[i].b};

    PngErrorText text{};
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &text, png_error_to_jump, png_warning_ignore);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    bool ok = false;
    if (!png || !info) {
        error = "out of memory";
    } else {
        WriteJob job{png, info, file, png_uint_32(width), png_uint_32(height), colour_type, plte.data(),
                     transparent_zero ? 1 : 0, rows.data()};
        ok = png_write_job(&job);
        if (!ok) error = std::string("cannot write PNG ") + name + ": " + text.text;
    }
    png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);
    return ok;
}

// Through a temporary beside the file (files/output.h): a failure leaves no file and damages none.
bool png_write_file(const char* path, int32_t width, int32_t height, int colour_type, int32_t bytes_per_pixel,
                    std::span<const uint8_t> data, const PngPalette* palette, bool transparent_zero,
                    std::string& error) {
    Output out;
    if (!output_begin(out, path, OutputOpen::stream, error)) return false;
    if (!png_write_stream(out.file, path, width, height, colour_type, bytes_per_pixel, data, palette,
                          transparent_zero, error))
        return false;
    return output_commit(out, error);
}

// ---- reading -------------------------------------------------------------------------------------------

// What the readers hand libpng: the head they have read already to check it, then the rest of the stream.
// A stream need not be able to go back (a library entry, a pipe), so the head is kept, not re-read.
struct ReadSource {
    FILE* file;
    unsigned char head[24];  // the signature, then IHDR's length, type, width and height
    size_t head_length;
    size_t head_served;
};

void png_read_from_source(png_structp png, png_bytep out, size_t n) {
    auto* source = static_cast<ReadSource*>(png_get_io_ptr(png));
    size_t done = 0;
    while (done < n && source->head_served < source->head_length) out[done++] = source->head[source->head_served++];
    if (done < n && std::fread(out + done, 1, n - done, source->file) != n - done) png_error(png, "the file ends early");
}

// The signature, and a size beyond ours (or beyond max_pixels) named before libpng sees it (it would
// only say "Invalid IHDR data") and before anything is allocated. false with the message and the fault.
bool png_read_start(ReadSource& source, const char* path, int64_t max_pixels, PngReadFault& fault,
                    std::string& error) {
    source.head_length = std::fread(source.head, 1, sizeof source.head, source.file);
    source.head_served = 0;
    const unsigned char* head = source.head;
    if (source.head_length < 8 || png_sig_cmp(head, 0, 8) != 0) {
        error = std::string("'") + path + "' is not a PNG file";
        fault = PngReadFault::not_png;
        return false;
    }
    if (source.head_length == sizeof source.head && std::memcmp(head + 12, "IHDR", 4) == 0) {
        auto be32 = [&](int at) {
            return uint32_t(head[at]) << 24 | uint32_t(head[at + 1]) << 16 | uint32_t(head[at + 2]) << 8 |
                   uint32_t(head[at + 3]);
        };
        const uint32_t w = be32(16), h = be32(20);
        if (w > uint32_t(PNG_MAX_SIDE) || h > uint32_t(PNG_MAX_SIDE)) {
            error = std::string("'") + path + "' is " + std::to_string(w) + "x" + std::to_string(h) +
                    " pixels; pictures here are at most " + std::to_string(PNG_MAX_SIDE) + " wide and high";
            fault = PngReadFault::too_large;
            return false;
        }
        if (int64_t(w) * int64_t(h) > max_pixels) {
            error = std::string("'") + path + "' is " + std::to_string(w) + "x" + std::to_string(h) +
                    " pixels; at most " + std::to_string(max_pixels) + " are read";
            fault = PngReadFault::too_large;
            return false;
        }
    }
    return true;
}

// Both path readers: the file opened and its head checked, with its size for the inflation bound.
// false with the message.
bool png_read_open(const char* path, ReadSource& source, long& file_size, std::string& error) {
    source.file = std::fopen(path, "rb");
    if (!source.file) {
        error = system_message("cannot open", path);
        return false;
    }
    PngReadFault fault = PngReadFault::none;
    if (!png_read_start(source, path, INT64_MAX, fault, error)) {
        std::fclose(source.file);
        source.file = nullptr;
        return false;
    }
    const long at = std::ftell(source.file);
    std::fseek(source.file, 0, SEEK_END);
    file_size = std::ftell(source.file);
    std::fseek(source.file, at, SEEK_SET);
    return true;
}

struct ReadHeader {
    png_uint_32 width;
    png_uint_32 height;
    int bit_depth;
    int colour_type;
    int interlace;
};

struct ReadJob {
    png_structp png;
    png_infop info;
    ReadSource* source;
};

bool png_read_header(ReadJob* job, ReadHeader* header) {
    if (setjmp(png_jmpbuf(job->png))) return false;
    png_set_read_fn(job->png, job->source, png_read_from_source);
    png_set_user_limits(job->png, PNG_MAX_SIDE, PNG_MAX_SIDE);
    png_read_info(job->png, job->info);
    png_get_IHDR(job->png, job->info, &header->width, &header->height, &header->bit_depth, &header->colour_type,
                 &header->interlace, nullptr, nullptr);
    return true;
}

// Sets up the expansion to one index a byte, then reads every row and the end of the file.
bool png_read_rows(ReadJob* job, png_bytepp rows) {
    if (setjmp(png_jmpbuf(job->png))) return false;
    png_set_packing(job->png);
    png_set_interlace_handling(job->png);
    png_read_update_info(job->png, job->info);
    png_read_image(job->png, rows);
    png_read_end(job->png, nullptr);
    return true;
}

bool png_read_palette(ReadJob* job, IndexedImage* image) {
    if (setjmp(png_jmpbuf(job->png))) return false;
    png_colorp plte = nullptr;
    int count = 0;
    if (!png_get_PLTE(job->png, job->info, &plte, &count) || count < 1) {
        image->palette_count = 0;
        return true;
    }
    if (count > 256) count = 256;
    for (int i = 0; i < count; ++i) image->palette[size_t(i)] = Rgb8{plte[i].red, plte[i].green, plte[i].blue};
    image->palette_count = count;
    png_bytep alpha = nullptr;
    int alpha_count = 0;
    if (png_get_tRNS(job->png, job->info, &alpha, &alpha_count, nullptr) && alpha) {
        if (alpha_count > 256) alpha_count = 256;
        for (int i = 0; i < alpha_count; ++i) image->alpha[size_t(i)] = alpha[i];
    }
    return true;
}

const char* colour_type_name(int colour_type) {
    switch (colour_type) {
    case PNG_COLOR_TYPE_GRAY: return "greyscale";
    case PNG_COLOR_TYPE_RGB: return "RGB";
    case PNG_COLOR_TYPE_GRAY_ALPHA: return "greyscale with alpha";
    case PNG_COLOR_TYPE_RGB_ALPHA: return "RGB with alpha";
    default: return "unknown colour type";
    }
}

}  // namespace

bool png_write_indexed(const char* path, int32_t width, int32_t height, std::span<const uint8_t> pixels,
                       const PngPalette& palette, bool transparent_zero, std::string& error) {
    return png_write_file(path, width, height, PNG_COLOR_TYPE_PALETTE, 1, pixels, &palette, transparent_zero, error);
}

bool png_write_rgb(const char* path, int32_t width, int32_t height, std::span<const uint8_t> rgb,
                   std::string& error) {
    return png_write_file(path, width, height, PNG_COLOR_TYPE_RGB, 3, rgb, nullptr, false, error);
}

bool png_write_indexed_to(FILE* file, const char* name, int32_t width, int32_t height,
                          std::span<const uint8_t> pixels, const PngPalette& palette, bool transparent_zero,
                          std::string& error) {
    return png_write_stream(file, name, width, height, PNG_COLOR_TYPE_PALETTE, 1, pixels, &palette,
                            transparent_zero, error);
}

bool png_write_rgb_to(FILE* file, const char* name, int32_t width, int32_t height, std::span<const uint8_t> rgb,
                      std::string& error) {
    return png_write_stream(file, name, width, height, PNG_COLOR_TYPE_RGB, 3, rgb, nullptr, false, error);
}

bool png_read_indexed(const char* path, IndexedImage& image, std::string& error, const PngSizeCheck& check) {
    image = IndexedImage{};
    long file_size = 0;
    ReadSource source{};
    if (!png_read_open(path, source, file_size, error)) return false;
    FILE* file = source.file;

    PngErrorText text{};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &text, png_error_to_jump, png_warning_ignore);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    ReadJob job{png, info, &source};
    bool ok = false;
    IndexedImage result;
    result.alpha.fill(255);
    ReadHeader header{};
    if (!png || !info) {
        error = "out of memory";
    } else if (!png_read_header(&job, &header)) {
        error = std::string("damaged PNG '") + path + "': " + text.text;
    } else if (header.colour_type != PNG_COLOR_TYPE_PALETTE) {
        error = std::string("'") + path + "' is not an indexed-colour PNG (it is " +
                colour_type_name(header.colour_type) + ", " + std::to_string(header.bit_depth) + " bits)";
    } else if (!png_read_palette(&job, &result) || result.palette_count < 1) {
        error = std::string("damaged PNG '") + path + "': indexed picture without a palette";
    } else if (check && !(error = check(int32_t(header.width), int32_t(header.height))).empty()) {
        // refused by the caller's own limit, before any pixel is decoded
    } else if (double(header.width) * header.height * header.bit_depth / 8 > PNG_MAX_INFLATE * double(file_size)) {
        // Deflate packs at most about 1032 bytes into one, so a small file cannot hold a large picture;
        // refusing it here spares allocating and clearing memory for pixels that cannot come.
        error = std::string("damaged PNG '") + path + "': a " + std::to_string(header.width) + "x" +
                std::to_string(header.height) + " picture cannot fit in " + std::to_string(file_size) + " bytes";
    } else {
        result.width = int32_t(header.width);
        result.height = int32_t(header.height);
        result.bit_depth = header.bit_depth;
        // A small file may claim a picture of up to 32767 x 32767: take a failed allocation as an
        // answer, not a crash.
        std::vector<png_bytep> rows;
        try {
            result.pixels.assign(size_t(header.width) * size_t(header.height), 0);
            rows.resize(header.height);
        } catch (const std::bad_alloc&) {
            result.pixels.clear();
        }
        if (rows.empty()) {
            error = std::string("'") + path + "': not enough memory for a " + std::to_string(header.width) + "x" +
                    std::to_string(header.height) + " picture";
        } else {
            for (png_uint_32 y = 0; y < header.height; ++y) rows[y] = result.pixels.data() + size_t(y) * header.width;
            ok = png_read_rows(&job, rows.data());
            if (!ok) error = std::string("damaged PNG '") + path + "': " + text.text;
        }
    }
    png_destroy_read_struct(png ? &png : nullptr, info ? &info : nullptr, nullptr);
    std::fclose(file);
    if (ok) image = std::move(result);
    return ok;
}

PngPalette png_palette_from_dac(std::span<const uint8_t, 768> dac) {
    PngPalette out{};
    for (size_t i = 0; i < 256; ++i)
        out[i] = Rgb8{dac_widen(dac[3 * i]), dac_widen(dac[3 * i + 1]), dac_widen(dac[3 * i + 2])};
    return out;
}

// ---- reading any colour type as RGBA -----------------------------------------------------------------

namespace {

bool png_read_rgba_image(ReadJob* job, const ReadHeader* header, png_bytepp rows) {
    if (setjmp(png_jmpbuf(job->png))) return false;
    png_set_expand(job->png);    // indexed to RGB, grey below 8 bits to 8, tRNS to alpha
    png_set_scale_16(job->png);  // 16 bits to 8 by rounding
    if (header->colour_type == PNG_COLOR_TYPE_GRAY || header->colour_type == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(job->png);
    png_set_add_alpha(job->png, 0xFF, PNG_FILLER_AFTER);  // only where the picture has no alpha of its own
    png_set_interlace_handling(job->png);
    png_read_update_info(job->png, job->info);
    if (png_get_rowbytes(job->png, job->info) != size_t(header->width) * 4) png_error(job->png, "unexpected row size");
    png_read_image(job->png, rows);
    png_read_end(job->png, nullptr);
    return true;
}

// The limits of an RGBA read, from the header: the caller's own, then the file's size.
bool rgba_size_ok(const char* path, const ReadHeader& header, long file_size, const PngSizeCheck& check,
                  std::string& error) {
    if (check && !(error = check(int32_t(header.width), int32_t(header.height))).empty()) return false;
    if (file_size >= 0 && double(header.width) * header.height / 8 > PNG_MAX_INFLATE * double(file_size)) {
        // As for indexed pictures: a small file cannot hold a large picture (one bit a pixel at least).
        error = std::string("damaged PNG '") + path + "': a " + std::to_string(header.width) + "x" +
                std::to_string(header.height) + " picture cannot fit in " + std::to_string(file_size) + " bytes";
        return false;
    }
    return true;
}

// The transformations to 8-bit RGBA, then the row size checked.
bool png_read_rgba_setup(ReadJob* job, const ReadHeader* header, int* passes) {
    if (setjmp(png_jmpbuf(job->png))) return false;
    png_set_expand(job->png);
    png_set_scale_16(job->png);
    if (header->colour_type == PNG_COLOR_TYPE_GRAY || header->colour_type == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(job->png);
    png_set_add_alpha(job->png, 0xFF, PNG_FILLER_AFTER);
    *passes = png_set_interlace_handling(job->png);
    png_read_update_info(job->png, job->info);
    if (png_get_rowbytes(job->png, job->info) != size_t(header->width) * 4) png_error(job->png, "unexpected row size");
    return true;
}

// One row of a picture without interlacing.
bool png_read_one_row(ReadJob* job, png_bytep row) {
    if (setjmp(png_jmpbuf(job->png))) return false;
    png_read_row(job->png, row, nullptr);
    return true;
}

bool png_read_whole(ReadJob* job, png_bytepp rows) {
    if (setjmp(png_jmpbuf(job->png))) return false;
    png_read_image(job->png, rows);
    return true;
}

bool png_read_finish(ReadJob* job) {
    if (setjmp(png_jmpbuf(job->png))) return false;
    png_read_end(job->png, nullptr);
    return true;
}

// The RGBA reader on a stream whose head has been checked, handing over one row at a time; size: the
// bytes the stream holds, or -1.
bool png_read_rgba_rows_source(ReadSource& source, const char* path, long size,
                               const std::function<void(int32_t width, int32_t height)>& on_size,
                               const std::function<void(std::span<const uint8_t> row)>& row, std::string& error,
                               const PngSizeCheck& check) {
    PngErrorText text{};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &text, png_error_to_jump, png_warning_ignore);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    ReadJob job{png, info, &source};
    bool ok = false;
    ReadHeader header{};
    int passes = 1;
    if (!png || !info) {
        error = "out of memory";
    } else if (!png_read_header(&job, &header)) {
        error = std::string("damaged PNG '") + path + "': " + text.text;
    } else if (!rgba_size_ok(path, header, size, check, error)) {
    } else if (header.interlace != PNG_INTERLACE_NONE &&
               int64_t(header.width) * int64_t(header.height) > PNG_INTERLACED_MAX_PIXELS) {
        error = std::string("'") + path + "' is an interlaced " + std::to_string(header.width) + "x" +
                std::to_string(header.height) + " picture; interlaced pictures are read whole, at most " +
                std::to_string(PNG_INTERLACED_MAX_PIXELS) + " pixels: save it without interlacing";
    } else if (!png_read_rgba_setup(&job, &header, &passes)) {
        error = std::string("damaged PNG '") + path + "': " + text.text;
    } else {
        const size_t stride = size_t(header.width) * 4;
        if (on_size) on_size(int32_t(header.width), int32_t(header.height));
        std::vector<uint8_t> pixels;
        std::vector<png_bytep> rows;
        ok = true;
        if (header.interlace == PNG_INTERLACE_NONE) {
            pixels.resize(stride);
            for (png_uint_32 y = 0; y < header.height && ok; ++y) {
                ok = png_read_one_row(&job, pixels.data());
                if (ok) row(std::span<const uint8_t>(pixels.data(), stride));
            }
        } else {
            pixels.resize(stride * header.height);
            rows.resize(header.height);
            for (png_uint_32 y = 0; y < header.height; ++y) rows[y] = pixels.data() + size_t(y) * stride;
            ok = png_read_whole(&job, rows.data());
            for (png_uint_32 y = 0; y < header.height && ok; ++y) row(std::span<const uint8_t>(rows[y], stride));
        }
        ok = ok && png_read_finish(&job);
        if (!ok) error = std::string("damaged PNG '") + path + "': " + text.text;
    }
    png_destroy_read_struct(png ? &png : nullptr, info ? &info : nullptr, nullptr);
    return ok;
}


// The RGBA reader on a stream whose head has been checked; size: the bytes the stream holds, or -1.
bool png_read_rgba_source(ReadSource& source, const char* path, long size, int64_t max_pixels, RgbaImage& image,
                          PngReadFault& fault, std::string& error, const PngSizeCheck& check = {}) {
    PngErrorText text{};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &text, png_error_to_jump, png_warning_ignore);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    ReadJob job{png, info, &source};
    bool ok = false;
    RgbaImage result;
    ReadHeader header{};
    fault = PngReadFault::damaged;
    if (!png || !info) {
        error = "out of memory";
        fault = PngReadFault::out_of_memory;
    } else if (!png_read_header(&job, &header)) {
        error = std::string("damaged PNG '") + path + "': " + text.text;
    } else if (int64_t(header.width) * int64_t(header.height) > max_pixels) {
        error = std::string("'") + path + "' is " + std::to_string(header.width) + "x" +
                std::to_string(header.height) + " pixels; at most " + std::to_string(max_pixels) + " are read";
        fault = PngReadFault::too_large;
    } else if (!rgba_size_ok(path, header, size, check, error)) {
    } else {
        result.width = int32_t(header.width);
        result.height = int32_t(header.height);
        std::vector<png_bytep> rows;
        try {
            result.rgba.assign(size_t(header.width) * size_t(header.height) * 4, 0);
            rows.resize(header.height);
        } catch (const std::bad_alloc&) {
            result.rgba.clear();
        }
        if (rows.empty()) {
            error = std::string("'") + path + "': not enough memory for a " + std::to_string(header.width) + "x" +
                    std::to_string(header.height) + " picture";
            fault = PngReadFault::out_of_memory;
        } else {
            for (png_uint_32 y = 0; y < header.height; ++y)
                rows[y] = result.rgba.data() + size_t(y) * header.width * 4;
            ok = png_read_rgba_image(&job, &header, rows.data());
            if (!ok) error = std::string("damaged PNG '") + path + "': " + text.text;
        }
    }
    png_destroy_read_struct(png ? &png : nullptr, info ? &info : nullptr, nullptr);
    if (ok) {
        image = std::move(result);
        fault = PngReadFault::none;
    }
    return ok;
}

}  // namespace

bool png_read_rgba(const char* path, RgbaImage& image, std::string& error, const PngSizeCheck& check) {
    image = RgbaImage{};
    long file_size = 0;
    ReadSource source{};
    if (!png_read_open(path, source, file_size, error)) return false;
    PngReadFault fault = PngReadFault::none;
    const bool ok = png_read_rgba_source(source, path, file_size, INT64_MAX, image, fault, error, check);
    std::fclose(source.file);
    return ok;
}

bool png_read_rgba_rows(const char* path, const std::function<void(int32_t width, int32_t height)>& size,
                        const std::function<void(std::span<const uint8_t> row)>& row, std::string& error,
                        const PngSizeCheck& check) {
    long file_size = 0;
    ReadSource source{};
    if (!png_read_open(path, source, file_size, error)) return false;
    const bool ok = png_read_rgba_rows_source(source, path, file_size, size, row, error, check);
    std::fclose(source.file);
    return ok;
}

bool png_read_rgba_stream(FILE* file, const char* name, long size, int64_t max_pixels, RgbaImage& image,
                          PngReadFault& fault, std::string& error) {
    image = RgbaImage{};
    ReadSource source{};
    source.file = file;
    if (!png_read_start(source, name, max_pixels, fault, error)) return false;
    return png_read_rgba_source(source, name, size, max_pixels, image, fault, error);
}
