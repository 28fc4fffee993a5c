// A tiny program on the window, for the smoke test. It shows a known picture, echoes every character it
// reads as "key N"; on "m" it reports the mouse record as "mouse X Y BUTTONS", on "t" it returns to text
// mode, and Esc ends it. With SMOKE_IGNORE_KEYS=1 in its environment it never reads a key; with
// SMOKE_PATTERN=1 it shows a picture in which no two rows or columns are alike, in 256 distinct colours;
// with SMOKE_SOUND=1 it sounds a tone on the speaker and plays a sound on the card every half second,
// after "sound-init N".
// It starts through street_run, so it takes the host's options (--renderer, --scale, ...).
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "gfx/block.h"
#include "hw/keyboard.h"
#include "hw/mouse.h"
#include "hw/sound.h"
#include "gfx/palette.h"
#include "hw/video.h"
#include "host/street_run.h"

namespace {

bool g_ignore_keys = false;
bool g_pattern = false;
bool g_sound = false;
Sound* g_chirp = nullptr;

void sound_start() {
    std::printf("sound-init %d\n", sound_init());
    std::fflush(stdout);
    int16_t pcm[SOUND_RATE / 10];
    for (int i = 0; i < SOUND_RATE / 10; ++i) pcm[i] = static_cast<int16_t>((i * 37 % 200 - 100) * 100);
    g_chirp = sound_new(pcm, SOUND_RATE / 10, 1, SOUND_RATE);
    sound_tone(440);
}

void sound_end() {
    sound_tone(0);
    sound_done();
    sound_free(g_chirp);
}

// Colour 1 on the left half, 2 on the right, a block of 4 in the top-left corner, a last row of 3.
void draw_picture() {
    uint8_t* d = screen_display_memory();
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) {
            uint8_t c = x < 160 ? 1 : 2;
            if (x < 32 && y < 20) c = 4;
            if (y == 199) c = 3;
            d[y * 320 + x] = c;
        }
}

// Index (7x + 13y + xy/32) mod 256; entry i is (i / 4, 16 (i mod 4) + i / 64, (5i + 1) mod 64): all
// distinct, none black, so the picture stands out from the letterbox.
void draw_pattern(Palette& p) {
    uint8_t* d = screen_display_memory();
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) d[y * 320 + x] = static_cast<uint8_t>((x * 7 + y * 13 + (x * y >> 5)) & 255);
    for (int i = 0; i < 256; ++i)
        palette_entry_set(static_cast<uint8_t>(i), static_cast<uint8_t>(i >> 2),
                          static_cast<uint8_t>(((i & 3) << 4) | (i >> 6)), static_cast<uint8_t>((i * 5 + 1) & 63), p);
}

void entry() {
    video_enter_graphics();
    Palette p{};
    if (g_pattern) {
        draw_pattern(p);
    } else {
        palette_entry_set(1, 63, 32, 0, p);
        palette_entry_set(2, 0, 63, 32, p);
        palette_entry_set(3, 10, 20, 30, p);
        palette_entry_set(4, 63, 63, 63, p);
        draw_picture();
    }
    palette_set(0, 255, p);
    std::printf("mouse-init %d\n", mouse_init());
    std::fflush(stdout);
    if (g_sound) sound_start();
    for (int frame = 0;; ++frame) {
        wait_retrace();
        if (g_sound && frame % 30 == 0) sound_play(g_chirp, SOUND_VOLUME_FULL / 2);
        if (g_ignore_keys) continue;
        while (keyboard_waiting()) {
            uint8_t c = keyboard_read();
            std::printf("key %d\n", c);
            if (c == 'm') {
                for (int i = 0; i < 5; ++i) wait_retrace();  // let the driver's events land
                MouseState& m = mouse_state();
                std::printf("mouse %d %d %d\n", m.x.load(), m.y.load(), m.buttons.load());
            }
            if (c == 't') {
                video_set_mode(3);
                std::printf("text\n");
            }
            std::fflush(stdout);
            if (c == 27) {
                if (g_sound) sound_end();
                mouse_done();
                video_set_mode(3);
                std::printf("end\n");
                return;
            }
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    const char* ignore = std::getenv("SMOKE_IGNORE_KEYS");
    g_ignore_keys = ignore && std::strcmp(ignore, "1") == 0;
    const char* pattern = std::getenv("SMOKE_PATTERN");
    g_pattern = pattern && std::strcmp(pattern, "1") == 0;
    const char* sound = std::getenv("SMOKE_SOUND");
    g_sound = sound && std::strcmp(sound, "1") == 0;
    return street_run(argc, argv, "sdlsmoke", entry);
}
