// Mapping true-colour pictures to a 256-colour palette: the colours of a PNG made in any editor
// become the indices whose palette colours show them, exactly where the palette holds them and
// otherwise as near as possible.
//
// Distance: squared Euclidean distance between 8-bit red, green, blue values, each palette entry
// taken as the display shows it (its 6-bit value widened, (c * 255 + 31) / 63). The lowest index
// wins among equally near entries. Plain RGB is the space the pictures are drawn in and the one in
// which error diffusion adds up errors per component, so the choice and the diffusion agree; a
// luminance-weighted distance (as the translucency table uses for mixes) would count a blue error
// at a fifth of a green one and turn blue skies grey. Reported errors are the square root, 0..441.7.
//
// Exact: a colour is shown exactly when its 6-bit value ((c * 63 + 127) / 255 per component) is that
// of a palette entry, since the display has no finer steps; that entry (the lowest such) is taken.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "image/png_io.h"

struct ColourMapOptions {
    // A sprite: alpha below one half (0..127) becomes colour 0, the transparent one, and colour 0 is
    // never chosen for an opaque pixel. A picture uses all 256 entries and ignores alpha.
    bool sprite = false;
    // Floyd-Steinberg error diffusion (7/16 right, 3/16 down left, 5/16 down, 1/16 down right),
    // left to right on every row; transparent sprite pixels neither take nor pass on error.
    bool dither = false;
};

// What a mapping did. Colours are the distinct red, green, blue values of the pixels mapped
// (transparent sprite pixels do not count).
struct ColourMapReport {
    int64_t colours = 0;
    int64_t exact_colours = 0;     // of them, shown exactly
    int64_t pixels = 0;            // pixels mapped
    int64_t inexact_pixels = 0;    // pixels of the other colours
    double mean_error = 0;         // over those pixels: distance between the pixel and its entry's colour
    double worst_error = 0;
};

// The index of each pixel of a width x height picture of 4 bytes a pixel (red, green, blue, alpha).
std::vector<uint8_t> colour_map(std::span<const uint8_t> rgba, int32_t width, int32_t height,
                                const PngPalette& palette, const ColourMapOptions& options,
                                ColourMapReport& report);

// The entry nearest to a colour among first..255, by the distance above; the lowest on a tie.
uint8_t colour_map_nearest(const PngPalette& palette, Rgb8 colour, int32_t first);

// Adds one report to another, as for several pictures mapped to one palette. Colours are counted
// per picture.
void colour_map_report_add(ColourMapReport& total, const ColourMapReport& more);

// The opaque colours of pictures, 8-bit red, green, blue (r << 16 | g << 8 | b) -> pixels: one entry per
// distinct colour however many pictures hold it, so at most 2^24 whatever their size.
using ColourCounts = std::unordered_map<uint32_t, uint64_t>;

// Counts the pixels of one row (or picture) of 4 bytes a pixel whose alpha is 128 or more.
void colour_counts_add(ColourCounts& counts, std::span<const uint8_t> rgba);

// What colour_map without dither reports for pixels of these colours (sprite: colour 0 never chosen),
// each colour counted once.
ColourMapReport colour_map_report_of(const ColourCounts& counts, const PngPalette& palette, bool sprite);

// One line (no line end) telling what a report says, e.g. "14 of 16 colours exact; the other 2 (30
// pixels): mean error 5.2, worst 9.0".
std::string colour_map_report_text(const ColourMapReport& report);
