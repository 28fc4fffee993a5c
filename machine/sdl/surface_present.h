// Presenting through the window's own surface, for hosts whose renderer is drawn by the processor anyway:
// our scaler draws into SDL's window framebuffer (shared memory on X11) and only the picture's rows that
// changed since the last present go out; the letterbox bars are drawn only when the window has changed.
#pragma once
#include <SDL.h>

#include <cstdint>

#include "machine/sdl/scaler.h"
#include "machine/sdl/window_logic.h"

struct SurfacePresenter {
    SDL_Window* window = nullptr;
    ScalerPlan plan;
    int surface_w = -1, surface_h = -1;
    bool whole = true;         // the whole window goes out at the next present (bars, exposed, resized)
    bool showed = false;       // the last present showed a picture (else the window was dark)
    uint32_t colours[256] = {};
    uint8_t colours_dac[768] = {};
    bool colours_valid = false;
    uint8_t drawn[64000] = {};  // the picture the surface shows, through `colours`
    bool drawn_valid = false;
    const void* surface_pixels = nullptr;  // the framebuffer that shows it (SDL may make a new one)
};

// Readies `window`'s surface (SDL's own framebuffer, not a texture behind a renderer). False when the
// window has none or its pixels are not 32-bit; the caller then uses a renderer.
bool surface_present_open(SurfacePresenter& p, SDL_Window* window);

// The window was exposed, resized or shown again: everything is drawn and sent at the next present.
void surface_present_invalidate(SurfacePresenter& p);

// Shows `pixels` through `dac` in the picture's rectangle, or a dark window when `pixels` is null.
// The picture takes its place for the surface's size by `scale`. False when the surface is gone.
bool surface_present(SurfacePresenter& p, const uint8_t* pixels, const uint8_t* dac, SdlScale scale);
