// pak_load on any bytes: it returns a whole picture or none, never reads or writes out of bounds.
// A picture it accepts survives a save and a second load unchanged.
#include <cstring>

#include "assets/pak_file.h"
#include "fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string in = fuzz::write("in.pak", data, size);
    Block* b = pak_load(in.c_str());
    const PakLoadStatus status = pak_load_status();
    if (!b) {
        fuzz::require(status != PakLoadStatus::OK, "none returned with status OK");
        return 0;
    }
    fuzz::require(status == PakLoadStatus::OK, "a picture returned with a failure status");
    fuzz::require(size >= 6, "a picture from fewer bytes than a header and an end token");
    const int w = block_width(b), h = block_height(b);
    fuzz::require(w == (data[0] | data[1] << 8) && h == (data[2] | data[3] << 8), "size differs from the header");

    // The saver handles widths 1..1600; what it writes must decode to the same pixels.
    if (w >= 1 && w <= 1600) {
        const std::string out = fuzz::path("out.pak");
        fuzz::require(pak_save(out.c_str(), b) == 0, "pak_save of a loaded picture failed");
        Block* again = pak_load(out.c_str());
        fuzz::require(again != nullptr, "a saved picture does not load");
        fuzz::require(block_width(again) == w && block_height(again) == h, "round trip changed the size");
        fuzz::require(std::memcmp(block_pixels(again), block_pixels(b), size_t(w) * size_t(h)) == 0,
                      "round trip changed pixels");
        block_free(again);
    }
    block_free(b);
    return 0;
}
