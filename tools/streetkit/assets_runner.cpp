// The runner: a figure built from a skeleton whose joints follow a 30-frame run cycle, drawn as shaded
// capsules (light from the upper left, in front), and its shadow: the same capsules projected onto the
// ground and flattened.
//
// Geometry is in 1/16 pixel, angles in 1/65536 of a turn, normals in 1/4096: integers throughout.
#include <array>

#include "tools/streetkit/assets_gen.h"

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

// A raised-cosine bump around `centre` (both in 1/65536 turn of the cycle), `half` wide, 0..4096.
int32_t bump(int32_t phase, int32_t centre, int32_t half) {
    int32_t d = (phase - centre) & 0xFFFF;
    if (d >= 0x8000) d -= 0x10000;
    if (d <= -half || d >= half) return 0;
    return (4096 + assets_cos(d * 32768 / half) / 4) / 2;  // cos of (d / half) * half a turn
}

enum class Material { SKIN, SHIRT, SHORTS, SOCK, SHOE, SOLE, HAIR, BAND };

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

// One leg at its own phase. phase 0 is the foot striking the ground in front.
Leg leg_at(Point hip, int32_t phase) {
    constexpr int32_t THIGH = 27 * Q, SHIN = 27 * Q, FOOT = 10 * Q;
    // Thigh: furthest forward late in the swing, furthest back at toe-off.
    const int32_t thigh = deg(12) + deg(33) * assets_cos(phase - deg(324)) / 16384;
    // Knee: a little give in stance, folded high in the swing, straightening before the strike.
    const int32_t knee = deg(16) + deg(100) * bump(phase, deg(220), deg(110)) / 4096 +
                         deg(18) * bump(phase, deg(50), deg(45)) / 4096;
    const int32_t shin = thigh - knee;
    // Foot: toe up before the strike, flat in stance, pointing down at the push-off.
    const int32_t foot = deg(6) - deg(44) * bump(phase, deg(135), deg(55)) / 4096 -
                         deg(12) * bump(phase, deg(230), deg(70)) / 4096;
    Leg leg;
    leg.hip = hip;
    leg.knee = limb_end(hip, thigh, THIGH);
    leg.ankle = limb_end(leg.knee, shin, SHIN);
    // The foot direction, measured from pointing straight forward, positive toe up.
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
    // Lay the legs out from a trial hip, then lift or lower the whole body so that the lowest sole
    // rests on the ground row, with a short flight phase after each push-off.
    const Point trial{25 * Q, 50 * Q};
    const Leg a = leg_at(trial, phase), b = leg_at(trial, phase + 0x8000);
    int32_t lowest = 0;
    for (const Leg* l : {&a, &b})
        for (const Point& p : {l->heel, l->toe, l->ankle})
            if (p.y > lowest) lowest = p.y;
    constexpr int32_t SOLE = 3 * Q;  // from the foot line to the underside of the shoe
    const int32_t flight = 2 * Q * (bump(phase, deg(170), deg(40)) + bump(phase, deg(350), deg(40))) / 4096;
    const int32_t lift = RUNNER_GROUND_ROW * Q - SOLE - lowest - flight;
    s.hip = {trial.x, trial.y + lift};
    s.near_leg = leg_at(s.hip, phase);
    s.far_leg = leg_at(s.hip, phase + 0x8000);

    const int32_t lean = deg(10);
    s.shoulder = {s.hip.x - 29 * Q * assets_sin(-lean) / 16384, s.hip.y - 29 * Q * assets_cos(lean) / 16384};
    s.neck = {s.shoulder.x + Q * 2, s.shoulder.y - 5 * Q};
    s.head = {s.neck.x + Q * 2, s.neck.y - 8 * Q};

    // Arms swing against the legs of their own side; the elbows stay bent.
    auto arm = [&](int32_t leg_phase, Point& elbow, Point& hand) {
        const int32_t swing = -deg(38) * assets_cos(leg_phase - deg(324)) / 16384 + deg(2);
        const int32_t bend = deg(78) + deg(16) * assets_sin(leg_phase - deg(324)) / 16384;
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

uint8_t material_colour(Material m, int32_t light, int32_t darker, int32_t px, int32_t py) {
    // light 0..4096 -> a step within the material's range.
    auto steps = [light, darker](int32_t lo, int32_t hi) {
        const int32_t v = lo + (hi - lo) * light / 4096 - darker;
        return v < 1 ? 1 : v;
    };
    switch (m) {
    case Material::SKIN: return ramp_colour(RAMP_SKIN, steps(4, 14));
    case Material::SHIRT: return ramp_colour(RAMP_SHIRT, steps(4, 14));
    case Material::SHORTS: return ramp_colour(RAMP_DENIM, steps(2, 10));
    case Material::SOCK: return ramp_colour(RAMP_GREY, steps(8, 15));
    case Material::SHOE:
        // White trainers with a cyan flash.
        if (((px / Q + py / Q) & 3) == 0) return ramp_colour(RAMP_CYAN, steps(8, 15));
        return ramp_colour(RAMP_GREY, steps(7, 15));
    case Material::SOLE: return ramp_colour(RAMP_ASPHALT, steps(2, 5));
    case Material::HAIR: return ramp_colour(RAMP_BROWN, steps(3, 10));
    case Material::BAND: return ramp_colour(RAMP_CYAN, steps(6, 14));
    }
    return 0;
}

}  // namespace

Picture assets_runner_make(int32_t frame) {
    Picture pic{RUNNER_WIDTH, RUNNER_HEIGHT, std::vector<uint8_t>(size_t(RUNNER_WIDTH * RUNNER_HEIGHT), 0)};
    const Pose pose = pose_at(frame);
    const Skeleton s = skeleton_at(frame);
    for (int32_t y = 0; y < RUNNER_HEIGHT; ++y)
        for (int32_t x = 0; x < RUNNER_WIDTH; ++x) {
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
                int32_t light = 700 + shade(dx, dy, r) * 3 / 4;
                // Rim: the outermost ring of every part is darker, so overlapping limbs stay apart.
                if ((dx * dx + dy * dy) * 100 > int64_t(r) * r * 72) light -= 900;
                light = light < 0 ? 0 : light > 4096 ? 4096 : light;
                col = material_colour(m, light, c.darker, px, py);
            }
            // Hair over the back and top of the head, a headband across it.
            const int64_t hx = px - s.head.x, hy = py - s.head.y;
            if (col && hx * hx + hy * hy <= 7 * Q * 7 * Q + 40) {
                const bool back = hx * 3 < -hy * 2 + 4 * Q || hy < -3 * Q;  // above and behind the face
                if (hy >= -3 * Q - 8 && hy <= -Q - 4 && hx < 5 * Q)
                    col = material_colour(Material::BAND, 2600 - int32_t(hy) * 40, 0, px, py);
                else if (back && hy < Q * 2)
                    col = material_colour(Material::HAIR, 1200 + shade(hx, hy, 7 * Q) / 2, 0, px, py);
            }
            pic.pixels[size_t(y * RUNNER_WIDTH + x)] = col;
        }
    // An eye: one dark pixel on the face.
    const int32_t ex = (s.head.x + 4 * Q) / Q, ey = (s.head.y - Q / 2) / Q;
    if (ex >= 0 && ex < RUNNER_WIDTH && ey >= 0 && ey < RUNNER_HEIGHT) pic.pixels[size_t(ey * RUNNER_WIDTH + ex)] = ramp_colour(RAMP_BROWN, 2);
    return pic;
}

Picture assets_shadow_make(int32_t frame) {
    Picture pic{SHADOW_WIDTH, SHADOW_HEIGHT, std::vector<uint8_t>(size_t(SHADOW_WIDTH * SHADOW_HEIGHT), 0)};
    const Pose pose = pose_at(frame);
    // The ground row of the body lies on shadow row (RUNNER_Y + RUNNER_GROUND_ROW) - SHADOW_TOP.
    const int32_t ground_q = (RUNNER_Y + RUNNER_GROUND_ROW - SHADOW_TOP) * Q + Q / 2;
    // A body point h px above the ground falls h * 3/16 px to the right and h * 7/64 rows deeper;
    // ground depth shows at a quarter of its size on the screen.
    auto project = [&](Point p) {
        const int32_t h = RUNNER_GROUND_ROW * Q - p.y;
        return Point{p.x + h * 3 / 16, ground_q + h * 7 / 64};
    };
    for (int32_t y = 0; y < SHADOW_HEIGHT; ++y)
        for (int32_t x = 0; x < SHADOW_WIDTH; ++x) {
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
            if (covered) pic.pixels[size_t(y * SHADOW_WIDTH + x)] = ramp_colour(RAMP_GREY, 2);
        }
    return pic;
}
