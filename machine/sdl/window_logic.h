// The window's decisions that need no window: key translation, the picture's place in the window,
// mouse coordinates, colour expansion, presentation pacing and screenshot names. The window loop in
// sdl_frontend.cpp applies them; keeping them apart lets them be checked without a display.
#pragma once
#include <SDL.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <string>

#include "machine/keymap.h"
#include "machine/sdl/sdl_frontend.h"

// --- keys --------------------------------------------------------------------------------------------
// The meaning of a key comes from the table that every front end shares (machine/keymap.h).

// A key-down event. Printable characters are not produced here: they arrive as text input (see
// window_text_chars), so that the host's layout and compose rules apply.
KeyMeaning window_key_meaning(SDL_Keycode key, uint16_t mod, bool repeat);

// Characters of one text-input event (UTF-8) for the keyboard buffer, at most `capacity` of them.
// `mod` is the modifier state when the text arrived.
int window_text_chars(const char* utf8, uint16_t mod, uint8_t* out, int capacity);

// The key's code for the keyboard controller (machine_key_press), from its physical place; 0 for a key
// the PC keyboard lacks.
uint8_t window_key_code(SDL_Scancode scancode);

// A game controller's button as the key it stands for (machine/keymap.h's pad mapping); 0 for the
// buttons that stand for none.
uint8_t window_pad_key(int sdl_button);

// --- the picture -------------------------------------------------------------------------------------
constexpr int DISPLAY_WIDTH = 320;
constexpr int DISPLAY_HEIGHT = 200;

struct PictureRect {
    int x, y, w, h;
};

// The largest 4:3 rectangle centred in an output of w x h pixels (the 320x200 picture with pixels 1.2
// times as tall as wide); the rest is the letterbox.
PictureRect window_picture_rect(int output_w, int output_h);

// The picture for --scale integer: every display pixel a x b output pixels, the same whole numbers all
// over, centred with the rest letterboxed. The tallest b that fits, with the a that brings the picture
// nearest to 4:3 (a source pixel 5:6), as long as a display pixel is no wider than tall and no thinner
// than 25:36 (the pair taken otherwise is the next smaller b): 5x6 at 1600x1200 (exact), 3x4 gives
// 960x800, 4x5 at 1920x1080. An output too small for 1x1 gets the fit picture instead.
PictureRect window_picture_rect_integer(int output_w, int output_h);

// A size asked for (--window) kept within the screen's usable area, side by side, but never below the
// smallest window (min_w x min_h); true when a side was cut.
bool window_size_within(int usable_w, int usable_h, int min_w, int min_h, int* w, int* h);

// The default window size: 960x720 when it fits into the usable screen area, else the largest 4:3 size
// that does (never below 320x240).
void window_default_size(int usable_w, int usable_h, int* w, int* h);

// The picture's place for a scale.
PictureRect window_picture_place(SdlScale scale, int output_w, int output_h);

// The default window size for --scale integer: 960x800 (3x4) when it fits, else the integer picture that
// fits into the usable area (never below 640x400).
void window_default_size_integer(int usable_w, int usable_h, int* w, int* h);

// A mouse position in output pixels mapped to the display's 0..319 x 0..199, clamped.
void window_mouse_pixel(const PictureRect& picture, int output_x, int output_y, int* x, int* y);

// SDL's button mask in the driver's bits: bit 0 left, bit 1 right, bit 2 middle.
int window_mouse_buttons(uint32_t sdl_state);

// 6-bit DAC components widened to 8 bits by rounding: (c * 255 + 31) / 63. Indexed by the low 6 bits.
const std::array<uint8_t, 64>& window_dac_expand();

// The DAC as 256 ARGB8888 values.
void window_dac_to_argb(const uint8_t dac[768], uint32_t out[256]);

// --- the renderer ------------------------------------------------------------------------------------
// True when the renderer is drawn by the processor: SDL's own software renderer (`sdl_name` "software"),
// or GL whose renderer string (`gl_renderer`, may be null) names a software rasteriser (Mesa's llvmpipe,
// softpipe or swrast, and the like). The window then presents through its own surface and our scaler.
bool window_renderer_is_software(const char* sdl_name, const char* gl_renderer);

// --- pacing ------------------------------------------------------------------------------------------
// Frames are paced by a present that waits for vsync while the host gives one; when presents keep
// returning much sooner than the refresh period (Xvfb, a compositor that does not throttle), by our own
// clock against absolute deadlines, so that the retrace never runs freely. Should the host start
// throttling again (a present that blocks for most of a period, several times in a row), the pacer goes
// back to vsync.
using PaceClock = std::chrono::steady_clock;

struct Pacer {
    PaceClock::duration period{};
    bool own_clock = false;
    int quick = 0;                 // presents in a row that came sooner than half a period
    int blocked = 0;               // presents in a row that blocked for most of a period (own clock)
    PaceClock::time_point last_end{};    // when the last present returned; none after an idle frame
    PaceClock::time_point last_start{};  // when the last frame started (vsync)
    PaceClock::time_point deadline{};    // when the next frame starts (own clock)
};

constexpr int PACER_SWITCH_AFTER = 8;

// refresh_hz <= 0 means unknown: 60 Hz.
void pacer_init(Pacer& pacer, int refresh_hz);
void pacer_set_refresh(Pacer& pacer, int refresh_hz);
// When the next present may start: now under vsync, else the next deadline (which then advances). A
// schedule that has fallen more than a period behind (the process was stopped, the window dragged)
// starts again from now instead of presenting a burst of frames.
PaceClock::time_point pacer_next_start(Pacer& pacer, PaceClock::time_point now);
// Records one present: when it was called and when it returned.
void pacer_note_present(Pacer& pacer, PaceClock::time_point start, PaceClock::time_point end);
// Under vsync, a frame with nothing new to draw is not presented (drawing the same picture again costs the
// host a whole frame's work); it starts one period after the previous frame by our clock instead. Returns
// that start. The next present is then not compared with this frame's start.
PaceClock::time_point pacer_idle_start(Pacer& pacer, PaceClock::time_point now);

// Paces by our own clock from `now` on, for good: a window that presents without a vsync of its own.
void pacer_use_own_clock(Pacer& pacer, PaceClock::time_point now);

// --- screenshots -------------------------------------------------------------------------------------
// "<base>-0001.png" and "<base>-0001-1600x1200.png" for number 1. `base` is the program's name with
// anything but letters, digits, '-' and '_' replaced by '_'.
std::string window_shot_name(const std::string& base, int number, bool large);
