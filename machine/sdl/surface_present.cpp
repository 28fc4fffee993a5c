#include "machine/sdl/surface_present.h"

#include <cstring>

namespace {

uint32_t* pixel_at(SDL_Surface* s, int x, int y) {
    return reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(s->pixels) + static_cast<ptrdiff_t>(y) * s->pitch) + x;
}

void fill(SDL_Surface* s, int x, int y, int w, int h, uint32_t value) {
    if (w > 0 && h > 0) scaler_fill(pixel_at(s, x, y), s->pitch, w, h, value);
}

// The bars around the picture: above and below, left and right.
void fill_bars(SDL_Surface* s, const PictureRect& r, uint32_t black) {
    fill(s, 0, 0, s->w, r.y, black);
    fill(s, 0, r.y + r.h, s->w, s->h - r.y - r.h, black);
    fill(s, 0, r.y, r.x, r.h, black);
    fill(s, r.x + r.w, r.y, s->w - r.x - r.w, r.h, black);
}

// The DAC in the surface's own pixel format, the same colours as the texture of the renderer path.
// True when they changed.
bool map_colours(SurfacePresenter& p, const SDL_PixelFormat* format, const uint8_t* dac) {
    if (p.colours_valid && std::memcmp(p.colours_dac, dac, sizeof p.colours_dac) == 0) return false;
    const auto& e = window_dac_expand();
    for (int i = 0; i < 256; ++i)
        p.colours[i] = SDL_MapRGB(format, e[dac[3 * i] & 63], e[dac[3 * i + 1] & 63], e[dac[3 * i + 2] & 63]);
    std::memcpy(p.colours_dac, dac, sizeof p.colours_dac);
    p.colours_valid = true;
    return true;
}

}  // namespace

bool surface_present_open(SurfacePresenter& p, SDL_Window* window) {
    // SDL would otherwise put its window surface on a GL texture, which is what is being avoided here.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_Surface* s = SDL_GetWindowSurface(window);
    if (!s || s->format->BytesPerPixel != 4) return false;
    p = SurfacePresenter{};
    p.window = window;
    return true;
}

void surface_present_invalidate(SurfacePresenter& p) { p.whole = true; }

bool surface_present(SurfacePresenter& p, const uint8_t* pixels, const uint8_t* dac, SdlScale scale) {
    // After a resize SDL makes a new surface of the new size here.
    SDL_Surface* s = SDL_GetWindowSurface(p.window);
    if (!s || s->format->BytesPerPixel != 4) return false;
    if (s->w != p.surface_w || s->h != p.surface_h || s->pixels != p.surface_pixels) {
        p.surface_w = s->w;
        p.surface_h = s->h;
        p.surface_pixels = s->pixels;
        p.whole = true;
        p.colours_valid = false;  // a new surface may have a new format
    }
    const bool show = pixels != nullptr;
    if (show != p.showed) p.whole = true;
    PictureRect r = window_picture_place(scale, s->w, s->h);
    if (r.w <= 0 || r.h <= 0) return true;  // nothing to see in a window this small
    if (r.w != p.plan.width || r.h != p.plan.height) {
        scaler_plan(p.plan, r.w, r.h);
        p.drawn_valid = false;
    }

    if (SDL_MUSTLOCK(s) && SDL_LockSurface(s) != 0) return false;
    const uint32_t black = SDL_MapRGB(s->format, 0, 0, 0);
    ScalerRows rows;
    if (show) {
        if (p.whole) fill_bars(s, r, black);
        const bool recoloured = map_colours(p, s->format, dac);
        // What the surface shows is known only while nothing else has drawn on it.
        const bool known = p.drawn_valid && !p.whole && !recoloured && p.showed;
        rows = scaler_draw_changed(p.plan, pixels, known ? p.drawn : nullptr, p.colours, pixel_at(s, r.x, r.y),
                                   s->pitch);
        std::memcpy(p.drawn, pixels, sizeof p.drawn);
        p.drawn_valid = true;
    } else if (p.whole) {
        fill(s, 0, 0, s->w, s->h, black);
    }
    if (SDL_MUSTLOCK(s)) SDL_UnlockSurface(s);

    int result = 0;
    if (p.whole) {
        result = SDL_UpdateWindowSurface(p.window);
    } else if (show && rows.end > rows.first) {
        SDL_Rect dst{r.x, r.y + rows.first, r.w, rows.end - rows.first};
        result = SDL_UpdateWindowSurfaceRects(p.window, &dst, 1);
    }
    p.showed = show;
    p.whole = false;
    return result == 0;
}
