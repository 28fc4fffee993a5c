// The window's scaler against the plain rule, pixel by pixel: every window pixel shows the colour of the
// source pixel under its centre, and nothing outside the picture's rectangle is touched.
#include "machine/sdl/scaler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// No two rows or columns alike, so a shifted, mirrored or transposed row or column shows.
std::vector<uint8_t> asymmetric_picture() {
    std::vector<uint8_t> p(64000);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) p[y * 320 + x] = static_cast<uint8_t>((x * 7 + y * 13 + (x * y >> 5)) & 255);
    return p;
}

// 256 distinct values with every byte in use.
std::vector<uint32_t> distinct_colours() {
    std::vector<uint32_t> c(256);
    for (uint32_t i = 0; i < 256; ++i) c[i] = 0xFF000000u | (i << 16) | ((255 - i) << 8) | ((i * 37) & 255);
    return c;
}

// The rule in floating point, apart from the integer code under test: the pixel that holds the centre,
// the first of two at a tie (exact in doubles at these sizes).
int reference_source(int i, int size, int source) {
    return static_cast<int>(std::ceil((i + 0.5) * source / size)) - 1;
}

constexpr uint32_t GUARD = 0xDEADBEEF;

struct SizeCase {
    int w, h;
};

// The draw's paths: the vector one where the scaler was built with it, and the scalar one of a build
// without, which this build runs too.
std::vector<bool> paths() {
    ScalerPlan plan;
    scaler_plan(plan, 1, 1);
    if (plan.vectors) return {true, false};
    return {false};
}

const char* path_name(bool vectors) { return vectors ? "vectors" : "scalar"; }

// Draws `picture` with `plan` into a surface of guards where the picture sits at (x, y) with `pad` pixels
// of the surface to its right, and counts the picture's wrong pixels and the guards that were touched.
struct DrawCheck {
    int wrong = 0, touched = 0;
};

DrawCheck check_draw(ScalerPlan& plan, const std::vector<uint8_t>& picture, const std::vector<uint32_t>& colours,
                     int x, int y, int pad) {
    const int w = plan.width, h = plan.height;
    const int surface_w = x + w + pad, surface_h = y + h + 3;
    const ptrdiff_t pitch = static_cast<ptrdiff_t>(surface_w) * 4;
    std::vector<uint32_t> surface(static_cast<size_t>(surface_w) * surface_h, GUARD);
    scaler_draw(plan, picture.data(), colours.data(), surface.data() + static_cast<ptrdiff_t>(y) * surface_w + x,
                pitch);
    DrawCheck check;
    for (int sy = 0; sy < surface_h; ++sy)
        for (int sx = 0; sx < surface_w; ++sx) {
            const uint32_t got = surface[static_cast<size_t>(sy) * surface_w + sx];
            const int px = sx - x, py = sy - y;
            if (px < 0 || py < 0 || px >= w || py >= h) {
                check.touched += got != GUARD;
                continue;
            }
            const int src_x = reference_source(px, w, 320), src_y = reference_source(py, h, 200);
            check.wrong += got != colours[picture[src_y * 320 + src_x]];
        }
    return check;
}

TEST(Scaler, EveryWindowPixelShowsTheSourcePixelUnderItsCentre) {
    const std::vector<uint8_t> picture = asymmetric_picture();
    const std::vector<uint32_t> colours = distinct_colours();
    // Whole multiples (each with its own widening), the full-screen 4:3 picture (4.5 columns a pixel), odd
    // and shrinking sizes, and wide pictures whose source columns take more than 8 window columns.
    const SizeCase cases[] = {{320, 200},  {640, 400},   {960, 720},  {1280, 960}, {1600, 1200}, {1920, 1200},
                              {1440, 1080}, {800, 600},   {1200, 900}, {1001, 677}, {321, 201},   {639, 399},
                              {641, 401},   {2400, 1800}, {2880, 301}, {3000, 17},  {123, 77},    {1, 1}};
    for (bool vectors : paths())
        for (const SizeCase& c : cases) {
            SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << ", " << path_name(vectors));
            ScalerPlan plan;
            scaler_plan(plan, c.w, c.h);
            plan.vectors = vectors;
            // The picture sits inside a larger surface at (3, 2), its rows padded, as in a window's letterbox.
            const DrawCheck check = check_draw(plan, picture, colours, 3, 2, 7);
            EXPECT_EQ(check.wrong, 0);
            EXPECT_EQ(check.touched, 0);
        }
}

// However the window's rows lie against the 16 bytes that vector stores want (the picture's first column
// and the row pitch each at any of the four pixel offsets), every row is whole and nothing beside it is
// touched, down to rows narrower than one vector store.
TEST(Scaler, RowsAtEveryAlignmentAreWholeAndAlone) {
    const std::vector<uint8_t> picture = asymmetric_picture();
    const std::vector<uint32_t> colours = distinct_colours();
    const int widths[] = {1, 2, 3, 5, 17, 35, 320, 963, 1440};
    for (bool vectors : paths())
        for (int w : widths)
            for (int x = 0; x < 4; ++x)
                for (int pad = 0; pad < 4; ++pad) {
                    SCOPED_TRACE(testing::Message() << w << " wide at " << x << ", padded by " << pad << ", "
                                                    << path_name(vectors));
                    ScalerPlan plan;
                    scaler_plan(plan, w, 13);
                    plan.vectors = vectors;
                    const DrawCheck check = check_draw(plan, picture, colours, x, 1, pad);
                    EXPECT_EQ(check.wrong, 0);
                    EXPECT_EQ(check.touched, 0);
                }
}

// Where a window pixel's centre falls exactly on the edge between two source pixels (the 4:3 picture of
// a 1920x1080 screen, 800x600, 1200x900), it takes the first of them, as the GL renderer does.
TEST(Scaler, CentresOnAnEdgeTakeTheFirstPixel) {
    struct EdgeCase {
        int i, size, source, want;
    } cases[] = {
        {4, 1440, 320, 0},    // 4.5 * 320 / 1440 = 1
        {5, 1440, 320, 1},
        {2, 800, 320, 0},     // 2.5 * 320 / 800 = 1
        {4, 900, 200, 0},     // 4.5 * 200 / 900 = 1
        {0, 1, 320, 159},     // one window pixel: the middle is a tie too
        {0, 1440, 320, 0},
        {1439, 1440, 320, 319},
        {1079, 1080, 200, 199},
    };
    for (const EdgeCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.i << " of " << c.size);
        EXPECT_EQ(scaler_source_of(c.i, c.size, c.source), c.want);
    }
}

// Drawing only the changed rows over the previous picture gives the window what a whole draw gives, and
// the band it reports holds every window row of a changed source row and no row outside them.
TEST(Scaler, ChangedRowsGiveTheWholeDrawsPictureAndTheirBand) {
    const std::vector<uint8_t> before = asymmetric_picture();
    const std::vector<uint32_t> colours = distinct_colours();
    struct ChangeCase {
        const char* what;
        std::vector<int> rows;  // source rows that change
    };
    const ChangeCase changes[] = {
        {"none", {}}, {"the first", {0}}, {"the last", {199}}, {"a band and a lone row", {57, 58, 59, 60, 140}},
        {"all", {}},
    };
    const SizeCase sizes[] = {{960, 720}, {1440, 1080}, {320, 200}, {1600, 1200}, {1001, 677}, {321, 201}, {123, 77}};
    for (bool vectors : paths()) {
        for (const SizeCase& c : sizes) {
            ScalerPlan plan;
            scaler_plan(plan, c.w, c.h);
            plan.vectors = vectors;
            for (const ChangeCase& change : changes) {
                SCOPED_TRACE(testing::Message()
                             << c.w << "x" << c.h << ", " << change.what << ", " << path_name(vectors));
                std::vector<bool> changed(200, std::string(change.what) == "all");
                for (int row : change.rows) changed[row] = true;
                std::vector<uint8_t> after = before;
                for (int y = 0; y < 200; ++y)
                    if (changed[y]) after[y * 320 + (y * 11) % 320] ^= 0x5A;
                const int surface_w = c.w + 7, surface_h = c.h + 5;
                const ptrdiff_t pitch = static_cast<ptrdiff_t>(surface_w) * 4;
                std::vector<uint32_t> updated(static_cast<size_t>(surface_w) * surface_h, GUARD);
                std::vector<uint32_t> whole = updated;
                uint32_t* at = updated.data() + 2 * surface_w + 3;
                scaler_draw(plan, before.data(), colours.data(), at, pitch);
                const ScalerRows rows =
                    scaler_draw_changed(plan, after.data(), before.data(), colours.data(), at, pitch);
                scaler_draw(plan, after.data(), colours.data(), whole.data() + 2 * surface_w + 3, pitch);
                EXPECT_TRUE(updated == whole);
                int first = c.h, end = 0;
                for (int y = 0; y < c.h; ++y)
                    if (changed[reference_source(y, c.h, 200)]) first = std::min(first, y), end = y + 1;
                if (end == 0) first = 0;
                EXPECT_EQ(rows.first, first);
                EXPECT_EQ(rows.end, end);
            }
        }
    }
}

TEST(Scaler, FillCoversItsRectangleOnly) {
    const int surface_w = 11, surface_h = 6;
    std::vector<uint32_t> surface(surface_w * surface_h, GUARD);
    scaler_fill(surface.data() + surface_w * 1 + 2, surface_w * 4, 5, 3, 0xFF000000u);
    for (int y = 0; y < surface_h; ++y)
        for (int x = 0; x < surface_w; ++x) {
            const bool inside = x >= 2 && x < 7 && y >= 1 && y < 4;
            EXPECT_EQ(surface[y * surface_w + x], inside ? 0xFF000000u : GUARD) << x << "," << y;
        }
}

}  // namespace
