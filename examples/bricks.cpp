// bricks: a wall of bricks, a ball and a paddle. Left and Right (held) move the paddle, Space serves the
// ball (and starts a new game when the last one is lost), P pauses, Esc ends. The playfield is a clip
// window beside the score panel; the game steps 60 times a second by the timer and blips on the
// speaker.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>

#include "gfx/blit.h"
#include "gfx/block.h"
#include "gfx/draw.h"
#include "gfx/random.h"
#include "gfx/text.h"
#include "host/street_run.h"
#include "hw/keyboard.h"
#include "hw/sound.h"
#include "hw/timer.h"
#include "hw/video.h"
#include "tables/tables.h"

namespace {

// The playfield, inclusive: the room the ball has between the walls. The panel is right of it.
constexpr int FIELD_LEFT = 5, FIELD_TOP = 5, FIELD_RIGHT = 234, FIELD_BOTTOM = 199;
constexpr int PANEL_LEFT = 240;

constexpr int COLUMNS = 10, ROWS = 6;
constexpr int BRICK_W = 23, BRICK_H = 10, BRICKS_TOP = 26;  // a cell; the brick is one pixel smaller
constexpr int PADDLE_Y = 186, PADDLE_HALF = 18, PADDLE_H = 5;
constexpr int BALL_R = 3;
constexpr int FIX = 16;  // positions and speeds in 1/16 pixel
constexpr int PADDLE_SPEED = 3 * FIX, BALL_SPEED = 2 * FIX, BALL_DX_MAX = 2 * FIX;

// Colours.
constexpr uint8_t WALL = 1, PANEL = 2, WHITE = 3, PADDLE = 4, BALL = 5, FIELD = 6, FIELD_DIM = 7,
                  STRIPE = 8, BALL_EDGE = 9, BRICK = 10, BRICK_LIGHT = 16, DIM_TEXT = 28;

void palette_make(Palette& p) {
    const uint8_t named[][4] = {{WALL, 40, 40, 48},  {PANEL, 8, 8, 16},    {WHITE, 63, 63, 63},
                                {PADDLE, 20, 50, 63}, {BALL, 63, 63, 56},   {FIELD, 4, 6, 14},
                                {FIELD_DIM, 2, 3, 7}, {STRIPE, 8, 10, 22},  {BALL_EDGE, 40, 40, 36},
                                {DIM_TEXT, 30, 30, 40}};
    for (const auto& c : named) palette_entry_set(c[0], c[1], c[2], c[3], p);
    const uint8_t rows[ROWS][3] = {{63, 16, 16}, {63, 40, 8}, {60, 60, 10}, {16, 56, 16}, {16, 40, 63}, {44, 20, 63}};
    for (int r = 0; r < ROWS; ++r) {
        palette_entry_set(BRICK + r, rows[r][0], rows[r][1], rows[r][2], p);
        palette_entry_set(BRICK_LIGHT + r, uint8_t((rows[r][0] + 63) / 2), uint8_t((rows[r][1] + 63) / 2),
                          uint8_t((rows[r][2] + 63) / 2), p);
    }
}

// The game's one record.
struct Game {
    int32_t paddle_x;                 // the paddle's centre
    int32_t ball_x, ball_y, ball_dx, ball_dy;
    bool serving;                     // the ball sits on the paddle until Space
    bool paused;
    bool brick[ROWS][COLUMNS];
    int bricks_left, score, lives, level;
    int32_t steps;                    // 60 a second, for the clock in the panel
    int32_t tone_steps;               // the speaker's blip sounds for this many more steps
    Random random;
};

// A short blip on the PC speaker: a brick, the paddle, a lost ball each have their pitch.
void blip(Game& g, int32_t hz) {
    sound_tone(hz);
    g.tone_steps = 4;
}

void wall_build(Game& g) {
    for (auto& row : g.brick)
        for (bool& b : row) b = true;
    g.bricks_left = ROWS * COLUMNS;
    g.serving = true;
}

void game_start(Game& g) {
    const Random random = g.random;  // the numbers go on from game to game
    g = Game{};
    g.random = random;
    g.paddle_x = (FIELD_LEFT + FIELD_RIGHT) / 2 * FIX;
    g.lives = 3;
    g.level = 1;
    wall_build(g);
}

// The live brick under the pixel, as row * COLUMNS + column, or -1.
int brick_at(const Game& g, int x, int y) {
    if (x < FIELD_LEFT || y < BRICKS_TOP) return -1;
    const int column = (x - FIELD_LEFT) / BRICK_W, row = (y - BRICKS_TOP) / BRICK_H;
    if (column >= COLUMNS || row >= ROWS || !g.brick[row][column]) return -1;
    return row * COLUMNS + column;
}

// Knocks out the brick at that index: the higher the row, the more it counts.
void brick_hit(Game& g, int index) {
    g.brick[index / COLUMNS][index % COLUMNS] = false;
    g.score += 10 * (ROWS - index / COLUMNS);
    blip(g, 440 + 110 * (ROWS - index / COLUMNS));
    if (--g.bricks_left == 0) {  // the next wall, a little faster
        ++g.level;
        wall_build(g);
    }
}

// One step of a sixtieth of a second.
void game_step(Game& g, bool left, bool right, bool serve) {
    if (g.tone_steps > 0 && --g.tone_steps == 0) sound_tone(0);
    if (g.lives == 0) {
        if (serve) game_start(g);
        return;
    }
    if (g.paused) return;
    ++g.steps;
    const int32_t lowest = (FIELD_LEFT + PADDLE_HALF) * FIX, highest = (FIELD_RIGHT - PADDLE_HALF) * FIX;
    if (left) g.paddle_x = std::max(lowest, g.paddle_x - PADDLE_SPEED);
    if (right) g.paddle_x = std::min(highest, g.paddle_x + PADDLE_SPEED);
    if (g.serving) {
        g.ball_x = g.paddle_x;
        g.ball_y = (PADDLE_Y - BALL_R - 1) * FIX;
        if (!serve) return;
        g.serving = false;
        g.ball_dx = random_between(g.random, -BALL_DX_MAX, BALL_DX_MAX);
        g.ball_dy = -(BALL_SPEED + (g.level - 1) * FIX / 4);
    }
    const int32_t was_bottom = g.ball_y / FIX + BALL_R;
    g.ball_x += g.ball_dx;
    g.ball_y += g.ball_dy;
    int x = g.ball_x / FIX, y = g.ball_y / FIX;

    // The walls.
    if (x - BALL_R < FIELD_LEFT) g.ball_x = (FIELD_LEFT + BALL_R) * FIX, g.ball_dx = std::abs(g.ball_dx);
    if (x + BALL_R > FIELD_RIGHT) g.ball_x = (FIELD_RIGHT - BALL_R) * FIX, g.ball_dx = -std::abs(g.ball_dx);
    if (y - BALL_R < FIELD_TOP) g.ball_y = (FIELD_TOP + BALL_R) * FIX, g.ball_dy = std::abs(g.ball_dy);
    x = g.ball_x / FIX;
    y = g.ball_y / FIX;

    // A brick ahead of the ball, up or down first, then to the side: one a step.
    const int ahead_y = g.ball_dy < 0 ? y - BALL_R : y + BALL_R;
    const int ahead_x = g.ball_dx < 0 ? x - BALL_R : x + BALL_R;
    if (const int b = brick_at(g, x, ahead_y); b >= 0) {
        g.ball_dy = -g.ball_dy;
        brick_hit(g, b);
    } else if (const int side = brick_at(g, ahead_x, y); side >= 0) {
        g.ball_dx = -g.ball_dx;
        brick_hit(g, side);
    }

    // The paddle: where it meets the ball says where the ball goes.
    const int32_t offset = g.ball_x - g.paddle_x;
    if (g.ball_dy > 0 && was_bottom < PADDLE_Y && y + BALL_R >= PADDLE_Y &&
        std::abs(offset) <= (PADDLE_HALF + BALL_R) * FIX) {
        g.ball_dy = -g.ball_dy;
        g.ball_y = (PADDLE_Y - BALL_R) * FIX;
        g.ball_dx = offset * BALL_DX_MAX / ((PADDLE_HALF + BALL_R) * FIX);
        blip(g, 220);
    }

    // Lost below the paddle.
    if (y - BALL_R > FIELD_BOTTOM) {
        --g.lives;
        g.serving = true;
        blip(g, 110);
    }
}

void text_centred(int y, uint8_t colour, const char* text) {
    int n = 0;
    while (text[n]) ++n;
    text_foreground_set(colour);
    text_printf(int16_t((FIELD_LEFT + FIELD_RIGHT + 1) / 2 - n * 4), int16_t(y), nullptr, "%s", text);
}

void panel_draw(const Game& g) {
    draw_color_set(PANEL);
    rect_fill(PANEL_LEFT, 0, 319, 199);
    draw_color_set(WALL);
    rect_draw(PANEL_LEFT + 2, 2, 317, 197);
    text_foreground_set(WHITE);
    text_printf(PANEL_LEFT + 12, 12, nullptr, "BRICKS");
    text_foreground_set(DIM_TEXT);
    text_printf(PANEL_LEFT + 8, 36, nullptr, "SCORE");
    text_printf(PANEL_LEFT + 8, 66, nullptr, "LEVEL");
    text_printf(PANEL_LEFT + 8, 96, nullptr, "LIVES");
    text_printf(PANEL_LEFT + 8, 136, nullptr, "TIME");
    text_foreground_set(WHITE);
    text_printf(PANEL_LEFT + 8, 48, nullptr, "%6d", g.score);
    text_printf(PANEL_LEFT + 8, 78, nullptr, "%6d", g.level);
    text_printf(PANEL_LEFT + 8, 148, nullptr, "%3d:%02d", g.steps / 3600, g.steps / 60 % 60);
    for (int i = 0; i < 3; ++i) {  // a ball for each life, an empty ring for each one lost
        draw_color_set(i < g.lives ? BALL : WALL);
        if (i < g.lives)
            disc_fill(int16_t(PANEL_LEFT + 16 + i * 18), 116, 5);
        else
            circle_draw(int16_t(PANEL_LEFT + 16 + i * 18), 116, 5);
    }
}

void field_draw(const Game& g, const uint8_t* shadow) {
    draw_color_set(WALL);  // the walls, outside the playfield
    rect_fill(0, 0, FIELD_LEFT - 1, 199);
    rect_fill(FIELD_RIGHT + 1, 0, PANEL_LEFT - 1, 199);
    rect_fill(0, 0, PANEL_LEFT - 1, FIELD_TOP - 1);

    // Everything else stays in the playfield: the stripes, the ball's shadow at the walls.
    screen_clip_set(FIELD_LEFT, FIELD_TOP, FIELD_RIGHT, FIELD_BOTTOM);
    draw_color_set(FIELD);
    rect_fill(0, 0, 319, 199);
    draw_color_set(STRIPE);
    for (int i = -200; i < 240; i += 24) line_draw(int16_t(i), 199, int16_t(i + 200), 0);

    for (int r = 0; r < ROWS; ++r)
        for (int c = 0; c < COLUMNS; ++c) {
            if (!g.brick[r][c]) continue;
            const int x = FIELD_LEFT + c * BRICK_W, y = BRICKS_TOP + r * BRICK_H;
            draw_color_set(BRICK + r);
            rect_fill(int16_t(x), int16_t(y), int16_t(x + BRICK_W - 2), int16_t(y + BRICK_H - 2));
            draw_color_set(BRICK_LIGHT + r);  // lit from the top left
            hline_draw(int16_t(x), int16_t(x + BRICK_W - 2), int16_t(y));
            vline_draw(int16_t(x), int16_t(y), int16_t(y + BRICK_H - 2));
        }

    const int px = g.paddle_x / FIX, bx = g.ball_x / FIX, by = g.ball_y / FIX;
    draw_color_set(PADDLE);
    rect_fill(int16_t(px - PADDLE_HALF), PADDLE_Y, int16_t(px + PADDLE_HALF), PADDLE_Y + PADDLE_H - 1);
    draw_color_set(FIELD);  // rounded ends
    for (int side : {px - PADDLE_HALF, px + PADDLE_HALF}) {
        pixel_put(int16_t(side), PADDLE_Y);
        pixel_put(int16_t(side), PADDLE_Y + PADDLE_H - 1);
    }

    // The shadow darkens whatever is under it, through the shadow table; then the ball.
    draw_color_set(BALL);
    draw_mode_set(shadow, DRAW_SHADE);
    disc_fill(int16_t(bx + 3), int16_t(by + 4), BALL_R);
    draw_mode_plain();
    disc_fill(int16_t(bx), int16_t(by), BALL_R);
    draw_color_set(BALL_EDGE);
    circle_draw(int16_t(bx), int16_t(by), BALL_R);

    text_mode_set(TEXT_FOREGROUND_ONLY);
    if (g.lives == 0) {
        text_centred(110, WHITE, "GAME OVER");
        text_centred(126, DIM_TEXT, "SPACE PLAYS AGAIN");
    } else if (g.paused) {
        text_centred(120, WHITE, "PAUSED");
    } else if (g.serving) {
        text_centred(140, DIM_TEXT, "SPACE SERVES");
    }
    screen_clip_set(0, 0, 319, 199);  // the whole screen again, for the panel
}

// The timer callback runs at interrupt time: it counts, and touches nothing else.
std::atomic<int32_t> ticks{0};
void tick() { ticks.fetch_add(1, std::memory_order_relaxed); }

}  // namespace

void bricks() {
    video_enter_graphics();
    Palette palette{};
    palette_make(palette);
    palette_set(0, 255, palette);
    uint8_t shadow[256];
    shadow_table_build(palette, shadow);
    Block* frame = block_new(320, 200);  // composed off-screen, copied when a step was made

    Game game{};
    game.random = random_seeded(2024);
    game_start(game);

    screen_set(frame);  // the display is the surface only in a pass that drew a frame
    ticks.store(0);
    timer_install();
    timer_start(tick, TIMER_DIVISOR_60HZ);
    keyboard_state_install();  // key_down and the events; characters still come
    bool quit = false;
    while (!quit) {
        // One key test a pass. Characters (Esc) through the buffer, one a pass, as closing the window types.
        if (keyboard_waiting() && keyboard_read() == 27) break;
        const int32_t n = ticks.exchange(0);
        screen_set(frame);
        if (n == 0) continue;

        // Taps, so that none is missed between two frames; held keys as they are now.
        bool serve = false;
        KeyEvent e;
        while (keyboard_event_next(&e)) {
            if (!e.down) continue;
            if (e.scan == KEYBOARD_SPACE) serve = true;
            if (e.scan == KEYBOARD_P) game.paused = !game.paused;
            if (e.scan == KEYBOARD_ESC) quit = true;
        }
        const bool left = key_down(KEYBOARD_LEFT), right = key_down(KEYBOARD_RIGHT);
        for (int32_t i = 0; i < n && i < 6; ++i) game_step(game, left, right, serve && i == 0);

        field_draw(game, shadow);
        panel_draw(game);
        screen_set_display();
        wait_retrace();  // the copy at the retrace: never a half-drawn frame on the screen
        block_put(0, 0, frame, 0);
    }
    sound_tone(0);
    keyboard_state_remove();
    timer_stop();
    timer_remove();
    block_free(frame);
    video_set_mode(3);
}

int main(int argc, char** argv) { return street_run(argc, argv, "bricks", bricks); }
