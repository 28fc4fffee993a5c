// The street picture: a still evening sky, a skyline band that moves as one piece, and a ground plane
// whose rows move faster towards the bottom of the screen.
//
// Every moving row wraps from column 319 to column 0, so each is drawn on a ring of 320 columns
// (x is always taken mod 320). The ground rows are drawn for their own speed: a feature of world size L
// covers about L * speed pixels of its row, so the spacing of dashes, joints and grain grows downwards.
#include <array>
#include <cstdlib>
#include <cstring>

#include "demo/art/assets_gen.h"

namespace {

constexpr int32_t W = ART_STREET_WIDTH;
constexpr int32_t H = ART_STREET_HEIGHT;

int32_t wrap_x(int32_t x) { return ((x % W) + W) % W; }

struct Canvas {
    ArtPicture& pic;
    int32_t y_min = 0;  // rows outside y_min..y_max are left alone: each band draws only its own
    int32_t y_max = H - 1;
    void put(int32_t x, int32_t y, uint8_t c) {
        if (y < y_min || y > y_max) return;
        pic.pixels[size_t(y * W + wrap_x(x))] = c;
    }
    uint8_t get(int32_t x, int32_t y) const {
        return y < 0 || y >= H ? 0 : pic.pixels[size_t(y * W + wrap_x(x))];
    }
    void fill(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t c) {  // inclusive, x wraps
        for (int32_t y = y0; y <= y1; ++y)
            for (int32_t x = x0; x <= x1; ++x) put(x, y, c);
    }
};

// 4x4 ordered dither thresholds, 0..15; the period 4 divides 320, so dithered rows still wrap.
constexpr std::array<std::array<int32_t, 4>, 4> BAYER = {{{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}}};

// A level in 1/16 steps rounded to a whole step by the dither pattern at (x, y).
int32_t dither(int32_t level16, int32_t x, int32_t y) {
    const int32_t whole = level16 >> 4, frac = level16 & 15;
    return whole + (frac > BAYER[size_t(y & 3)][size_t(wrap_x(x) & 3)] ? 1 : 0);
}

// A fixed-seed generator for the layout decisions (xorshift32).
struct Rng {
    uint32_t state;
    uint32_t next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
    int32_t range(int32_t lo, int32_t hi) { return lo + int32_t(next() % uint32_t(hi - lo + 1)); }  // inclusive
    bool chance(int32_t percent) { return int32_t(next() % 100) < percent; }
};

uint32_t noise(int32_t a, int32_t b, int32_t c) { return assets_hash(uint32_t(a), uint32_t(b), uint32_t(c)); }

// Smooth periodic 1-D value noise: `cells` knots over the 320 columns, 0..1023.
int32_t smooth_noise(int32_t x, int32_t cells, int32_t seed) {
    const int32_t pos = wrap_x(x) * cells;  // in 1/320 of a cell
    const int32_t k = pos / W, t = pos % W;
    const int32_t a = int32_t(noise(k % cells, seed, 7) & 1023), b = int32_t(noise((k + 1) % cells, seed, 7) & 1023);
    const int32_t s = t * t * (3 * W - 2 * t) / (W * W);  // smoothstep, 0..320
    return a + (b - a) * s / W;
}

// ---- sky (rows 0..51, still) ---------------------------------------------------------------------

constexpr int32_t SUN_X = 62, SUN_Y = 29, SUN_R = 12;
constexpr int32_t SKY_GLOW_ROW = 66;  // the sky reaches its brightest step here, behind the houses

// Sky step (of the 32 of RAMP_SKY and RAMP_SUNSET) at row y, in 1/16 steps.
int32_t sky_level(int32_t y) {
    const int32_t v = y * 31 * 16 / SKY_GLOW_ROW;
    return v > 31 * 16 ? 31 * 16 : v;
}

uint8_t sky_entry(int32_t step) {
    step = step < 0 ? 0 : step > 31 ? 31 : step;
    return step < 16 ? ramp_colour(RAMP_SKY, step) : ramp_colour(RAMP_SUNSET, step - 16);
}

int64_t sq(int64_t v) { return v * v; }

constexpr int32_t HAZE_ROW = 45;  // from here down the sky is one colour per row, as between the roofs

uint8_t haze_entry(int32_t y) {
    const int32_t level = sky_level(y);
    return sky_entry((level >> 4) + ((level & 15) > 7 ? 1 : 0));
}

// The far hills and towers fade into the haze over the five rows above HAZE_ROW: their own colour
// lifted a step a row, then for the last two rows the sky's colour a little darker than the haze.
uint8_t hazed(uint8_t own, int32_t y) {
    const int32_t depth = y - (HAZE_ROW - 5);  // 0..4 inside the fade
    if (depth < 0) return own;
    if (depth < 3) return uint8_t((own & 0xF0) | ((own & 15) + depth > 11 ? 11 : (own & 15) + depth));
    const int32_t level = sky_level(y);
    return sky_entry((level >> 4) - (5 - depth));
}

void draw_sky(Canvas& c) {
    for (int32_t y = 0; y < ART_STREET_MIDDLE_TOP; ++y)
        for (int32_t x = 0; x < W; ++x) {
            if (y >= HAZE_ROW) {
                c.put(x, y, haze_entry(y));
                continue;
            }
            int32_t level = sky_level(y);
            // A warm halo around the sun, fading with distance.
            const int64_t d = assets_isqrt(sq(x - SUN_X) * 16 * 16 + sq(y - SUN_Y) * 16 * 16);  // 1/16 px
            const int64_t halo = 70 * 16 - d;
            if (halo > 0) level += int32_t(halo * halo / (70 * 16 * 12));
            c.put(x, y, sky_entry(dither(level, x, y)));
        }

    // Clouds: streaks with flat undersides lit by the low sun and violet, shaded tops.
    struct Cloud {
        int32_t cx, cy, half_len, half_h;
    };
    constexpr std::array<Cloud, 8> clouds = {{{124, 13, 42, 6}, {166, 19, 26, 3}, {236, 10, 48, 6},
                                              {284, 23, 34, 4}, {18, 21, 26, 4}, {198, 27, 24, 3},
                                              {100, 28, 18, 3}, {304, 5, 22, 3}}};
    for (size_t n = 0; n < clouds.size(); ++n) {
        const Cloud& k = clouds[n];
        for (int32_t dx = -k.half_len; dx <= k.half_len; ++dx) {
            const int32_t x = k.cx + dx;
            // Thickness: full in the middle, thinning to the ends, with puffs along the top.
            const int32_t along = 256 - dx * dx * 256 / (k.half_len * k.half_len);  // 0..256
            const int32_t puffs = smooth_noise(x * 2, 32, int32_t(n) + 40);       // 0..1023
            const int32_t up = (k.half_h * 16 * along / 256) * (512 + puffs) / 1024;  // 1/16 px above cy
            const int32_t down = k.half_h * 16 * along / 512;                        // flatter below
            const int32_t top = k.cy - up / 16, bottom = k.cy + down / 16;
            if (bottom - top < 1) continue;
            const bool sunward = x < SUN_X + 90;
            for (int32_t y = top; y <= bottom; ++y) {
                const int32_t rel = (y - top) * 16 / (bottom - top);  // 0 top .. 16 underside
                uint8_t col;
                if (y == bottom) col = ramp_colour(RAMP_SUNSET, sunward ? 14 : 12);
                else if (rel >= 11) col = ramp_colour(RAMP_SUNSET, sunward ? 11 : 9);
                else if (rel >= 5) col = ramp_colour(RAMP_SUNSET, 5);
                else col = ramp_colour(RAMP_VIOLET, 9);
                c.put(x, y, col);
            }
        }
    }

    // The sun, low and large, its lower edge hidden by the hills.
    for (int32_t y = SUN_Y - SUN_R; y <= SUN_Y + SUN_R; ++y)
        for (int32_t x = SUN_X - SUN_R; x <= SUN_X + SUN_R; ++x) {
            const int64_t d2 = sq(x - SUN_X) * 4 + sq(y - SUN_Y) * 4;
            if (d2 > sq(SUN_R) * 4) continue;
            const bool core = d2 < sq(SUN_R - 3) * 4;
            c.put(x, y, core ? ramp_colour(RAMP_GREY, 15) : ramp_colour(RAMP_SUNSET, 15));
        }

    // Far hills: a solid ridge with a rim of backlight, growing hazier downwards.
    for (int32_t x = 0; x < W; ++x) {
        const int32_t ridge = 31 + smooth_noise(x, 5, 1) * 9 / 1024 + smooth_noise(x, 23, 2) * 3 / 1024;
        for (int32_t y = ridge; y < HAZE_ROW; ++y) {
            int32_t step = 8 + (y - ridge) / 5;
            if (y == ridge) step = std::abs(x - SUN_X) < 40 ? 13 : 11;
            c.put(x, y, hazed(ramp_colour(RAMP_VIOLET, step), y));  // the hills' foot fades into the haze
        }
    }
    // A far city in front of the hills, its lights coming on.
    Rng rng{0x51A7E5u};
    for (int32_t x = 0; x < W;) {
        const int32_t w = rng.range(5, 12), gap = rng.range(1, 10);
        // One draw per statement: the order of the draws must not be left to the compiler.
        const bool tall = rng.chance(20);
        const int32_t top = rng.range(37, 42) - (tall ? 5 : 0);
        for (int32_t y = top; y < HAZE_ROW; ++y)
            for (int32_t dx = 0; dx < w; ++dx) {
                uint8_t col = ramp_colour(RAMP_VIOLET, dx == 0 ? 5 : 3);
                if ((y - top) % 3 == 1 && dx % 2 == 1 && dx < w - 1 && (noise(x + dx, y, 5) & 3) == 0)
                    col = ramp_colour(RAMP_LIGHT, 10);
                c.put(x + dx, y, hazed(col, y));
            }
        x += w + gap;
    }
}

// ---- skyline (rows 52..119, one band) --------------------------------------------------------------

// A tiny 3x5 font for the shop signs: bit 2 is the leftmost column.
struct Glyph {
    char ch;
    std::array<uint8_t, 5> rows;
};
constexpr std::array<Glyph, 18> GLYPHS = {{
    {'A', {2, 5, 7, 5, 5}}, {'B', {6, 5, 6, 5, 6}}, {'C', {3, 4, 4, 4, 3}}, {'E', {7, 4, 6, 4, 7}},
    {'F', {7, 4, 6, 4, 4}}, {'H', {5, 5, 7, 5, 5}}, {'K', {5, 5, 6, 5, 5}}, {'L', {4, 4, 4, 4, 7}},
    {'N', {6, 5, 5, 5, 5}}, {'O', {2, 5, 5, 5, 2}}, {'P', {6, 5, 6, 4, 4}}, {'R', {6, 5, 6, 5, 5}},
    {'S', {3, 4, 2, 1, 6}}, {'T', {7, 2, 2, 2, 2}}, {'U', {5, 5, 5, 5, 7}}, {'Y', {5, 5, 2, 2, 2}},
    {'I', {7, 2, 2, 2, 7}}, {'D', {6, 5, 5, 5, 6}},
}};

void draw_text(Canvas& c, int32_t x, int32_t y, const char* s, uint8_t col) {
    for (; *s; ++s, x += 4)
        for (const Glyph& g : GLYPHS)
            if (g.ch == *s)
                for (int32_t r = 0; r < 5; ++r)
                    for (int32_t b = 0; b < 3; ++b)
                        if (g.rows[size_t(r)] & (4 >> b)) c.put(x + b, y + r, col);
}

enum class Kind { HOUSE, SHOP, TOWER };

struct Building {
    int32_t x, w, top;
    Kind kind;
    Ramp wall;
    int32_t wall_step;
};

void draw_window(Canvas& c, int32_t x, int32_t y, int32_t w, int32_t h, bool lit, uint32_t seed) {
    for (int32_t dy = 0; dy < h; ++dy)
        for (int32_t dx = 0; dx < w; ++dx) {
            uint8_t col;
            if (lit) {
                // Warm light, brighter towards the top; sometimes a curtain on one side.
                col = ramp_colour(RAMP_LIGHT, 14 - dy * 4 / h);
                if ((seed & 3) == 0 && dx < w / 2) col = ramp_colour(RAMP_OCHRE, 11 - dy * 3 / h);
                if ((seed & 12) == 4 && dy == h / 2) col = brown_colour(6);  // a cross bar
            } else {
                // Dark glass with the evening sky in it, a diagonal glint.
                col = ramp_colour(RAMP_DENIM, 3 + (dy < h / 3 ? 2 : 0));
                if (dx + dy == int32_t(seed % 5) + 1) col = ramp_colour(RAMP_VIOLET, 9);
            }
            c.put(x + dx, y + dy, col);
        }
    // Sill below, lintel above (light stone), in the wall's own relief.
    for (int32_t dx = -1; dx <= w; ++dx) {
        c.put(x + dx, y + h, ramp_colour(RAMP_STONE, 12));
        c.put(x + dx, y - 1, ramp_colour(RAMP_STONE, 8));
    }
}

void draw_wall(Canvas& c, const Building& b, int32_t y0, int32_t y1) {
    for (int32_t y = y0; y <= y1; ++y)
        for (int32_t dx = 0; dx < b.w; ++dx) {
            const int32_t x = b.x + dx;
            int32_t step = b.wall_step;
            if (dx == 0) step += 2;                 // the low sun catches the left edge
            if (dx >= b.w - 2) step -= 2;           // and leaves the right edge in shade
            if (b.wall == RAMP_BRICK) {
                // Courses of bricks, 3 rows each, joints offset on alternate courses.
                const int32_t course = (y - y0) / 3, in = (y - y0) % 3;
                const bool joint = in == 2 || ((dx + (course & 1) * 3) % 6 == 0);
                if (joint) step -= 2;
                else if (noise(x / 6, course, 11) & 1) step -= 1;
            } else {
                if ((noise(x, y, 12) & 7) == 0) step -= 1;  // weathered plaster
            }
            c.put(x, y, ramp_colour(b.wall, step));
        }
}

void draw_pitched_roof(Canvas& c, const Building& b, int32_t eave, bool slate) {
    const int32_t cx2 = b.x * 2 + b.w - 1;  // twice the ridge column
    const int32_t half = b.w / 2 + 2;
    for (int32_t y = b.top; y <= eave; ++y) {
        const int32_t reach = (y - b.top + 1) * half / (eave - b.top + 1);
        for (int32_t x2 = cx2 - reach * 2; x2 <= cx2 + reach * 2; x2 += 2) {
            const int32_t x = x2 / 2;
            int32_t step = slate ? 6 : 9;
            if (x2 < cx2) step += 2;                    // sunlit slope
            if ((y - b.top) % 3 == 2) step -= 2;         // tile courses
            if (y == eave) step = 4;
            c.put(x, y, ramp_colour(slate ? RAMP_ASPHALT : RAMP_OCHRE, step));
        }
    }
    // A chimney on the shaded slope.
    const int32_t chx = b.x + b.w * 2 / 3;
    const int32_t chtop = b.top + (eave - b.top) / 3 - 3;
    for (int32_t y = chtop; y <= b.top + (eave - b.top) / 2; ++y)
        for (int32_t dx = 0; dx < 4; ++dx) c.put(chx + dx, y, ramp_colour(RAMP_BRICK, y == chtop ? 11 : dx == 0 ? 9 : 6));
}

void draw_building(Canvas& c, const Building& b, uint32_t seed, int32_t shop_number) {
    Rng rng{seed | 1};
    int32_t wall_top = b.top;
    if (b.kind == Kind::HOUSE) {
        const int32_t eave = b.top + b.w / 3;
        draw_pitched_roof(c, b, eave, rng.chance(40));
        wall_top = eave + 1;
    }
    draw_wall(c, b, wall_top, ART_STREET_GROUND_TOP - 1);
    if (b.kind != Kind::HOUSE) {
        // Flat roof: a cornice and a parapet line, maybe a water tank or an aerial.
        c.fill(b.x, b.top, b.x + b.w - 1, b.top, ramp_colour(RAMP_STONE, 13));
        c.fill(b.x, b.top + 1, b.x + b.w - 1, b.top + 1, ramp_colour(RAMP_STONE, 6));
        if (b.kind == Kind::TOWER && rng.chance(60)) {
            const int32_t ax = b.x + rng.range(3, b.w - 4);
            for (int32_t y = b.top - 8; y < b.top; ++y) c.put(ax, y, ramp_colour(RAMP_ASPHALT, 3));
            c.put(ax, b.top - 9, ramp_colour(RAMP_SHIRT, 15));  // the aerial's warning light
            c.fill(ax - 2, b.top - 5, ax + 2, b.top - 5, ramp_colour(RAMP_ASPHALT, 3));
        }
    }

    // Upper floors: a grid of windows.
    const int32_t ground_floor = b.kind == Kind::SHOP ? 92 : 100;
    const int32_t win_w = b.kind == Kind::TOWER ? 4 : 5, win_h = b.kind == Kind::TOWER ? 6 : 8;
    const int32_t pitch_x = win_w + (b.kind == Kind::TOWER ? 3 : 5), pitch_y = win_h + 5;
    const int32_t cols = (b.w - 4) / pitch_x;
    const int32_t margin = (b.w - cols * pitch_x + (pitch_x - win_w)) / 2;
    for (int32_t wy = wall_top + 4; wy + win_h < ground_floor - 2; wy += pitch_y)
        for (int32_t k = 0; k < cols; ++k) {
            const uint32_t look = rng.next();
            const bool lit = rng.chance(45);
            draw_window(c, b.x + margin + k * pitch_x, wy, win_w, win_h, lit, look);
        }

    if (b.kind == Kind::SHOP) {
        // Sign board, striped awning, lit shop window and a door.
        static constexpr std::array<const char*, 8> names = {"CAFE", "BOOKS", "BAR", "HOTEL",
                                                             "FRUIT", "BAKERY", "SHOES", "DELI"};
        const char* name = names[size_t(shop_number) % names.size()];  // each shop its own trade
        const int32_t len = int32_t(std::strlen(name)) * 4 - 1;
        c.fill(b.x + 1, 91, b.x + b.w - 2, 98, ramp_colour(RAMP_ASPHALT, 2));
        constexpr std::array<Ramp, 4> neons = {RAMP_CYAN, RAMP_VIOLET, RAMP_LIGHT, RAMP_ROSE};
        const Ramp neon = neons[size_t(shop_number) % neons.size()];
        draw_text(c, b.x + (b.w - len) / 2, 92, name, ramp_colour(neon, 15));
        constexpr std::array<Ramp, 3> stripes = {RAMP_SHIRT, RAMP_GREEN, RAMP_ROSE};
        const Ramp stripe = stripes[(seed >> 5) % stripes.size()];
        for (int32_t y = 99; y <= 103; ++y)
            for (int32_t dx = -1; dx <= b.w; ++dx) {
                if (y == 103 && (dx & 3) == 3) continue;  // scalloped edge
                const bool light = ((dx + 1) / 3) & 1;
                const int32_t step = (light ? 14 : 9) - (y - 99);
                c.put(b.x + dx, y, light ? ramp_colour(RAMP_STONE, step + 1) : ramp_colour(stripe, step));
            }
        const int32_t door_w = 6, door_x = b.x + ((seed >> 6) & 1 ? 3 : b.w - 3 - door_w);
        for (int32_t y = 104; y <= 118; ++y)
            for (int32_t dx = 2; dx < b.w - 2; ++dx) {
                const int32_t x = b.x + dx;
                uint8_t col;
                if (x >= door_x && x < door_x + door_w)
                    col = (x == door_x || x == door_x + door_w - 1) ? brown_colour(4)
                                                                   : brown_colour(8 + (y < 110 ? 2 : 0));
                else if (y == 104 || y >= 116 || dx == 2 || dx == b.w - 3)
                    col = ramp_colour(RAMP_ASPHALT, 5);  // frame
                else {
                    // Interior light with shelves of goods.
                    col = ramp_colour(RAMP_LIGHT, 12 - (y - 104) / 4);
                    if ((y - 105) % 4 == 3) col = brown_colour(7);
                    else if ((y - 105) % 4 >= 1 && (noise(x / 2, y / 4, int32_t(seed)) & 3) == 0)
                        col = ramp_colour(Ramp(RAMP_BRICK + int32_t(noise(x / 2, y / 4, 77) % 6)), 11);
                }
                c.put(x, y, col);
            }
    } else {
        // A door and ground-floor windows.
        const int32_t door_x = b.x + b.w / 2 - 3;
        for (int32_t y = 106; y <= 118; ++y)
            for (int32_t dx = 0; dx < 7; ++dx) {
                uint8_t col = brown_colour(dx == 0 || dx == 6 || y == 106 ? 4 : 7 + (dx < 3 ? 1 : 0));
                if (y < 110 && dx > 0 && dx < 6) col = ramp_colour(RAMP_LIGHT, 10);  // fanlight
                c.put(door_x + dx, y, col);
            }
        for (int32_t k = 0; k < 2; ++k) {
            const int32_t wx = k == 0 ? b.x + 3 : b.x + b.w - 3 - win_w;
            if ((k == 0 && wx + win_w < door_x - 1) || (k == 1 && wx > door_x + 8)) {
                const uint32_t look = rng.next();
                const bool lit = rng.chance(50);
                draw_window(c, wx, 104, win_w, 8, lit, look);
            }
        }
        c.fill(door_x - 1, 119, door_x + 7, 119, ramp_colour(RAMP_STONE, 12));  // doorstep
    }
    // Plinth along the bottom.
    for (int32_t dx = 0; dx < b.w; ++dx)
        if (c.get(b.x + dx, 119) != ramp_colour(RAMP_STONE, 12)) c.put(b.x + dx, 119, ramp_colour(RAMP_STONE, 5));
}

void draw_tree(Canvas& c, int32_t cx, int32_t seed) {
    for (int32_t y = 98; y <= 119; ++y)
        for (int32_t dx = -1; dx <= 1; ++dx) c.put(cx + dx, y, brown_colour(dx < 0 ? 7 : 4));
    // The crown: a few overlapping balls, lit from the upper left, leafy grain.
    constexpr std::array<std::array<int32_t, 3>, 5> balls = {{{0, 84, 10}, {-7, 90, 7}, {7, 89, 8}, {-2, 95, 6}, {4, 78, 6}}};
    for (const auto& ball : balls) {
        const int32_t bx = cx + ball[0], by = ball[1] + seed % 3, r = ball[2];
        for (int32_t y = by - r; y <= by + r; ++y)
            for (int32_t x = bx - r; x <= bx + r; ++x) {
                const int32_t dx = x - bx, dy = y - by;
                if (dx * dx + dy * dy > r * r) continue;
                int32_t light = 8 - (dx + dy) * 5 / r;  // brighter to the upper left
                if (noise(x, y, seed + 300) & 1) light -= 2;
                c.put(x, y, ramp_colour(RAMP_GREEN, light > 13 ? 13 : light));
            }
    }
}

void draw_lamp(Canvas& c, int32_t x) {
    for (int32_t y = 80; y <= 119; ++y) {
        c.put(x, y, ramp_colour(RAMP_ASPHALT, 2));
        c.put(x + 1, y, ramp_colour(RAMP_ASPHALT, 5));
    }
    c.fill(x - 2, 118, x + 3, 119, ramp_colour(RAMP_ASPHALT, 3));
    // The lantern and its glow.
    for (int32_t y = 72; y <= 86; ++y)
        for (int32_t dx = -7; dx <= 8; ++dx) {
            const int32_t d2 = (dx * 2 - 1) * (dx * 2 - 1) + (y - 79) * (y - 79) * 4;
            if (d2 > 196 || (d2 > 100 && ((x + dx + y) & 1))) continue;
            // Brighten what lies behind by a few steps inside its own ramp, most near the lantern.
            const uint8_t under = c.get(x + dx, y);
            const int32_t step = (under & 15) + (d2 > 100 ? 2 : 3);
            c.put(x + dx, y, uint8_t((under & 0xF0) | (step > 15 ? 15 : step)));
        }
    c.fill(x - 2, 76, x + 3, 76, ramp_colour(RAMP_ASPHALT, 2));
    c.fill(x - 1, 77, x + 2, 81, ramp_colour(RAMP_LIGHT, 15));
    c.fill(x, 78, x + 1, 79, ramp_colour(RAMP_GREY, 15));
    c.fill(x - 1, 82, x + 2, 82, ramp_colour(RAMP_ASPHALT, 2));
}

void draw_skyline(Canvas& c) {
    // Sky between the roofs: one colour per row, so moving it shows no crawl.
    for (int32_t y = ART_STREET_MIDDLE_TOP; y < ART_STREET_GROUND_TOP; ++y)
        for (int32_t x = 0; x < W; ++x) c.put(x, y, haze_entry(y));
    // A row of buildings whose widths add up to exactly 320, drawn on the ring. The row starts a
    // little way in, so that the wrap falls inside a facade rather than on a building's edge.
    Rng rng{0xC0FFEEu};
    std::array<Building, 12> row{};
    constexpr int32_t START = 17;
    int32_t count = 0, x = 0;
    constexpr std::array<Ramp, 4> walls = {RAMP_BRICK, RAMP_OCHRE, RAMP_STONE, RAMP_BRICK};
    while (x < W && count < int32_t(row.size())) {
        Building b{};
        b.x = START + x;
        const int32_t pick = rng.range(0, 9);
        b.kind = pick < 4 ? Kind::SHOP : pick < 7 ? Kind::HOUSE : Kind::TOWER;
        b.w = b.kind == Kind::TOWER ? rng.range(28, 36) : rng.range(32, 46);
        if (W - (x + b.w) < 28) b.w = W - x;  // the last one closes the ring
        b.top = b.kind == Kind::TOWER ? rng.range(54, 60) : b.kind == Kind::HOUSE ? rng.range(60, 68) : rng.range(64, 76);
        b.wall = walls[size_t(rng.range(0, 3))];
        b.wall_step = b.wall == RAMP_STONE ? rng.range(8, 10) : rng.range(9, 11);
        if (b.kind == Kind::TOWER) {
            b.wall = rng.chance(50) ? RAMP_STONE : RAMP_TEAL;
            b.wall_step = b.wall == RAMP_TEAL ? 8 : 7;
        }
        row[size_t(count++)] = b;
        x += b.w;
    }
    for (int32_t k = 0, shops = 0; k < count; ++k) {
        draw_building(c, row[size_t(k)], noise(k, 9, 9), shops);
        if (row[size_t(k)].kind == Kind::SHOP) ++shops;
    }
    // Street furniture in front: a tree before each house and tower, where it hides no shop sign,
    // and a lamp at every other corner.
    for (int32_t k = 0; k < count; ++k) {
        const Building& b = row[size_t(k)];
        if (b.kind != Kind::SHOP) draw_tree(c, b.x + b.w / 2 + rng.range(-4, 4), k);
        if (k % 2 == 1) draw_lamp(c, b.x);
    }
}

// ---- ground (rows 120..199, row by row) ------------------------------------------------------------

// Speed of ground row i in 1/256 pixel per step, as the scroll moves it.
int32_t row_speed(int32_t i) { return i * 32 + 128; }

// Number of equal cells on row i for features repeating every `period` world units (1 unit = the
// distance the street moves in one step): about 320 / (period * speed) of them, at least 1.
int32_t cells_for(int32_t i, int32_t period) {
    const int32_t n = (W * 256 + period * row_speed(i) / 2) / (period * row_speed(i));
    return n < 1 ? 1 : n;
}
// Cells of the ground's grain: about 1.5 world units long, so the grain stretches into streaks where
// the rows move fast instead of flickering pixel by pixel.
int32_t grain_cells(int32_t i) {
    const int32_t n = (W * 256 * 16) / (24 * row_speed(i));
    return n > W ? W : n < 1 ? 1 : n;
}
// Which of n equal cells column x falls in, and where in it (0..255).
int32_t cell_index(int32_t x, int32_t n) { return wrap_x(x) * n / W; }
int32_t cell_phase(int32_t x, int32_t n) { return (wrap_x(x) * n % W) * 256 / W; }

void draw_ground(Canvas& c) {
    for (int32_t i = 0; i < H - ART_STREET_GROUND_TOP; ++i) {
        const int32_t y = ART_STREET_GROUND_TOP + i;
        for (int32_t x = 0; x < W; ++x) {
            uint8_t col;
            const uint32_t grain = noise(cell_index(x, grain_cells(i)), y, 21);
            if (i <= 6) {
                // Far pavement: light slabs with fine joints.
                const int32_t n = cells_for(i, 12);
                int32_t step = 10 + (i > 3 ? -1 : 0);
                if (cell_phase(x, n) < 256 / 8 + 8) step -= 2;
                if ((grain & 7) == 0) step -= 1;
                col = ramp_colour(RAMP_STONE, step);
            } else if (i == 7) {
                col = ramp_colour(RAMP_STONE, 13 - ((grain & 3) == 0 ? 1 : 0));  // kerb top
            } else if (i == 8) {
                col = ramp_colour(RAMP_STONE, 7);  // kerb face
            } else if (i == 9) {
                col = ramp_colour(RAMP_ASPHALT, 2);  // gutter
            } else if (i <= 55) {
                // The road: lighter and warmer far away, where the wet surface mirrors the glow.
                const int32_t depth16 = (55 - i) * 16 * 3 / 46;  // 0 near .. 48 far, in 1/16 steps
                int32_t level = 4 * 16 + depth16 + int32_t(grain & 15) - 8;
                // Tyres polish two bands in each lane darker; oil darkens the middle between them.
                const bool track = i == 15 || i == 16 || i == 21 || i == 22 || (i >= 32 && i <= 34) ||
                                   (i >= 41 && i <= 43);
                if (track) level -= 10;
                if (i == 18 || i == 19 || i == 37 || i == 38) level -= 5;
                const bool cycle_lane = i >= 46 && i <= 50;
                int32_t step = (level >> 4) + ((level & 15) > int32_t(grain >> 4 & 15) ? 1 : 0);
                col = cycle_lane ? ramp_colour(RAMP_BRICK, step + 2) : ramp_colour(RAMP_ASPHALT, step);
                // Streaks of tar and wet sheen, a few per row, longer lower down.
                const int32_t n = cells_for(i, 40);
                const int32_t k = cell_index(x, n), ph = cell_phase(x, n);
                const uint32_t h = noise(k, y / 2, 33);
                if ((h & 7) == 0 && ph > 40 && ph < 40 + int32_t(h >> 28) * 10) col = ramp_colour(RAMP_ASPHALT, step - 2);
                if (i < 30 && (h & 15) == 1 && ph < 90) col = sky_entry(18 + int32_t(h >> 29));
                if (i < 20 && (grain >> 12 & 63) < uint32_t(20 - i) / 2) col = sky_entry(20 + int32_t(grain >> 29));
                if ((grain >> 8 & 63) == 0) col = ramp_colour(cycle_lane ? RAMP_BRICK : RAMP_ASPHALT, step + 3);
                // Markings: a solid edge line far, a dashed centre line, the cycle lane's dashed line
                // and a solid edge line near, with a bicycle sign now and then.
                if (i == 11) col = ramp_colour(RAMP_GREY, 10 + ((grain >> 4) & 1));
                if (i == 26 || i == 27) {
                    const int32_t dn = cells_for(26, 24);  // both rows of the line dashed alike
                    if (cell_phase(x, dn) < 128) col = ramp_colour(RAMP_LIGHT, 13 - (i - 26) * 2);
                }
                if (i == 45) {
                    const int32_t dn = cells_for(i, 8);
                    if (cell_phase(x, dn) < 100) col = ramp_colour(RAMP_GREY, 12 - ((grain >> 4) & 1));
                }
                if (i == 51 || i == 52) col = ramp_colour(RAMP_GREY, 13 - (i - 51) - ((grain >> 4) & 1));
            } else if (i == 56) {
                col = ramp_colour(RAMP_ASPHALT, 1);  // near gutter
                const int32_t n = cells_for(i, 30);
                if (cell_index(x, n) % 3 == 0 && ((x * n) % W) < W / 2 && (x & 1)) col = ramp_colour(RAMP_ASPHALT, 4);
            } else if (i <= 58) {
                col = ramp_colour(RAMP_STONE, 6 + (i - 57));  // near kerb face
            } else if (i <= 61) {
                const int32_t n = cells_for(i, 14);
                int32_t step = 13 - (i == 61 ? 1 : 0);
                if (cell_phase(x, n) < 14) step = 8;
                col = ramp_colour(RAMP_STONE, step - ((grain & 7) == 0 ? 1 : 0));
            } else {
                // Near pavement: courses of large slabs; each slab a tone of its own.
                const int32_t course = (i - 62) / 6, in = (i - 62) % 6;
                const int32_t n = cells_for(62 + course * 6, 9);
                const int32_t slab = cell_index(x, n);
                int32_t step = 9 + int32_t(noise(slab, course, 44) % 3);
                if (in == 0) step = 6;
                else if (cell_phase(x, n) < 10) step = 6;
                if ((grain & 15) == 0) step -= 1;
                if ((grain & 255) == 3) step += 2;
                col = ramp_colour(RAMP_STONE, step);
                // Fallen leaves from the trees across the street.
                if (in != 0 && (grain >> 16 & 63) == 0) {
                    constexpr std::array<Ramp, 3> leaves = {RAMP_OCHRE, RAMP_BRICK, RAMP_GREEN};
                    col = ramp_colour(leaves[(grain >> 22) % 3], 8 + int32_t(grain >> 28) % 4);
                }
            }
            c.put(x, y, col);
        }
    }
}

}  // namespace

ArtPicture assets_street_make() {
    ArtPicture pic{W, H, std::vector<uint8_t>(size_t(W * H), 0)};
    Canvas sky{pic, 0, ART_STREET_MIDDLE_TOP - 1};
    draw_sky(sky);
    Canvas skyline{pic, ART_STREET_MIDDLE_TOP, ART_STREET_GROUND_TOP - 1};
    draw_skyline(skyline);
    Canvas ground{pic, ART_STREET_GROUND_TOP, H - 1};
    draw_ground(ground);
    return pic;
}
