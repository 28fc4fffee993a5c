// The runner: a figure built from a skeleton whose joints follow a 30-frame run cycle, drawn as shaded
// capsules (light from the upper left, in front), and its shadow: the same capsules projected onto the
// ground and flattened.
//
// Geometry is in 1/16 pixel, angles in 1/65536 of a turn, normals in 1/4096: integers throughout.
#include <array>
#include <vector>

#include "demo/art/assets_gen.h"

namespace {

constexpr int32_t Q = 16;  // sub-pixel steps per pixel

struct Point {
    int32_t x, y;  // 1/16 px, y down
};

int32_t deg(int32_t degrees) { return degrees * 65536 / 360; }

// A point `length` px from p in the direction `angle` from straight down, positive towards the front
// (the runner faces right).
Point limb_end(Point p, int32_t angle, int32_t length_q) {
    return {p.x + length_q * assets_sin(angle) / 16384, p.y + length_q * assets_cos(angle) / 16384};
}

enum class Material { SKIN, SHIRT, SHORTS, STRIPE, SOCK, SHOE, SOLE, HAIR, BAND };

struct Capsule {
    Point a, b;
    int32_t ra, rb;         // radius at a and at b, 1/16 px
    Material near_mat;      // material from a ...
    Material far_mat;       // ... and from `split` (0..256 along a->b) on
    int32_t split;
    int32_t darker;         // shade steps taken off (the far side of the body)
};

// The pose of one frame.
struct Pose {
    std::array<Capsule, 16> parts{};
    int32_t count = 0;
    void add(const Capsule& c) { parts[size_t(count++)] = c; }
};

struct Leg {
    Point hip, knee, ankle, heel, toe;
};

// The ankle's path relative to the hip's foot point, in px (x forward, y up from the stance ankle
// height), and the foot's angle in degrees (toe up positive), at ten evenly spaced phases: stance
// from the strike in front (0) back to the push-off (0.4), then the heel lifts, the leg folds and
// swings through to reach forward again.
struct LegKey {
    int32_t x, y, foot;
};
constexpr std::array<LegKey, 10> LEG_KEYS = {{
    {19, 0, 12}, {10, 0, 0}, {0, 0, 0}, {-10, 1, -8}, {-20, 6, -38},
    {-25, 15, -60}, {-20, 28, -50}, {-6, 31, -28}, {12, 23, -8}, {21, 9, 8},
}};

// Closed Catmull-Rom spline through four values, t in 0..4096.
int32_t spline(int32_t p0, int32_t p1, int32_t p2, int32_t p3, int32_t t) {
    const int64_t t1 = t, t2 = t1 * t1 / 4096, t3 = t2 * t1 / 4096;
    const int64_t v = 2 * int64_t(p1) * 4096 + (p2 - p0) * t1 + (2 * p0 - 5 * p1 + 4 * p2 - p3) * t2 +
                      (-p0 + 3 * p1 - 3 * p2 + p3) * t3;
    return int32_t(v / 8192);
}

LegKey leg_key_at(int32_t phase) {
    const int32_t pos = (phase & 0xFFFF) * 10;  // in 1/65536 of a key
    const int32_t k = pos >> 16, t = (pos & 0xFFFF) >> 4;
    const LegKey& a = LEG_KEYS[size_t((k + 9) % 10)];
    const LegKey& b = LEG_KEYS[size_t(k)];
    const LegKey& c = LEG_KEYS[size_t((k + 1) % 10)];
    const LegKey& d = LEG_KEYS[size_t((k + 2) % 10)];
    // In 1/16 px (and 1/16 degree for the foot).
    LegKey out{spline(a.x * Q, b.x * Q, c.x * Q, d.x * Q, t), spline(a.y * Q, b.y * Q, c.y * Q, d.y * Q, t),
               spline(a.foot * Q, b.foot * Q, c.foot * Q, d.foot * Q, t)};
    if (out.y < 0) out.y = 0;  // the spline must not dip through the ground
    return out;
}

constexpr int32_t THIGH = 28 * Q, SHIN = 28 * Q, FOOT = 10 * Q;
constexpr int32_t SOLE = 3 * Q;  // from the foot line to the underside of the shoe

// One leg at its own phase; `ground` is the sprite row (1/16 px) of the stance ankle.
Leg leg_at(Point hip, int32_t ground, int32_t phase) {
    const LegKey key = leg_key_at(phase);
    Leg leg;
    leg.hip = hip;
    leg.ankle = {hip.x + key.x, ground - key.y};
    // Two bones of equal length: the knee sits off the middle of hip-ankle, to the front.
    int64_t dx = leg.ankle.x - hip.x, dy = leg.ankle.y - hip.y;
    int64_t d = assets_isqrt(dx * dx + dy * dy);
    const int64_t reach = THIGH + SHIN - 4;
    if (d > reach) {  // out of reach: straighten the leg towards the ankle
        dx = dx * reach / d;
        dy = dy * reach / d;
        leg.ankle = {hip.x + int32_t(dx), hip.y + int32_t(dy)};
        d = reach;
    }
    if (d < 1) d = 1;
    const int64_t half = d / 2;
    const int64_t h = assets_isqrt(int64_t(THIGH) * THIGH - half * half);
    leg.knee = {int32_t(hip.x + dx / 2 + dy * h / d), int32_t(hip.y + dy / 2 - dx * h / d)};
    const int32_t foot = key.foot * 65536 / (360 * Q);
    leg.toe = {leg.ankle.x + FOOT * assets_cos(foot) / 16384, leg.ankle.y - FOOT * assets_sin(foot) / 16384};
    leg.heel = {leg.ankle.x - 3 * Q * assets_cos(foot) / 16384, leg.ankle.y + 3 * Q * assets_sin(foot) / 16384};
    return leg;
}

struct Skeleton {
    Leg near_leg, far_leg;
    Point shoulder, neck, head, near_elbow, near_hand, far_elbow, far_hand;
    Point hip;
};

Skeleton skeleton_at(int32_t frame) {
    const int32_t phase = frame * 65536 / RUNNER_FRAMES;
    Skeleton s{};
    // The hip rides lowest in mid-stance (phases 0.2 and 0.7) and highest in the flight after each
    // push-off.
    const int32_t ground = ART_RUNNER_GROUND_ROW * Q - SOLE - Q / 2;
    const int32_t hip_height = 51 * Q + 2 * Q * assets_cos(2 * (phase - deg(162))) / 16384;
    s.hip = {30 * Q, ground - hip_height};
    s.near_leg = leg_at(s.hip, ground, phase);
    s.far_leg = leg_at(s.hip, ground, phase + 0x8000);

    const int32_t lean = deg(12);
    s.shoulder = {s.hip.x + 29 * Q * assets_sin(lean) / 16384, s.hip.y - 29 * Q * assets_cos(lean) / 16384};
    s.neck = {s.shoulder.x + Q * 2, s.shoulder.y - 5 * Q};
    s.head = {s.neck.x + Q * 2, s.neck.y - 8 * Q};

    // Each arm swings against the leg of its own side: back while that foot reaches forward.
    auto arm = [&](int32_t leg_phase, Point& elbow, Point& hand) {
        const int32_t swing = deg(6) - deg(36) * assets_cos(leg_phase - deg(342)) / 16384;
        const int32_t bend = deg(84) + deg(14) * assets_sin(leg_phase - deg(342)) / 16384;
        elbow = limb_end(s.shoulder, swing, 17 * Q);
        hand = limb_end(elbow, swing + bend, 15 * Q);
    };
    arm(phase, s.near_elbow, s.near_hand);
    arm(phase + 0x8000, s.far_elbow, s.far_hand);
    return s;
}

Pose pose_at(int32_t frame) {
    const Skeleton s = skeleton_at(frame);
    Pose p;
    auto leg = [&p](const Leg& l, int32_t darker) {
        p.add({l.hip, l.knee, 6 * Q + 8, 5 * Q, Material::SHORTS, Material::SKIN, 150, darker});
        p.add({l.knee, l.ankle, 5 * Q - 4, 3 * Q + 4, Material::SKIN, Material::SOCK, 200, darker});
        p.add({l.heel, l.toe, 3 * Q + 4, 3 * Q - 4, Material::SHOE, Material::SHOE, 256, darker});
    };
    auto arm = [&p, &s](Point elbow, Point hand, int32_t darker) {
        p.add({s.shoulder, elbow, 4 * Q + 4, 3 * Q + 8, Material::SHIRT, Material::SKIN, 110, darker});
        p.add({elbow, hand, 3 * Q + 6, 3 * Q + 4, Material::SKIN, Material::SKIN, 256, darker});
    };
    arm(s.far_elbow, s.far_hand, 4);
    leg(s.far_leg, 3);
    p.add({s.hip, s.shoulder, 8 * Q + 4, 9 * Q, Material::SHIRT, Material::SHIRT, 256, 0});  // torso
    p.add({{s.hip.x - Q, s.hip.y - 2 * Q}, {s.hip.x, s.hip.y + 2 * Q}, 8 * Q, 7 * Q, Material::SHORTS,
           Material::SHORTS, 256, 0});  // hips in the shorts
    p.add({s.neck, {s.neck.x, s.neck.y - Q}, 3 * Q + 8, 3 * Q + 8, Material::SKIN, Material::SKIN, 256, 1});
    p.add({s.head, {s.head.x + Q, s.head.y + 2 * Q}, 7 * Q, 6 * Q, Material::SKIN, Material::SKIN, 256, 0});
    leg(s.near_leg, 0);
    arm(s.near_elbow, s.near_hand, 0);
    return p;
}

// Where a capsule covers pixel centre (px, py): the offset from its axis (1/16 px) and the radius there.
bool capsule_hit(const Capsule& c, int32_t px, int32_t py, int64_t& dx, int64_t& dy, int32_t& r, int32_t& t256) {
    const int64_t ax = c.b.x - c.a.x, ay = c.b.y - c.a.y;
    const int64_t len2 = ax * ax + ay * ay;
    int64_t t = 0;  // 0..4096 along the axis
    if (len2 > 0) {
        t = ((px - c.a.x) * ax + (py - c.a.y) * ay) * 4096 / len2;
        t = t < 0 ? 0 : t > 4096 ? 4096 : t;
    }
    const int64_t cx = c.a.x + ax * t / 4096, cy = c.a.y + ay * t / 4096;
    dx = px - cx;
    dy = py - cy;
    r = int32_t(c.ra + (c.rb - c.ra) * t / 4096);
    t256 = int32_t(t / 16);
    return dx * dx + dy * dy <= int64_t(r) * r;
}

// Light from the upper left and in front, unit length in 1/4096.
constexpr int32_t LX = -1843, LY = -2253, LZ = 2867;

// Shade 0..4096 of a round surface whose normal leans by (dx, dy) / r.
int32_t shade(int64_t dx, int64_t dy, int32_t r) {
    const int64_t nx = dx * 4096 / r, ny = dy * 4096 / r;
    const int64_t nz = assets_isqrt(4096 * 4096 - (nx * nx + ny * ny < 4096 * 4096 ? nx * nx + ny * ny : 4096 * 4096));
    const int64_t lambert = (nx * LX + ny * LY + nz * LZ) / 4096;
    return int32_t(lambert < 0 ? 0 : lambert);
}

uint8_t material_colour(Material m, int32_t light, int32_t darker) {
    // light 0..4096 -> a step within the material's range.
    auto steps = [light, darker](int32_t lo, int32_t hi) {
        const int32_t v = lo + (hi - lo) * light / 4096 - darker;
        return v < 1 ? 1 : v;
    };
    switch (m) {
    case Material::SKIN: return ramp_colour(RAMP_SKIN, steps(4, 14));
    case Material::SHIRT: return ramp_colour(RAMP_SHIRT, steps(4, 14));
    case Material::SHORTS: return ramp_colour(RAMP_DENIM, steps(2, 10));
    case Material::STRIPE:
    case Material::SOCK: return ramp_colour(RAMP_GREY, steps(8, 15));
    case Material::SHOE: return ramp_colour(RAMP_GREY, steps(7, 15));  // white trainers
    case Material::SOLE: return ramp_colour(RAMP_ASPHALT, steps(2, 5));
    case Material::HAIR: return brown_colour(steps(3, 10));
    case Material::BAND: return ramp_colour(RAMP_CYAN, steps(6, 14));
    }
    return 0;
}

}  // namespace

ArtPicture assets_runner_make(int32_t frame) {
    ArtPicture pic{ART_RUNNER_WIDTH, ART_RUNNER_HEIGHT, std::vector<uint8_t>(size_t(ART_RUNNER_WIDTH * ART_RUNNER_HEIGHT), 0)};
    const Pose pose = pose_at(frame);
    const Skeleton s = skeleton_at(frame);
    for (int32_t y = 0; y < ART_RUNNER_HEIGHT; ++y)
        for (int32_t x = 0; x < ART_RUNNER_WIDTH; ++x) {
            const int32_t px = x * Q + Q / 2, py = y * Q + Q / 2;
            uint8_t col = 0;
            for (int32_t k = 0; k < pose.count; ++k) {
                const Capsule& c = pose.parts[size_t(k)];
                int64_t dx, dy;
                int32_t r, t;
                if (!capsule_hit(c, px, py, dx, dy, r, t)) continue;
                Material m = t < c.split ? c.near_mat : c.far_mat;
                // The sole: the underside of a shoe.
                if (m == Material::SHOE && dy * 3 > int64_t(r) * 2) m = Material::SOLE;
                // A white stripe down the side of the shorts, a cyan flash along the shoe.
                else if (m == Material::SHORTS && c.split < 256 && (dx * dx + dy * dy) * 14 < int64_t(r) * r)
                    m = Material::STRIPE;
                else if (m == Material::SHOE && t > 60 && t < 210 && (dx * dx + dy * dy) * 10 < int64_t(r) * r)
                    m = Material::BAND;
                int32_t light = 700 + shade(dx, dy, r) * 3 / 4;
                // Rim: the outermost ring of every part is darker, so overlapping limbs stay apart.
                if ((dx * dx + dy * dy) * 100 > int64_t(r) * r * 72) light -= 900;
                light = light < 0 ? 0 : light > 4096 ? 4096 : light;
                col = material_colour(m, light, c.darker);
            }
            // Hair over the back and top of the head, a headband across it.
            const int64_t hx = px - s.head.x, hy = py - s.head.y;
            if (col && hx * hx + hy * hy <= 7 * Q * 7 * Q + 40) {
                const bool back = hx * 3 < -hy * 2 + 4 * Q || hy < -3 * Q;  // above and behind the face
                if (hy >= -3 * Q - 8 && hy <= -Q - 4 && hx < 5 * Q)
                    col = material_colour(Material::BAND, 2600 - int32_t(hy) * 40, 0);
                else if (back && hy < Q * 2)
                    col = material_colour(Material::HAIR, 1200 + shade(hx, hy, 7 * Q) / 2, 0);
                // The ear, just behind the middle of the head.
                const int64_t ex = hx + Q / 2, ey = hy - Q;
                if (ex * ex + ey * ey <= (3 * Q / 2) * (3 * Q / 2))
                    col = ramp_colour(RAMP_SKIN, ex * ex + ey * ey <= Q * Q / 2 ? 6 : 9);
            }
            pic.pixels[size_t(y * ART_RUNNER_WIDTH + x)] = col;
        }
    // An eye: one dark pixel on the face.
    const int32_t ex = (s.head.x + 4 * Q) / Q, ey = (s.head.y - Q / 2) / Q;
    if (ex >= 0 && ex < ART_RUNNER_WIDTH && ey >= 0 && ey < ART_RUNNER_HEIGHT) pic.pixels[size_t(ey * ART_RUNNER_WIDTH + ex)] = brown_colour(2);
    // A dark outline along the edge of the figure: drawn translucently, it halves the street's
    // brightness there, so the runner's shape reads on light and dark ground alike.
    const std::vector<uint8_t> body = pic.pixels;
    auto empty = [&body](int32_t x, int32_t y) {
        return x < 0 || y < 0 || x >= ART_RUNNER_WIDTH || y >= ART_RUNNER_HEIGHT || !body[size_t(y * ART_RUNNER_WIDTH + x)];
    };
    for (int32_t y = 0; y < ART_RUNNER_HEIGHT; ++y)
        for (int32_t x = 0; x < ART_RUNNER_WIDTH; ++x)
            if (!empty(x, y) && (empty(x - 1, y) || empty(x + 1, y) || empty(x, y - 1) || empty(x, y + 1)))
                pic.pixels[size_t(y * ART_RUNNER_WIDTH + x)] = ramp_colour(RAMP_GREY, 1);
    return pic;
}

ArtPicture assets_shadow_make(int32_t frame) {
    ArtPicture pic{ART_SHADOW_WIDTH, ART_SHADOW_HEIGHT, std::vector<uint8_t>(size_t(ART_SHADOW_WIDTH * ART_SHADOW_HEIGHT), 0)};
    const Pose pose = pose_at(frame);
    // The ground row of the body lies on shadow row (RUNNER_Y + ART_RUNNER_GROUND_ROW) - RUNNER_SHADOW_Y.
    const int32_t ground_q = (RUNNER_Y + ART_RUNNER_GROUND_ROW - RUNNER_SHADOW_Y) * Q + Q / 2;
    // A body point h px above the ground falls h / 8 px to the right and h / 16 rows deeper;
    // ground depth shows at a quarter of its size on the screen.
    auto project = [&](Point p) {
        const int32_t h = ART_RUNNER_GROUND_ROW * Q - p.y;
        return Point{p.x + h / 8, ground_q + h / 16};
    };
    for (int32_t y = 0; y < ART_SHADOW_HEIGHT; ++y)
        for (int32_t x = 0; x < ART_SHADOW_WIDTH; ++x) {
            const int32_t px = x * Q + Q / 2, py = y * Q + Q / 2;
            bool covered = false;
            for (int32_t k = 0; k < pose.count && !covered; ++k) {
                Capsule c = pose.parts[size_t(k)];
                c.a = project(c.a);
                c.b = project(c.b);
                // Flattened: measure the depth offset four times larger.
                Capsule flat = c;
                flat.a.y = ground_q + (c.a.y - ground_q) * 4;
                flat.b.y = ground_q + (c.b.y - ground_q) * 4;
                int64_t dx, dy;
                int32_t r, t;
                covered = capsule_hit(flat, px, ground_q + (py - ground_q) * 4, dx, dy, r, t);
            }
            if (covered) pic.pixels[size_t(y * ART_SHADOW_WIDTH + x)] = ramp_colour(RAMP_GREY, 2);
        }
    return pic;
}
