// Shape and timing of recorded GIFs (see record_pace.h).
#include "record/record_pace.h"

#include <algorithm>

int32_t gif_shape_width(const GifShape& shape, int32_t width) { return width * shape.scale; }

int32_t gif_shape_height(const GifShape& shape, int32_t height) {
    // Multiplying before dividing leaves a single truncation at the end: 200 rows at scale 1 give
    // 200 * 6 / 5 = 240.
    return shape.aspect ? height * shape.scale * 6 / 5 : height * shape.scale;
}

std::vector<uint8_t> gif_shape_frame(std::span<const uint8_t> pixels, int32_t width, int32_t height,
                                     const GifShape& shape) {
    const int32_t w = gif_shape_width(shape, width), h = gif_shape_height(shape, height);
    std::vector<uint8_t> out(size_t(w) * size_t(h));
    for (int32_t y = 0; y < h; ++y) {
        // Source row under the centre of output row y: floor((y + 1/2) * height / h).
        const int32_t sy = int32_t((int64_t(2 * y + 1) * height) / (2 * int64_t(h)));
        // With 200 rows stretched to 240, output rows 2 and 3 compute 1000 / 480 and 1400 / 480,
        // so both show source row 2.
        const uint8_t* src = pixels.data() + size_t(sy) * size_t(width);
        uint8_t* dst = out.data() + size_t(y) * size_t(w);
        for (int32_t x = 0; x < width; ++x) std::fill_n(dst + size_t(x) * size_t(shape.scale), shape.scale, src[x]);
    }
    return out;
}

namespace {

void write_paced(GifWriter& gif, const GifPaced& f) {
    // The summed time is 64-bit but a GIF delay field holds 16 bits, so a longer time is capped
    // instead of wrapping.
    gif_frame(gif, f.pixels, std::span<const uint8_t, 768>(f.palette), uint16_t(std::min<int64_t>(f.delay, 65535)));
}

// Copies the pixels, because the caller's span may view a temporary that is gone before the frame
// is written.
void take(GifPaced& into, std::span<const uint8_t> pixels, std::span<const uint8_t, 768> palette, int64_t delay) {
    into.pixels.assign(pixels.begin(), pixels.end());
    std::copy(palette.begin(), palette.end(), into.palette.begin());
    into.delay = delay;
    into.present = true;
}

}  // namespace

void gif_pace_frame(GifWriter& gif, GifPacer& pacer, std::span<const uint8_t> pixels,
                    std::span<const uint8_t, 768> palette, int32_t steps) {
    int64_t delay = pacer.clock.next_delay(steps);
    // Single steps get 1, 2, 2 hundredths: frame 1 is held with 1, and frame 2 becomes ready with
    // 2 + 1 = 3.
    if (pacer.held.present) delay += pacer.held.delay;
    if (delay < GIF_MIN_DELAY) {
        take(pacer.held, pixels, palette, delay);
        return;
    }
    pacer.held.present = false;
    // Writing lags one frame behind, so gif_pace_finish can still change the ready one.
    if (pacer.ready.present) write_paced(gif, pacer.ready);
    take(pacer.ready, pixels, palette, delay);
}

void gif_pace_finish(GifWriter& gif, GifPacer& pacer) {
    if (pacer.held.present) {
        if (pacer.ready.present) {
            // The newest picture replaces the ready one and the times add up: 3 and a held 1 give
            // 4.
            pacer.ready.pixels = std::move(pacer.held.pixels);
            pacer.ready.palette = pacer.held.palette;
            pacer.ready.delay += pacer.held.delay;
        } else {
            // A recording shorter than the shortest frame: the frame gets that shortest time.
            pacer.ready = std::move(pacer.held);
            pacer.ready.delay = GIF_MIN_DELAY;
        }
        // Moving the struct leaves this flag set, so it is cleared here for both branches.
        pacer.held.present = false;
    }
    if (pacer.ready.present) write_paced(gif, pacer.ready);
    pacer.ready.present = false;
}
