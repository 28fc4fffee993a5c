// image_load: the asset's stream through the PNG reader into colours, the colours through the palette
// mapping into indices, the indices into a block.
#include "assets/image_file.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "assets/library.h"
#include "image/colour_map.h"
#include "image/png_io.h"

namespace {

// Loads a named picture and keeps the outcome of the latest load in one shared record. Each load
// first resets that record, and every failure passes through fail, which fills it in and gives
// null. The status and message therefore describe the last load only, and the message pointer
// refers to text that the next load overwrites.
struct ImageLoadState {
    ImageLoadStatus status = ImageLoadStatus::OK;
    char message[256] = {};
};
ImageLoadState g_image;

Block* fail(ImageLoadStatus status, const std::string& message) {
    g_image.status = status;
    // Cuts the text to 255 characters and terminates it; "%s" keeps a % in a file name from being
    // read as a format.
    std::snprintf(g_image.message, sizeof g_image.message, "%s", message.c_str());
    return nullptr;
}

ImageLoadStatus status_of(PngReadFault fault) {
    switch (fault) {
    case PngReadFault::none: return ImageLoadStatus::OK;
    case PngReadFault::not_png: return ImageLoadStatus::NOT_PNG;
    case PngReadFault::too_large: return ImageLoadStatus::TOO_LARGE;
    case PngReadFault::damaged: return ImageLoadStatus::DAMAGED;
    case PngReadFault::out_of_memory: return ImageLoadStatus::OUT_OF_MEMORY;
    }
    return ImageLoadStatus::DAMAGED;
}

}  // namespace

Block* image_load(const char* name, const Palette& palette) {
    // Success writes no status later, so this reset is what leaves OK and an empty message behind.
    g_image = ImageLoadState{};
    FILE* stream = asset_open(name);
    if (!stream) return fail(ImageLoadStatus::CANNOT_OPEN, std::string("cannot open '") + name + "'");
    RgbaImage picture;
    PngReadFault fault = PngReadFault::none;
    std::string error;
    // For a library entry the remaining count runs to the end of the whole library, so it is an
    // upper bound, not the entry's size.
    const bool read = png_read_rgba_stream(stream, name, asset_remaining(stream), IMAGE_MAX_PIXELS, picture, fault,
                                           error);
    // Closed before the result is looked at, so success and failure both release the stream.
    asset_close(stream);
    if (!read) return fail(status_of(fault), error);

    ColourMapReport report;
    std::vector<uint8_t> indices;
    try {
        indices = colour_map(picture.rgba, picture.width, picture.height, png_palette_from_dac(palette.bytes),
                             ColourMapOptions{}, report);
    } catch (const std::bad_alloc&) {
        return fail(ImageLoadStatus::OUT_OF_MEMORY, std::string("'") + name + "': not enough memory to map its colours");
    }
    Block* block = block_new(int16_t(picture.width), int16_t(picture.height));
    if (!block) return fail(ImageLoadStatus::OUT_OF_MEMORY, std::string("'") + name + "': not enough memory for its block");
    std::memcpy(block_pixels(block), indices.data(), indices.size());
    return block;
}

ImageLoadStatus image_load_status() { return g_image.status; }

const char* image_load_message() { return g_image.message; }
