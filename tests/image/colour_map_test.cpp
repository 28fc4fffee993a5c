// colour_map: exact colours whatever their order, the nearest entry with its ties, sprites' colour 0,
// error diffusion and the report.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "image/colour_map.h"

namespace {

std::vector<uint8_t> rgba_of(const std::vector<Rgb8>& colours, uint8_t alpha = 255) {
    std::vector<uint8_t> out;
    for (Rgb8 c : colours) out.insert(out.end(), {c.r, c.g, c.b, alpha});
    return out;
}

// Shown colours of a 6-bit palette in which no two entries are alike.
PngPalette distinct_palette() {
    PngPalette p{};
    for (int i = 0; i < 256; ++i) {
        auto widen = [](int c) { return uint8_t((c * 255 + 31) / 63); };
        p[size_t(i)] = Rgb8{widen(i % 64), widen((i / 64) * 21), widen((i * 7) % 64)};
    }
    return p;
}

TEST(ColourMap, EveryPaletteColourComesBackAsItsOwnEntryWhateverTheOrder) {
    const PngPalette palette = distinct_palette();
    std::vector<Rgb8> pixels;
    for (int i = 0; i < 256; ++i) pixels.push_back(palette[size_t((i * 97 + 13) % 256)]);  // shuffled
    for (bool dither : {false, true}) {
        SCOPED_TRACE(dither);
        ColourMapReport r;
        const std::vector<uint8_t> out = colour_map(rgba_of(pixels), 16, 16, palette, {false, dither}, r);
        for (size_t i = 0; i < pixels.size(); ++i) ASSERT_EQ(palette[out[i]], pixels[i]) << i;
        EXPECT_EQ(r.colours, 256);
        EXPECT_EQ(r.exact_colours, 256);
        EXPECT_EQ(r.inexact_pixels, 0);
        EXPECT_EQ(r.worst_error, 0);
    }
}

// Entries: 0 black, 1 and 3 the same red, 2 green, 4 dark grey (40, 40, 40); the rest white.
PngPalette small_palette() {
    PngPalette p{};
    p.fill(Rgb8{255, 255, 255});
    p[0] = Rgb8{0, 0, 0};
    p[1] = Rgb8{100, 0, 0};
    p[2] = Rgb8{0, 100, 0};
    p[3] = Rgb8{100, 0, 0};
    p[4] = Rgb8{40, 40, 40};
    return p;
}

TEST(ColourMap, NearestEntryWithTiesToTheLowestAndColourZeroOnlyForPictures) {
    struct Case {
        Rgb8 colour;
        uint8_t picture;  // the entry for a picture
        uint8_t sprite;   // for an opaque sprite pixel
        bool exact;
    };
    const Case cases[] = {
        {{100, 0, 0}, 1, 1, true},    // the lower of two equal entries
        {{103, 0, 0}, 1, 1, true},    // the same 6-bit value (25): the display cannot tell them apart
        {{104, 0, 0}, 1, 1, false},   // 26: near, not exact
        {{50, 0, 0}, 0, 1, false},    // as near to black as to red (2500): the lower wins; grey 3300
        {{0, 0, 0}, 0, 4, true},      // black itself; a sprite cannot have it: the nearest other entry
        {{70, 70, 0}, 4, 4, false},   // 3400 from entry 4, 5800 from 1 and 2
        {{20, 20, 0}, 0, 4, false},   // 800 from black, 2400 from entry 4
        {{50, 50, 0}, 4, 4, false},   // 1800 from entry 4, 5000 from black, red and green
        {{200, 200, 200}, 5, 5, false},  // the first of the whites
        {{0, 60, 0}, 2, 2, false},    // 1600 from green, 3600 from black and from entry 4
    };
    const PngPalette palette = small_palette();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.colour.r) << "," << int(c.colour.g) << "," << int(c.colour.b));
        for (bool sprite : {false, true}) {
            ColourMapReport r;
            const std::vector<uint8_t> out = colour_map(rgba_of({c.colour}), 1, 1, palette, {sprite, false}, r);
            const uint8_t want = sprite ? c.sprite : c.picture;
            EXPECT_EQ(out[0], want) << "sprite " << sprite;
            const bool exact = c.exact && !(sprite && c.colour == Rgb8{0, 0, 0});
            EXPECT_EQ(r.exact_colours, exact ? 1 : 0) << "sprite " << sprite;
            const Rgb8 got = palette[want];
            const double d = std::sqrt(double((got.r - c.colour.r) * (got.r - c.colour.r) +
                                              (got.g - c.colour.g) * (got.g - c.colour.g) +
                                              (got.b - c.colour.b) * (got.b - c.colour.b)));
            EXPECT_DOUBLE_EQ(r.worst_error, exact ? 0 : d) << "sprite " << sprite;
        }
    }
}

TEST(ColourMap, SpriteAlphaBelowOneHalfIsColourZeroAndOpaqueBlackIsNot) {
    const PngPalette palette = small_palette();
    std::vector<uint8_t> rgba;
    const uint8_t alphas[] = {0, 1, 127, 128, 200, 255};
    for (uint8_t a : alphas) rgba.insert(rgba.end(), {0, 0, 0, a});
    for (uint8_t a : alphas) rgba.insert(rgba.end(), {100, 0, 0, a});
    ColourMapReport r;
    const std::vector<uint8_t> sprite = colour_map(rgba, 6, 2, palette, {true, false}, r);
    EXPECT_EQ(sprite, (std::vector<uint8_t>{0, 0, 0, 4, 4, 4, 0, 0, 0, 1, 1, 1}));
    EXPECT_EQ(r.pixels, 6);
    EXPECT_EQ(r.colours, 2);
    EXPECT_EQ(r.exact_colours, 1);  // red; black had to become entry 4
    // A picture has no transparency: alpha is not looked at.
    const std::vector<uint8_t> picture = colour_map(rgba, 6, 2, palette, {false, false}, r);
    EXPECT_EQ(picture, (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1}));
    EXPECT_EQ(r.pixels, 12);
}

TEST(ColourMap, DitherKeepsTheAverageColourOfAnAreaThatNoEntryShows) {
    PngPalette palette{};
    palette.fill(Rgb8{0, 0, 0});
    palette[1] = Rgb8{255, 255, 255};
    palette[2] = Rgb8{0, 0, 255};
    struct Case {
        Rgb8 colour;
        double want_r, want_b;  // the average the diffusion must reach
    };
    for (const Case& c : {Case{{64, 64, 64}, 64, 64}, Case{{128, 128, 255}, 128, 255}, Case{{0, 0, 100}, 0, 100}}) {
        SCOPED_TRACE(int(c.colour.r));
        const int w = 64, h = 64;
        const std::vector<uint8_t> rgba = rgba_of(std::vector<Rgb8>(size_t(w * h), c.colour));
        ColourMapReport r;
        const std::vector<uint8_t> flat = colour_map(rgba, w, h, palette, {false, false}, r);
        EXPECT_EQ(std::count(flat.begin(), flat.end(), flat[0]), w * h);  // one entry everywhere
        const std::vector<uint8_t> mixed = colour_map(rgba, w, h, palette, {false, true}, r);
        double sum_r = 0, sum_b = 0;
        for (uint8_t i : mixed) {
            sum_r += palette[i].r;
            sum_b += palette[i].b;
        }
        EXPECT_NEAR(sum_r / (w * h), c.want_r, 2.0);
        EXPECT_NEAR(sum_b / (w * h), c.want_b, 2.0);
        EXPECT_EQ(r.colours, 1);
        EXPECT_EQ(r.exact_colours, 0);
    }
}

TEST(ColourMap, DitheredSpriteLeavesTransparentPixelsAndColourZeroAlone) {
    PngPalette palette{};
    palette.fill(Rgb8{255, 255, 255});
    palette[0] = Rgb8{0, 0, 0};
    palette[1] = Rgb8{8, 8, 8};
    std::mt19937 rng(3);
    std::vector<uint8_t> rgba;
    for (int i = 0; i < 40 * 30; ++i) {
        const uint8_t v = uint8_t(rng() % 40);
        rgba.insert(rgba.end(), {v, v, v, uint8_t(i % 3 == 0 ? 0 : 255)});
    }
    ColourMapReport r;
    const std::vector<uint8_t> out = colour_map(rgba, 40, 30, palette, {true, true}, r);
    for (size_t i = 0; i < out.size(); ++i) ASSERT_EQ(out[i] == 0, i % 3 == 0) << i;
}

TEST(ColourMap, ReportCountsColoursAndAveragesTheErrorOverPixels) {
    const PngPalette palette = small_palette();
    // Two exact colours; (104,0,0) three times (error 4), (0,60,0) once (error 40).
    const std::vector<Rgb8> pixels{{100, 0, 0}, {104, 0, 0}, {104, 0, 0}, {0, 0, 0}, {104, 0, 0}, {0, 60, 0}};
    ColourMapReport r;
    colour_map(rgba_of(pixels), 3, 2, palette, {false, false}, r);
    EXPECT_EQ(r.colours, 4);
    EXPECT_EQ(r.exact_colours, 2);
    EXPECT_EQ(r.pixels, 6);
    EXPECT_EQ(r.inexact_pixels, 4);
    EXPECT_DOUBLE_EQ(r.mean_error, (4 * 3 + 40) / 4.0);
    EXPECT_DOUBLE_EQ(r.worst_error, 40);
    EXPECT_EQ(colour_map_report_text(r), "2 of 4 colours exact; the other 2 (4 pixels): mean error 13.0, worst 40.0");

    ColourMapReport total = r;
    ColourMapReport exact;
    colour_map(rgba_of({{100, 0, 0}}), 1, 1, palette, {false, false}, exact);
    EXPECT_EQ(colour_map_report_text(exact), "the 1 colour exact");
    colour_map_report_add(total, exact);
    EXPECT_EQ(total.colours, 5);
    EXPECT_EQ(total.exact_colours, 3);
    EXPECT_DOUBLE_EQ(total.mean_error, 13.0);
}

}  // namespace
