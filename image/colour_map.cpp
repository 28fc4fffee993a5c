// Mapping true-colour pictures to a palette (see colour_map.h for the distance and the exact rule).
#include "image/colour_map.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <unordered_map>

#include "image/dac_widen.h"

namespace {


// Turns RGBA pixels into palette indices and measures how far the chosen entries lie from the
// pixels. Each mapping call builds a ColourMapState, which looks a colour up by its 6-bit value
// first, then by a linear search, and remembers the answer under the 8-bit colour. colour_map
// walks the picture row by row and can spread each pixel's error over its neighbours.
// colour_map_report_of gets the figures of an undithered run from the counts colour_counts_add
// gathers, without the pixels. Reports can then be summed and put into words.
uint32_t key_of(Rgb8 c) { return uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b; }

// The largest result is 3 * 255 * 255 = 195075, well within int32_t. Leaving out the root does not
// change which entry is nearest, so the search compares integers and the reports take the root.
int32_t distance2(Rgb8 a, Rgb8 b) {
    const int32_t dr = a.r - b.r, dg = a.g - b.g, db = a.b - b.b;
    return dr * dr + dg * dg + db * db;
}

// The palette as the search needs it, and what is known of each colour seen so far.
struct ColourMapState {
    // Held by reference, so the palette must outlive the state.
    const PngPalette& palette;
    int32_t first;  // lowest usable entry
    std::unordered_map<uint32_t, int32_t> exact;  // 6-bit key -> lowest entry of that value
    struct Seen {
        uint8_t entry;
        bool exact;
        int64_t pixels;
    };
    std::unordered_map<uint32_t, Seen> seen;  // 8-bit key

    ColourMapState(const PngPalette& p, int32_t lowest) : palette(p), first(lowest) {
        // Runs downwards so that, among entries with the same 6-bit value, the lowest is written
        // last and stays. Entries below first are left out, which keeps entry 0 from being an
        // exact match in a sprite.
        for (int32_t i = 255; i >= first; --i) {
            const Rgb8 c = palette[size_t(i)];
            exact[key_of(Rgb8{dac_narrow(c.r), dac_narrow(c.g), dac_narrow(c.b)})] = i;
        }
    }

    // The entry for a colour: the exact one, else the nearest.
    Seen& lookup(Rgb8 c) {
        const uint32_t key = key_of(c);
        auto it = seen.find(key);
        if (it != seen.end()) return it->second;
        // Keyed by the narrowed value, so several 8-bit colours share an exact entry: 100 to 103
        // all narrow to 25, which is shown as 101, and count as exact although the distance may
        // not be 0.
        auto e = exact.find(key_of(Rgb8{dac_narrow(c.r), dac_narrow(c.g), dac_narrow(c.b)}));
        Seen s{};
        if (e != exact.end()) {
            s.entry = uint8_t(e->second);
            s.exact = true;
        } else {
            s.entry = colour_map_nearest(palette, c, first);
        }
        // The record starts with pixels at 0 and the caller does the counting. References into an
        // unordered_map survive later insertions, so colour_map may keep this one while it looks
        // up a second colour.
        return seen.emplace(key, s).first->second;
    }
};

uint8_t clamp8(int32_t v) { return uint8_t(std::clamp(v, 0, 255)); }

// Sixteenths to whole units, rounding half away from zero, so that no sign's error is lost more.
int32_t sixteenths(int32_t e) { return e >= 0 ? (e + 8) / 16 : -((-e + 8) / 16); }

}  // namespace

// Replaces the best only on a strictly smaller distance, so a tie keeps the lowest index, and
// stops early at distance 0. The entry at first is read before the loop, so first must lie in
// 0..255.
uint8_t colour_map_nearest(const PngPalette& palette, Rgb8 colour, int32_t first) {
    int32_t best = first, best_d = distance2(palette[size_t(first)], colour);
    for (int32_t i = first + 1; i < 256 && best_d > 0; ++i) {
        const int32_t d = distance2(palette[size_t(i)], colour);
        if (d < best_d) {
            best = i;
            best_d = d;
        }
    }
    return uint8_t(best);
}

std::vector<uint8_t> colour_map(std::span<const uint8_t> rgba, int32_t width, int32_t height,
                                const PngPalette& palette, const ColourMapOptions& options,
                                ColourMapReport& report) {
    report = ColourMapReport{};
    const size_t w = size_t(std::max(width, 0)), h = size_t(std::max(height, 0));
    std::vector<uint8_t> out(w * h, 0);
    // With too few bytes the result is w * h zeros and an empty report; surplus bytes are ignored.
    if (rgba.size() < w * h * 4) return out;
    ColourMapState state(palette, options.sprite ? 1 : 0);
    // Diffused error of this row and the next, per component, in 1/16 units; one spare on each side.
    std::vector<int32_t> here((w + 2) * 3, 0), below((w + 2) * 3, 0);
    double error_sum = 0;

    for (size_t y = 0; y < h; ++y) {
        std::fill(below.begin(), below.end(), 0);
        for (size_t x = 0; x < w; ++x) {
            const uint8_t* p = rgba.data() + (y * w + x) * 4;
            // Skipping the rest of the loop also drops any error diffused into this pixel and
            // keeps it out of the report.
            if (options.sprite && p[3] < 128) {
                out[y * w + x] = 0;
                continue;
            }
            const Rgb8 own{p[0], p[1], p[2]};
            ColourMapState::Seen& seen = state.lookup(own);
            ++seen.pixels;
            uint8_t entry = seen.entry;
            if (options.dither) {
                // Pixel x has its error at slot x + 1, so the writes to x and x + 2 below need no
                // edge tests: the first and last pixels spill into the spare slots.
                int32_t* e = &here[(x + 1) * 3];
                const Rgb8 wanted{clamp8(own.r + sixteenths(e[0])), clamp8(own.g + sixteenths(e[1])),
                                   clamp8(own.b + sixteenths(e[2]))};
                entry = wanted == own ? seen.entry : state.lookup(wanted).entry;
                const Rgb8 got = palette[entry];
                // Measured from the clamped value, so whatever went past 0 or 255 is dropped, not
                // carried on.
                const int32_t err[3] = {wanted.r - got.r, wanted.g - got.g, wanted.b - got.b};
                for (int k = 0; k < 3; ++k) {
                    // The weights 7, 3, 5 and 1 add up to 16, so the whole error is handed on. An
                    // error of 10 puts 70 in the right neighbour's slot, which alone rounds to 4
                    // units there.
                    here[(x + 2) * 3 + size_t(k)] += err[k] * 7;
                    below[x * 3 + size_t(k)] += err[k] * 3;
                    below[(x + 1) * 3 + size_t(k)] += err[k] * 5;
                    below[(x + 2) * 3 + size_t(k)] += err[k];
                }
            }
            out[y * w + x] = entry;
            ++report.pixels;
            // Judged by the pixel's own colour: an exact one stays out of the error figures even
            // if dithering gave it another entry.
            if (!seen.exact) {
                const double d = std::sqrt(double(distance2(own, palette[entry])));
                ++report.inexact_pixels;
                error_sum += d;
                report.worst_error = std::max(report.worst_error, d);
            }
        }
        // The errors gathered for the next row become the current ones; the used row is cleared at
        // the top of the loop.
        std::swap(here, below);
    }
    // Colours met only as diffused values are not the picture's own.
    for (const auto& [key, s] : state.seen) {
        if (s.pixels == 0) continue;
        ++report.colours;
        if (s.exact) ++report.exact_colours;
    }
    report.mean_error = report.inexact_pixels ? error_sum / double(report.inexact_pixels) : 0;
    return out;
}

void colour_counts_add(ColourCounts& counts, std::span<const uint8_t> rgba) {
    // Pictures come in runs of one colour: a run is counted with one look-up.
    uint32_t run_key = 0;
    uint64_t run = 0;
    for (size_t i = 0; i + 3 < rgba.size(); i += 4) {
        if (rgba[i + 3] < 128) continue;
        const uint32_t key = uint32_t(rgba[i]) << 16 | uint32_t(rgba[i + 1]) << 8 | rgba[i + 2];
        // A transparent pixel does not end a run. Testing run first keeps the initial key of 0
        // from being taken for black.
        if (run && key != run_key) {
            counts[run_key] += run;
            run = 0;
        }
        run_key = key;
        ++run;
    }
    if (run) counts[run_key] += run;
}

ColourMapReport colour_map_report_of(const ColourCounts& counts, const PngPalette& palette, bool sprite) {
    ColourMapReport report;
    ColourMapState state(palette, sprite ? 1 : 0);
    double error_sum = 0;
    for (const auto& [key, pixels] : counts) {
        if (pixels == 0) continue;
        const Rgb8 own{uint8_t(key >> 16), uint8_t(key >> 8), uint8_t(key)};
        const ColourMapState::Seen& seen = state.lookup(own);
        ++report.colours;
        report.pixels += int64_t(pixels);
        if (seen.exact) {
            ++report.exact_colours;
            continue;
        }
        const double d = std::sqrt(double(distance2(own, palette[seen.entry])));
        report.inexact_pixels += int64_t(pixels);
        // Weighted by pixels, so the mean is per pixel, as in colour_map, and not per colour.
        error_sum += d * double(pixels);
        report.worst_error = std::max(report.worst_error, d);
    }
    report.mean_error = report.inexact_pixels ? error_sum / double(report.inexact_pixels) : 0;
    return report;
}

void colour_map_report_add(ColourMapReport& total, const ColourMapReport& more) {
    // The sums are rebuilt from the means before the counts change. A mean of 4 over 10 pixels and
    // one of 1 over 30 give 70 / 40 = 1.75.
    const double sum = total.mean_error * double(total.inexact_pixels) + more.mean_error * double(more.inexact_pixels);
    total.colours += more.colours;
    total.exact_colours += more.exact_colours;
    total.pixels += more.pixels;
    total.inexact_pixels += more.inexact_pixels;
    total.worst_error = std::max(total.worst_error, more.worst_error);
    total.mean_error = total.inexact_pixels ? sum / double(total.inexact_pixels) : 0;
}

std::string colour_map_report_text(const ColourMapReport& r) {
    char text[200];
    // Tested first, since an empty report would also pass the next test, 0 being equal to 0.
    if (r.colours == 0) {
        std::snprintf(text, sizeof text, "no colours to map (every pixel is transparent)");
    } else if (r.exact_colours == r.colours) {
        std::snprintf(text, sizeof text, "%s %lld colour%s exact", r.colours == 1 ? "the" : "all", (long long)r.colours,
                      r.colours == 1 ? "" : "s");
    } else {
        std::snprintf(text, sizeof text,
                      "%lld of %lld colours exact; the other %lld (%lld pixel%s): mean error %.1f, worst %.1f",
                      (long long)r.exact_colours, (long long)r.colours, (long long)(r.colours - r.exact_colours),
                      (long long)r.inexact_pixels, r.inexact_pixels == 1 ? "" : "s", r.mean_error, r.worst_error);
    }
    return text;
}
