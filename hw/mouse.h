// The mouse record kept current by the driver's event handler.
#pragma once
#include <atomic>
#include <cstdint>

// Three signed 16-bit fields, contiguous (locked as one block of 6 bytes).
struct MouseState {
    std::atomic<int16_t> buttons;  // low four bits of the driver's button state
    std::atomic<int16_t> x;        // 0..319
    std::atomic<int16_t> y;        // 0..199
};

static_assert(sizeof(MouseState) == 6, "locked as one block of 6 bytes");

MouseState& mouse_state();

int16_t mouse_init();   // 0 no driver, -1 locking failed, else the driver's button count
int16_t mouse_done();
void mouse_show();
void mouse_hide();
void mouse_move(int16_t x, int16_t y);
void mouse_set_window(int16_t x1, int16_t y1, int16_t x2, int16_t y2);
void mouse_set_cursor(int16_t hot_x, int16_t hot_y, const uint16_t masks[32]);
void mouse_set_speed(int16_t h, int16_t v);
void mouse_set_threshold(int16_t t);
void mouse_wait_release();
void mouse_handler_install();
// The driver's event handler (interrupt time): AX event flags, BX buttons, CX 0..639, DX 0..199.
void mouse_event_handler(uint16_t ax, uint16_t bx, uint16_t cx, uint16_t dx);
