// A palette for pictures through libimagequant: the opaque colours of every picture go into one
// histogram with black and white as fixed colours; the result is narrowed to 6 bits and laid out.
#include "image/colour_palette.h"

#include <libimagequant.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <unordered_map>
#include <vector>

#include "image/dac_widen.h"

namespace {

// Builds a 6-bit palette from colour counts. The counts become a libimagequant histogram, and the
// colours it returns are narrowed, freed of duplicates, sorted by brightness and put around the
// fixed places of black and white. The deleters tie the library's objects to unique_ptr, so every
// early return releases them. The palette and its count are written only after the last step that
// can fail.
struct LiqAttrFree {
    void operator()(liq_attr* a) const { liq_attr_destroy(a); }
};
struct LiqHistogramFree {
    void operator()(liq_histogram* h) const { liq_histogram_destroy(h); }
};
struct LiqResultFree {
    void operator()(liq_result* r) const { liq_result_destroy(r); }
};

struct Colour6 {
    uint8_t r, g, b;
    friend bool operator==(const Colour6&, const Colour6&) = default;
};

constexpr double SRGB_GAMMA = 0.45455;

}  // namespace

bool colour_palette_make(const ColourCounts& counts, int32_t colours, Palette& palette, int32_t& made_count,
                         std::string& error) {
    // The lower bound also keeps colours - 2 from going negative before its conversion to size_t
    // further down.
    if (colours < COLOUR_PALETTE_MIN || colours > COLOUR_PALETTE_MAX) {
        error = "a palette has " + std::to_string(COLOUR_PALETTE_MIN) + " to " + std::to_string(COLOUR_PALETTE_MAX) +
                " colours";
        return false;
    }
    if (counts.empty()) {
        error = "the pictures have no opaque pixel to take colours from";
        return false;
    }
    std::vector<liq_histogram_entry> entries;
    entries.reserve(counts.size());
    // Counts are 64-bit but the library takes unsigned, so larger ones are capped instead of
    // wrapping to small weights.
    for (const auto& [key, n] : counts)
        entries.push_back(liq_histogram_entry{liq_color{uint8_t(key >> 16), uint8_t(key >> 8), uint8_t(key), 255},
                                              unsigned(std::min<uint64_t>(n, UINT_MAX))});

    std::unique_ptr<liq_attr, LiqAttrFree> attr(liq_attr_create());
    if (!attr) {
        error = "out of memory";
        return false;
    }
    liq_set_max_colors(attr.get(), colours);
    liq_set_min_posterization(attr.get(), 2);  // the DAC has 6 bits a component
    liq_set_speed(attr.get(), 3);
    std::unique_ptr<liq_histogram, LiqHistogramFree> histogram(liq_histogram_create(attr.get()));
    // The tests run in order and stop at the first failure, so a null histogram never reaches the
    // library.
    if (!histogram ||
        liq_histogram_add_colors(histogram.get(), attr.get(), entries.data(), int(entries.size()), SRGB_GAMMA) !=
            LIQ_OK ||
        liq_histogram_add_fixed_color(histogram.get(), liq_color{0, 0, 0, 255}, SRGB_GAMMA) != LIQ_OK ||
        liq_histogram_add_fixed_color(histogram.get(), liq_color{255, 255, 255, 255}, SRGB_GAMMA) != LIQ_OK) {
        error = "the quantiser cannot take the pictures' colours";
        return false;
    }
    liq_result* raw = nullptr;
    if (liq_histogram_quantize(histogram.get(), attr.get(), &raw) != LIQ_OK || !raw) {
        error = "the quantiser found no palette";
        return false;
    }
    std::unique_ptr<liq_result, LiqResultFree> result(raw);
    // Owned by result, so it must not be used after result is gone.
    const liq_palette* made = liq_get_palette(result.get());

    std::vector<Colour6> rest;
    for (unsigned i = 0; i < made->count; ++i) {
        const Colour6 c{dac_narrow(made->entries[i].r), dac_narrow(made->entries[i].g), dac_narrow(made->entries[i].b)};
        // Compared after narrowing, so near shades count too: components 0..2 narrow to 0 and
        // 253..255 to 63.
        if (c == Colour6{0, 0, 0} || c == Colour6{63, 63, 63}) continue;  // they have their places
        if (std::find(rest.begin(), rest.end(), c) == rest.end()) rest.push_back(c);
    }
    // Darkest first, so that the palette reads as a ramp.
    std::stable_sort(rest.begin(), rest.end(), [](Colour6 a, Colour6 b) {
        // Green weighs most: full green gives 59 * 63 = 3717, full red 1890 and full blue 693.
        return 30 * a.r + 59 * a.g + 11 * a.b < 30 * b.r + 59 * b.g + 11 * b.b;
    });
    // Keeps the total within colours once black and white are added; being last in the order, the
    // brightest go first.
    if (rest.size() > size_t(colours - 2)) rest.resize(size_t(colours - 2));

    palette = Palette{};
    auto put = [&palette](int i, Colour6 c) {
        palette.bytes[3 * i] = c.r;
        palette.bytes[3 * i + 1] = c.g;
        palette.bytes[3 * i + 2] = c.b;
    };
    put(15, Colour6{63, 63, 63});
    int slot = 1;
    for (Colour6 c : rest) {
        // With 20 colours, 14 fill entries 1..14 and six go to 16..21. The most possible, 254, end
        // exactly at entry 255.
        if (slot == 15) ++slot;
        put(slot++, c);
    }
    made_count = int32_t(rest.size()) + 2;
    return true;
}
